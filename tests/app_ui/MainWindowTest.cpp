/*
 * Drives the main window end to end through a WindowRig, which builds the window and its
 * controller and clicks controls by their dialog ids. Each test then checks the controller's
 * state, the enables and texts the window shows, or what the next WindowRig on the same settings
 * folder reads back. Calls that stand in for a remote or a second start are sent from worker
 * threads through the controller's Invoke, and the test thread pumps events with PumpUntil until
 * the window has caught up. Modal dialogs are answered by handlers armed with WhenModal or a
 * single-shot timer before the click that opens them, because the click does not return while the
 * dialog is open.
 */
#include "app/ui/MainWindow.h"
#include "ControllerRig.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "app/StartupOptions.h"
#include "app/ui/AboutBox.h"
#include "app/ui/ErrorDialog.h"
#include "app/ui/PlaylistWindow.h"
#include "devices/WavePlayer.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinDialog.h"
#include "display/ui/TransportButton.h"
#include "eq/EqualizerUnit.h"
#include "eq/ui/EqualizerWindow.h"
#include "files/Id3Tag.h"
#include "files/ui/Id3TagDialog.h"
#include "files/ui/RecordingFormatDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

// Each control's geometry must equal its dialog-unit rectangle times 1.5, with each edge rounded
// by qRound; RECORD at (160, 132, 27, 21) must therefore sit at (240, 198, 41, 32), since 40.5 and
// 31.5 round up.
TEST(MainWindowTest, EveryControlSitsAtItsDialogUnitPlaceScaled)
{
    // The name is used only to label failures, and the id is the key Control looks the widget up
    // by; x, y, w and h are in dialog units.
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
    // The window is never shown in this test, so the checked geometry comes from construction
    // alone.
    WindowRig rig;
    for (const Row& row : rows)
    {
        // SCOPED_TRACE adds the row's name to every failure inside the loop, so a mismatch says
        // which control is out of place.
        SCOPED_TRACE(row.name);
        QWidget* c = rig.w->Control(row.id);
        // ASSERT rather than EXPECT, so a missing id ends the test instead of dereferencing a null
        // widget on the next line.
        ASSERT_NE(c, nullptr);
        // 1.5 pixels per unit, rounded.
        EXPECT_EQ(c->geometry(), QRect(qRound(row.x * 1.5), qRound(row.y * 1.5),
                                       qRound(row.w * 1.5), qRound(row.h * 1.5)));
    }
    // The drop-down list: its place and width; the 61 units are the opened list's height.
    const QRect list = rig.w->Control(1066)->geometry();
    // 5 and 192 units give 7.5 and 288 pixels, and qRound takes the first up to 8.
    EXPECT_EQ(list.topLeft(), QPoint(qRound(5 * 1.5), qRound(192 * 1.5)));
    // 111 units give 166.5 pixels, which rounds to 167.
    EXPECT_EQ(list.width(), qRound(111 * 1.5));
}

// Plays a 30-second tone, pauses, stops and then records into a new file, checking after each
// click both the controller's state and which transport buttons are enabled.
TEST(MainWindowTest, TransportClicksDriveTheControllerAndThePaintedEnables)
{
    WindowRig rig;
    // The 30 here is the length that the total field later shows as 00:00:30.
    rig.w->Controller().ChangeFile(rig.Wave("tone.wav", 30));
    auto& c = rig.w->Controller();
    rig.w->show();

    rig.Click(1008); // PLAY
    // If this fails, the message tells whether an error dialog was raised, so a refused PLAY can
    // be told apart from a state that was never updated.
    ASSERT_EQ(c.GetState(), CMainController::kPlaying)
        << "errors open: " << (rig.w->LastErrorDialog() != nullptr);
    EXPECT_FALSE(rig.w->Control(1008)->isEnabled());
    EXPECT_TRUE(rig.w->Control(1006)->isEnabled());
    // PAUSE is cast to CTransportButton so that the picture it paints can be read; the cast holds
    // only while id 1009 stays a transport button.
    auto* pause = static_cast<CTransportButton*>(rig.w->Control(1009));
    rig.Click(1009); // PAUSE
    // Paused, the button blinks with the controller's ticks.
    c.Tick();
    // The picture is compared across exactly one tick, so the check needs the blink to change on
    // every tick and not merely at some point.
    const QString first = pause->PictureName(CTransportButton::Up);
    c.Tick();
    EXPECT_NE(pause->PictureName(CTransportButton::Up), first);
    rig.Click(1007); // STOP
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
    EXPECT_TRUE(rig.w->Control(1008)->isEnabled());
    // After STOP the total still shows the loaded file's length. trimmed() drops the padding the
    // field carries, which the position field keeps as a leading space elsewhere in this file.
    EXPECT_EQ(static_cast<QLineEdit*>(rig.w->Control(1029))->text().trimmed(),
              QStringLiteral("00:00:30"));

    // take.wav is only a path in the rig's folder and is not written by Wave, so RECORD starts
    // here with no Yes/No question; the test further down shows the question for a file that holds
    // audio.
    rig.w->Controller().ChangeFile(rig.dir.File("take.wav"));
    rig.Click(1006); // RECORD
    EXPECT_EQ(c.GetState(), CMainController::kRecording);
    EXPECT_FALSE(rig.w->Control(1006)->isEnabled());
    rig.Click(1007);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
}

// Compact only changes the height, from 395 to 260 pixels at a width of 650, and the button's
// caption names the view a second click returns to.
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

// The current-file line is a marquee that holds the whole text for a while, then drops one
// character per tick from the front and starts over once it has gone past the end.
TEST(MainWindowTest, LongCurrentFileScrollsAfterItsPauseAndStartsOver)
{
    WindowRig rig;
    const std::string file = rig.Wave("a rather long file name that needs scrolling.wav", 1);
    rig.w->Controller().ChangeFile(file);
    // View type 1 is the compact view, the same value the settings hold after the Compact button
    // is clicked in the exit test below.
    rig.w->SetViewType(1); // compact: the format text follows the name
    const QString text = rig.w->MarqueeText();
    // In the compact view the marquee text is the file name followed by " -- " and the current
    // format from the controller's display.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" -- ") +
                              QString::fromStdString(rig.w->Controller().Display().currentFormat)));
    auto* line = static_cast<QLineEdit*>(rig.w->Control(1019));
    for (int i = 0; i < 8; ++i)
        rig.w->MarqueeTick();
    // Eight ticks still show the full text, which is what the held start looks like.
    EXPECT_EQ(line->text(), text) << "held at its start for 0.9 s";
    rig.w->MarqueeTick();
    rig.w->MarqueeTick();
    // By the tenth tick exactly one character has scrolled off the front.
    EXPECT_EQ(line->text(), text.mid(1));
    // text.size() further ticks are enough to carry the scroll past the last character, so the
    // check that follows finds the text back at its start.
    for (int i = 0; i < text.size(); ++i)
        rig.w->MarqueeTick();
    EXPECT_EQ(line->text(), text) << "past its end the text starts over";
}

// A dialog given 1 second closes itself as accepted after 10 ticks, and its colour has moved from
// (255, 0, 64) to (255, 100, 64) by then; a dialog given no seconds stays open.
TEST(MainWindowTest, ErrorDialogClosesItselfAfterItsSecondsAndWarmsItsColour)
{
    CErrorDialog timed(nullptr,
                       QStringLiteral("Failure on opening the sound output (playback) device"),
                       QStringLiteral("Error Condition"), 1);
    timed.show();
    EXPECT_EQ(timed.windowTitle(), QStringLiteral("Error Condition"));
    EXPECT_EQ(timed.Colour(), QColor(255, 0, 64));
    // 3000 ms leaves plenty of margin over the one-second timeout.
    ASSERT_TRUE(PumpUntil([&] { return !timed.isVisible(); }, 3000));
    EXPECT_EQ(timed.Ticks(), 10);
    EXPECT_EQ(timed.result(), QDialog::Accepted);
    EXPECT_EQ(timed.Colour(), QColor(255, 100, 64));

    // The default-constructed dialog shows the placeholder message and has no timeout.
    CErrorDialog untimed;
    untimed.show();
    EXPECT_EQ(untimed.Message(), QStringLiteral("Place your error message here."));
    // The predicate is never true, so this only pumps events for 400 ms, long enough for a timed
    // close to have happened if there were one.
    PumpUntil([] { return false; }, 400);
    EXPECT_TRUE(untimed.isVisible()) << "without seconds it waits for OK";
}

// The first rig switches to the compact view and exits through X. The second rig, built on the
// same config folder only after the first is destroyed, must come up compact at 650x260.
TEST(MainWindowTest, ExitSavesTheSettingsTheNextStartReads)
{
    CTempDir config;
    {
        WindowRig rig(config.File("config"));
        bool exited = false;
        // The signal is connected before the click because the flag is checked straight after it,
        // which requires Exited to be emitted during the click.
        QObject::connect(rig.w.get(), &CMainWindow::Exited, [&] { exited = true; });
        rig.Click(1045); // compact
        rig.Click(1040); // X
        EXPECT_TRUE(exited);
        EXPECT_TRUE(rig.w->Controller().ExitRequested());
    }
    // Built after the inner scope has closed, so it reads whatever the first window's exit saved
    // into the shared folder.
    WindowRig again(config.File("config"));
    EXPECT_EQ(again.w->ViewType(), 1);
    EXPECT_EQ(again.w->size(), QSize(650, 260));
}

// Three starts on one config folder and one equalizer folder: the first saves the selected
// profile, the window's place and its visibility, the second reads them back and closes the window
// through its own close button, and the third starts with it hidden.
TEST(MainWindowTest, EqualizerProfilePlaceAndVisibilityComeBackAtTheNextStart)
{
    CTempDir keep;
    const std::string config = keep.File("config");
    const std::string eq = keep.File("eq") + "/";
    {
        WindowRig rig(config, eq);
        CEqualizerWindow* e = rig.w->EqualizerWindow();
        ASSERT_NE(e, nullptr) << "opened with the main window";
        EXPECT_FALSE(e->isVisible());
        // A first start with no saved setting puts the window at (0, 400).
        EXPECT_EQ(e->pos(), QPoint(0, 400)) << "the first start's place";
        CEqualizerUnit& unit = *rig.w->Controller().Equalizer();
        ASSERT_TRUE(unit.NewProfile("Bass"));
        ASSERT_TRUE(unit.NewProfile("Aardvark")); // sorts first: a start without the setting
        unit.SelectProfileByName("Bass");         // would take it
        rig.Click(1096);
        ASSERT_TRUE(e->isVisible());
        // The place set here is the one that must come back at the next start.
        e->PlaceAt(QPoint(123, 234));
        rig.Click(1040); // X
    }
    {
        WindowRig again(config, eq);
        CEqualizerWindow* e = again.w->EqualizerWindow();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->ProfileList()->currentText(), QStringLiteral("Bass"));
        EXPECT_EQ(again.w->Controller().Equalizer()->GetSelectedProfileName(), "Bass");
        EXPECT_EQ(e->pos(), QPoint(123, 234));
        // The expected size is the one the class itself computes for 15, so a restart must neither
        // grow nor shrink the window.
        EXPECT_EQ(e->size(), CEqualizerWindow::WindowSize(15)) << "the window keeps its size";
        EXPECT_TRUE(e->isVisible());
        // Its own close button hides it, and the next exit remembers that.
        e->close();
        // The controller's visibility flag follows the window's own close at once, with no click
        // on the main window's Equalizer button.
        EXPECT_FALSE(again.w->Controller().IsEqualizerWindowVisible());
        again.Click(1040);
    }
    WindowRig third(config, eq);
    EXPECT_FALSE(third.w->EqualizerWindow()->isVisible());
    third.Click(1047); // "Record EQ" asks for the window
    // This waits with PumpUntil, whereas the Equalizer button click in the first start shows the
    // window by the time the click returns.
    EXPECT_TRUE(PumpUntil([&] { return third.w->EqualizerWindow()->isVisible(); }));
}

// The playlist window's view geometry and visibility are saved at exit: open at one exit means
// open again at the next start, and hidden means it stays closed until the Playlist button is
// clicked.
TEST(MainWindowTest, PlaylistPlaceAndVisibilityComeBackAtTheNextStart)
{
    CTempDir keep;
    const std::string config = keep.File("config");
    const QRect moved(40, 50, 520, 330), movedAgain(60, 70, 400, 250);
    {
        WindowRig rig(config);
        rig.Click(57682);
        CPlaylistWindow* p = rig.w->PlaylistWindow();
        ASSERT_NE(p, nullptr);
        // The remembered rectangle is the view's geometry, not the outer window's.
        p->View().setGeometry(moved);
        rig.Click(1040); // X
    }
    {
        WindowRig again(config);
        CPlaylistWindow* p = again.w->PlaylistWindow();
        ASSERT_NE(p, nullptr) << "open at the last exit, so open again";
        EXPECT_TRUE(p->IsVisible());
        EXPECT_EQ(p->View().geometry(), moved);
        p->View().setGeometry(movedAgain);
        // A second click on Playlist hides the window, so this exit saves it as hidden.
        again.Click(57682); // hidden before this exit
        again.Click(1040);
    }
    WindowRig third(config);
    EXPECT_FALSE(third.w->Controller().IsPlaylistWindowVisible());
    // Either form is accepted: a playlist window that was never created, or one that was created
    // hidden.
    EXPECT_TRUE(!third.w->PlaylistWindow() || !third.w->PlaylistWindow()->IsVisible());
    third.Click(57682);
    ASSERT_NE(third.w->PlaylistWindow(), nullptr);
    // movedAgain was set before the window was hidden, so the geometry of a hidden window is saved
    // too.
    EXPECT_EQ(third.w->PlaylistWindow()->View().geometry(), movedAgain);
}

TEST(MainWindowTest, PlaylistWindowFollowsTheListWhereverItChangesAndMarksThePlayingItem)
{
    WindowRig rig("", "", 1.0); // in real time: the playing item stays while looked at
    CMainController& c = rig.w->Controller();
    rig.Click(57682);
    CPlaylistWindow* p = rig.w->PlaylistWindow();
    ASSERT_NE(p, nullptr);
    CSpreadsheetView& v = p->View();
    // A fixed 700x400 view with 40 entries means that row 36 is not on screen until the view
    // scrolls to it.
    v.resize(700, 400);
    std::vector<std::string> files;
    // Forty ten-second files, of which only the first two go through the command-line path.
    for (int k = 0; k < 40; ++k)
        files.push_back(rig.Wave("s" + std::to_string(k) + ".wav", 10));

    // Command lines forwarded by second starts ("tessaro FILE /add") arrive from another
    // thread; the grid shows them without any click.
    std::thread second(
        [&]
        {
            for (int k = 0; k < 2; ++k)
                c.Invoke([&] { c.OnJamCommand(files[static_cast<size_t>(k)] + " /add"); });
        });
    // Grid rows are one more than list positions: the second file, s1.wav, appears on row 2.
    EXPECT_TRUE(PumpUntil([&] { return v.CellAt(2, CPlaylist::kColFileName)->text == "s1.wav"; }));
    second.join();
    EXPECT_EQ(v.CellAt(1, CPlaylist::kColFileName)->text, "s0.wav");
    // The number column counts from 1, and a ten-second file shows its length as 0:10.
    EXPECT_EQ(v.CellAt(2, CPlaylist::kColNumber)->text, "2");
    EXPECT_EQ(v.CellAt(2, CPlaylist::kColLength)->text, "0:10");

    // A remote GOTO far down the list: the playing row is marked, selected and scrolled to.
    std::thread remote(
        [&]
        {
            c.Invoke(
                [&]
                {
                    // Every remaining file is added with its path wrapped in double quotes, one
                    // call per file.
                    for (size_t k = 2; k < files.size(); ++k)
                        c.AddFiles("\"" + files[k] + "\"");
                    c.PlayItem(35);
                });
        });
    // PlayItem(35) plays list position 35, which is grid row 36.
    EXPECT_TRUE(PumpUntil([&] { return p->MarkedRow() == 36; }));
    remote.join();
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 36);
    Render(v);
    EXPECT_TRUE(v.CellOnScreen(36, 1)) << "scrolled to the playing row";
    // The artist cell of the playing row gives the pixel column and row to sample below; a null
    // rect would mean the cell was never laid out.
    const QRect cell = v.CellAt(36, CPlaylist::kColArtist)->rect;
    ASSERT_FALSE(cell.isNull());
    // Another row selected by hand leaves the playing row marked in its own colour.
    QTest::mouseClick(&v, Qt::LeftButton, {}, v.CellAt(37, 1)->rect.center());
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 37);
    const QImage marked = Render(v);
    // Three pixels in from the cell's left edge, row 36 shows the marking colour (255, 176, 0),
    // and unselected row 38 does not.
    EXPECT_TRUE(Near(At(marked, cell.left() + 3, cell.center().y()), QColor(255, 176, 0)));
    EXPECT_FALSE(
        Near(At(marked, cell.left() + 3, v.CellAt(38, 2)->rect.center().y()), QColor(255, 176, 0)));

    // The main window's Next moves the mark; Stop takes it away.
    rig.Click(1013);
    EXPECT_TRUE(PumpUntil([&] { return p->MarkedRow() == 37; }));
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 37);
    // After Stop, MarkedRow reports -1, meaning no row is marked.
    rig.Click(1007);
    EXPECT_TRUE(PumpUntil([&] { return p->MarkedRow() == -1; }));
}

// A playlist file carrying #Loop and #Shuffle lines ticks the Playlist Loop and Playlist Shuffle
// boxes when it is loaded and played from another thread, and the boxes then stay in step with the
// controller.
TEST(MainWindowTest, LoopAndShuffleBoxesFollowALoadedList)
{
    WindowRig rig;
    CMainController& c = rig.w->Controller();
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("b.wav", 30);
    const std::string list = rig.dir.File("flags.m3u");
    std::ofstream(list) << "#EXTM3U\n#Loop\n#Shuffle\na.wav\nb.wav\n";
    // GetCheck is read as 0 for unticked and 1 for ticked.
    auto box = [&](int id) { return static_cast<CSkinCheckBox*>(rig.w->Control(id))->GetCheck(); };
    ASSERT_EQ(box(1044), 0);
    ASSERT_EQ(box(1046), 0);
    // As the remote's SETFILE and PLAY do it, from another thread.
    std::thread remote(
        [&]
        {
            c.Invoke(
                [&]
                {
                    // Both calls run inside one Invoke on the window's thread, so the list is
                    // current before PLAY.
                    c.SetCurrentFile(list);
                    c.OnPlay();
                });
        });
    // PumpUntil gives the window thread the event turns it needs to run the forwarded call and
    // repaint the boxes.
    EXPECT_TRUE(PumpUntil([&] { return box(1044) == 1 && box(1046) == 1; }));
    remote.join();
    EXPECT_TRUE(c.GetLoop());
    // A click now does what the box shows: it unticks.
    rig.Click(1044);
    EXPECT_FALSE(c.GetLoop());
    EXPECT_EQ(box(1044), 0);
}

// A tool button that opens a dialog is enabled at start as long as that dialog can run.
TEST(MainWindowTest, ToolButtonsAreEnabledWhenTheirDialogCanRun)
{
    WindowRig rig;
    EXPECT_TRUE(rig.w->Control(57671)->isEnabled()) << "Change... has the platform file dialog";
    EXPECT_TRUE(rig.w->Control(57674)->isEnabled()) << "Taper...";
    EXPECT_TRUE(rig.w->Control(57681)->isEnabled()) << "Effect...";
    // Excerpt... waits for a start point before the end point.
    EXPECT_FALSE(rig.w->Control(57678)->isEnabled());
}

// Each of the three tools opens a dialog titled as in its row. While the dialog is open PLAY must
// be refused, and once it is closed PLAY must work again.
TEST(MainWindowTest, ConversionToolsOpenTheirDialogs)
{
    WindowRig rig;
    rig.w->Controller().ChangeFile(rig.Wave("song.wav", 1));
    struct Row
    {
        const char* name;
        int id;
        QString title;
        // Every row sets this to true, so all three tools are expected to block PLAY.
        bool modalTool; // PLAY is refused while it is open
        int choose;     // the "Choose..." button that opens the format dialog, or 0
    } rows[] = {
        {"Convert", 57683, QStringLiteral("Format Conversion: Single File"), true, 3},
        {"Batch", 1092, QStringLiteral("Format Conversion: Batch"), true, 3},
        {"Extract", 57673, QStringLiteral("Track Extractor: Press START to begin."), true, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(rig.w->Control(row.id)->isEnabled());
        QString seen;
        int stateMeanwhile = -1;
        bool canChoose = false;
        // The timer is armed before the click because the click does not return while the dialog
        // is open; it fires 100 ms later inside the dialog's own event loop.
        QTimer::singleShot(100,
                           [&]
                           {
                               for (QWidget* top : QApplication::topLevelWidgets())
                               {
                                   auto* d = qobject_cast<QDialog*>(top);
                                   // Hidden windows, other dialogs and other titles are skipped,
                                   // so only this row's dialog is acted on.
                                   if (!d || !d->isVisible() || d->windowTitle() != row.title)
                                       continue;
                                   seen = d->windowTitle();
                                   // The Choose... button is checked only for CSkinDialog tools
                                   // whose row names one, and its enable is what the test reports.
                                   if (auto* tool = qobject_cast<CSkinDialog*>(d);
                                       tool && row.choose)
                                       canChoose = tool->Control(row.choose)->isEnabled();
                                   // PLAY is tried while the tool is open and the resulting state
                                   // is recorded; OnStop then undoes any playback that might have
                                   // started.
                                   rig.w->Controller().OnPlay();
                                   stateMeanwhile = rig.w->Controller().GetState();
                                   rig.w->Controller().OnStop();
                                   // Rejecting the dialog ends its modal loop, which lets
                                   // rig.Click return.
                                   d->reject();
                               }
                           });
        rig.Click(row.id);
        EXPECT_EQ(seen, row.title);
        EXPECT_EQ(canChoose, row.choose != 0) << "Choose... opens the recording format dialog";
        EXPECT_EQ(stateMeanwhile,
                  row.modalTool ? CMainController::kStopped : CMainController::kPlaying);
        // Closed again: PLAY works.
        rig.w->Controller().OnPlay();
        EXPECT_EQ(rig.w->Controller().GetState(), CMainController::kPlaying);
        rig.w->Controller().OnStop();
    }
}

// The /hide and /show command lines hide and show the window whether they are run directly or
// forwarded from another thread.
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
            // Invoke waits up to five seconds for the window's thread and returns whether the call
            // ran in that time.
            ran = rig.w->Controller().Invoke([&] { rig.w->Controller().OnJamCommand("/show"); },
                                             std::chrono::seconds(5));
        });
    // Without this pumping the forwarded call would never run, and Invoke would wait out its whole
    // timeout.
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
    // The rig is built after XDG_DATA_HOME is set, so its equalizer uses the private folder.
    WindowRig rig;
    rig.w->show();
    // This searches all top-level widgets for any visible equalizer window instead of asking the
    // main window for it.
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

// New... and Edit... open the recording format dialog with modal-tool state set. New appends the
// chosen format to the drop-down list, Edit refuses a format that is already defined, and Cancel
// leaves the list unchanged.
TEST(MainWindowTest, FormatButtonsOpenTheDialogAsAModalToolAndChangeTheList)
{
    WindowRig rig;
    rig.w->show();
    auto& c = rig.w->Controller();
    auto* list = qobject_cast<QComboBox*>(rig.w->Control(1066));
    // The count before the edits, so the check works whatever number of built-in formats there is.
    const int before = c.Formats().Count();
    ASSERT_TRUE(rig.w->Control(1067)->isEnabled());

    // New..., filled from the selected entry (44.1 kHz stereo WAVE): make it joint-stereo MP3.
    bool modal = false;
    // The handler is armed before the click that opens the dialog, because that click does not
    // return until the dialog closes.
    WhenModal<CRecordingFormatDialog>(
        [&](CRecordingFormatDialog& d)
        {
            modal = c.IsModalToolOpen();
            EXPECT_EQ(d.GetValues().sampleRate, 44100);
            // Each combo gets its index set and activated emitted by hand, because in Qt
            // setCurrentIndex alone does not emit activated, and activated is the signal for a
            // user's choice.
            for (auto [id, index] : {std::pair{1000, 1}, std::pair{1002, 2}, std::pair{1003, 8}})
            {
                auto* box = qobject_cast<QComboBox*>(d.Control(id));
                box->setCurrentIndex(index);
                emit box->activated(index);
            }
            static_cast<QAbstractButton*>(d.Control(CSkinDialog::kOkId))->click();
        });
    rig.Click(1067);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(c.IsModalToolOpen());
    ASSERT_EQ(c.Formats().Count(), before + 1);
    EXPECT_EQ(list->count(), before + 1);
    // The new entry is appended, so it sits at index before, just past the old last entry.
    EXPECT_EQ(list->itemText(before), "44.1 kHz/192 J-Stereo Q5 MP3");
    EXPECT_EQ(list->currentIndex(), 0) << "the selection does not move to the new format";

    // Edit... the same entry into a duplicate of the built-in MP3 format: refused, unchanged.
    list->setCurrentIndex(before);
    // Set to 128 kbps and the first mode option, the edited entry repeats an MP3 format that
    // already exists in the list.
    WhenModal<CRecordingFormatDialog>(
        [&](CRecordingFormatDialog& d)
        {
            auto* box = qobject_cast<QComboBox*>(d.Control(1003));
            box->setCurrentIndex(6); // 128 kbps
            emit box->activated(6);
            box = qobject_cast<QComboBox*>(d.Control(1002));
            box->setCurrentIndex(1);
            emit box->activated(1);
            static_cast<QAbstractButton*>(d.Control(CSkinDialog::kOkId))->click();
        });
    rig.Click(1070);
    ASSERT_NE(rig.w->LastErrorDialog(), nullptr);
    EXPECT_EQ(static_cast<CErrorDialog*>(rig.w->LastErrorDialog())->Message(),
              "This recording format is already defined!");
    // After the refusal the entry keeps the text it had before the edit.
    EXPECT_EQ(list->itemText(before), "44.1 kHz/192 J-Stereo Q5 MP3");

    // Cancel changes nothing.
    WhenModal<CRecordingFormatDialog>(
        [](CRecordingFormatDialog& d)
        { static_cast<QAbstractButton*>(d.Control(CSkinDialog::kCancelId))->click(); });
    // Cancel on New adds nothing, so the count stays at one more than the original.
    rig.Click(1067);
    EXPECT_EQ(c.Formats().Count(), before + 1);
}

// Tag Edit is enabled only for a compressed file. Writing through the dialog updates the tag panel
// and the file itself, which the command-line tool then reads back; a save to a missing file is
// reported and leaves the in-memory tag as it was.
TEST(MainWindowTest, TagEditorWritesATagTheCommandLineToolShows)
{
    WindowRig rig;
    rig.w->show();
    auto& c = rig.w->Controller();
    c.ChangeFile(rig.Wave("plain.wav", 1));
    // Called directly so that the Edit button's enable is recomputed before it is checked.
    rig.w->TransportDisplayChanged();
    EXPECT_FALSE(rig.w->Control(1100)->isEnabled()) << "tags are for MP3 and AAC files";

    const std::string mp3 = rig.dir.File("tone.mp3");
    // The shared test MP3 is copied into the rig's folder, so writing a tag never changes the test
    // data.
    std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3", mp3);
    c.ChangeFile(mp3);
    rig.w->TransportDisplayChanged();
    ASSERT_TRUE(rig.w->Control(1100)->isEnabled());
    bool modal = false;
    WhenModal<CId3TagDialog>(
        [&](CId3TagDialog& d)
        {
            modal = c.IsModalToolOpen();
            auto type = [&](int id, const char* text)
            {
                auto* e = qobject_cast<QLineEdit*>(d.Control(id));
                e->clear();
                // keyClicks types the text one key at a time into the cleared field, as a user
                // would.
                QTest::keyClicks(e, QString::fromUtf8(text));
            };
            type(1101, "Tessaro Tester");
            type(1102, "Sine at 22 kHz");
            type(1106, "2026");
            // The genre index picked here is checked later through the tool's "Genre: Rock".
            qobject_cast<QComboBox*>(d.Control(1105))->setCurrentIndex(17);
            static_cast<QAbstractButton*>(d.Control(CSkinDialog::kOkId))->click();
        });
    rig.Click(1100);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(c.IsModalToolOpen());
    EXPECT_TRUE(c.HasCurrentTag());
    // The tag panel lists Artist first and Title next.
    const QString panel = qobject_cast<QPlainTextEdit*>(rig.w->Control(1099))->toPlainText();
    EXPECT_TRUE(panel.startsWith("Artist: Tessaro Tester\nTitle: Sine at 22 kHz"))
        << panel.toStdString();

    // ShellQuote keeps the path a single argument when it is passed to the shell.
    const CommandResult info = RunCommand(std::string(TESSARO_CLI) + " info " + ShellQuote(mp3));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("Tag: Artist: Tessaro Tester | Title: Sine at 22 kHz | Album:  | "
                               "Genre: Rock | Comment:  | Year: 2026"),
              std::string::npos)
        << info.output;

    // A file that is gone by the time of saving: said so, and the record stays as it was.
    std::filesystem::remove(mp3);
    WhenModal<CId3TagDialog>(
        [](CId3TagDialog& d)
        {
            qobject_cast<QLineEdit*>(d.Control(1101))->setText(QStringLiteral("Never Written"));
            static_cast<QAbstractButton*>(d.Control(CSkinDialog::kOkId))->click();
        });
    rig.Click(1100);
    ASSERT_NE(rig.w->LastErrorDialog(), nullptr);
    EXPECT_TRUE(static_cast<CErrorDialog*>(rig.w->LastErrorDialog())
                    ->Message()
                    .startsWith("Could not write the ID3 tag into"));
    // The failed save leaves the controller's tag with the artist from the earlier, successful
    // write.
    EXPECT_EQ(c.GetCurrentTag().GetArtist(), "Tessaro Tester");
    EXPECT_FALSE(std::filesystem::exists(mp3)) << "nothing is created in its place";
}

// The popup menu's entries depend on the transport state: Minimize or Restore follows the
// iconified flag, and Next or Prev appear only when the display enables them.
TEST(MainWindowTest, PopupMenuOffersTheEntriesOfTheTransportState)
{
    WindowRig rig;
    rig.w->show();
    auto& c = rig.w->Controller();
    // Each call fills a fresh menu and joins the entry texts with '|', writing a separator as "-",
    // so a whole menu compares as one string.
    auto entries = [&](bool iconified)
    {
        QMenu menu;
        rig.w->FillPopupMenu(menu, iconified);
        QStringList texts;
        for (QAction* a : menu.actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts.join(QLatin1Char('|'));
    };
    EXPECT_EQ(entries(false), "Stop|Play|Pause|Replay List|-|About...|Minimize|Exit");
    EXPECT_EQ(entries(true), "Stop|Play|Pause|Replay List|-|About...|Restore|Exit");

    // A playlist playing its first item: NEXT and PREV are enabled.
    c.DropFiles({rig.Wave("a.wav", 20), rig.Wave("b.wav", 20), rig.Wave("c.wav", 20)});
    // Dropping three files starts the first one playing, which enables both Next and Prev.
    ASSERT_EQ(c.GetState(), CMainController::kPlaying);
    EXPECT_EQ(entries(false),
              "Stop|Play|Pause|Replay List|-|Next ->|<- Prev|-|About...|Minimize|Exit");
    // A jam play in the middle of it: NEXT resumes the list, there is no PREV.
    c.JamPlay(rig.Wave("jam.wav", 20));
    // A jam play in the middle of a list enables Next but not Prev.
    ASSERT_TRUE(c.Display().nextEnabled);
    ASSERT_FALSE(c.Display().prevEnabled);
    EXPECT_EQ(entries(false), "Stop|Play|Pause|Replay List|-|Next ->|-|About...|Minimize|Exit");
    c.OnStop();
}

// Each popup entry, triggered as an action, runs its command: Play, Pause, Stop, Minimize,
// Restore, About... and Exit.
TEST(MainWindowTest, PopupMenuEntriesRunTheirCommands)
{
    // Played in real time, so the tone cannot end between Play and Pause on a slow build.
    WindowRig rig("", "", 1.0);
    rig.w->show();
    auto& c = rig.w->Controller();
    c.ChangeFile(rig.Wave("tone.wav", 30));
    QMenu menu;
    // The menu is cleared and refilled before every choice because its entries depend on the
    // current state. An entry that is missing returns false, so the ASSERT around the call fails.
    auto choose = [&](const char* text, bool iconified = false)
    {
        menu.clear();
        rig.w->FillPopupMenu(menu, iconified);
        for (QAction* a : menu.actions())
            if (a->text() == QString::fromUtf8(text))
            {
                a->trigger();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose("Play"));
    EXPECT_TRUE(PumpUntil([&] { return c.GetState() == CMainController::kPlaying; }));
    ASSERT_TRUE(choose("Pause"));
    EXPECT_TRUE(PumpUntil([&] { return c.Player() && c.Player()->IsPaused(); }));
    ASSERT_TRUE(choose("Stop"));
    EXPECT_TRUE(PumpUntil([&] { return c.GetState() == CMainController::kStopped; }));
    ASSERT_TRUE(choose("Minimize"));
    EXPECT_TRUE(PumpUntil([&] { return rig.w->isMinimized(); }));
    // With iconified set the menu offers Restore instead of Minimize.
    ASSERT_TRUE(choose("Restore", true));
    EXPECT_TRUE(PumpUntil([&] { return !rig.w->isMinimized() && rig.w->isVisible(); }));
    bool about = false;
    // The About box is accepted as soon as it opens, so choosing the entry does not block the
    // test.
    WhenModal<CAboutBox>(
        [&](CAboutBox& box)
        {
            about = true;
            box.accept();
        });
    ASSERT_TRUE(choose("About..."));
    EXPECT_TRUE(PumpUntil([&] { return about; }));
    bool exited = false;
    QObject::connect(rig.w.get(), &CMainWindow::Exited, [&] { exited = true; });
    ASSERT_TRUE(choose("Exit"));
    EXPECT_TRUE(PumpUntil([&] { return exited; }));
    EXPECT_TRUE(c.ExitRequested());
}

// Both timers stop while the window is minimized and start again when it is restored, and the
// position display is brought up to date then rather than on the next tick.
TEST(MainWindowTest, TimersRestWhileMinimizedAndCatchUpOnRestore)
{
    WindowRig rig;
    rig.w->show();
    ASSERT_TRUE(rig.w->Timer1()->isActive());
    ASSERT_TRUE(rig.w->Timer2()->isActive());
    rig.w->MinimizeMainWindow();
    ASSERT_TRUE(PumpUntil([&] { return rig.w->isMinimized(); }));
    EXPECT_FALSE(rig.w->Timer1()->isActive());
    EXPECT_FALSE(rig.w->Timer2()->isActive());

    // What changed meanwhile shows as soon as the window is back.
    rig.w->Controller().SetPosition(125);
    rig.w->ShowMainWindowNormal();
    ASSERT_TRUE(PumpUntil([&] { return !rig.w->isMinimized(); }));
    EXPECT_TRUE(rig.w->Timer1()->isActive());
    EXPECT_TRUE(rig.w->Timer2()->isActive());
    EXPECT_EQ(qobject_cast<QLineEdit*>(rig.w->Control(1028))->text(), " 00:02:05");
}

// RECORD over a file that holds audio asks first, with the file's length in the question; a
// "No" keeps the file, a "Yes" records over it. A file that is not audio is never recorded
// over.
TEST(MainWindowTest, RecordAsksBeforeRecordingOverAFileThatHoldsAudio)
{
    WindowRig rig;
    auto& c = rig.w->Controller();
    rig.w->show();
    const std::string song = rig.Wave("song.wav", 3);
    // The file's content before recording, to tell afterwards whether it was recorded over.
    const std::string original = ReadText(song);
    c.ChangeFile(song);

    // No comes first, so the file still holds the original audio when the Yes pass asks again.
    for (bool yes : {false, true})
    {
        SCOPED_TRACE(yes);
        QString question;
        WhenModal<QMessageBox>(
            [&question, yes](QMessageBox& box)
            {
                question = box.text();
                box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
            });
        rig.Click(1006); // RECORD
        // The 3-second song makes the question show 00:00:03.
        EXPECT_TRUE(question.contains(QStringLiteral("00:00:03"))) << question.toStdString();
        EXPECT_TRUE(question.contains(QString::fromStdString(song))) << question.toStdString();
        EXPECT_EQ(c.GetState(), yes ? CMainController::kRecording : CMainController::kStopped);
        rig.Click(1007); // STOP
        // The file matches its original only after the No answer.
        EXPECT_EQ(ReadText(song) == original, !yes);
    }

    const std::string notes = rig.dir.File("notes.txt");
    std::ofstream(notes) << "shopping list\n";
    c.ChangeFile(notes);
    rig.Click(1006);
    EXPECT_EQ(c.GetState(), CMainController::kStopped);
    ASSERT_NE(rig.w->LastErrorDialog(), nullptr);
    EXPECT_TRUE(static_cast<CErrorDialog*>(rig.w->LastErrorDialog())
                    ->Message()
                    .startsWith("Not recorded: this file is not audio"));
    // The text file keeps its content byte for byte.
    EXPECT_EQ(ReadText(notes), "shopping list\n");
}

// Paging and dragging the position bar while paused moves the position and leaves the player
// paused; PAUSE then goes on from the new place.
TEST(MainWindowTest, SeekingWhilePausedStaysPausedAtTheNewPlace)
{
    WindowRig rig("", "", 1.0);
    rig.w->show();
    auto& c = rig.w->Controller();
    c.ChangeFile(rig.Wave("tone.wav", 60));
    rig.Click(1008); // PLAY
    ASSERT_TRUE(PumpUntil([&] { return c.Player() && c.Player()->IsPlaying(); }));
    rig.Click(1009); // PAUSE
    ASSERT_TRUE(PumpUntil([&] { return c.Player()->IsPaused(); }));
    auto* bar = static_cast<QScrollBar*>(rig.w->Control(1027));
    // Two page steps followed by a drag to 35; only the final position is checked.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A drag, too: the slider held, moved and let go.
    bar->setSliderDown(true);
    bar->setSliderPosition(35);
    bar->triggerAction(QAbstractSlider::SliderMove);
    bar->setSliderDown(false);
    // Twenty ticks about 20 ms apart let any seek settle and show that it does not restart
    // playback.
    for (int i = 0; i < 20; ++i)
    {
        c.Tick();
        QTest::qWait(20);
    }
    EXPECT_EQ(c.GetState(), CMainController::kPlaying);
    ASSERT_NE(c.Player(), nullptr);
    EXPECT_TRUE(c.Player()->IsPaused());
    EXPECT_EQ(static_cast<QLineEdit*>(rig.w->Control(1028))->text().trimmed(),
              QStringLiteral("00:00:35"));
    rig.Click(1009); // go on from there
    EXPECT_TRUE(PumpUntil([&] { return c.Player()->IsPlaying(); }));
    c.Tick();
    // At least 34 rather than exactly 35, which leaves room for rounding and the time it takes to
    // resume.
    EXPECT_GE(c.Player()->GetPosition(), 34);
    rig.Click(1007);
}

// A file named on the command line shows its tag once the window opens it, and a file handed over
// by a second start replaces it and shows its own tag.
TEST(MainWindowTest, AFileNamedOnTheCommandLineShowsItsTag)
{
    CTempDir dir;
    auto tagged = [&](const std::string& name, const char* artist)
    {
        const std::string path = dir.File(name);
        std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3", path);
        CId3Tag tag;
        tag.SetArtist(artist);
        tag.SetTitle("Sine");
        // WriteId3v1 returns 0 when the tag is written.
        EXPECT_EQ(tag.WriteId3v1(path), 0);
        return path;
    };
    const std::string first = tagged("first song.mp3", "First Band");
    const std::string second = tagged("second.mp3", "Second Band");
    // The options are built by hand here instead of through WindowRig, so the window can be opened
    // from a parsed command line.
    CMainController::Options o;
    o.settingsFolder = dir.File("config");
    o.equalizerFolder = dir.File("eq") + "/";
    o.backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
    o.cpuSpeedFigure = 1000;
    CMainWindow w(o);
    w.show();
    // The path is quoted because "first song.mp3" contains a space.
    w.Open(StartupOptions::Parse("\"" + first + "\""));
    auto panel = [&]
    { return qobject_cast<QPlainTextEdit*>(w.Control(1099))->toPlainText().toStdString(); };
    EXPECT_EQ(w.Controller().GetCurrentFile(), first);
    // rfind(text, 0) == 0 is a starts-with test: the panel must begin with the first file's
    // artist.
    EXPECT_EQ(panel().rfind("Artist: First Band", 0), 0u) << panel();
    // A second start hands its file to the running one.
    w.Controller().Invoke([&] { w.Controller().OnJamCommand(second); });
    EXPECT_TRUE(PumpUntil([&] { return panel().rfind("Artist: Second Band", 0) == 0; })) << panel();
}
