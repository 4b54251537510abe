#pragma once
#include "core/AutoResetEvent.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// One worker thread with a stop request, an exit event and a time limit for its end: the
// shape of the player's and the recorder's workers, the display thread and the meter
// threads. The owner asks the thread to stop and waits for it within N ms; a thread that
// does not end in time can be left behind, and then runs a last handler of its own when it
// finally ends (the player closes its device there), so nothing it holds leaks or is closed
// twice.
class CWorkerThread
{
public:
    // What the running body sees of its own run. Lives as long as the thread.
    class CRun
    {
    public:
        // Worker thread, never blocks.
        bool StopRequested() const { return stop_.load(std::memory_order_acquire); }
        // Worker thread: sleeps up to ms, less when a stop is asked for. False once asked to stop.
        bool Sleep(int ms) const;

    private:
        friend class CWorkerThread;
        std::atomic<bool> stop_{false};
        // 0 running, 1 ended while the owner still cared, 2 left behind by the owner.
        std::atomic<int> fate_{0};
        mutable CAutoResetEvent wake_;
        CAutoResetEvent exit_;
    };
    using Body = std::function<void(const CRun&)>;
    using LastHandler = std::function<void()>;

    CWorkerThread() = default;
    // Asks the thread to stop and waits for it without a time limit.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Owner's thread. Starts body on a new thread; afterLeftBehind runs on that thread when
    // it ends after LeaveBehind. False (and nothing started) while an earlier run still goes on.
    bool Start(Body body, LastHandler afterLeftBehind = {});
    // Owner's thread, never blocks.
    void RequestStop();
    // Owner's thread: asks the thread to stop and waits up to ms for it to end. True when it
    // has ended (or never ran); false while it still runs.
    bool StopWithin(int ms);
    // Owner's thread: asks the thread to stop and waits for it without a time limit, for
    // bodies that leave within one of their own waits.
    void Stop();
    // Owner's thread, after StopWithin gave false: forgets the thread, which runs its last
    // handler when it ends. False when it had ended meanwhile (it is then joined and done).
    bool LeaveBehind();
    // Owner's thread: a thread was started and has not been stopped, joined or left behind.
    bool IsRunning() const;

private:
    std::shared_ptr<CRun> run_;
    std::thread thread_;
};
