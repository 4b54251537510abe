// Runs the file effects and the track extractor on arbitrary bytes saved as a WAVE file:
// whatever the header claims, nothing may crash, hang or write outside the work folder.
#include "FuzzTempFile.h"
#include "convert/TrackExtractor.h"
#include "effects/ExcerptTool.h"
#include "effects/PitchEffect.h"
#include "effects/ReverseEffect.h"
#include "effects/TaperEffect.h"
#include "effects/TempoEffect.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CFuzzInputFile input(data, size, "in.wav");
    const std::string dir = CFuzzFolder::Path();
    const std::string& in = input.Path();
    EffectCallbacks cb;

    CReverseEffect reverse;
    reverse.input = in;
    reverse.output = dir + "/rev.wav";
    reverse.Run(cb);

    CPitchEffect pitch;
    pitch.input = in;
    pitch.output = dir + "/pitch.wav";
    pitch.quality = 1;
    pitch.ratio = 1.5f;
    pitch.Run(cb);

    CTempoEffect tempo;
    tempo.input = in;
    tempo.output = dir + "/tempo.wav";
    tempo.tempoIndex = size % 2 ? 5 : 8;
    tempo.quality = 1;
    tempo.Run(cb);

    CExcerptTool excerpt;
    excerpt.workingFile = in;
    excerpt.excerptFile = dir + "/ex.wav";
    excerpt.createNew = true;
    excerpt.inPoint = size % 3;
    excerpt.outPoint = excerpt.inPoint + 1.5;
    excerpt.Start(cb);

    CTaperEffect taper;
    taper.file = in;
    taper.Run(cb);

    CTrackExtractor extractor;
    extractor.input = in;
    extractor.folder = dir + "/tracks";
    std::filesystem::create_directories(extractor.folder);
    extractor.Run(cb);
    return 0;
}
