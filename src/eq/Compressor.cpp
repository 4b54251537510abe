/*
 * Implements a look-ahead gain control on blocks of doubles. The setters take lock_ with a 100 ms
 * timeout and drop the change if they cannot get it. Process takes the same lock, or leaves the
 * block untouched. Process keeps the previous and current blocks in delay_ and reads the envelope
 * up to one attack time ahead, at most one block. It writes out the previous block scaled. The
 * gain falls toward upper_/e above the upper threshold and rises toward min(lower_/e, maxGain_)
 * below the lower one.
 */
#include "eq/Compressor.h"
#include "core/TimedLock.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr auto kLockWait = std::chrono::milliseconds(100);
constexpr int kSlack = 256;        // spare doubles after the two blocks
constexpr int kClearedSlack = 128; // of which SetSampleRate and SetBlockSize zero this much
constexpr int kClearDelaySlack = 16;
} // namespace

CCompressor::CCompressor() = default;

int CCompressor::SamplesFor(double seconds) const
{
    // At least one sample: the time constants are taken as 1/A and 1/R.
    const double samples = std::trunc(static_cast<double>(sampleRate_) * seconds);
    // !(samples >= 1) also catches NaN. The cap keeps the conversion in int range. Example: 44100
    // Hz for 0.005 s gives 220.5, truncated to 220.
    if (!(samples >= 1.0)) return 1;
    return samples > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(samples);
}

void CCompressor::SetAttackTime(double seconds)
{
    auto lock = TryLockFor(lock_, kLockWait);
    if (lock) attackSamples_ = SamplesFor(seconds);
}

void CCompressor::SetReleaseTime(double seconds)
{
    auto lock = TryLockFor(lock_, kLockWait);
    if (lock) releaseSamples_ = SamplesFor(seconds);
}

void CCompressor::SetMaxGain(double gain)
{
    auto lock = TryLockFor(lock_, kLockWait);
    if (lock)
    {
        maxGain_ = gain;
        // The atomic copy lets GetMaxGain read the value without taking the lock.
        maxGainShown_.store(gain, std::memory_order_relaxed);
    }
}

double CCompressor::GetMaxGain() const
{
    return maxGainShown_.load(std::memory_order_relaxed);
}

void CCompressor::SetUpperThreshold(double amplitude)
{
    auto lock = TryLockFor(lock_, kLockWait);
    if (lock) upper_ = amplitude;
}

void CCompressor::SetLowerThreshold(double amplitude)
{
    auto lock = TryLockFor(lock_, kLockWait);
    if (lock) lower_ = amplitude;
}

void CCompressor::SetSampleRate(int rate)
{
    sampleRate_ = rate;
    gain_ = 1.0;
    // Clears both blocks and the first 128 of the 256 spare values.
    if (!delay_.empty()) std::fill_n(delay_.begin(), 2 * blockLength_ + kClearedSlack, 0.0);
}

void CCompressor::SetBlockSize(int n)
{
    if (n <= 0) return;
    auto lock = TryLockFor(lock_, kLockWait);
    if (!lock) return;
    gain_ = 1.0;
    blockLength_ = n;
    // Two blocks of n, plus slack: run[i + ahead] reaches at most index 2n - 2, since ahead is at
    // most n.
    delay_.assign(2 * static_cast<size_t>(n) + kSlack, 0.0);
}

void CCompressor::ClearDelay()
{
    if (!delay_.empty()) std::fill_n(delay_.begin(), 2 * blockLength_ + kClearDelaySlack, 0.0);
}

void CCompressor::Process(double* block)
{
    if (delay_.empty()) return;
    auto lock = TryLockFor(lock_, kLockWait);
    if (!lock) return;

    const int n = blockLength_;
    // Raising the per-sample factor to the power A gives kTimeConstantBase, so an attack spans
    // attackSamples_ samples.
    const double ka = std::pow(kTimeConstantBase, 1.0 / attackSamples_);
    const double kr = std::pow(kTimeConstantBase, 1.0 / releaseSamples_);
    double* run = delay_.data();
    double* current = run + n;
    // The block that was current becomes run, and the new input becomes current.
    std::memcpy(run, current, sizeof(double) * static_cast<size_t>(n));
    std::memcpy(current, block, sizeof(double) * static_cast<size_t>(n));

    const int ahead = std::min(attackSamples_, n);
    double g = gain_;
    double e = envelope_;
    for (int i = 0; i < n; ++i)
    {
        // Peak follower: the envelope jumps to any larger sample ahead and decays by
        // kEnvelopeDecay each sample.
        const double v = std::fabs(run[i + ahead]);
        if (v > e) e = v;
        double t = 0.0;
        bool over = false;
        if (e > upper_)
        {
            t = upper_ / e;
            over = true;
        }
        if (e < lower_)
        {
            // min(T2 / e, maxGain), written so that a silent envelope needs no division.
            t = lower_ < maxGain_ * e ? lower_ / e : maxGain_;
            g = t - (t - g) * kr;
            if (g > t) g = t;
        }
        else if (over && g > t)
        {
            // Only a gain above the target moves toward it at the attack rate. A gain at or below
            // the target is left as it is.
            g = g - (g - t) * ka;
        }
        run[i] *= g;
        e *= kEnvelopeDecay;
    }
    gain_ = g;
    envelope_ = e;
    // The block returned is the previous input, so the output lags the input by one block.
    std::memcpy(block, run, sizeof(double) * static_cast<size_t>(n));
}
