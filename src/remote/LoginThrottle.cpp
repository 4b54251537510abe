/*
 * Keeps one record per client address under a single mutex, holding the failure count, the
 * earliest next turn and the last activity. Reserve hands out turns spaced by the address's
 * current delay. Failed raises the count and pushes the next turn out, and Succeeded drops the
 * record. Reserve also prunes the map as it grows.
 */
#include "LoginThrottle.h"

#include <algorithm>

CLoginThrottle::CLoginThrottle(int firstDelayMs, int maxDelayMs)
{
    SetDelays(firstDelayMs, maxDelayMs);
}

void CLoginThrottle::SetDelays(int firstDelayMs, int maxDelayMs)
{
    std::lock_guard lock(mutex_);
    // Negative delays become 0, and the ceiling is never below the first delay.
    firstDelayMs_ = std::max(firstDelayMs, 0);
    maxDelayMs_ = std::max(maxDelayMs, firstDelayMs_);
}

int CLoginThrottle::DelayMs(int failures) const
{
    std::lock_guard lock(mutex_);
    return DelayLockedMs(failures);
}

int CLoginThrottle::DelayLockedMs(int failures) const
{
    if (failures <= 0) return 0;
    long long delay = firstDelayMs_;
    // The delay is first × 2^(failures − 1), capped at the ceiling. With 500 and 30000, 3 failures
    // wait 2000 ms, and 7 failures reach 32000, which is cut to 30000. The loop stops once the
    // ceiling is reached.
    for (int i = 1; i < failures && delay < maxDelayMs_; ++i)
        delay *= 2;
    return static_cast<int>(std::min<long long>(delay, maxDelayMs_));
}

CLoginThrottle::Clock::time_point CLoginThrottle::Reserve(uint32_t address)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    PruneLocked(now);
    Record& r = records_[address];
    // Attempts made at once take turns: with 2 failures (1000 ms), three simultaneous reservations
    // get now, now + 1 s and now + 2 s.
    const auto turn = std::max(now, r.next);
    r.next = turn + std::chrono::milliseconds(DelayLockedMs(r.failures));
    r.last = now;
    return turn;
}

void CLoginThrottle::Failed(uint32_t address)
{
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    Record& r = records_[address];
    if (r.failures < 64) ++r.failures;
    r.next = std::max(r.next, now + std::chrono::milliseconds(DelayLockedMs(r.failures)));
    r.last = now;
}

void CLoginThrottle::Succeeded(uint32_t address)
{
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

void CLoginThrottle::PruneLocked(Clock::time_point now)
{
    // Pruning starts only at a quarter of the limit, 1024 records. A record whose turn has passed
    // is dropped once it has been idle for kForgetMs, or at once when it has no failures.
    if (records_.size() < kMaxAddresses / 4) return;
    std::erase_if(records_,
                  [&](const auto& entry)
                  {
                      const Record& r = entry.second;
                      return r.next <= now &&
                             now - r.last > std::chrono::milliseconds(r.failures ? kForgetMs : 0);
                  });
    // The least recently active records are then dropped until fewer than 4096 remain, so the
    // insertion in Reserve keeps the map at 4096 at most.
    while (records_.size() >= kMaxAddresses)
    {
        auto stalest = std::min_element(records_.begin(), records_.end(),
                                        [](const auto& a, const auto& b)
                                        { return a.second.last < b.second.last; });
        records_.erase(stalest);
    }
}
