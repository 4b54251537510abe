// Only the GUI thread touches a window: what workers have to say reaches the windows through
// the controller's queue.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/ui/EffectsDialog.h"
#include "effects/ui/PostEqDialog.h"
#include "eq/EqualizerUnit.h"
#include "eq/ui/BitmapSlider.h"
#include "eq/ui/EqualizerWindow.h"

#include <QTabWidget>

#include <thread>

#include <gtest/gtest.h>

// Post-equalization sets the unit's rate on its worker; the unit's change callback used to
// repaint the equalizer window there, and a few runs crashed the program.
TEST(MainWindowThreadsTest, PostEqualizationRunsLeaveTheEqualizerWindowToTheGuiThread)
{
    GuiThreadViolations violations;
    WindowRig rig;
    const std::string file = rig.Wave("song.wav", 1.0); // 8000 Hz: a rate change for the unit
    rig.w->Controller().ChangeFile(file);
    CEqualizerWindow* eq = rig.w->EqualizerWindow();
    ASSERT_NE(eq, nullptr);
    eq->show();
    int runs = 0;
    WhenModal<CEffectsDialog>(
        [&runs](CEffectsDialog& d)
        {
            d.Tabs()->setCurrentIndex(CEffectsDialog::kPostEqPage);
            CPostEqDialog* page = d.PostEqPage();
            static_cast<CSkinCheckBox*>(page->Control(CPostEqDialog::kOverwriteId))->SetCheck(1);
            for (int i = 0; i < 4; ++i)
            {
                QTest::mouseClick(page->Control(CPostEqDialog::kStartId), Qt::LeftButton);
                page->WaitForJob();
                ++runs;
            }
            d.reject();
        });
    rig.w->RunMenuCommand(ctl::kEffect);
    EXPECT_EQ(runs, 4);
    // The rate change reaches the window through the queue: bands above 4 kHz are disabled.
    ASSERT_TRUE(PumpUntil([&] { return !eq->BandSlider(eq->BandSliderCount() - 1)->isEnabled(); }));
    EXPECT_EQ(violations.Seen(), std::vector<std::string>{});
}

// What a player or recorder worker says is shown on the GUI thread, and the worker is not held.
TEST(MainWindowThreadsTest, WorkerMessagesArriveOnTheGuiThread)
{
    GuiThreadViolations violations;
    WindowRig rig;
    std::thread worker(
        [&] { rig.w->Controller().EngineMessages().ErrorDialog("Disk full", "Recorder", 2); });
    worker.join(); // returns at once: the dialog is only queued
    ASSERT_TRUE(PumpUntil([&] { return rig.w->LastErrorDialog() != nullptr; }));
    EXPECT_EQ(violations.Seen(), std::vector<std::string>{});
}
