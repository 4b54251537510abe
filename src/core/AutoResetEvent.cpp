#include "core/AutoResetEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>

namespace
{
// The futex word is the atomic's own storage; std::atomic<uint32_t> is lock-free and plain.
uint32_t* Word(std::atomic<uint32_t>& a)
{
    return reinterpret_cast<uint32_t*>(&a);
}
} // namespace

void CAutoResetEvent::Set()
{
    if (state_.exchange(1, std::memory_order_release) == 0)
        ::syscall(SYS_futex, Word(state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool CAutoResetEvent::Wait(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    for (;;)
    {
        if (state_.exchange(0, std::memory_order_acquire) == 1) return true;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        // Sleeps only while the word is still 0; a Set in between makes the call return at once.
        ::syscall(SYS_futex, Word(state_), FUTEX_WAIT_PRIVATE, 0, &ts, nullptr, 0);
    }
}
