#include "core/CancelSignal.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr int kSlots = 32;
constexpr size_t kPathBytes = 4096;

// Process-wide by nature: a signal handler can reach nothing else. Slot states: 0 free,
// 1 being filled, 2 holds a path the handler may remove.
std::atomic<bool> gCancel{false};
std::atomic<int> gSlotState[kSlots];
char gSlotPath[kSlots][kPathBytes];

extern "C" void OnCancelSignal(int)
{
    if (!gCancel.exchange(true)) return;
    // Second signal: only async-signal-safe calls from here on.
    for (int i = 0; i < kSlots; ++i)
        if (gSlotState[i].load() == 2) ::unlink(gSlotPath[i]);
    ::_exit(CCancelSignal::kExitCode);
}
} // namespace

void CCancelSignal::Install()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = OnCancelSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls restart, so no library mistakes the signal for a failed
    // write; a tool stuck in a read that never returns is ended by the second signal.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

const std::atomic<bool>* CCancelSignal::Flag()
{
    return &gCancel;
}

bool CCancelSignal::Requested()
{
    return gCancel.load();
}

void CCancelSignal::Reset()
{
    gCancel = false;
}

int CCancelSignal::RegisterTemporary(const std::string& path)
{
    if (path.empty() || path.size() >= kPathBytes) return -1;
    for (int i = 0; i < kSlots; ++i)
    {
        int expected = 0;
        if (!gSlotState[i].compare_exchange_strong(expected, 1)) continue;
        std::memcpy(gSlotPath[i], path.c_str(), path.size() + 1);
        gSlotState[i].store(2);
        return i;
    }
    return -1;
}

void CCancelSignal::UnregisterTemporary(int slot)
{
    if (slot >= 0 && slot < kSlots) gSlotState[slot].store(0);
}
