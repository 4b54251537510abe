#pragma once
#include <chrono>
#include <mutex>

// Takes a timed mutex within wait; the lock that comes back converts to false when the
// mutex stayed busy, so a caller skips its work instead of blocking:
//
//     auto lock = TryLockFor(mutex_, kWait);
//     if (!lock) return;
//
// The wait runs on the system clock: the steady-clock wait of std::timed_mutex goes through
// pthread_mutex_clocklock, which the thread sanitizer does not follow, so every later unlock
// would be reported as foreign.
template <typename Mutex>
[[nodiscard]] std::unique_lock<Mutex> TryLockFor(Mutex& mutex, std::chrono::milliseconds wait)
{
    std::unique_lock<Mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock() && wait > std::chrono::milliseconds::zero())
        (void)lock.try_lock_until(std::chrono::system_clock::now() + wait);
    return lock;
}
