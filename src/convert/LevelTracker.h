#pragma once
#include <cstdint>
#include <vector>

// A moving-window level meter: the mean absolute deviation from the running mean over the
// last n values, in thousandths of full scale. Both sums are kept incrementally, so a push
// costs the same for any window length.
class CLevelTracker
{
public:
    CLevelTracker(int fullScale, int length);

    // Forgets the deviations (the raw values and the mean stay).
    void Reset();
    void Push(int32_t x);
    int GetLevel() const;
    int32_t GetMean() const { return mean_; }

private:
    int fullScale_;
    int length_;
    std::vector<int32_t> deviations_;
    std::vector<int32_t> values_;
    int64_t deviationSum_ = 0;
    int64_t valueSum_ = 0;
    int index_ = 0;
    int32_t mean_ = 0;
};
