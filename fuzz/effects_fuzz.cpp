// Runs the file effects and the track extractor on arbitrary bytes saved as a WAVE file:
// whatever the header claims, nothing may crash, hang or write outside the work folder.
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

namespace
{
std::string WorkFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-effects-fuzz-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

void Save(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dir = WorkFolder();
    const std::string in = dir + "/in.wav";
    Save(in, data, size);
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
    extractor.Run();
    std::error_code ec;
    std::filesystem::remove_all(extractor.folder, ec);
    return 0;
}
