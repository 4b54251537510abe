#include "effects/TempoEffect.h"

#include "convert/Resampler.h"
#include "core/TimeText.h"
#include "effects/PitchEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{
struct TempoStep
{
    int l;
    int m;
};
// Index 1..8: 25 % to 200 %; the output has L/M times as many samples as the input.
constexpr TempoStep kTempoTable[8] = {{4, 1}, {2, 1}, {4, 3}, {1, 1},
                                      {4, 5}, {2, 3}, {4, 7}, {1, 2}};
constexpr int kPercentPerStep = 25;
constexpr int kResamplerSlack = 256;

void RemoveFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
} // namespace

bool CTempoEffect::Factors(int index, int& interpolation, int& decimation)
{
    if (index < kMinIndex || index > kMaxIndex) return false;
    interpolation = kTempoTable[index - 1].l;
    decimation = kTempoTable[index - 1].m;
    return true;
}

std::string CTempoEffect::TempoText(int index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%3d%%", index * kPercentPerStep);
    return text;
}

CTempoEffect::PlayTimes CTempoEffect::PlayTimesFor(const std::string& input, int index)
{
    CAudioFile f;
    if (index < kMinIndex || index > kMaxIndex || f.Open(input, MODE_WAVE_READ) != 0)
        return {kUnknownTime, kUnknownTime};
    const long long seconds = f.GetDurationSeconds();
    f.Close();
    return {FormatTime(seconds),
            FormatTime(static_cast<long long>(std::trunc(4.0 / index * seconds)))};
}

int CTempoEffect::Run(const EffectCallbacks& cb)
{
    cb.Log("Starting Tempo Conversion");
    int l = 1, m = 1;
    if (!Factors(tempoIndex, l, m) || tempoIndex == kDefaultIndex)
    {
        cb.Log("No change requested,");
        cb.Log("so quitting.");
        return kEffectNoChange;
    }
    const std::string outName = output.empty() ? DerivedOutputName(input, kOutputSuffix) : output;
    // The run works on a file beside the output, which takes the output's name only when
    // complete: a cancelled or failed run leaves nothing that looks finished.
    CSafeOutput target(outName);
    if (!target.IsValid())
    {
        cb.Log("Failed to open output\r\nfile, aborting.");
        return kEffectOutputError;
    }
    // With the pitch kept, the shifter stretches the time directly (frames taken from the
    // input at one step and laid down at another): resampling first and shifting back by up
    // to two octaves would crowd the partials into a few bins before the shift.
    const int rc =
        correctPitch ? Stretch(target.Path(), l, m, cb) : Resample(target.Path(), l, m, cb);
    if (rc != kEffectDone) return rc;
    if (!target.Commit())
    {
        cb.Log("Failed to write output\r\nfile, aborting.");
        return kEffectWriteError;
    }
    if (!correctPitch)
    {
        cb.Log("No pitch correction,");
        cb.Log("process completed.");
    }
    return kEffectDone;
}

int CTempoEffect::OpenFiles(CAudioFile& in, CAudioFile& out, const std::string& outName,
                            const EffectCallbacks& cb)
{
    if (in.Open(input, MODE_WAVE_READ) != 0)
    {
        cb.Log("Failed to open input\r\nfile, aborting.");
        return kEffectInputError;
    }
    const WaveFormatBlock format = in.GetFormat();
    if (LayoutOf(format) == SampleLayout::None)
    {
        // Other layouts would give an empty file that looks like a result.
        in.Close();
        cb.Log("Unsupported audio format,");
        cb.Log("aborting.");
        return kEffectRefused;
    }
    out.SetFormat(format);
    if (out.Open(outName, MODE_WAVE_WRITE) != 0)
    {
        in.Close();
        cb.Log("Failed to open output\r\nfile, aborting.");
        return kEffectOutputError;
    }
    return kEffectDone;
}

int CTempoEffect::Resample(const std::string& outName, int l, int m, const EffectCallbacks& cb)
{
    CResampler left(l, m, kCutoff), right(l, m, kCutoff);
    const int block = left.GetBlockLength();
    std::vector<double> inL(static_cast<size_t>(block + kResamplerSlack)), inR(inL.size());
    cb.Log("Resampling...");

    CAudioFile in, out;
    if (const int rc = OpenFiles(in, out, outName, cb); rc != kEffectDone) return rc;
    const SampleLayout layout = LayoutOf(in.GetFormat());
    const uint32_t length = in.GetLength();

    const int channels = ChannelsOf(layout);
    const bool eightBit = layout == SampleLayout::Mono8 || layout == SampleLayout::Stereo8;
    CFrameBlock inBlock(layout, static_cast<uint32_t>(block));
    CFrameBlock outBlock(layout, static_cast<uint32_t>(left.GetOutputRoom()));
    // The resampler's low-pass delays its output by half its order at the interpolated rate;
    // those first outputs are dropped, and silence is fed after the input until the last
    // input frame has come out, so that the result starts with the input's first sound and
    // has L/M times its length. Every call gets a whole block, so no filter block is cut off.
    const uint64_t delay =
        (static_cast<uint64_t>(left.GetFilter().GetCoefficients().size() - 1) / 2 +
         static_cast<uint64_t>(m) / 2) /
        static_cast<uint64_t>(m);
    uint64_t p = 0;        // input frames read
    uint64_t produced = 0; // resampler outputs so far
    uint64_t written = 0;
    bool inputEnded = false;
    int rc = kEffectDone;
    for (;;)
    {
        uint32_t frames = 0;
        if (!inputEnded)
        {
            frames = inBlock.Read(in, static_cast<uint32_t>(block));
            inputEnded = frames < static_cast<uint32_t>(block);
        }
        cb.Progress(ProgressPosition(p, length));
        if (cb.Cancelled())
        {
            rc = kEffectCancelled;
            break;
        }
        for (uint32_t i = 0; i < frames; ++i)
        {
            const size_t s = static_cast<size_t>(i) * channels;
            if (eightBit)
            {
                inL[i] = inBlock.Bytes()[s] - 128.0;
                if (channels == 2) inR[i] = inBlock.Bytes()[s + 1] - 128.0;
            }
            else
            {
                inL[i] = inBlock.Words()[s];
                if (channels == 2) inR[i] = inBlock.Words()[s + 1];
            }
        }
        std::fill(inL.begin() + frames, inL.end(), 0.0);
        std::fill(inR.begin() + frames, inR.end(), 0.0);
        p += frames;
        const uint64_t wanted = p * static_cast<uint64_t>(l) / static_cast<uint64_t>(m);

        if (channels == 2) right.Process(inR.data(), block);
        const int count = left.Process(inL.data(), block);
        // Outputs [produced, produced + count) stand for output frames from produced - delay.
        const uint64_t first = std::max(produced, delay);
        const uint64_t stop = std::min(produced + static_cast<uint64_t>(count),
                                       delay + (inputEnded ? wanted : UINT64_MAX / 2));
        const double* yl = left.GetOutput();
        const double* yr = right.GetOutput();
        uint32_t n = 0;
        for (uint64_t k = first; k < stop; ++k, ++n)
        {
            const size_t i = static_cast<size_t>(k - produced);
            const size_t s = static_cast<size_t>(n) * channels;
            if (eightBit)
            {
                outBlock.Bytes()[s] = SaturatedSample8(yl[i]);
                if (channels == 2) outBlock.Bytes()[s + 1] = SaturatedSample8(yr[i]);
            }
            else
            {
                outBlock.Words()[s] = SaturatedSample16(yl[i]);
                if (channels == 2) outBlock.Words()[s + 1] = SaturatedSample16(yr[i]);
            }
        }
        produced += static_cast<uint64_t>(count);
        if (n > 0 && outBlock.Write(out, n) != n)
        {
            cb.Log("Failed to write output\r\nfile, aborting.");
            rc = kEffectWriteError;
            break;
        }
        written += n;
        if (inputEnded && (written >= wanted || count == 0)) break;
    }
    in.Close();
    if (!out.Close() && rc == kEffectDone)
    {
        cb.Log("Failed to write output\r\nfile, aborting.");
        rc = kEffectWriteError;
    }
    if (rc != kEffectDone) RemoveFile(outName);
    return rc;
}

int CTempoEffect::Stretch(const std::string& outName, int l, int m, const EffectCallbacks& cb)
{
    // The log reads as the two passes always did.
    cb.Log("Resampling...");
    CAudioFile in, out;
    if (const int rc = OpenFiles(in, out, outName, cb); rc != kEffectDone) return rc;
    cb.Log("Begin pitch correction...");
    cb.Progress(0);
    const uint64_t wanted =
        static_cast<uint64_t>(in.GetLength()) * static_cast<uint64_t>(l) / static_cast<uint64_t>(m);
    int rc =
        StretchFileFrames(in, &out, 1.0f, static_cast<double>(l) / m, wanted, quality, cb, true);
    in.Close();
    if (!out.Close() && rc == kEffectDone) rc = kEffectWriteError;
    if (rc == kEffectWriteError) cb.Log("Unable to write output file.");
    if (rc == kEffectDone) cb.Log("done.");
    if (rc != kEffectDone) RemoveFile(outName);
    return rc;
}
