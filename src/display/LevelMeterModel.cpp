/*
 * Turns incoming samples into a needle target once per block and eases the needle toward that
 * target on each refresh tick. FeedSample owns the block counters on the feeding thread and
 * publishes the target; Tick reads the target on the refresh thread and moves the position. Other
 * threads reach the feeder only through pendingBlockLength_.
 */
#include "display/LevelMeterModel.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Maps decibels onto the face's printed scale.
double FaceScale(double db)
{
    return (((0.0000585453 * db + 0.00581825) * db + 0.212161) * db + 4.43599) * db + 65.5304;
}
} // namespace

void CLevelMeterModel::FeedSample(int16_t s)
{
    // exchange takes a pending length exactly once, so the new length applies from this sample on.
    const int pending = pendingBlockLength_.exchange(0, std::memory_order_relaxed);
    if (pending > 0)
    {
        blockLength_ = pending;
        blockCount_ = 0;
        dcEstimate_ = 0;
    }
    // Every sample resets the idle count that Tick uses to let the needle fall.
    idleTicks_.store(0, std::memory_order_relaxed);
    runningSum_ += s;
    ++blockCount_;
    // The peak is measured about the previous block's mean, so a DC offset does not lift the
    // needle.
    const int m = std::abs(static_cast<int>(s) - dcEstimate_);
    if (m > blockPeak_) blockPeak_ = m;
    if (blockCount_ < blockLength_) return;

    dcEstimate_ = static_cast<int>(runningSum_ / blockLength_);
    runningSum_ = 0;
    target_.store(TargetForPeak(blockPeak_), std::memory_order_relaxed);
    blockCount_ = 0;
    blockPeak_ = 0.0;
}

void CLevelMeterModel::FeedSample8(uint8_t x)
{
    // 255 gives 27940 and 0 gives −28160, both of which fit in int16.
    FeedSample(static_cast<int16_t>((static_cast<int>(x) - 128) * k8BitGain));
}

void CLevelMeterModel::SetBlockLength(int n)
{
    if (n < 1) return;
    pendingBlockLength_.store(n, std::memory_order_relaxed);
    ClearTarget();
}

int CLevelMeterModel::GetBlockLength() const
{
    const int pending = pendingBlockLength_.load(std::memory_order_relaxed);
    return pending > 0 ? pending : blockLength_;
}

bool CLevelMeterModel::Tick()
{
    // The target drops on the eleventh tick without a sample, about 550 ms.
    const int idle = idleTicks_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (idle > kIdleTicksBeforeFall) target_.store(0, std::memory_order_relaxed);
    const int target = target_.load(std::memory_order_relaxed);
    int position = position_.load(std::memory_order_relaxed);
    // Rising from 0 toward 100 gives 35, then 57; falling from 100 toward 0 gives 50, 25, 12, 6
    // and so on.
    if (position < target)
        position = static_cast<int>(position + (target - position) * kRiseStep);
    else if (position > target)
        position = static_cast<int>(target + (position - target) * kFallKeep);
    position_.store(position, std::memory_order_relaxed);
    const bool clip = IsClipped();
    const bool lampChanged = clipDrawn_.exchange(clip, std::memory_order_relaxed) != clip;
    if (position == drawn_.load(std::memory_order_relaxed)) return lampChanged;
    drawn_.store(position, std::memory_order_relaxed);
    return true;
}

int CLevelMeterModel::TargetForPeak(double peak)
{
    // log10(0) would be minus infinity; the !(db >= kFloorDb) test also sends NaN to rest. A peak
    // of 18022 reads 0 dB, which is position 65.
    if (peak == 0.0) return 0;
    const double db = 20.0 * std::log10(peak / kReferenceLevel);
    if (!(db >= kFloorDb)) return 0;
    return static_cast<int>(FaceScale(db));
}

double CLevelMeterModel::ScalePosition(double db)
{
    return FaceScale(db);
}

int CLevelMeterModel::BlockLengthForRate(int sampleRate)
{
    if (sampleRate <= 8000) return 64;
    if (sampleRate <= 20000) return 128;
    if (sampleRate <= 40000) return 256;
    return 512;
}

CLevelMeterModel::Line CLevelMeterModel::NeedleLine(int position)
{
    const double theta = kAngleAtZero + (kAngleAtFull - kAngleAtZero) * position * 0.01;
    const int px = kFaceWidth / 2;
    const int py = kFaceHeight + kInnerRadius;
    return {px + static_cast<int>(kInnerRadius * std::cos(theta)), py - kInnerRadius,
            px + static_cast<int>(kOuterRadius * std::cos(theta)),
            py - static_cast<int>(kOuterRadius * std::sin(theta))};
}
