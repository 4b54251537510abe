#include "effects/PitchEffect.h"

#include "effects/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace
{
constexpr double kSemitone = 1.0594630943592953; // 2^(1/12)
constexpr float kNoChangeBand = 0.05f;

std::string Format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}
} // namespace

int CPitchEffect::QualityFromText(const std::string& text)
{
    const long q = std::strtol(text.c_str(), nullptr, 10);
    return q >= kMinQuality && q <= kMaxQuality ? static_cast<int>(q) : kDefaultQuality;
}

double CPitchEffect::IntervalFromText(const std::string& text)
{
    const double s = std::strtod(text.c_str(), nullptr);
    return std::isfinite(s) && s >= -kMaxInterval && s <= kMaxInterval ? s : 0.0;
}

float CPitchEffect::RatioFromInterval(double semitones)
{
    const double r = std::pow(kSemitone, semitones);
    return std::clamp(static_cast<float>(r), kMinRatio, kMaxRatio);
}

float CPitchEffect::RatioFromText(const std::string& text)
{
    const double r = std::strtod(text.c_str(), nullptr);
    if (std::isnan(r)) return kMinRatio;
    return std::clamp(static_cast<float>(std::clamp(r, -10.0, 10.0)), kMinRatio, kMaxRatio);
}

double CPitchEffect::IntervalFromRatio(float ratio)
{
    return std::log(ratio) / std::log(kSemitone);
}

std::string CPitchEffect::RatioText(float ratio)
{
    return Format("%.6f", ratio);
}

std::string CPitchEffect::IntervalText(double interval)
{
    return Format("%.3f", interval);
}

bool CPitchEffect::IsNoChange(float ratio)
{
    return std::fabs(ratio - 1.0f) < kNoChangeBand;
}

namespace
{
void SamplesToFloats(CFrameBlock& block, uint32_t frames, float* left, float* right)
{
    switch (block.Layout())
    {
    case SampleLayout::Mono8:
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = Sample8ToFloat(block.Bytes()[i]);
        break;
    case SampleLayout::Stereo8:
        for (uint32_t i = 0; i < frames; ++i)
        {
            left[i] = Sample8ToFloat(block.Bytes()[2 * i]);
            right[i] = Sample8ToFloat(block.Bytes()[2 * i + 1]);
        }
        break;
    case SampleLayout::Mono16:
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = Sample16ToFloat(block.Words()[i]);
        break;
    case SampleLayout::Stereo16:
        for (uint32_t i = 0; i < frames; ++i)
        {
            left[i] = Sample16ToFloat(block.Words()[2 * i]);
            right[i] = Sample16ToFloat(block.Words()[2 * i + 1]);
        }
        break;
    case SampleLayout::None:
        break;
    }
}

void FloatsToSamples(const float* left, const float* right, uint32_t frames, CFrameBlock& block)
{
    switch (block.Layout())
    {
    case SampleLayout::Mono8:
        for (uint32_t i = 0; i < frames; ++i)
            block.Bytes()[i] = FloatToSample8(left[i]);
        break;
    case SampleLayout::Stereo8:
        for (uint32_t i = 0; i < frames; ++i)
        {
            block.Bytes()[2 * i] = FloatToSample8(left[i]);
            block.Bytes()[2 * i + 1] = FloatToSample8(right[i]);
        }
        break;
    case SampleLayout::Mono16:
        for (uint32_t i = 0; i < frames; ++i)
            block.Words()[i] = FloatToSample16(left[i]);
        break;
    case SampleLayout::Stereo16:
        for (uint32_t i = 0; i < frames; ++i)
        {
            block.Words()[2 * i] = FloatToSample16(left[i]);
            block.Words()[2 * i + 1] = FloatToSample16(right[i]);
        }
        break;
    case SampleLayout::None:
        break;
    }
}
} // namespace

int ShiftFileFrames(CAudioFile& source, CAudioFile* target, float ratio, int quality,
                    const EffectCallbacks& cb, bool allowCancel)
{
    const WaveFormatBlock format = source.GetFormat();
    const SampleLayout layout = LayoutOf(format);
    if (layout == SampleLayout::None) return kEffectDone;
    const int channels = ChannelsOf(layout);
    const uint32_t length = source.GetLength();
    const int oversampling =
        4 * std::clamp(quality, CPitchEffect::kMinQuality, CPitchEffect::kMaxQuality);
    const float rate = static_cast<float>(format.samplesPerSec);
    constexpr uint32_t kBlock = CPitchEffect::kBlockFrames;
    constexpr int kFrame = CPitchEffect::kFrameSize;
    // Each sample leaves the shifter this many samples after it went in. The output is written
    // that much behind the input, and as much silence follows the last block to push the tail
    // out, so the result lines up with the input and has its length.
    const auto lag = static_cast<uint32_t>(CPitchShifter::Lag(kFrame));

    std::vector<float> left(kBlock + lag), right(kBlock + lag);
    CFrameBlock block(layout, kBlock + lag);

    // Whatever an earlier run left in the shifters is pushed out by a block of silence.
    for (int c = 0; c < channels; ++c)
    {
        std::vector<float>& buf = c == 0 ? left : right;
        std::fill(buf.begin(), buf.end(), 0.0f);
        CPitchShifter& shifter = CPitchShifter::ForChannel(c);
        shifter.Shift(ratio, kBlock, kFrame, oversampling, rate, buf.data(), buf.data());
        const int align = shifter.SamplesToFrameBoundary();
        std::fill(buf.begin(), buf.end(), 0.0f); // the flush wrote its output over the silence
        if (align > 0)
            shifter.Shift(ratio, align, kFrame, oversampling, rate, buf.data(), buf.data());
    }

    source.Seek(0);
    uint64_t p = 0;       // frames read
    uint64_t written = 0; // frames written
    for (;;)
    {
        cb.Progress(ProgressPosition(p, length));
        if (allowCancel && cb.Cancelled()) return kEffectCancelled;
        const uint32_t frames = block.Read(source, kBlock);
        const bool last = frames < kBlock;
        SamplesToFloats(block, frames, left.data(), right.data());
        uint32_t fed = frames;
        if (last)
        {
            std::fill_n(left.begin() + frames, lag, 0.0f);
            std::fill_n(right.begin() + frames, lag, 0.0f);
            fed += lag;
        }

        CPitchShifter::ForChannel(0).Shift(ratio, fed, kFrame, oversampling, rate, left.data(),
                                           left.data());
        if (channels == 2)
            CPitchShifter::ForChannel(1).Shift(ratio, fed, kFrame, oversampling, rate, right.data(),
                                               right.data());

        // Output sample i stands for input frame p + i - lag; the first lag of the run are
        // what the flush left.
        const uint32_t skip = p < lag ? static_cast<uint32_t>(std::min<uint64_t>(lag - p, fed)) : 0;
        const uint32_t count = fed - skip;
        FloatsToSamples(left.data() + skip, right.data() + skip, count, block);
        uint32_t done;
        if (target)
            done = block.Write(*target, count);
        else
        {
            // Writing behind the read position never touches frames still to be read.
            source.Seek(static_cast<uint32_t>(written));
            done = block.Write(source, count);
            source.Seek(static_cast<uint32_t>(p + frames));
        }
        if (done != count) return kEffectWriteError;
        written += count;
        p += frames;
        if (last) break;
    }
    cb.Progress(JobCallbacks::kProgressRange);
    return kEffectDone;
}

int CPitchEffect::Run(const EffectCallbacks& cb)
{
    cb.Progress(0);
    if (anyShift ? ratio == 1.0f : IsNoChange(ratio)) return kEffectNoChange;

    CAudioFile in;
    if (in.Open(input, MODE_WAVE_READ) != 0)
    {
        cb.Error("Unable to open input file.");
        return kEffectInputError;
    }
    const WaveFormatBlock format = in.GetFormat();
    const bool compressed = in.GetMode() != MODE_WAVE_READ;
    if (overwrite && in.GetMode() == MODE_MP3_READ)
    {
        in.Close();
        cb.Info("Sorry, overwrite not supported for MP3 input files.");
        return kEffectRefused;
    }
    // Other layouts would give an empty file that looks like a result.
    if (LayoutOf(format) == SampleLayout::None)
    {
        in.Close();
        cb.Error(
            "Unsupported audio format: only 8- or 16-bit mono or stereo files can be processed.");
        return kEffectRefused;
    }

    const std::string outName = output.empty() ? DerivedOutputName(input, kOutputSuffix) : output;
    if (overwrite)
    {
        in.Close();
        // The user's only copy: the shift runs on a copy beside it, which replaces it only
        // when complete, so an interrupted run leaves the original untouched. AAC and MP4
        // cannot be rewritten either; they fail to open for modifying.
        CSafeOutput target(input);
        if (compressed || !target.IsValid() || !target.CopyFromTarget() ||
            in.Open(target.Path(), MODE_WAVE_MODIFY) != 0)
        {
            cb.Error("Unable to open output file.");
            return kEffectOutputError;
        }
        const int rc =
            FinishOutput(in, target, ShiftFileFrames(in, nullptr, ratio, quality, cb, true));
        if (rc == kEffectWriteError) cb.Error("Unable to write output file.");
        return rc;
    }

    CSafeOutput target(outName);
    CAudioFile out;
    out.SetFormat(format);
    if (!target.IsValid() || out.Open(target.Path(), MODE_WAVE_WRITE) != 0)
    {
        in.Close();
        cb.Error("Unable to open output file.");
        return kEffectOutputError;
    }
    int rc = ShiftFileFrames(in, &out, ratio, quality, cb, true);
    in.Close();
    // A partial result must not be left looking like a finished one.
    rc = FinishOutput(out, target, rc);
    if (rc == kEffectWriteError) cb.Error("Unable to write output file.");
    return rc;
}
