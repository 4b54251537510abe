// Arbitrary bytes as an input file, converted and resampled to formats picked by the
// first byte: no crash, no hang, no work file left behind.
#include "convert/ConvertDialog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
const char* const kExtensions[] = {".wav", ".mp3", ".aac", ".m4a"};
const char* const kFormats[] = {
    "0 1 8 1 22050 5 128", "0 2 16 4 44100 5 128", "0 1 16 2 8000 5 128", "0 2 8 2 88200 5 128",
    "1 2 16 4 22050 5 64", "1 1 16 2 44100 5 128", "0 2 24 6 44100 5 128", "2 2 16 4 44100 5 128",
};

std::string TempName(const char* suffix)
{
    std::string pattern = "/tmp/tessaro-fuzz-XXXXXX";
    pattern += suffix;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(std::string(suffix).size()));
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0];
    const std::string in = TempName(kExtensions[pick & 3]);
    const std::string out = TempName((pick >> 2 & 7) >= 4 && (pick >> 2 & 7) <= 5 ? ".mp3" : ".wav");
    if (FILE* f = std::fopen(in.c_str(), "wb"))
    {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    CConvertDialog engine;
    engine.inputName = in;
    engine.outputName = out;
    engine.outputFormat.ScanText(kFormats[pick >> 2 & 7]);
    engine.Convert();
    const std::string resampled = out + ".r.wav";
    if (pick & 0x20)
        engine.Decimate(in, resampled, 11025);
    else
        engine.Interpolate(in, resampled, 48000);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::unlink(resampled.c_str());
    return 0;
}
