#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>

// Slows password guessing down, per client address: after a wrong password the next
// attempt from that address is checked only after a delay that doubles with every further
// failure (up to a ceiling), and attempts made at the same time from one address take turns.
// A right password clears the address's record. Shared by every dialogue of the program and
// kept across host restarts.
class CLoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFirstDelayMs = 500;
    static constexpr int kMaxDelayMs = 30000;
    // A record without a failure for this long is forgotten.
    static constexpr int kForgetMs = 15 * 60 * 1000;
    // At most this many addresses are remembered; the stalest go first.
    static constexpr size_t kMaxAddresses = 4096;

    explicit CLoginThrottle(int firstDelayMs = kFirstDelayMs, int maxDelayMs = kMaxDelayMs);
    // Any thread: new delays for the failures to come (records are kept).
    void SetDelays(int firstDelayMs, int maxDelayMs);

    // Any client thread: reserves the next turn of the address (IPv4, network byte order)
    // and returns when it is; the attempt may be checked from then on.
    Clock::time_point Reserve(uint32_t address);
    void Failed(uint32_t address);
    void Succeeded(uint32_t address);

    // The delay an address with this many failures waits between attempts.
    int DelayMs(int failures) const;

private:
    struct Record
    {
        int failures = 0;
        Clock::time_point next; // the earliest time of the next check
        Clock::time_point last; // the last failure or reservation
    };
    void PruneLocked(Clock::time_point now);

    int DelayLockedMs(int failures) const;

    mutable std::mutex mutex_;
    int firstDelayMs_;
    int maxDelayMs_;
    std::map<uint32_t, Record> records_;
};
