/*
 * Tests CWorkerThread, which runs one body on its own thread and hands it a CRun for sleeps that a
 * stop interrupts and for stop checks. StopWithin asks the body to stop and waits up to a limit. A
 * body that ignores the stop can be dropped with LeaveBehind so a new run may start. The optional
 * last handler then runs once when that old thread ends. It also tests TryLockFor on a timed
 * mutex.
 */
#include "core/WorkerThread.h"
#include "core/TimedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace
{
// A minute-long sleep far outlasts the stop's wait, so a passing stop proves the sleep was cut
// short; 10 s leaves room for slow machines.
constexpr int kLongSleepMs = 60000;
constexpr int kGenerousMs = 10000;
} // namespace

TEST(WorkerThreadTest, StopWakesABodyInItsSleep)
{
    CWorkerThread worker;
    std::atomic<int> ticks{0};
    std::atomic<bool> sawStop{false};
    ASSERT_TRUE(worker.Start(
        [&](const CWorkerThread::CRun& run)
        {
            // Sleep returns false once a stop is asked for, so the loop ends without a tick.
            while (run.Sleep(kLongSleepMs))
                ++ticks;
            sawStop = run.StopRequested();
        }));
    EXPECT_TRUE(worker.IsRunning());
    // A sleep of a minute must not hold the stop up.
    EXPECT_TRUE(worker.StopWithin(kGenerousMs));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(worker.StopWithin(0)) << "stopping a stopped worker is a no-op";
}

TEST(WorkerThreadTest, AStuckWorkerIsLeftBehindAndRunsItsLastHandlerOnce)
{
    struct Row
    {
        const char* name;
        bool leaveBehind;
        int lastHandlerRuns;
    } rows[] = {{"left behind", true, 1}, {"waited for", false, 0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> lastRuns{0};
        std::promise<void> lastDone;
        CWorkerThread worker;
        // The body blocks on a shared_future captured by copy, so it ignores every stop until the
        // test releases it.
        ASSERT_TRUE(worker.Start([released](const CWorkerThread::CRun&) { released.wait(); },
                                 [&]
                                 {
                                     ++lastRuns;
                                     lastDone.set_value();
                                 }));
        // 20 ms is not enough, because the blocked body never checks for a stop.
        EXPECT_FALSE(worker.StopWithin(20)) << "the body ignores the stop";
        EXPECT_FALSE(worker.Start([](const CWorkerThread::CRun&) {}))
            << "a second run never starts beside a stuck one";
        if (row.leaveBehind)
        {
            EXPECT_TRUE(worker.LeaveBehind());
            EXPECT_FALSE(worker.IsRunning());
            // The owner may start afresh at once; the old thread ends on its own later.
            std::atomic<bool> ran{false};
            EXPECT_TRUE(worker.Start([&](const CWorkerThread::CRun&) { ran = true; }));
            release.set_value();
            // lastRuns and lastDone are captured by reference, so the test waits for the abandoned
            // thread's handler to finish before they leave scope.
            lastDone.get_future().wait();
            worker.Stop();
            EXPECT_TRUE(ran);
        }
        else
        {
            release.set_value();
            EXPECT_TRUE(worker.StopWithin(kGenerousMs));
            EXPECT_FALSE(worker.LeaveBehind()) << "nothing left to leave behind";
        }
        EXPECT_EQ(lastRuns, row.lastHandlerRuns);
    }
}

TEST(TimedLockTest, BusyMutexGivesAFalseLockAfterTheWait)
{
    std::timed_mutex mutex;
    {
        // A zero wait on a free mutex succeeds at once.
        auto first = TryLockFor(mutex, std::chrono::milliseconds(0));
        ASSERT_TRUE(first);
        // Another thread: a timed mutex is not recursive, and the holder is this thread.
        auto other = std::async(
            std::launch::async,
            [&] { return static_cast<bool>(TryLockFor(mutex, std::chrono::milliseconds(20))); });
        EXPECT_FALSE(other.get());
    }
    auto later =
        std::async(std::launch::async, [&]
                   { return static_cast<bool>(TryLockFor(mutex, std::chrono::milliseconds(20))); });
    // Leaving the scope released the first lock, so another thread now gets the mutex within 20
    // ms.
    EXPECT_TRUE(later.get()) << "the first lock let go when it left its scope";
}
