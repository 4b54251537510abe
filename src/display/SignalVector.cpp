/*
 * Keeps the values in an array of atomics, so single values can be read and written from any
 * thread without the lock. The timed mutex is taken only through Lock and released by Unlock.
 */
#include "display/SignalVector.h"

#include "core/TimedLock.h"

#include <algorithm>

// A negative count becomes an empty vector.
CSignalVector::CSignalVector(int count, double scale, double initial)
    : count_(std::max(count, 0)), values_(std::make_unique<std::atomic<double>[]>(count_)),
      scale_(scale)
{
    for (int i = 0; i < count_; ++i)
        values_[i].store(initial, std::memory_order_relaxed);
}

CSignalVector::CSignalVector(const CSignalVector& other)
    : count_(other.count_), values_(std::make_unique<std::atomic<double>[]>(count_)),
      scale_(other.Scale())
{
    for (int i = 0; i < count_; ++i)
        values_[i].store(other.RawValue(i), std::memory_order_relaxed);
}

void CSignalVector::CopyFrom(const CSignalVector& other)
{
    // Copying onto itself returns at once.
    if (&other == this) return;
    // Memory is reallocated only when the size changes; otherwise the existing array is
    // overwritten in place.
    if (other.count_ != count_)
    {
        values_ = std::make_unique<std::atomic<double>[]>(other.count_);
        count_ = other.count_;
    }
    for (int i = 0; i < count_; ++i)
        values_[i].store(other.RawValue(i), std::memory_order_relaxed);
    SetScale(other.Scale());
}

double CSignalVector::Value(int i) const
{
    if (i < 0 || i >= count_) return 0.0;
    const double scale = Scale();
    // A zero scale returns kNoScaleValue instead of dividing by zero.
    if (scale == 0.0) return kNoScaleValue;
    return values_[i].load(std::memory_order_relaxed) / scale;
}

double CSignalVector::RawValue(int i) const
{
    if (i < 0 || i >= count_) return 0.0;
    return values_[i].load(std::memory_order_relaxed);
}

void CSignalVector::SetValue(int i, double v)
{
    if (i < 0 || i >= count_) return;
    values_[i].store(v, std::memory_order_relaxed);
}

bool CSignalVector::Lock(int timeoutMs)
{
    if (timeoutMs < 0)
    {
        mutex_.lock();
        return true;
    }
    auto lock = TryLockFor(mutex_, std::chrono::milliseconds(timeoutMs));
    if (!lock) return false;
    // The mutex stays locked after return.
    lock.release(); // Unlock lets go of it
    return true;
}
