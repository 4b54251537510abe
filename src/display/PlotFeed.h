#pragma once
#include "display/SignalPlot.h"
#include "display/SignalVector.h"

#include <atomic>
#include <cstdint>

// The latest trace plotted, kept for windows to pull on their own timers. It lives as long as
// the live signal path, so the display thread never reaches into a window that may be gone.
// One thread plots; any thread reads. A reader may see a mix of two plots, as a signal window
// may anyway.
class CPlotFeed : public ISignalPlot
{
public:
    explicit CPlotFeed(int count) : values_(count, 1.0, 0.0) {}

    // Display thread; never blocks or allocates. Values beyond the feed's count are dropped,
    // missing ones read 0, so readers always find the count they were built for.
    void Plot(CSignalVector& v, double offset, Rgb colour, double scale) override
    {
        for (int i = 0; i < values_.Count(); ++i)
            values_.SetValue(i, v.RawValue(i));
        values_.SetScale(v.Scale());
        offset_.store(offset, std::memory_order_relaxed);
        colour_.store(colour, std::memory_order_relaxed);
        scale_.store(scale, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
    }

    // Reader: true when a plot came after the one seen, which then counts as seen.
    bool TakeNewer(uint64_t& seen) const
    {
        const uint64_t now = generation_.load(std::memory_order_acquire);
        if (now == seen) return false;
        seen = now;
        return true;
    }
    uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

    const CSignalVector& Values() const { return values_; }
    double Offset() const { return offset_.load(std::memory_order_relaxed); }
    Rgb Colour() const { return colour_.load(std::memory_order_relaxed); }
    double Scale() const { return scale_.load(std::memory_order_relaxed); }

private:
    CSignalVector values_;
    std::atomic<double> offset_{0.0};
    std::atomic<Rgb> colour_{0};
    std::atomic<double> scale_{1.0};
    std::atomic<uint64_t> generation_{0};
};
