/*
 * Keeps the last length values and their absolute deviations in two circular buffers; Push
 * overwrites the oldest slot of each and adjusts both sums, and GetLevel scales the deviation sum
 * to thousandths of full scale.
 */
#include "convert/LevelTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CLevelTracker::CLevelTracker(int fullScale, int length)
    : fullScale_(std::max(1, fullScale)), length_(std::max(1, length)),
      deviations_(static_cast<size_t>(length_), 0), values_(static_cast<size_t>(length_), 0)
{
}

void CLevelTracker::Reset()
{
    std::fill(deviations_.begin(), deviations_.end(), 0);
    deviationSum_ = 0;
    index_ = 0;
}

void CLevelTracker::Push(int32_t x)
{
    // Measured against the mean left by earlier pushes; slots not yet filled count as zero in that
    // mean.
    const int32_t d = std::abs(x - mean_);
    const auto i = static_cast<size_t>(index_);
    deviationSum_ += d - deviations_[i];
    deviations_[i] = d;
    valueSum_ += x - values_[i];
    values_[i] = x;
    index_ = (index_ + 1) % length_;
    mean_ = static_cast<int32_t>(valueSum_ / length_);
}

int CLevelTracker::GetLevel() const
{
    // For example, fullScale 100, length 4 and a deviation sum of 40 give 40 / 400 * 1000 = 100.
    const double level =
        static_cast<double>(deviationSum_) / (static_cast<double>(fullScale_) * length_) * 1000.0;
    return static_cast<int>(std::trunc(level));
}
