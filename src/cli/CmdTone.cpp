#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Writes a sine tone into a new WAVE file: a quick way to make a test signal.
int CmdWriteTone(const CliArgs& args)
{
    auto pos = Positionals(args, {"--seconds", "--freq", "--format"});
    if (pos.size() != 1)
    {
        std::fprintf(stderr, "usage: tessaro-cli tone FILE [--seconds N] [--freq HZ] [--format \"<seven numbers>\"]\n");
        return 2;
    }
    const double seconds = std::atof(OptionValue(args, "--seconds").value_or("2").c_str());
    const double freq = std::atof(OptionValue(args, "--freq").value_or("440").c_str());
    CAudioFormat format;
    if (auto text = OptionValue(args, "--format")) format.ScanText(*text);
    if (format.encodeType != 0 || (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        format.sampleRate <= 0 || format.ChannelCount() < 1 || seconds < 0)
    {
        std::fprintf(stderr, "tone: only 8- or 16-bit WAVE formats with a positive rate\n");
        return 2;
    }
    CAudioFile file;
    file.SetFormat(MakeWaveFormat(format.ChannelCount(), format.sampleRate, format.bitsPerSample));
    int rc = file.Open(pos[0], MODE_WAVE_WRITE);
    if (rc != 0)
    {
        std::fprintf(stderr, "Open failed: %d\n", rc);
        return 1;
    }
    const int channels = format.ChannelCount();
    const long frames = static_cast<long>(seconds * format.sampleRate);
    // Written in blocks: a long tone must not be built in memory first.
    constexpr long kBlockFrames = 4096;
    std::vector<uint8_t> block;
    block.reserve(static_cast<size_t>(kBlockFrames) * channels * 2);
    bool failed = false;
    for (long start = 0; start < frames && !failed; start += kBlockFrames)
    {
        block.clear();
        const long end = std::min(frames, start + kBlockFrames);
        for (long i = start; i < end; ++i)
        {
            const double v = 0.5 * std::sin(2 * M_PI * freq * static_cast<double>(i) / format.sampleRate);
            for (int c = 0; c < channels; ++c)
            {
                if (format.bitsPerSample == 8)
                    block.push_back(static_cast<uint8_t>(128 + static_cast<int>(v * 127)));
                else
                {
                    int16_t s = static_cast<int16_t>(v * 32767);
                    block.push_back(static_cast<uint8_t>(s & 0xFF));
                    block.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
                }
            }
        }
        failed = file.WriteBytes(block.data(), static_cast<uint32_t>(block.size())) != block.size();
    }
    file.Close();
    if (failed)
    {
        std::fprintf(stderr, "tone: write failed\n");
        return 1;
    }
    std::printf("Wrote %ld frames to %s\n", frames, pos[0].c_str());
    return 0;
}
