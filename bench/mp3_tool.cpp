// Encodes a WAVE file to MP3 or decodes an MP3 file to WAVE through CAudioFile, for timing
// against the lame command-line tool.
//   mp3_tool encode IN.wav OUT.mp3 KBPS QUALITY
//   mp3_tool decode IN.mp3 OUT.wav
#include "files/AudioFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The uint32_t block holds 8192 packed stereo frames, or 16384 int16 samples; the mono path uses
// only the first 8192 samples.
constexpr uint32_t kBlockFrames = 8192;

int Encode(const char* in, const char* out, int kbps, int quality)
{
    CAudioFile src;
    // Also rejects inputs that open but are not read as WAVE, such as an MP3.
    if (src.Open(in, MODE_WAVE_READ) != 0 || src.GetMode() != MODE_WAVE_READ) return 1;
    const WaveFormatBlock f = src.GetFormat();
    // The encoder is fed only 16-bit mono or stereo PCM.
    if (f.bitsPerSample != 16 || f.channels < 1 || f.channels > 2) return 1;
    CAudioFile dst;
    dst.SetFormat(f);
    dst.SetMp3EncodeSettings(f.channels, static_cast<int>(f.samplesPerSec), kbps);
    dst.SetMp3Quality(quality);
    if (dst.Open(out, MODE_MP3_WRITE) != 0) return 1;
    std::vector<uint32_t> block(kBlockFrames);
    for (;;)
    {
        // Stereo moves packed 32-bit frames. Mono reuses the same buffer as int16 samples, one
        // sample per frame.
        if (f.channels == 2)
        {
            const uint32_t n = src.ReadFrames32(block.data(), kBlockFrames);
            if (n == 0) break;
            if (dst.WriteFrames32(block.data(), n) != n) return 1;
        }
        else
        {
            auto* samples = reinterpret_cast<int16_t*>(block.data());
            const uint32_t n = src.ReadSamples16(samples, kBlockFrames);
            if (n == 0) break;
            if (dst.WriteSamples16(samples, n) != n) return 1;
        }
    }
    dst.Close();
    return 0;
}

int Decode(const char* in, const char* out)
{
    CAudioFile src;
    // The file is opened in read mode and accepted only if it was recognised as MP3, which rejects
    // plain WAVE input.
    if (src.Open(in, MODE_WAVE_READ) != 0 || src.GetMode() != MODE_MP3_READ) return 1;
    const WaveFormatBlock f = src.GetFormat();
    CAudioFile dst;
    // The output WAVE takes the decoded stream's channels, rate and sample size.
    dst.SetFormat(f);
    if (dst.Open(out, MODE_WAVE_WRITE) != 0) return 1;
    std::vector<uint32_t> block(kBlockFrames);
    for (;;)
    {
        uint32_t n;
        if (f.channels == 2)
        {
            n = src.ReadFrames32(block.data(), kBlockFrames);
            if (n == 0) break;
            if (dst.WriteFrames32(block.data(), n) != n) return 1;
        }
        else
        {
            auto* samples = reinterpret_cast<int16_t*>(block.data());
            n = src.ReadSamples16(samples, kBlockFrames);
            if (n == 0) break;
            if (dst.WriteSamples16(samples, n) != n) return 1;
        }
    }
    dst.Close();
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // atoi turns a non-numeric bitrate or quality into 0, which is passed on unchanged.
    if (argc == 6 && std::strcmp(argv[1], "encode") == 0)
        return Encode(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argv[3]);
    // Exit codes are 0 on success, 1 on any open, format or short-write failure, and 2 on bad
    // arguments.
    std::fprintf(stderr,
                 "usage: mp3_tool encode IN.wav OUT.mp3 KBPS QUALITY | decode IN.mp3 OUT.wav\n");
    return 2;
}
