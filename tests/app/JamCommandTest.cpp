/*
 * Table-driven tests of the jam command text the controller accepts, and of how a startup command
 * line is split into switches and a file. Each row of the first test builds a fresh rig that is
 * playing the middle item of three files, passes one string to OnJamCommand and runs that row's
 * own check. Each row of the second test parses a line with StartupOptions::Parse and compares
 * every flag. Together they show that switches are whole blank-separated tokens and that switch
 * words inside a path leave it a path.
 */
#include "ControllerRig.h"

#include "devices/WavePlayer.h"

#include <gtest/gtest.h>

namespace
{
// Every row starts from item 2 of a three-item playlist playing, at second 10.
struct JamRig : ControllerRig
{
    JamRig() : ControllerRig(20.0)
    {
        fa = Wave("a.wav", 120, kRate, 1);
        fb = Wave("b.wav", 120, kRate, 1);
        fc = Wave("c.wav", 120, kRate, 1);
        // The subdirectory is named so that the extra file's path holds both "/stop" and "/rest",
        // which the "only adds" row relies on.
        std::filesystem::create_directories(dir.File("stop"));
        extra = Wave("stop/rest.wav", 120, kRate, 1);
        c->Open();
        c->DropFiles({fa, fb, fc});
        // The drop starts item 1, a; one NEXT moves to item 2, b, which every row expects as its
        // starting file.
        c->OnNext();
        // Starts every row ten seconds into b, so a rewind or a restart can be told apart from
        // continued play.
        c->OnPositionScroll(CMainController::SB_THUMBTRACK, 10);
    }
    // Full paths inside the rig's directory; fa, fb and fc form the playlist, while extra is never
    // in it until a row adds it.
    std::string fa, fb, fc, extra;
};
} // namespace

TEST(JamCommandTest, EachRowOfTheTable)
{
    struct Row
    {
        const char* name;
        // A function of the rig rather than a fixed string, because file paths exist only once
        // each row's rig has made its directory.
        std::function<std::string(JamRig&)> text;
        std::function<void(JamRig&)> check;
    };
    const Row rows[] = {
        {"four characters do nothing", [](JamRig&) { return "/rew"; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetState(), CMainController::kPlaying);
             // Without the trailing blank, "/rew" is not acted on, so the player runs on from
             // second 10.
             EXPECT_GE(r.c->GetPosition(), 10u);
         }},
        {"/rew with a blank rewinds", [](JamRig&) { return "/rew "; },
         [](JamRig& r)
         {
             // The file plays on after the rewind; a loaded machine may show a second.
             EXPECT_LE(r.c->GetPosition(), 1u);
             // Checks the player itself as well as the controller, so the rewind must reach the
             // device.
             EXPECT_LT(r.c->Player()->GetPosition(), 10);
             EXPECT_EQ(r.c->GetCurrentFile(), r.fb);
         }},
        {"a file alone is selected, not played", [](JamRig& r) { return r.fa; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetState(), CMainController::kStopped);
             EXPECT_EQ(r.c->GetCurrentFile(), r.fa);
             // A bare file stops playback and selects the file once through the shell, rather than
             // jam-playing it.
             EXPECT_EQ(r.shell.selects, 1);
         }},
        {"a path holding /stop and /rest only adds", [](JamRig& r) { return r.extra + " /add"; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetState(), CMainController::kPlaying);
             // The extra file becomes a fourth item while b keeps playing, and the list stays
             // active over all four items.
             EXPECT_EQ(r.c->Playlist().itemCount, 4);
             EXPECT_EQ(r.c->Playlist().activeCount, 4);
             EXPECT_EQ(r.c->Playlist().ItemPath(3), r.extra);
         }},
        {"/convert runs the conversion dialog", [](JamRig& r) { return r.fa + " /convert"; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetState(), CMainController::kStopped);
             EXPECT_EQ(r.shell.conversions, std::vector<std::string>{r.fa});
         }},
        {"/stop", [](JamRig&) { return "/stop"; },
         [](JamRig& r) { EXPECT_EQ(r.c->GetState(), CMainController::kStopped); }},
        {"/PAUSE in capitals", [](JamRig&) { return "/PAUSE"; },
         [](JamRig& r) { EXPECT_TRUE(r.c->Player()->IsPaused()); }},
        {"/terminate", [](JamRig&) { return "/terminate"; },
         [](JamRig& r)
         {
             EXPECT_TRUE(r.c->ExitRequested());
             EXPECT_EQ(r.shell.exits, 1);
         }},
        {"/prev", [](JamRig&) { return "/prev"; },
         [](JamRig& r) { EXPECT_EQ(r.c->Player()->GetPosition() < 10, true); }},
        {"/next", [](JamRig&) { return "/next"; },
         [](JamRig& r) { EXPECT_EQ(r.c->GetCurrentFile(), r.fc); }},
        {"/hide", [](JamRig&) { return "/hide"; }, [](JamRig& r) { EXPECT_EQ(r.shell.hides, 1); }},
        {"/show", [](JamRig&) { return "/show"; }, [](JamRig& r) { EXPECT_EQ(r.shell.shows, 1); }},
        {"/restore replays the list", [](JamRig&) { return "/restore"; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetCurrentFile(), r.fa);
             EXPECT_EQ(r.c->Playlist().activeCount, 3);
         }},
        {"/play alone plays (here: stays playing)", [](JamRig&) { return "/play"; },
         [](JamRig& r) { EXPECT_EQ(r.c->GetCurrentFile(), r.fb); }},
        {"/play with six characters does nothing", [](JamRig&) { return "/play "; },
         [](JamRig& r) { EXPECT_EQ(r.c->GetCurrentFile(), r.fb); }},
        {"a file with /play jam-plays it", [](JamRig& r) { return r.extra + "  /play "; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetCurrentFile(), r.extra);
             // jamIndex holds the zero-based index of the interrupted item, here 1 for b.
             EXPECT_EQ(r.c->Playlist().jamIndex, 1);
         }},
        {"a longer word is no switch", [](JamRig&) { return "/TERMINATEX"; },
         [](JamRig& r)
         {
             // The word only starts with a switch name, so neither exit nor stop happens.
             EXPECT_FALSE(r.c->ExitRequested());
             EXPECT_EQ(r.c->GetState(), CMainController::kPlaying);
         }},
        {"/play before the file jam-plays the file", [](JamRig& r) { return "/play " + r.extra; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetCurrentFile(), r.extra);
             EXPECT_EQ(r.c->GetState(), CMainController::kPlaying);
         }},
        {"an unknown switch does nothing", [](JamRig&) { return "/bogus"; },
         [](JamRig& r)
         {
             EXPECT_EQ(r.c->GetState(), CMainController::kPlaying);
             EXPECT_EQ(r.c->GetCurrentFile(), r.fb);
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new rig for each row keeps one row's playback, shell counters and playlist away from
        // the next.
        JamRig rig;
        // Guards the common starting point; a failure here would make the row's check meaningless.
        ASSERT_EQ(rig.c->GetCurrentFile(), rig.fb);
        rig.c->OnJamCommand(row.text(rig));
        row.check(rig);
    }
}

TEST(JamCommandTest, StartupSwitchesAreTokensNeverPartsOfAPath)
{
    struct Row
    {
        const char* name;
        std::string line;
        // Expected values, in the order they are compared below.
        bool play, close, scope, spect, mini, conv;
    } rows[] = {
        {"file then play", "/tmp/x.wav /play", true, false, false, false, false, false},
        {"add is play at start", "/tmp/x.wav /ADD", true, false, false, false, false, false},
        {"prefixes match", "/tmp/x.wav /spectra /scope /close /minimize", false, true, true, true,
         true, false},
        {"switch words inside paths", "/home/play/close/scope.wav", false, false, false, false,
         false, false},
        {"quoted path with blanks", "\"/tmp/a b/stop.wav\" /play", true, false, false, false, false,
         false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto o = StartupOptions::Parse(row.line);
        EXPECT_EQ(o.playAtStart, row.play);
        EXPECT_EQ(o.closeAfterPlay, row.close);
        EXPECT_EQ(o.showScope, row.scope);
        EXPECT_EQ(o.showSpectrum, row.spect);
        EXPECT_EQ(o.minimized, row.mini);
        EXPECT_EQ(o.conversionMode, row.conv);
        // Every line in the table names a file, even the path made of switch words.
        EXPECT_TRUE(o.fileGiven);
        // None of the table's files exist, so the parsed file comes back empty even though
        // fileGiven is set.
        EXPECT_EQ(o.file, "") << "a file that does not exist normalises to nothing";
    }
    CTempDir dir;
    // A real file, so that the normalised path survives and conversion mode can be checked with
    // it.
    const auto f = SaveWave(dir.File("c.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    const auto conv = StartupOptions::Parse(f + " /convert");
    EXPECT_TRUE(conv.conversionMode);
    EXPECT_EQ(conv.file, f);
    // With the switch as the only token there is no file in position 0, so conversion mode stays
    // off.
    EXPECT_FALSE(StartupOptions::Parse("/convert").conversionMode) << "token 0 must be a file";
}
