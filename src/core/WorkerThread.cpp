/*
 * fate_ leaves the running state exactly once, by compare-exchange. When the body returns first,
 * the thread marks the run ended and sets exit_, and the owner joins it. When LeaveBehind comes
 * first, the owner detaches the thread, which runs its last handler instead. The run object is
 * shared, so it outlives the owner's handle.
 */
#include "core/WorkerThread.h"

#include <chrono>

namespace
{
constexpr int kRunning = 0, kEnded = 1, kLeftBehind = 2;
}

bool CWorkerThread::CRun::Sleep(int ms) const
{
    if (StopRequested()) return false;
    wake_.Wait(ms);
    return !StopRequested();
}

CWorkerThread::~CWorkerThread()
{
    Stop();
}

bool CWorkerThread::Start(Body body, LastHandler afterLeftBehind)
{
    // An earlier thread is asked to stop, but it is joined only when it has already ended;
    // otherwise Start returns false.
    if (thread_.joinable() && !StopWithin(0)) return false;
    run_ = std::make_shared<CRun>();
    // The thread keeps its own reference, so a run left behind stays valid for it.
    thread_ = std::thread(
        [run = run_, body = std::move(body), last = std::move(afterLeftBehind)]
        {
            body(*run);
            int running = kRunning;
            if (run->fate_.compare_exchange_strong(running, kEnded))
                run->exit_.Set();
            else if (last)
                last();
        });
    return true;
}

void CWorkerThread::RequestStop()
{
    if (!run_) return;
    run_->stop_.store(true, std::memory_order_release);
    run_->wake_.Set();
}

bool CWorkerThread::StopWithin(int ms)
{
    if (!thread_.joinable()) return true;
    RequestStop();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;)
    {
        // An ms of 0 makes a single check. After each wake of exit_, fate_ is checked again until
        // the deadline passes.
        if (run_->fate_.load(std::memory_order_acquire) == kEnded)
        {
            thread_.join();
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        run_->exit_.Wait(static_cast<int>(left));
    }
}

void CWorkerThread::Stop()
{
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

bool CWorkerThread::LeaveBehind()
{
    if (!thread_.joinable()) return false;
    int running = kRunning;
    if (run_->fate_.compare_exchange_strong(running, kLeftBehind))
    {
        thread_.detach();
        return true;
    }
    // The body has already returned, so this join waits only for the thread's last steps.
    thread_.join();
    return false;
}

bool CWorkerThread::IsRunning() const
{
    return thread_.joinable();
}
