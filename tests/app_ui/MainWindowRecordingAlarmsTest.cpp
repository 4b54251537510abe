// What the main window shows while a take runs into trouble: dropouts in the status field and
// the tray tooltip, and a sample at full scale on the meters' clip lamps.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "display/ui/LevelMeter.h"

#include <QLineEdit>

#include <gtest/gtest.h>

TEST(MainWindowRecordingAlarmsTest, DropoutsTurnTheStatusFieldRedWithTheCountAndTheLastPlace)
{
    GuiThreadViolations violations;
    // At 20 times the speed: 4000 frames lost at 6 s of input, then a 30 ms stall at 8 s;
    // RECORD comes well before.
    WindowRig rig("", "", 20.0, {{6.0, 0, 4000}, {8.0, 30, 0}});
    CMainController& c = rig.w->Controller();
    auto* status = static_cast<QLineEdit*>(rig.w->Control(1071));
    const QString plainStyle = status->styleSheet();
    c.ChangeFile(rig.dir.File("take.wav"));
    rig.Click(1006); // RECORD
    ASSERT_EQ(c.GetState(), CMainController::kRecording);
    EXPECT_FALSE(status->isVisibleTo(rig.w.get())) << "nothing lost yet";

    ASSERT_TRUE(
        PumpUntil([&] { return status->text().startsWith("Dropouts: 2, last 00:00:0"); }, 10000))
        << status->text().toStdString();
    EXPECT_TRUE(status->isVisibleTo(rig.w.get()));
    EXPECT_TRUE(status->styleSheet().contains("#c00000")) << status->styleSheet().toStdString();
    EXPECT_EQ(c.Display().trayTooltip, "Tessaro\n" + status->text().toStdString());
    const std::vector<std::string> places = c.DropoutTimes();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_TRUE(status->text().endsWith(QString::fromStdString(places[1])));

    // After STOP the take's report stays until the next take; a new file puts it away.
    rig.Click(1007);
    EXPECT_TRUE(status->isVisibleTo(rig.w.get()));
    EXPECT_TRUE(status->text().startsWith("Dropouts: 2"));
    c.ChangeFile(rig.dir.File("other.wav"));
    EXPECT_FALSE(status->isVisibleTo(rig.w.get()));
    EXPECT_EQ(status->styleSheet(), plainStyle);
    EXPECT_EQ(c.Display().trayTooltip, "Tessaro");
    EXPECT_TRUE(violations.Seen().empty());
}

TEST(MainWindowRecordingAlarmsTest, AFullScaleInputSampleLightsTheClipLampUntilItIsClicked)
{
    CTempDir source;
    // Two seconds of quiet input at real speed with one full-scale sample near the start.
    std::vector<uint8_t> frames(2 * 8000 * 4, 0);
    frames[400] = 0xFF, frames[401] = 0x7F; // left sample of frame 100: 32767
    const std::string in = SaveWave(source.File("in.wav"), 2, 8000, 16, frames);
    WindowRig rig("", "", 1.0, {}, in);
    auto* meter = static_cast<CLevelMeter*>(rig.w->Control(1004));
    ASSERT_TRUE(PumpUntil([&] { return meter->Model().IsClipDrawn(); }, 5000));
    EXPECT_FALSE(rig.w->Controller().RightMeter().IsClipped());
    QTest::mouseClick(meter, Qt::LeftButton, {}, CLevelMeter::LampRect().center());
    EXPECT_FALSE(meter->Model().IsClipped());
}
