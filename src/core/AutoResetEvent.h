#pragma once
#include <atomic>
#include <cstdint>

// An auto-reset event: Set wakes one waiter (or the next one to wait) and the event clears
// itself as that waiter leaves. Set is lock-free and allocation-free, so a sound-card
// callback may signal it; waits have time limits.
class CAutoResetEvent
{
public:
    CAutoResetEvent() = default;
    CAutoResetEvent(const CAutoResetEvent&) = delete;
    CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

    // Any thread, never blocks.
    void Set();
    // Any thread; blocks up to milliseconds. True when the event was signalled (and is now clear).
    bool Wait(int milliseconds);
    // Clears a pending signal. Any thread, never blocks.
    void Reset() { state_.store(0, std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> state_{0};
};
