#include "app/ui/MainWindow.h"
#include "ControllerRig.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "app/ui/ErrorDialog.h"
#include "display/ui/SkinButton.h"
#include "display/ui/TransportButton.h"
#include "eq/ui/EqualizerWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include <gtest/gtest.h>

namespace
{
// A main window on the file audio backend in a private folder.
struct WindowRig
{
    explicit WindowRig(const std::string& config = "")
    {
        ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
        CMainController::Options o;
        o.settingsFolder = config.empty() ? dir.File("config") : config;
        o.backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
        o.cpuSpeedFigure = 1000;
        w = std::make_unique<CMainWindow>(o);
        w->SetErrorDialogsModeless(true);
        w->Open();
    }
    std::string Wave(const std::string& name, double seconds)
    {
        const int rate = 8000;
        return SaveWave(dir.File(name), 2, rate, 16,
                        ToneFrames(static_cast<uint32_t>(seconds * rate), rate));
    }
    void Click(int id) { QTest::mouseClick(w->Control(id), Qt::LeftButton); }

    CTempDir dir;
    std::unique_ptr<CMainWindow> w;
};
} // namespace

TEST(MainWindowTest, EveryControlSitsAtItsDialogUnitPlaceScaled)
{
    struct Row
    {
        const char* name;
        int id, x, y, w, h;
    } rows[] = {
        {"X", 1040, 365, 4, 17, 11},
        {"RECORD", 1006, 160, 132, 27, 21},
        {"PLAY", 1008, 194, 132, 27, 21},
        {"STOP", 1007, 228, 132, 27, 21},
        {"PAUSE", 1009, 262, 132, 27, 21},
        {"Spect", 1037, 389, 39, 36, 11},
        {"Scope", 1041, 389, 52, 36, 11},
        {"Log Display", 1039, 344, 104, 51, 11},
        {"L-R Play", 1038, 344, 115, 43, 11},
        {"Taper", 57674, 5, 139, 50, 11},
        {"Extract", 57673, 5, 52, 36, 11},
        {"Change", 57671, 5, 126, 50, 11},
        {"current file", 1019, 5, 101, 162, 14},
        {"position bar", 1027, 119, 120, 213, 8},
        {"position", 1028, 191, 61, 41, 17},
        {"total", 1029, 191, 30, 41, 17},
        {"free", 1030, 191, 91, 41, 17},
        {"Config", 57675, 5, 26, 36, 11},
        {"Left Phase Invert", 1042, 5, 214, 71, 11},
        {"Start Point", 57676, 253, 195, 38, 11},
        {"End Point", 57677, 253, 208, 38, 11},
        {"Excerpt", 57678, 275, 226, 44, 11},
        {"excerpt start", 1049, 295, 192, 42, 13},
        {"excerpt end", 1050, 295, 206, 42, 13},
        {"Rec Mix", 57679, 347, 226, 32, 11},
        {"Play Mix", 57680, 386, 226, 32, 11},
        {"Effect", 57681, 60, 139, 50, 11},
        {"format", 1065, 5, 168, 111, 15},
        {"New", 1067, 120, 193, 33, 11},
        {"Delete", 1068, 120, 219, 33, 11},
        {"Add", 1069, 120, 171, 33, 11},
        {"Edit format", 1070, 120, 206, 33, 11},
        {"Render as Mono", 1043, 344, 124, 68, 11},
        {"PREV", 1012, 126, 132, 27, 21},
        {"NEXT", 1013, 296, 132, 27, 21},
        {"Playlist Loop", 1044, 344, 134, 51, 11},
        {"playlist status", 1071, 237, 101, 95, 15},
        {"Playlist", 57682, 389, 65, 36, 11},
        {"Compact", 1045, 5, 39, 36, 11},
        {"Convert", 57683, 60, 126, 50, 11},
        {"Batch", 1092, 5, 65, 36, 11},
        {"Line", 1093, 348, 171, 17, 55},
        {"Mic", 1094, 373, 171, 17, 55},
        {"Volume", 1095, 399, 171, 17, 55},
        {"Append", 1010, 5, 205, 41, 11},
        {"Replay", 57684, 389, 78, 36, 11},
        {"tags", 1099, 159, 177, 90, 45},
        {"tag Edit", 1100, 181, 226, 44, 11},
        {"Playlist Shuffle", 1046, 344, 144, 59, 11},
        {"Equalizer", 1096, 5, 78, 36, 11},
        {"Record EQ", 1047, 5, 224, 52, 11},
        {"_", 1048, 347, 4, 17, 11},
        {"?", 1051, 329, 4, 17, 11},
        {"About", 57685, 389, 26, 36, 11},
    };
    WindowRig rig;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        QWidget* c = rig.w->Control(row.id);
        ASSERT_NE(c, nullptr);
        // 1.5 pixels per unit, rounded.
        EXPECT_EQ(c->geometry(), QRect(qRound(row.x * 1.5), qRound(row.y * 1.5),
                                       qRound(row.w * 1.5), qRound(row.h * 1.5)));
    }
    // The drop-down list: its place and width; the 61 units are the opened list's height.
    const QRect list = rig.w->Control(1066)->geometry();
    EXPECT_EQ(list.topLeft(), QPoint(qRound(5 * 1.5), qRound(192 * 1.5)));
    EXPECT_EQ(list.width(), qRound(111 * 1.5));
}

TEST(MainWindowTest, TransportClicksDriveTheControllerAndThePaintedEnables)
{
    WindowRig rig;
    rig.w->Controller().ChangeFile(rig.Wave("tone.wav", 30));
    auto& c = rig.w->Controller();
    rig.w->show();

    rig.Click(1008); // PLAY
    ASSERT_EQ(c.GetState(), CMainController::kPlaying)
        << "errors open: " << (rig.w->LastErrorDialog() != nullptr);
    EXPECT_FALSE(rig.w->Control(1008)->isEnabled());
    EXPECT_TRUE(rig.w->Control(1006)->isEnabled());
    auto* pause = static_cast<CTransportButton*>(rig.w->Control(1009));
    rig.Click(1009); // PAUSE
    // Paused, the button blinks with the controller's ticks.
    c.Tick();
    const QString first = pause->PictureName(CTransportButton::Up);
    c.Tick();
    EXPECT_NE(pause->PictureName(CTransportButton::Up), first);
    rig.Click(1007); // STOP
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
    EXPECT_TRUE(rig.w->Control(1008)->isEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(rig.w->Control(1029))->text().trimmed(),
              QStringLiteral("00:00:30"));

    rig.w->Controller().ChangeFile(rig.dir.File("take.wav"));
    rig.Click(1006); // RECORD
    EXPECT_EQ(c.GetState(), CMainController::kRecording);
    EXPECT_FALSE(rig.w->Control(1006)->isEnabled());
    rig.Click(1007);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
}

TEST(MainWindowTest, CompactButtonSwitchesSizeAndCaption)
{
    WindowRig rig;
    auto* compact = static_cast<CSkinButton*>(rig.w->Control(1045));
    EXPECT_EQ(rig.w->size(), QSize(650, 395));
    EXPECT_EQ(compact->text(), QStringLiteral("Compact"));
    rig.Click(1045);
    EXPECT_EQ(rig.w->size(), QSize(650, 260));
    EXPECT_EQ(compact->text(), QStringLiteral("Standard"));
    rig.Click(1045);
    EXPECT_EQ(rig.w->size(), QSize(650, 395));
}

TEST(MainWindowTest, LongCurrentFileScrollsAfterItsPauseAndStartsOver)
{
    WindowRig rig;
    const std::string file = rig.Wave("a rather long file name that needs scrolling.wav", 1);
    rig.w->Controller().ChangeFile(file);
    rig.w->SetViewType(1); // compact: the format text follows the name
    const QString text = rig.w->MarqueeText();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" -- ") +
                              QString::fromStdString(rig.w->Controller().Display().currentFormat)));
    auto* line = static_cast<QLineEdit*>(rig.w->Control(1019));
    for (int i = 0; i < 8; ++i)
        rig.w->MarqueeTick();
    EXPECT_EQ(line->text(), text) << "held at its start for 0.9 s";
    rig.w->MarqueeTick();
    rig.w->MarqueeTick();
    EXPECT_EQ(line->text(), text.mid(1));
    for (int i = 0; i < text.size(); ++i)
        rig.w->MarqueeTick();
    EXPECT_EQ(line->text(), text) << "past its end the text starts over";
}

TEST(MainWindowTest, ErrorDialogClosesItselfAfterItsSecondsAndWarmsItsColour)
{
    CErrorDialog timed(nullptr, QStringLiteral("Failure on opening waveout (playback) device"),
                       QStringLiteral("Error Condition"), 1);
    timed.show();
    EXPECT_EQ(timed.windowTitle(), QStringLiteral("Error Condition"));
    EXPECT_EQ(timed.Colour(), QColor(255, 0, 64));
    ASSERT_TRUE(PumpUntil([&] { return !timed.isVisible(); }, 3000));
    EXPECT_EQ(timed.Ticks(), 10);
    EXPECT_EQ(timed.result(), QDialog::Accepted);
    EXPECT_EQ(timed.Colour(), QColor(255, 100, 64));

    CErrorDialog untimed;
    untimed.show();
    EXPECT_EQ(untimed.Message(), QStringLiteral("Place your error message here."));
    PumpUntil([] { return false; }, 400);
    EXPECT_TRUE(untimed.isVisible()) << "without seconds it waits for OK";
}

TEST(MainWindowTest, ExitSavesTheSettingsTheNextStartReads)
{
    CTempDir config;
    {
        WindowRig rig(config.File("config"));
        bool exited = false;
        QObject::connect(rig.w.get(), &CMainWindow::Exited, [&] { exited = true; });
        rig.Click(1045); // compact
        rig.Click(1040); // X
        EXPECT_TRUE(exited);
        EXPECT_TRUE(rig.w->Controller().ExitRequested());
    }
    WindowRig again(config.File("config"));
    EXPECT_EQ(again.w->ViewType(), 1);
    EXPECT_EQ(again.w->size(), QSize(650, 260));
}

TEST(MainWindowTest, ToolsWithoutTheirDialogsSayWhy)
{
    WindowRig rig;
    for (int id : {57675, 57673, 1092, 57683})
    {
        SCOPED_TRACE(id);
        EXPECT_FALSE(rig.w->Control(id)->isEnabled());
        EXPECT_FALSE(rig.w->Control(id)->toolTip().isEmpty());
    }
    EXPECT_TRUE(rig.w->Control(57671)->isEnabled()) << "Change... has the platform file dialog";
    EXPECT_TRUE(rig.w->Control(57674)->isEnabled()) << "Taper...";
    EXPECT_TRUE(rig.w->Control(57681)->isEnabled()) << "Effect...";
    // Excerpt... waits for a start point before the end point.
    EXPECT_FALSE(rig.w->Control(57678)->isEnabled());
}

TEST(MainWindowTest, HideAndShowCommandLinesReachTheWindow)
{
    WindowRig rig;
    rig.w->show();
    rig.w->Controller().OnJamCommand("/hide");
    EXPECT_FALSE(rig.w->isVisible());
    rig.w->Controller().OnJamCommand("/show");
    EXPECT_TRUE(rig.w->isVisible());

    // A forwarded line from another thread waits for the window's thread to run it.
    rig.w->hide();
    bool ran = false;
    std::thread remote(
        [&]
        {
            ran = rig.w->Controller().Invoke([&] { rig.w->Controller().OnJamCommand("/show"); },
                                             std::chrono::seconds(5));
        });
    PumpUntil([&] { return rig.w->isVisible(); }, 5000);
    remote.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(rig.w->isVisible());
}

TEST(MainWindowTest, PlaylistAndEqualizerButtonsToggleTheirWindows)
{
    // The equalizer keeps its profiles in the user's data folder: a private one here.
    CTempDir data;
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    WindowRig rig;
    rig.w->show();
    auto equalizerShown = []
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<CEqualizerWindow*>(top) && top->isVisible()) return true;
        return false;
    };
    ASSERT_TRUE(rig.w->Control(57682)->isEnabled());
    ASSERT_TRUE(rig.w->Control(1096)->isEnabled());
    rig.Click(57682);
    EXPECT_TRUE(rig.w->Controller().IsPlaylistWindowVisible());
    rig.Click(57682);
    EXPECT_FALSE(rig.w->Controller().IsPlaylistWindowVisible());
    rig.Click(1096);
    EXPECT_TRUE(equalizerShown());
    rig.Click(1096);
    EXPECT_FALSE(equalizerShown());
    ::unsetenv("XDG_DATA_HOME");
}
