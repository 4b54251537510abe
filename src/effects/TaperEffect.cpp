/*
 * Tapers a WAVE file in place: an exponential fade-in over its first frames, an exponential
 * fade-out over its last, and a stretch of silence, each switched on by its own flag. Run checks
 * the file (readable, long enough, 8- or 16-bit mono or stereo, writable), has a CSafeOutput copy
 * made, then runs the steps in that order on the copy, each opening it afresh in modify mode. The
 * fades read, scale and write back pieces of at most 65536 frames through FadeStretch and
 * ApplyGain. Write failures gather in one flag, and the copy is committed over the file only when
 * the run changed something, was not cancelled and saw no failure.
 */
#include "effects/TaperEffect.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kLog2E = 1.4426950408889634;
// The fades span six time constants, so at the stretch's far end the curve is within e^-6 (about
// 0.25%) of its end value.
constexpr double kTauDivisor = 6.0;
// The faded stretches are worked on in pieces of this many frames.
constexpr uint32_t kPieceFrames = 65536;

// Gives e^x, computed as 2^(x·log2 e).
double Exp(double x)
{
    return std::exp2(x * kLog2E);
}

// Multiplies every sample of frames by gain(first + i), truncating toward zero.
template <typename Gain>
void ApplyGain(CFrameBlock& block, uint32_t frames, uint32_t first, Gain gain)
{
    const int channels = ChannelsOf(block.Layout());
    const bool eightBit = IsEightBit(block.Layout());
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double g = gain(first + i);
        for (int c = 0; c < channels; ++c)
        {
            const size_t s = static_cast<size_t>(i) * channels + c;
            if (eightBit)
            {
                // 8-bit samples are unsigned around 128: centred, scaled, truncated, clamped to
                // the signed range and shifted back, so 200 at gain 0.5 gives 72·0.5 = 36, stored
                // as 164.
                const int v = static_cast<int>(std::trunc((block.Bytes()[s] - 128) * g));
                block.Bytes()[s] = static_cast<uint8_t>(std::clamp(v, -128, 127) + 128);
            }
            else
            {
                block.Words()[s] = SaturatedSample16(block.Words()[s] * g);
            }
        }
    }
}

// Applies a fade to len frames from frame start, in place. False on a read or write error.
template <typename Gain>
bool FadeStretch(CAudioFile& f, SampleLayout layout, uint32_t start, uint32_t len, Gain gain)
{
    CFrameBlock block(layout, std::min(len, kPieceFrames));
    // The gain index counts from the stretch's start (done + i), so the curve runs on unbroken
    // across pieces. A read that returns zero frames ends the loop without counting as an error.
    for (uint32_t done = 0; done < len;)
    {
        const uint32_t want = std::min(len - done, kPieceFrames);
        f.Seek(start + done);
        const uint32_t got = block.Read(f, want);
        if (got == 0) break;
        ApplyGain(block, got, done, gain);
        // Seeks back to the piece's start so the scaled frames overwrite the ones just read.
        f.Seek(start + done);
        if (block.Write(f, got) != got) return false;
        done += got;
    }
    return true;
}
// Opens the file for rewriting; a failure counts as a failed write rather than a skipped step.
bool OpenToModify(CAudioFile& f, const std::string& file, bool& failed)
{
    if (f.Open(file, MODE_WAVE_MODIFY) == 0) return true;
    failed = true;
    return false;
}
} // namespace

double CTaperEffect::LeadInGain(uint32_t i, uint32_t len)
{
    const double tau = len / kTauDivisor;
    // Rises from 0 at i = 0; with len 44100, tau is 7350, and i = 7350 gives 1 − e^-1 ≈ 0.63.
    return 1.0 - Exp(-(i / tau));
}

double CTaperEffect::LeadOutGain(uint32_t i, uint32_t len)
{
    const double tau = len / kTauDivisor;
    // Falls from 1 at the stretch's first frame to about e^-6 at its last.
    return Exp(-(i / tau));
}

uint32_t CTaperEffect::FramesFor(int ms, uint32_t rate)
{
    // Truncates toward zero: 250 ms at 44100 Hz gives 11025 frames.
    return static_cast<uint32_t>(std::trunc(ms * (rate * 0.001)));
}

int CTaperEffect::Run(const EffectCallbacks& cb)
{
    WaveFormatBlock format;
    uint32_t length = 0;
    {
        CAudioFile probe;
        if (probe.Open(file, MODE_WAVE_READ) != 0)
        {
            cb.Info("Could not open the input WAVE file.");
            return kEffectInputError;
        }
        format = probe.GetFormat();
        length = probe.GetLength();
        const uint32_t seconds = probe.GetDurationSeconds();
        probe.Close();
        if (seconds < kMinPlaySeconds)
        {
            cb.Info(
                "To perform this operation, the WAVE file \nmust be at least 5 seconds in length.");
            return kEffectRefused;
        }
    }
    const SampleLayout layout = LayoutOf(format);
    const uint32_t rate = format.samplesPerSec;
    bool writeFailed = false;
    // Refused before the first step, so that no step is announced that cannot happen.
    if (layout == SampleLayout::None)
    {
        cb.Error("Unsupported audio format: only 8- or 16-bit mono or stereo WAVE files can be "
                 "tapered.");
        return kEffectRefused;
    }
    // Checks that the file can be written before any copy is made, since the commit replaces it.
    if (::access(file.c_str(), W_OK) != 0)
    {
        cb.Error("Could not open the WAVE file for writing.");
        return kEffectOutputError;
    }
    bool changed = false;

    // The three steps work on a copy beside the file, which replaces it once all are done:
    // an interrupted taper leaves the file as it was, never half faded.
    CSafeOutput target(file);
    const bool any = leadIn || leadOut || addSilence;
    if (any && layout != SampleLayout::None && (!target.IsValid() || !target.CopyFromTarget()))
    {
        cb.Error("Unable to write the WAVE file.");
        return kEffectOutputError;
    }
    const std::string& work = target.Path();

    if (leadIn && !cb.Cancelled())
    {
        cb.Status("Tapering lead-in.");
        const uint32_t len = FramesFor(std::clamp(leadInMs, kLeadInMinMs, kLeadInMaxMs), rate);
        CAudioFile f;
        if (layout != SampleLayout::None && len > 0 && OpenToModify(f, work, writeFailed))
        {
            // The stretch is clipped to the file length, but tau keeps the full len, so a clipped
            // fade stops short of its full rise.
            writeFailed |= !FadeStretch(f, layout, 0, std::min(len, length),
                                        [len](uint32_t i) { return LeadInGain(i, len); });
            writeFailed |= !f.Close();
            changed = true;
        }
    }
    if (leadOut && !cb.Cancelled())
    {
        cb.Status("Tapering lead-out.");
        const uint32_t len =
            std::min(FramesFor(std::clamp(leadOutMs, kLeadOutMinMs, kLeadOutMaxMs), rate), length);
        CAudioFile f;
        if (layout != SampleLayout::None && len > 0 && OpenToModify(f, work, writeFailed))
        {
            // Fades the file's last len frames; len is already clipped to the length.
            writeFailed |= !FadeStretch(f, layout, length - len, len,
                                        [len](uint32_t i) { return LeadOutGain(i, len); });
            writeFailed |= !f.Close();
            changed = true;
        }
    }
    if (addSilence && !cb.Cancelled())
    {
        cb.Status("Adding silence at end of track.");
        const uint32_t n = FramesFor(std::clamp(silenceMs, kSilenceMinMs, kSilenceMaxMs), rate);
        CAudioFile f;
        if (layout != SampleLayout::None && OpenToModify(f, work, writeFailed))
        {
            CFrameBlock block(layout, std::min(n, kPieceFrames));
            // 8-bit silence is the midpoint 128; the one filled block is written again for every
            // piece.
            if (IsEightBit(layout))
                std::fill_n(block.Bytes(),
                            static_cast<size_t>(block.Capacity()) * ChannelsOf(layout),
                            uint8_t{128});
            for (uint32_t done = 0; done < n;)
            {
                const uint32_t want = std::min(n - done, kPieceFrames);
                if (block.Write(f, want) != want)
                {
                    writeFailed = true;
                    break;
                }
                done += want;
            }
            writeFailed |= !f.Close();
            changed = true;
        }
    }
    if (cb.Cancelled()) return kEffectCancelled; // the copy goes, the file stays as it was
    // When no step ran, nothing is committed and the run still reports done.
    if (!writeFailed && changed) writeFailed = !target.Commit();
    if (writeFailed)
    {
        cb.Error("Unable to write the WAVE file.");
        return kEffectWriteError;
    }
    return kEffectDone;
}
