// Drives the conversion with a rate change on WAVE files whose format block comes from the
// fuzzer: channels, bits, block align and rate in any combination, over whatever data
// follows. The header is always well formed, so every input reaches the resampling loops
// (a random header almost never would). The data chunk holds the rest of the bytes.
#include "FuzzTempFile.h"
#include "convert/FileConverter.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
const char* const kFormats[] = {
    "0 1 8 1 22050 5 128", "0 2 16 4 44100 5 128", "0 1 16 2 8000 5 128",  "0 2 8 2 48000 5 128",
    "1 2 16 4 22050 5 64", "1 1 16 2 44100 5 128", "0 2 16 4 11025 5 128", "0 1 16 2 32000 5 128",
};
constexpr size_t kHead = 8;

void Put16(std::vector<uint8_t>& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutId(std::vector<uint8_t>& b, const char* id)
{
    b.insert(b.end(), id, id + 4);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHead) return 0;
    // 0: channels (255 stands for 65535), 1: bits, 2-3: block align, or 0 for the consistent
    // one, 4: input rate, 5: target rate, 6: output format, 7: which path.
    const uint16_t channels = data[0] == 255 ? 65535 : data[0];
    const uint16_t bits = data[1];
    uint16_t align = static_cast<uint16_t>(data[2] | data[3] << 8);
    if (align == 0) align = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    const uint32_t rate = kRates[data[4] & 7];
    const uint32_t target = kRates[data[5] & 7];

    std::vector<uint8_t> wave;
    PutId(wave, "RIFF");
    Put32(wave, static_cast<uint32_t>(36 + size - kHead));
    PutId(wave, "WAVE");
    PutId(wave, "fmt ");
    Put32(wave, 16);
    Put16(wave, 1);
    Put16(wave, channels);
    Put32(wave, rate);
    Put32(wave, rate * align);
    Put16(wave, align);
    Put16(wave, bits);
    PutId(wave, "data");
    Put32(wave, static_cast<uint32_t>(size - kHead));
    wave.insert(wave.end(), data + kHead, data + size);

    const CFuzzInputFile input(wave.data(), wave.size(), "in.wav");
    CFileConverter engine;
    const JobCallbacks quiet;
    switch (data[7] & 3)
    {
    case 0:
        engine.Interpolate(input.Path(), input.Sibling("up.wav"), target, quiet);
        break;
    case 1:
        engine.Decimate(input.Path(), input.Sibling("down.wav"), target, quiet);
        break;
    default:
    {
        // Through the conversion engine, whose rate change may go through a work file.
        const char* format = kFormats[data[6] & 7];
        engine.inputName = input.Path();
        engine.outputName = input.Sibling(format[0] == '1' ? "out.mp3" : "out.wav");
        engine.outputFormat.ScanText(format);
        engine.outputFormat.sampleRate = static_cast<int>(target);
        engine.Convert(quiet);
        break;
    }
    }
    return 0;
}
