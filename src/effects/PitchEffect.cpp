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

int CPitchEffect::FrameSizeFor(int quality, uint32_t sampleRate, bool stretching)
{
    // Notes closer than about four bins smear into each other: at 44.1 kHz the 2048-point frame
    // parts nothing closer than 43 Hz, so low thirds and triads need 8192 points (5.4 Hz bins).
    // A tempo change keeps every partial where it is, so 4096 points part its chords, and the
    // shorter frame follows a voice's gliding pitch better (speech keeps its level and its
    // periodic frames). Attacks are kept by the shifter's level check, not by a short frame.
    // Other rates keep the frame's duration. The quality sets the overlap only.
    (void)quality;
    const double scaled = (stretching ? 4096.0 : 8192.0) * sampleRate / 44100.0;
    int n = 256;
    while (n < CPitchShifter::kMaxFrame && n * 1.5 < scaled)
        n *= 2;
    return n;
}

int CPitchEffect::OversamplingFor(int quality)
{
    return 4 * std::clamp(quality, kMinQuality, kMaxQuality);
}

int StretchFileFrames(CAudioFile& source, CAudioFile* target, float ratio, double stretch,
                      uint64_t wanted, int quality, const EffectCallbacks& cb, bool allowCancel)
{
    const WaveFormatBlock format = source.GetFormat();
    const SampleLayout layout = LayoutOf(format);
    if (layout == SampleLayout::None) return kEffectDone;
    const int channels = ChannelsOf(layout);
    const uint32_t length = source.GetLength();
    const float rate = static_cast<float>(format.samplesPerSec);
    const int frame = CPitchEffect::FrameSizeFor(quality, format.samplesPerSec, stretch != 1.0);
    constexpr uint32_t kBlock = CPitchEffect::kBlockFrames;

    // Both channels go through one shifter, which keeps their phase relation. It starts
    // afresh, so nothing of an earlier file reaches this one, and its output lines up with
    // the input.
    CPitchShifter& shifter = CPitchShifter::Shared();
    if (!shifter.Start(channels, ratio, stretch, frame, CPitchEffect::OversamplingFor(quality),
                       rate))
        return kEffectDone;

    std::vector<float> left(kBlock), right(kBlock);
    CFrameBlock block(layout, kBlock);
    float* buffers[2] = {left.data(), right.data()};

    source.Seek(0);
    uint64_t p = 0;       // frames read
    uint64_t written = 0; // frames written
    bool last = false;
    while (!last)
    {
        cb.Progress(ProgressPosition(p, length));
        if (allowCancel && cb.Cancelled()) return kEffectCancelled;
        const uint32_t frames = block.Read(source, kBlock);
        last = frames < kBlock;
        SamplesToFloats(block, frames, left.data(), right.data());
        shifter.Push(buffers, frames);
        p += frames;
        // After the input, silence pushes the tail out.
        if (last)
            while (static_cast<uint64_t>(shifter.Available()) < wanted - written)
                shifter.Push(nullptr, frame);

        for (;;)
        {
            const long count = shifter.Pull(
                buffers, static_cast<long>(std::min<uint64_t>(kBlock, wanted - written)));
            if (count <= 0) break;
            const auto n = static_cast<uint32_t>(count);
            FloatsToSamples(left.data(), right.data(), n, block);
            uint32_t done;
            if (target)
                done = block.Write(*target, n);
            else
            {
                // Writing behind the read position never touches frames still to be read.
                source.Seek(static_cast<uint32_t>(written));
                done = block.Write(source, n);
                source.Seek(static_cast<uint32_t>(p));
            }
            if (done != n) return kEffectWriteError;
            written += n;
        }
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
        const int rc = FinishOutput(
            in, target,
            StretchFileFrames(in, nullptr, ratio, 1.0, in.GetLength(), quality, cb, true));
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
    int rc = StretchFileFrames(in, &out, ratio, 1.0, in.GetLength(), quality, cb, true);
    in.Close();
    // A partial result must not be left looking like a finished one.
    rc = FinishOutput(out, target, rc);
    if (rc == kEffectWriteError) cb.Error("Unable to write output file.");
    return rc;
}
