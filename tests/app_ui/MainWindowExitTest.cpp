// Every way out of the program saves the same things, and the next start puts every window
// back where it was.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "app/RemoteControl.h"
#include "app/ui/PlaylistWindow.h"
#include "app/ui/RunWindowed.h"
#include "core/CommandIds.h"
#include "display/ui/DisplayWindows.h"
#include "eq/ui/EqualizerWindow.h"

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

// Every window open and moved away from where it starts.
void ArrangeWindows(WindowRig& rig)
{
    // Loads a half-second wave, opens every window and moves each one to a fixed point. The
    // restart test expects exactly these points back.
    CMainWindow& w = *rig.w;
    w.Controller().ChangeFile(rig.Wave("short.wav", 0.5));
    w.move(120, 80);
    rig.Click(ctl::kPlaylist);
    w.PlaylistWindow()->View().move(40, 300);
    rig.Click(1041); // Scope
    w.Displays().Scope().move(300, 200);
    rig.Click(1037); // Spect
    w.Displays().Spectrum().move(420, 260);
    w.EqualizerWindow()->show();
    w.EqualizerWindow()->move(50, 420);
}

// The settings folder's files, with the rig's own folder written as "DIR".
std::string SavedSettings(WindowRig& rig)
{
    // Joins every file of the rig's config folder under a "[filename]" header, so all the settings
    // compare as one string.
    std::string all;
    for (const auto& entry : fs::directory_iterator(rig.dir.File("config")))
    {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        all += "[" + entry.path().filename().string() + "]\n" + text.str();
    }
    // Each occurrence of the rig's folder prefix becomes "DIR/", so settings written by rigs in
    // different temporary folders can compare equal.
    for (size_t at; (at = all.find(rig.dir.File(""))) != std::string::npos;)
        all.replace(at, rig.dir.File("").size(), "DIR/");
    return all;
}
} // namespace

TEST(MainWindowExitTest, EveryWayOutSavesTheSameSettings)
{
    struct Row
    {
        const char* name;
        std::function<void(WindowRig&)> leave;
    };
    // Each row leaves the program one way. The first row's saved text becomes the reference the
    // others must equal.
    const Row rows[] = {
        {"X button", [](WindowRig& rig) { rig.Click(ctl::kExit); }},
        {"pop-up menu Exit",
         [](WindowRig& rig)
         {
             QMenu menu;
             rig.w->FillPopupMenu(menu, false);
             for (QAction* a : menu.actions())
                 if (a->text() == QStringLiteral("Exit")) a->trigger();
         }},
        {"/terminate forwarded by a second start",
         [](WindowRig& rig)
         {
             // The command is sent from another thread, as a second start would send it, while
             // this thread pumps events until the exit request shows. join then waits for that
             // thread.
             std::thread second(
                 [&] {
                     rig.w->Controller().Invoke(
                         [&] { rig.w->Controller().OnJamCommand("tessaro /terminate"); });
                 });
             PumpUntil([&] { return rig.w->Controller().ExitRequested(); });
             second.join();
         }},
        {"remote TERMINATE",
         [](WindowRig& rig)
         {
             CControllerRemoteTarget target(rig.w->Controller());
             // The remote target is called from a client thread while events are pumped here, the
             // same pattern as the forwarded command.
             std::thread client([&] { target.Terminate(); });
             PumpUntil([&] { return rig.w->Controller().ExitRequested(); });
             client.join();
         }},
        {"/close at the end of play",
         [](WindowRig& rig)
         {
             rig.w->Controller().SetCloseAfterPlay(true);
             rig.Click(1008); // Play
             // The wave is half a second long, so play should end well before the 10000 limit.
             PumpUntil([&] { return rig.w->Controller().ExitRequested(); }, 10000);
         }},
        {"SIGTERM",
         [](WindowRig& rig)
         {
             ExitOnSignals(*rig.w);
             std::raise(SIGTERM);
             PumpUntil([&] { return rig.w->Controller().ExitRequested(); });
             // The default SIGTERM action is restored, so later rows and tests are not left with
             // this window's handler.
             std::signal(SIGTERM, SIG_DFL);
         }},
        {"session end",
         [](WindowRig&) { QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection); }},
    };
    std::string reference;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        WindowRig rig;
        ArrangeWindows(rig);
        row.leave(rig);
        ASSERT_TRUE(PumpUntil([&] { return rig.w->Controller().ExitRequested(); }));
        const std::string saved = SavedSettings(rig);
        // The first row also checks that every window position and the last profile were written.
        if (reference.empty())
        {
            reference = saved;
            for (const char* key :
                 {"MainWindowPosition", "PlaylistWindowPosition", "EQWindowPosition",
                  "ScopeWindowPosition", "SpectWindowPosition", "LastEqProfile"})
                EXPECT_NE(saved.find(key), std::string::npos) << key;
        }
        else
        {
            EXPECT_EQ(saved, reference);
        }
    }
}

TEST(MainWindowExitTest, TheNextStartPutsEveryWindowBackWhereItWas)
{
    // One shared folder, so the second rig reads what the first one saved. The first rig is
    // destroyed at the end of its block, before the second starts.
    CTempDir shared;
    const std::string config = shared.File("config");
    const std::string eqFolder = shared.File("eq") + "/";
    {
        WindowRig first(config, eqFolder);
        ArrangeWindows(first);
        first.Click(ctl::kExit);
    }
    WindowRig second(config, eqFolder);
    CMainWindow& w = *second.w;
    struct Row
    {
        const char* name;
        QWidget* window;
        QPoint place;
        bool visible;
    };
    const Row rows[] = {
        {"main", &w, {120, 80}, false}, // shown by the program's start, not by Open
        {"playlist", w.PlaylistWindow() ? &w.PlaylistWindow()->View() : nullptr, {40, 300}, true},
        {"scope", &w.Displays().Scope(), {300, 200}, true},
        {"spectrum", &w.Displays().Spectrum(), {420, 260}, true},
        {"equalizer", w.EqualizerWindow(), {50, 420}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The ASSERT also catches a playlist window that was not recreated, whose row holds
        // nullptr.
        ASSERT_NE(row.window, nullptr);
        EXPECT_EQ(row.window->pos(), row.place);
        EXPECT_EQ(row.window->isVisible(), row.visible);
    }
    EXPECT_TRUE(w.Displays().ScopeVisible());
    EXPECT_TRUE(w.Displays().SpectrumVisible());
}

TEST(MainWindowExitTest, FirstStartCentresTheMainWindow)
{
    WindowRig rig;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The main window's centre may be up to 2 pixels, summed over x and y, from the centre of the
    // screen's free area.
    EXPECT_LE((rig.w->geometry().center() - area.center()).manhattanLength(), 2);
}

// "/hide" hides every window the program shows, the playlist included.
TEST(MainWindowExitTest, HideTakesThePlaylistWindowAlong)
{
    WindowRig rig;
    rig.w->show();
    rig.Click(ctl::kPlaylist);
    rig.Click(1041); // Scope
    ASSERT_TRUE(rig.w->PlaylistWindow()->IsVisible());
    // "/hide" goes through the same command-line handler that forwarded starts use.
    rig.w->Controller().OnJamCommand("tessaro /hide");
    EXPECT_FALSE(rig.w->isVisible());
    EXPECT_FALSE(rig.w->PlaylistWindow()->IsVisible());
    EXPECT_FALSE(rig.w->Displays().Scope().isVisible());
}
