#include "display/ui/SkinDialog.h"
#include "UiTestSupport.h"
#include "core/MessageSink.h"
#include "display/ui/SkinButton.h"

#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
// A dialog with a button, a bar and the base's protected parts in reach.
class CTestDialog : public CSkinDialog
{
public:
    static constexpr int kButtonId = 10, kBarId = 11;

    CTestDialog() : CSkinDialog(nullptr, QStringLiteral("Test"), 120, 60)
    {
        connect(AddButton(kButtonId, QStringLiteral("Go"), 10, 40, 40, 12),
                &QAbstractButton::clicked, this, [this] { ++clicks; });
        AddProgress(kBarId, 10, 10, 100, 8, 100);
    }
    using CSkinDialog::SetDefaultButton;
    int clicks = 0;
};

// A job that waits for its cancel flag (a long conversion, as the dialog sees it).
int UntilCancelled(const JobCallbacks& job)
{
    job.Progress(250);
    while (!job.Cancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 6;
}
} // namespace

TEST(SkinDialogTest, ReturnPressesTheDefaultButton)
{
    struct Row
    {
        const char* name;
        int defaultId; // -1 leaves the base's choice
        bool enabled;
        int clicks;
        bool accepted;
    } rows[] = {
        {"none chosen: the dialog is accepted", -1, true, 0, true},
        {"the chosen button", CTestDialog::kButtonId, true, 1, false},
        {"a disabled default does nothing", CTestDialog::kButtonId, false, 0, false},
        {"0: Return does nothing", 0, true, 0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTestDialog d;
        if (row.defaultId >= 0) d.SetDefaultButton(row.defaultId);
        d.Button(CTestDialog::kButtonId)->setEnabled(row.enabled);
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(d.clicks, row.clicks);
        EXPECT_EQ(d.result() == QDialog::Accepted, row.accepted);
    }
}

TEST(SkinDialogTest, AJobMovesItsBarShowsItsMessagesAndRunsOneAtATime)
{
    CTestDialog d;
    CRecordingMessageSink sink;
    d.SetMessageTarget(&sink);
    QProgressBar* bar = d.Progress(CTestDialog::kBarId);
    int result = -1;
    ASSERT_TRUE(d.StartJob(
        [](const JobCallbacks& job)
        {
            job.Error("Something went wrong.");
            return UntilCancelled(job);
        },
        [&](int rc) { result = rc; }, bar));
    EXPECT_TRUE(d.JobRunning());
    // Thousandths of the job on a bar of a hundred steps.
    ASSERT_TRUE(PumpUntil([&] { return bar->value() == 25; }));
    EXPECT_FALSE(d.StartJob([](const JobCallbacks&) { return 0; }, nullptr));
    d.CancelJob();
    d.WaitForJob();
    EXPECT_FALSE(d.JobRunning());
    EXPECT_EQ(result, 6);
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{"Something went wrong."});
    // The next job starts afresh and leaves the bar alone when it has none.
    bar->setValue(40);
    ASSERT_TRUE(d.StartJob(
        [](const JobCallbacks& job)
        {
            job.Progress(JobCallbacks::kProgressRange);
            return 0;
        },
        [&](int rc) { result = rc; }));
    d.WaitForJob();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bar->value(), 40);
}

TEST(SkinDialogTest, TheCloseBoxStopsARunningJobAndEndsWhenItHasStopped)
{
    CTestDialog d;
    d.show();
    ASSERT_TRUE(d.StartJob(UntilCancelled, nullptr));
    EXPECT_FALSE(d.close());
    // The close asked the job to stop; the dialog stays until it has, then ends with Cancel.
    EXPECT_TRUE(d.isVisible());
    d.WaitForJob();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST(SkinDialogTest, ADialogGoingAwayStopsItsJobWithoutReportingIt)
{
    std::atomic<bool> ended{false};
    bool doneCalled = false;
    {
        auto d = std::make_unique<CTestDialog>();
        ASSERT_TRUE(d->StartJob(
            [&ended](const JobCallbacks& job)
            {
                const int rc = UntilCancelled(job);
                ended = true;
                return rc;
            },
            [&](int) { doneCalled = true; }));
    }
    EXPECT_TRUE(ended);
    QApplication::processEvents();
    EXPECT_FALSE(doneCalled);
}
