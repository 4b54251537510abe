#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "core/SafeOutput.h"
#include "core/TerminalText.h"
#include "effects/EffectCommon.h"
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// The tone is built in memory: an hour of 48 kHz stereo is some 700 MB.
constexpr double kMaxSeconds = 3600;
constexpr double kMaxFrequency = 192000;
} // namespace

// Writes a sine tone into a new WAVE file: a quick way to make a test signal.
int CmdWriteTone(const CliArgs& args)
{
    static const char* usage = "tone FILE [--seconds N] [--freq HZ] [--format \"<seven numbers>\"]";
    auto pos = Positionals(args, {"--seconds", "--freq", "--format"});
    if (pos.size() != 1) return UsageError(usage);
    double seconds = 2, freq = 440;
    CAudioFormat format;
    if (!NumberOption(args, "--seconds", 0.0, kMaxSeconds, seconds, usage) ||
        !NumberOption(args, "--freq", 0.0, kMaxFrequency, freq, usage))
        return 2;
    if (!FormatOption(args, "--format", format, usage)) return 2;
    if (format.encodeType != 0 || (format.bitsPerSample != 8 && format.bitsPerSample != 16))
    {
        std::fprintf(stderr, "tone: only 8- or 16-bit WAVE formats with a positive rate\n");
        return 2;
    }
    if (freq > format.sampleRate / 2.0)
    {
        // Above half the rate the samples would hold another, lower tone.
        std::fprintf(stderr, "tone: --freq must not exceed half the sample rate (%g Hz)\n",
                     format.sampleRate / 2.0);
        return UsageError(usage);
    }
    // Written beside the target and put in place only when whole: a full disk leaves an
    // existing file as it was, not a fragment of the tone.
    CSafeOutput target(pos[0]);
    CAudioFile file;
    file.SetFormat(MakeWaveFormat(format.ChannelCount(), format.sampleRate, format.bitsPerSample));
    const int rc = target.IsValid() ? file.Open(target.Path(), MODE_WAVE_WRITE) : -1;
    if (rc != 0)
    {
        std::fprintf(stderr, "Open failed: %d\n", rc);
        std::fprintf(stderr, "tone: %s cannot be written\n", EscapeForTerminal(pos[0]).c_str());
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
            const double v =
                0.5 * std::sin(2 * M_PI * freq * static_cast<double>(i) / format.sampleRate);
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
    if (FinishOutput(file, target, failed ? kEffectWriteError : kEffectDone) != kEffectDone)
    {
        std::fprintf(stderr, "tone: write failed; %s was left as it was\n",
                     EscapeForTerminal(pos[0]).c_str());
        return 1;
    }
    std::printf("Wrote %ld frames to %s\n", frames, EscapeForTerminal(pos[0]).c_str());
    return 0;
}
