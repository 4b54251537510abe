#pragma once
#include <chrono>
#include <cstdint>

// Notices a sound device that has stopped moving audio: the caller feeds it a counter that
// grows with every buffer the device takes or delivers, and hears "stalled" once the counter
// has not moved for longer than the limit. Shared by play and record runs without windows,
// which would otherwise wait forever on a device that went away.
class CStallWatch
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CStallWatch(Clock::duration limit, Clock::time_point now = Clock::now())
        : limit_(limit), lastMove_(now)
    {
    }

    // Owner's thread, never blocks. True when progress has stood still for longer than the limit.
    bool Stalled(uint64_t progress, Clock::time_point now = Clock::now())
    {
        if (progress != seen_)
        {
            seen_ = progress;
            lastMove_ = now;
            return false;
        }
        return now - lastMove_ > limit_;
    }

private:
    Clock::duration limit_;
    Clock::time_point lastMove_;
    uint64_t seen_ = 0;
};
