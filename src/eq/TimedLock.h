#pragma once
#include <chrono>
#include <mutex>

// Takes a timed mutex within wait; false when it stays busy. Waits on the system clock:
// the steady-clock wait of std::timed_mutex goes through pthread_mutex_clocklock, which the
// thread sanitizer does not follow, so every later unlock would be reported as foreign.
inline bool LockWithin(std::unique_lock<std::timed_mutex>& lock, std::chrono::milliseconds wait)
{
    return lock.try_lock() || lock.try_lock_until(std::chrono::system_clock::now() + wait);
}
