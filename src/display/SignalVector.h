#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

// A lockable array of doubles shared by the audio feeders, the spectrum analysis and the
// signal windows. Values and scale are relaxed atomics: a feeder may rewrite them while the
// display thread reads, and a plot may then show a mix of two buffers, which is accepted.
class CSignalVector
{
public:
    static constexpr double kNoScaleValue = 1e37; // what Value reports while the scale is 0

    CSignalVector(int count, double scale, double initial);
    CSignalVector(const CSignalVector& other);
    CSignalVector& operator=(const CSignalVector&) = delete;

    // Copies count, values and scale; re-allocates only when the counts differ. Not
    // thread-safe against a concurrent CopyFrom on the same vector.
    void CopyFrom(const CSignalVector& other);

    // Value for display: 0.0 outside the vector, kNoScaleValue while the scale is 0,
    // otherwise the stored value divided by the scale. Any thread, never blocks.
    double Value(int i) const;
    // The stored value, unscaled (0.0 outside the vector). Any thread, never blocks.
    double RawValue(int i) const;
    // Ignored outside the vector. Any thread, never blocks.
    void SetValue(int i, double v);

    int Count() const { return count_; }
    double Scale() const { return scale_.load(std::memory_order_relaxed); }
    void SetScale(double s) { scale_.store(s, std::memory_order_relaxed); }

    // Takes the vector's own lock; waits at most timeoutMs (negative: no limit). True when
    // the lock was had.
    bool Lock(int timeoutMs = -1);
    void Unlock() { mutex_.unlock(); }

private:
    int count_ = 0;
    std::unique_ptr<std::atomic<double>[]> values_;
    std::atomic<double> scale_{1.0};
    std::timed_mutex mutex_;
};
