/*
 * Exercises a runner that executes one job function at a time on a worker thread and reports back
 * to the GUI thread. Tests connect lambdas to its progressChanged, statusChanged, logAdded and
 * finished signals, start a job, then pump events with PumpUntil until finished has delivered the
 * result. Wait instead blocks for the result without an event loop. Jobs report through
 * SetProgress, SetStatus, AddLog and the message interface returned by Messages(), which forwards
 * to whatever SetMessageTarget installed. Cancel, the destructor and the worker thread's
 * scheduling class are covered as well.
 */
#include "display/ui/JobRunner.h"
#include "UiTestSupport.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sched.h>

namespace
{
// A job that runs until cancelled, reporting as it goes.
int SpinUntilCancelled(CJobRunner& job)
{
    // Polls Cancelled on each pass, so the loop ends only once the runner is cancelled or
    // destroyed. The value i % 1000 keeps the reported progress bounded, and the 2 ms sleep keeps
    // the worker from spinning flat out.
    for (int i = 0; !job.Cancelled(); ++i)
    {
        job.SetProgress(i % 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // 11 differs from every other job's result here, so a test that sees it knows this loop was
    // what ended.
    return 11;
}
} // namespace

TEST(JobRunnerTest, ReportsProgressStatusAndLogThenTheResultOnTheGuiThread)
{
    CJobRunner runner;
    std::vector<int> progress;
    QStringList status, log;
    int result = -1;
    // Holds the thread the finished handler ran on, so the test can compare it with the GUI
    // thread.
    Qt::HANDLE finishedOn = nullptr;
    QObject::connect(&runner, &CJobRunner::progressChanged, [&](int p) { progress.push_back(p); });
    QObject::connect(&runner, &CJobRunner::statusChanged, [&](const QString& s) { status << s; });
    QObject::connect(&runner, &CJobRunner::logAdded, [&](const QString& s) { log << s; });
    QObject::connect(&runner, &CJobRunner::finished,
                     [&](int rc)
                     {
                         result = rc;
                         finishedOn = QThread::currentThreadId();
                     });

    ASSERT_TRUE(runner.Start(
        [](CJobRunner& job)
        {
            job.SetStatus("Reading");
            job.AddLog("first");
            job.AddLog("second");
            // 2000 is out of range, so the last progress value seen must equal kProgressRange
            // rather than 2000.
            job.SetProgress(2000); // clamped
            return 7;
        }));
    // No events have been pumped yet, so the first job's finished has not been delivered and a
    // second Start must be refused.
    EXPECT_FALSE(runner.Start([](CJobRunner&) { return 0; })) << "one job at a time";
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }));

    EXPECT_EQ(result, 7);
    // finished reaches the handler on the thread that pumps events, not on the worker.
    EXPECT_EQ(finishedOn, QThread::currentThreadId());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), CJobRunner::kProgressRange);
    EXPECT_EQ(status, QStringList{"Reading"});
    EXPECT_EQ(log, (QStringList{"first", "second"}));
    EXPECT_FALSE(runner.Running());

    // The runner can be used again.
    result = -1;
    // After finished, Start accepts a new job and the existing connections see its result.
    ASSERT_TRUE(runner.Start([](CJobRunner&) { return 3; }));
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 3);
}

TEST(JobRunnerTest, CancelEndsTheJobAndTheGuiKeepsRunningMeanwhile)
{
    CJobRunner runner;
    int result = -1;
    QObject::connect(&runner, &CJobRunner::finished, [&](int rc) { result = rc; });
    ASSERT_TRUE(runner.Start(SpinUntilCancelled));

    // The GUI thread's timers keep ticking while the job runs.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    // With a 10 ms timer, ten ticks show the GUI loop kept running for about 100 ms while the job
    // was busy. The job cannot have ended yet because it stops only on Cancel.
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 10; }));
    EXPECT_EQ(result, -1);

    runner.Cancel();
    // After Cancel, SpinUntilCancelled sees the flag and returns 11. The wait is limited to 1000.
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }, 1000));
    EXPECT_EQ(result, 11);
}

// The window must win the CPU over its own job on a busy machine.
TEST(JobRunnerTest, TheWorkerRunsInTheBatchClassBelowTheGuiThread)
{
    const int guiPolicy = sched_getscheduler(0);
    CJobRunner runner;
    int workerPolicy = -1;
    ASSERT_TRUE(runner.Start(
        [&](CJobRunner&)
        {
            // Read inside the job, so it reports the policy of the worker thread itself.
            workerPolicy = sched_getscheduler(0);
            return 5;
        }));
    EXPECT_EQ(runner.Wait(), 5);
    EXPECT_EQ(workerPolicy, SCHED_BATCH);
    EXPECT_EQ(sched_getscheduler(0), guiPolicy) << "the GUI thread keeps its own";
}

TEST(JobRunnerTest, MessagesReachTheTargetAndQuestionsGetItsAnswer)
{
    // The sink's constructor flag is the answer it gives to questions: true makes AskYesNo return
    // true, so the job returns 1.
    CRecordingMessageSink target(true);
    CJobRunner runner;
    runner.SetMessageTarget(&target);
    int result = -1;
    QObject::connect(&runner, &CJobRunner::finished, [&](int rc) { result = rc; });
    ASSERT_TRUE(runner.Start(
        [](CJobRunner& job)
        {
            job.Messages()->ErrorDialog("Disk full", "File Conversion Error", 2);
            job.Messages()->MessageBox("Done", "Tessaro");
            return job.Messages()->AskYesNo("Overwrite?", "Tessaro") ? 1 : 0;
        }));
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }));
    EXPECT_EQ(result, 1);
    auto e = target.Entries();
    // Errors, boxes and questions are recorded in the order the job raised them, each with its own
    // fields.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, "error");
    EXPECT_EQ(e[0].caption, "File Conversion Error");
    EXPECT_EQ(e[0].seconds, 2);
    EXPECT_EQ(e[1].kind, "box");
    EXPECT_EQ(e[2].text, "Overwrite?");

    // Without a target a question is answered no.
    runner.SetMessageTarget(nullptr);
    // With no target, AskYesNo returns false, so Wait gets 0.
    ASSERT_TRUE(runner.Start([](CJobRunner& job)
                             { return job.Messages()->AskYesNo("Sure?", "Tessaro") ? 1 : 0; }));
    EXPECT_EQ(runner.Wait(), 0);
}

TEST(JobRunnerTest, WaitShowsMessagesAndEmitsTheEndOnce)
{
    // false makes the sink answer the question no, so the job returns 2.
    CRecordingMessageSink target(false);
    CJobRunner runner;
    runner.SetMessageTarget(&target);
    int finishedCount = 0;
    QObject::connect(&runner, &CJobRunner::finished, [&](int) { ++finishedCount; });
    ASSERT_TRUE(runner.Start(
        [](CJobRunner& job)
        {
            job.SetProgress(500);
            return job.Messages()->AskYesNo("Keep?", "Tessaro") ? 1 : 2;
        }));
    EXPECT_EQ(runner.Wait(), 2); // would deadlock if the question needed the event loop
    EXPECT_EQ(target.Entries().size(), 1u);
    // Pumps for 150 with a condition that never holds, so the worker's queued end notice gets
    // delivered. A count of 1 shows that Wait's end and that notice do not both reach the handler.
    PumpUntil([] { return false; }, 150); // the worker's own end notice arrives late
    EXPECT_EQ(finishedCount, 1);
}

TEST(JobRunnerTest, DestroyingARunningRunnerCancelsAndReleasesAWaitingWorker)
{
    std::atomic<bool> asked{false};
    {
        CRecordingMessageSink target;
        CJobRunner runner;
        runner.SetMessageTarget(&target);
        ASSERT_TRUE(runner.Start(
            [&asked](CJobRunner& job)
            {
                asked = true;
                // Nobody pumps events: only the destructor can release this.
                job.Messages()->AskYesNo("Still there?", "Tessaro");
                return SpinUntilCancelled(job);
            }));
        while (!asked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Gives the worker time to reach AskYesNo and block there before the runner goes out of
        // scope.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } // must not hang
    CJobRunner idle;
    // Wait on a runner that never started a job gives -1.
    EXPECT_EQ(idle.Wait(), -1);
}
