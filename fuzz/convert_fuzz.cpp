// Arbitrary bytes as an input file, converted and resampled to formats picked by the
// first byte: no crash, no hang, no work file left behind.
#include "FuzzTempFile.h"
#include "convert/FileConverter.h"

#include <cstdint>
#include <string>

namespace
{
const char* const kExtensions[] = {".wav", ".mp3", ".aac", ".m4a"};
const char* const kFormats[] = {
    "0 1 8 1 22050 5 128", "0 2 16 4 44100 5 128", "0 1 16 2 8000 5 128",  "0 2 8 2 88200 5 128",
    "1 2 16 4 22050 5 64", "1 1 16 2 44100 5 128", "0 2 24 6 44100 5 128", "2 2 16 4 44100 5 128",
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const CFuzzInputFile input(data + 1, size - 1, std::string("in") + kExtensions[pick & 3]);
    const std::string out =
        input.Sibling((pick >> 2 & 7) >= 4 && (pick >> 2 & 7) <= 5 ? "out.mp3" : "out.wav");
    CFileConverter engine;
    engine.inputName = input.Path();
    engine.outputName = out;
    engine.outputFormat.ScanText(kFormats[pick >> 2 & 7]);
    const JobCallbacks quiet;
    engine.Convert(quiet);
    const std::string resampled = input.Sibling("r.wav");
    if (pick & 0x20)
        engine.Decimate(input.Path(), resampled, 11025, quiet);
    else
        engine.Interpolate(input.Path(), resampled, 48000, quiet);
    return 0;
}
