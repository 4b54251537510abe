/*
 * Tests of the main controller, driven through a ControllerRig with wave files the rig writes into
 * its temporary directory. Each test makes the same calls a window would make: drops, button
 * handlers, scroll codes, grid events and ticks. It then checks the controller's state, the
 * playlist counters and the TransportDisplay fields the window draws from. Playback moves on only
 * while the rig pumps pending messages, so PumpUntil and PlayedUntilStopped are how a test lets
 * play proceed. The recording tests instead use WaitFor to wait on the recorder's position.
 */
#include "ControllerRig.h"

#include "devices/WavePlayer.h"
#include "devices/WaveRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Plays until the transport stops, noting every file that began to play.
std::vector<std::string> PlayedUntilStopped(ControllerRig& rig, int limit = 20)
{
    // Files in the order they started. A file is noted only when it differs from the last one
    // noted, so a file that plays over many pumps counts once. A file played twice back to back
    // also counts once.
    std::vector<std::string> played;
    rig.PumpUntil(
        [&]
        {
            const std::string f = rig.c->GetCurrentFile();
            if (rig.c->GetState() == CMainController::kPlaying &&
                (played.empty() || played.back() != f))
                played.push_back(f);
            // The limit ends the pump for a looping list, which never reaches kStopped on its own.
            return rig.c->GetState() == CMainController::kStopped ||
                   static_cast<int>(played.size()) >= limit;
        });
    return played;
}
} // namespace

TEST(MainControllerTest, PlaylistPlaysEachItemOnceThenStopsAndMonitorsAgain)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 1), b = rig.Wave("b.wav", 1.3), c = rig.Wave("c.wav", 0.7);
    rig.c->Open();
    rig.c->DropFiles({a, b, c});
    ASSERT_EQ(rig.c->GetState(), CMainController::kPlaying);
    EXPECT_EQ(rig.c->GetCurrentFile(), a);
    EXPECT_EQ(rig.c->Playlist().activeCount, 3);

    // The player posts end of play for every buffer while it idles: one advance each.
    EXPECT_EQ(PlayedUntilStopped(rig), (std::vector<std::string>{a, b, c}));
    // The end of the last item stops the transport without wrapping, because loop is off.
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
    // Playlist mode ends (no active items) but the three items stay loaded.
    EXPECT_EQ(rig.c->Playlist().activeCount, 0);
    EXPECT_EQ(rig.c->Playlist().itemCount, 3);
    ASSERT_NE(rig.c->Recorder(), nullptr);
    // After playback the recorder device is open again, which is the monitoring the test name
    // refers to.
    EXPECT_TRUE(rig.c->Recorder()->IsDeviceOpen());
    EXPECT_TRUE(rig.Errors().empty());
}

TEST(MainControllerTest, LoopWrapsAtTheEndAndNextWrapsEvenWithoutLoop)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 0.5), b = rig.Wave("b.wav", 0.5);
    rig.c->Open();
    rig.c->SetLoop(true);
    rig.c->DropFiles({a, b});
    const auto played = PlayedUntilStopped(rig, 5);
    // With loop on, the end of b wraps to a. The limit of 5 stops the pump after a, b, a, b, a.
    EXPECT_EQ(played, (std::vector<std::string>{a, b, a, b, a}));
    rig.c->OnStop();

    rig.c->SetLoop(false);
    // Replay restarts the list at a, so one NEXT gives b and a second NEXT is on the last item.
    rig.c->OnReplay();
    rig.c->OnNext();
    EXPECT_EQ(rig.c->GetCurrentFile(), b);
    rig.c->OnNext(); // NEXT on the last item wraps whatever the loop box says
    EXPECT_EQ(rig.c->GetCurrentFile(), a);
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);
}

TEST(MainControllerTest, PrevAndNextFollowThePlaylistCounters)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("b.wav", 30), c = rig.Wave("c.wav", 30);
    rig.c->Open();
    const TransportDisplay& d = rig.c->Display();
    // With nothing loaded, both buttons are disabled, the next tooltip is empty and the status
    // line is hidden.
    EXPECT_FALSE(d.prevEnabled);
    EXPECT_FALSE(d.nextEnabled);
    EXPECT_EQ(d.nextTooltip, "");
    EXPECT_FALSE(d.statusVisible);

    rig.c->DropFiles({a, b, c});
    EXPECT_TRUE(d.prevEnabled);
    EXPECT_EQ(d.prevTooltip, "At beginning of playlist");
    EXPECT_TRUE(d.nextEnabled);
    // The number in brackets is one-based: index 1, b, shows as #2.
    EXPECT_EQ(d.nextTooltip, "Next [#2] : b.wav");
    EXPECT_EQ(d.statusText, "Playing 1 of 3");
    // Grid rows are one above item indexes, so item 0 is row 1; the delete and drag checks below
    // rely on the same offset.
    EXPECT_EQ(d.gridSelectRow, 1);
    // PLAY is disabled while playing, and RECORD stays enabled.
    EXPECT_FALSE(d.playEnabled);
    EXPECT_TRUE(d.recordEnabled);

    rig.c->OnPrev(); // within the first 2 seconds of the first item: nothing
    EXPECT_EQ(rig.c->GetCurrentFile(), a);

    rig.c->OnNext();
    rig.c->OnNext();
    EXPECT_EQ(rig.c->GetCurrentFile(), c);
    EXPECT_EQ(d.prevTooltip, "Previous [#2]: b.wav");
    // On the last item, the next tooltip already points at the wrap to #1.
    EXPECT_EQ(d.nextTooltip, "Next [#1] : a.wav");
    EXPECT_EQ(d.statusText, "Playing 3 of 3");

    rig.c->OnPrev();
    EXPECT_EQ(rig.c->GetCurrentFile(), b);

    rig.c->OnStop(); // playlist mode ends
    EXPECT_FALSE(d.prevEnabled);
    EXPECT_FALSE(d.nextEnabled);
    // Only replay remains after the stop, to restart the list.
    EXPECT_TRUE(d.replayEnabled);
    rig.c->OnPrev(); // nothing without an active playlist
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
}

TEST(MainControllerTest, JamPlayInTheMiddleOfAPlaylistResumesAtTheNextItem)
{
    ControllerRig rig;
    std::vector<std::string> items;
    for (int i = 0; i < 5; ++i)
        items.push_back(rig.Wave("item" + std::to_string(i) + ".wav", 30));
    const auto jam = rig.Wave("jam.wav", 0.5);
    rig.c->Open();
    rig.c->DropFiles(items);
    rig.c->OnNext();
    rig.c->OnNext();
    ASSERT_EQ(rig.c->GetCurrentFile(), items[2]);

    // Two blanks before the switch and one after it are still accepted as a file followed by
    // /play.
    rig.c->OnJamCommand(jam + "  /play ");
    EXPECT_EQ(rig.c->GetCurrentFile(), jam);
    // During the jam the list is inactive, and jamIndex keeps index 2, the interrupted items[2].
    EXPECT_EQ(rig.c->Playlist().activeCount, 0);
    EXPECT_EQ(rig.c->Playlist().jamIndex, 2);
    EXPECT_EQ(rig.c->Display().statusText, " ** Jam Play **");
    EXPECT_EQ(rig.c->Display().nextTooltip, "Resumes playlist at next selection");

    // The jam file ends: item 4 plays, the list active again.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.c->GetCurrentFile() != jam; }));
    EXPECT_EQ(rig.c->GetCurrentFile(), items[3]);
    // The list resumes one past the interrupted index, 2 + 1 = 3, with all five items active
    // again.
    EXPECT_EQ(rig.c->Playlist().activeCount, 5);
    EXPECT_EQ(rig.c->Playlist().jamIndex, -1);
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);

    // NEXT during a jam does the same.
    rig.c->JamPlay(jam);
    rig.c->OnNext();
    EXPECT_EQ(rig.c->GetCurrentFile(), items[4]);
    EXPECT_EQ(rig.c->Playlist().activeCount, 5);
}

TEST(MainControllerTest, PauseBlinksTheButtonAndResumes)
{
    ControllerRig rig(5.0);
    const auto a = rig.Wave("a.wav", 60);
    rig.c->Open();
    rig.c->ChangeFile(a);
    rig.c->OnPlay();
    ASSERT_EQ(rig.c->GetState(), CMainController::kPlaying);
    rig.c->OnPause();
    ASSERT_TRUE(rig.c->Player()->IsPaused());
    // Pause is a player flag, so controller logic that tests for kPlaying also holds while paused.
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying); // paused is no state of its own

    // While paused, ticks alternate between this set of images and the all-dark set.
    const std::array<std::string, 4> blink{"PAUSEU", "PAUSED", "PAUSEU", "PAUSEX"};
    const std::array<std::string, 4> dark{"PAUSEX", "PAUSEX", "PAUSEX", "PAUSEX"};
    rig.c->Tick();
    const auto first = rig.c->Display().pauseImages;
    rig.c->Tick();
    const auto second = rig.c->Display().pauseImages;
    EXPECT_NE(first, second);
    // Either phase may come first, so the test only demands that two ticks show one of each.
    EXPECT_TRUE((first == blink && second == dark) || (first == dark && second == blink));

    rig.c->OnPlay(); // PLAY resumes a paused player
    EXPECT_FALSE(rig.c->Player()->IsPaused());
    rig.c->Tick();
    EXPECT_EQ(rig.c->Display().pauseImages,
              (std::array<std::string, 4>{"PAUSEU", "PAUSEX", "PAUSEU", "PAUSEX"}));
    rig.c->OnPause();
    rig.c->OnPause();
    // A second PAUSE undoes the first, so the player is playing again.
    EXPECT_TRUE(rig.c->Player()->IsPlaying());
}

TEST(MainControllerTest, ScrollBarSeeksThePlayerAndStopKeepsThePosition)
{
    ControllerRig rig(2.0);
    const auto a = rig.Wave("a.wav", 40);
    rig.c->Open();
    rig.c->ChangeFile(a);
    // The scroll range equals the file length in whole seconds: 40 for a 40-second file.
    EXPECT_EQ(rig.c->Display().scrollMax, 40);
    rig.c->OnPlay();
    // The playback hook moves the position on as the player refills: allow a few seconds.
    rig.c->OnPositionScroll(CMainController::SB_THUMBTRACK, 20);
    EXPECT_GE(rig.c->GetPosition(), 20u);
    EXPECT_LT(rig.c->GetPosition(), 24u);
    EXPECT_GE(rig.c->Player()->GetPosition(), 20);
    rig.c->OnPositionScroll(CMainController::SB_PAGERIGHT, 0);
    // PAGERIGHT jumps at least ten seconds: from at least 20 to at least 30.
    EXPECT_GE(rig.c->Player()->GetPosition(), 30);

    rig.c->OnPositionScroll(CMainController::SB_THUMBTRACK, 25);
    rig.c->OnStop();
    const uint32_t stoppedAt = rig.c->GetPosition();
    EXPECT_GE(stoppedAt, 25u);
    // A stop keeps the position the player reached, somewhere between the seek to 25 and the end.
    EXPECT_LT(stoppedAt, 40u);
    rig.c->OnPlay(); // resumes at the whole second where it stopped
    EXPECT_GE(rig.c->Player()->GetPosition(), static_cast<int>(stoppedAt));
    rig.c->OnStop();

    for (int i = 0; i < 5; ++i)
        rig.c->OnPositionScroll(CMainController::SB_PAGERIGHT, 0);
    // The position cannot go past 40 seconds, however many pages are asked for.
    EXPECT_EQ(rig.c->GetPosition(), 40u) << "clamped to the length";
    EXPECT_EQ(rig.c->Display().scrollPos, 40);
    rig.c->OnPositionScroll(CMainController::SB_LINERIGHT, 0);
    // At the end, LINERIGHT also leaves the position at 40.
    EXPECT_EQ(rig.c->GetPosition(), 40u);
}

TEST(MainControllerTest, SlowMachineSeeksOnlyWhenTheThumbIsReleasedAndOnlyWhilePlaying)
{
    // With these rig arguments, scrolling while stopped is ignored and dragging does not seek.
    ControllerRig rig(2.0, false, 300);
    const auto a = rig.Wave("a.wav", 40);
    rig.c->Open();
    rig.c->ChangeFile(a);
    rig.c->OnPositionScroll(CMainController::SB_LINERIGHT, 0);
    // On this rig, scrolling while stopped changes nothing, unlike in the previous test.
    EXPECT_EQ(rig.c->GetPosition(), 0u) << "ignored while stopped";

    rig.c->OnPlay();
    rig.c->OnPositionScroll(CMainController::SB_THUMBTRACK, 15);
    EXPECT_LT(rig.c->GetPosition(), 15u) << "no live seeking while dragging";
    // Only the release of the thumb seeks, and then to the value it carries.
    rig.c->OnPositionScroll(CMainController::SB_ENDSCROLL, 15);
    EXPECT_GE(rig.c->GetPosition(), 15u);
    EXPECT_LT(rig.c->GetPosition(), 19u);
    EXPECT_GE(rig.c->Player()->GetPosition(), 15);
}

TEST(MainControllerTest, CloseAfterPlayExitsWhenTheSingleFileEnds)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 0.5);
    StartupOptions start = StartupOptions::Parse(a + " /play /close");
    // Both flags come from the parsed line; Open(start) then loads and plays the file.
    ASSERT_TRUE(start.playAtStart && start.closeAfterPlay);
    rig.c->Open(start);
    EXPECT_EQ(rig.c->Playlist().itemCount, 1);
    EXPECT_EQ(rig.c->Playlist().activeCount, 0); // a single file: its end does not advance
    // PumpUntil returns true once its condition holds; here exit is requested when the single file
    // ends.
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.c->ExitRequested(); }));
    EXPECT_EQ(rig.shell.exits, 1);

    // The file came from the command line: LastFile keeps its old value.
    const std::string ini = ReadText(rig.dir.File("config/Tessaro.ini"));
    EXPECT_EQ(ini.find("LastFile=" + a), std::string::npos);
}

TEST(MainControllerTest, StopClearsCloseAfterPlay)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 0.5);
    rig.c->Open(StartupOptions::Parse(a + " /play /close"));
    // Stop clears closeAfterPlay, so playing the file to its end again does not request an exit.
    rig.c->OnStop();
    rig.c->OnPlay();
    ASSERT_TRUE(rig.PumpUntil([&] { return rig.c->GetState() == CMainController::kStopped; }));
    EXPECT_FALSE(rig.c->ExitRequested());
}

TEST(MainControllerTest, RecordsANewFileThenAppendsToIt)
{
    ControllerRig rig(20.0, true);
    rig.c->Open();
    const std::string rec = rig.dir.File("rec.wav");
    rig.c->ChangeFile(rec);
    // A file that does not exist yet shows the empty-length text.
    EXPECT_EQ(rig.c->Display().totalLength, CMainController::kEmptyLength);
    rig.c->SelectFormat(0); // 44.1 kHz 16-bit stereo WAVE
    rig.c->OnRecord();
    ASSERT_EQ(rig.c->GetState(), CMainController::kRecording);
    EXPECT_FALSE(rig.c->Display().recordEnabled);
    EXPECT_FALSE(rig.c->Display().scrollEnabled);
    // Recording runs on the device in real time, so the test waits on the recorder rather than
    // pumping.
    ASSERT_TRUE(WaitFor([&] { return rig.c->Recorder()->GetPosition() >= 2; }));
    rig.c->OnStop();
    ASSERT_EQ(rig.c->GetState(), CMainController::kStopped);
    // GetLength reports whole seconds of the finished file, at least the 2 waited for.
    const int first = rig.c->GetLength();
    EXPECT_GE(first, 2);
    EXPECT_EQ(rig.c->GetCurrentFormat().sampleRate, 44100);

    // Record mode 2 checks the append box.
    rig.c->SetRecordMode(2);
    EXPECT_TRUE(rig.c->Display().appendChecked);
    rig.c->OnRecord();
    ASSERT_EQ(rig.c->GetState(), CMainController::kRecording);
    // The recorded length counts from the end of what the file held.
    ASSERT_TRUE(WaitFor(
        [&] { return rig.c->Recorder()->GetPosition() >= static_cast<uint32_t>(first) + 2; }));
    rig.c->OnStop();
    // The appended file grows by at least the 2 further seconds recorded.
    EXPECT_GE(rig.c->GetLength(), first + 2);
    EXPECT_TRUE(rig.Errors().empty()) << rig.Errors().front();
}

TEST(MainControllerTest, AppendIsRefusedForAnotherFormatAndForMp3)
{
    ControllerRig rig(20.0, true);
    rig.c->Open();
    // One second at 8000 Hz with two channels; its size is checked at the end.
    const auto existing = rig.Wave("existing.wav", 1, 8000, 2);
    rig.c->ChangeFile(existing);
    rig.c->SetRecordMode(2);
    rig.c->SelectFormat(3); // 11.025 kHz mono: not the file's format
    rig.c->OnRecord();
    // Each refusal leaves the transport stopped and logs one error, in the order they were tried.
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
    rig.c->SelectFormat(1); // MP3
    rig.c->OnRecord();
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
    EXPECT_EQ(rig.Errors(),
              (std::vector<std::string>{"Cannot append to existing file. Its format\r\ndoesn't "
                                        "match the current recording format!",
                                        "Append not yet supported for MP3!"}));
    for (const auto& e : rig.messages.Entries())
    {
        EXPECT_EQ(e.caption, "Error Condition");
        // Every error is shown under the same caption and for 2 seconds.
        EXPECT_EQ(e.seconds, 2);
    }
    // Append stays available after the refusals.
    EXPECT_TRUE(rig.c->Display().appendEnabled) << "the boxes come back after the refusal";
    // 44 header bytes plus 8000 frames of 4 bytes (two 2-byte samples) means no byte was written.
    EXPECT_EQ(std::filesystem::file_size(existing), 44u + 8000u * 4u) << "the file is untouched";
}

TEST(MainControllerTest, MissingFileShowsEmptyAndPlayStaysStopped)
{
    ControllerRig rig;
    rig.c->Open();
    rig.c->ChangeFile(rig.dir.File("nothing-here.wav"));
    // The leading blank is part of the shown text.
    EXPECT_EQ(rig.c->Display().totalLength, " EMPTY");
    EXPECT_EQ(rig.c->Display().scrollMax, 0);
    rig.c->OnPlay();
    rig.c->DeliverPending(); // the end of play it posted
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);

    // A file of fewer than 9 bytes plays nothing either.
    const std::string tiny = rig.dir.File("tiny.wav");
    // Writes only the four bytes "RIFF".
    std::ofstream(tiny) << "RIFF";
    rig.c->ChangeFile(tiny);
    rig.c->OnPlay();
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
}

TEST(MainControllerTest, PlayingAPlaylistFileLoadsItAndPlaysItsFirstItem)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("b.wav", 30);
    const std::string list = rig.dir.File("list.m3u");
    // The #EXTINF lines are not items, so the list holds the two relative names. They are resolved
    // against the list's directory, as ItemPath(1) equal to b shows.
    std::ofstream(list) << "#EXTM3U\n#EXTINF:1,x\n#EXTINF:30,A\na.wav\nb.wav\n";
    rig.c->Open();
    rig.c->ChangeFile(list);
    // Playing a playlist file loads it and starts its first item instead of playing the list file
    // itself.
    rig.c->OnPlay();
    EXPECT_EQ(rig.c->Playlist().itemCount, 2);
    EXPECT_EQ(rig.c->GetCurrentFile(), a);
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);
    EXPECT_EQ(rig.c->Playlist().ItemPath(1), b);
}

TEST(MainControllerTest, AddFilesWhilePlayingMakesThePlayingFileItemOne)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("with space.wav", 1);
    rig.c->Open();
    rig.c->ChangeFile(a);
    rig.c->OnPlay();
    // The quoted path keeps its blank, /add is not a path, and the missing file is skipped, so
    // only b joins the list.
    rig.c->AddFiles("\"" + b + "\" /add " + rig.dir.File("missing.wav"));
    EXPECT_EQ(rig.c->Playlist().itemCount, 2);
    EXPECT_EQ(rig.c->Playlist().activeCount, 2);
    // The file already playing becomes item 0, ahead of the added file.
    EXPECT_EQ(rig.c->Playlist().ItemPath(0), a);
    EXPECT_EQ(rig.c->Playlist().ItemPath(1), b);
    // Grid row 2, column 0 numbers the second item.
    EXPECT_EQ(rig.c->Playlist().Cells().GetText(2, 0), "2");
}

TEST(MainControllerTest, GridDoubleClickPlaysTheRowAndDeleteKeyRemovesTheSelection)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("b.wav", 30), c = rig.Wave("c.wav", 30);
    rig.c->Open();
    rig.c->LoadPlaylist(rig.dir.File("none.tpl"));
    rig.c->DropFiles({a, b, c});
    rig.c->OnStop();
    // Row 2 is item index 1, so this plays b and makes it current.
    EXPECT_EQ(rig.c->OnGridEvent(3, 2, 1), 0);
    EXPECT_EQ(rig.c->GetCurrentFile(), b);
    EXPECT_EQ(rig.c->Playlist().currentIndex, 1);
    EXPECT_EQ(rig.c->Playlist().activeCount, 3);

    EXPECT_EQ(rig.c->OnGridEvent(1, 9, 1), 0) << "below the list";
    EXPECT_EQ(rig.c->OnGridEvent(5, 1, 1), 0) << "only Artist and Title are edited";
    EXPECT_EQ(rig.c->OnGridEvent(5, 1, 2), 1);
    EXPECT_EQ(rig.c->OnGridEvent(1, 1, 1), 4);
    EXPECT_EQ(rig.c->OnGridEvent(9, 0, 0), 0);
    // The events before this one removed the item at row 1, a, so b moves to index 0. The
    // numbering now ends at row 2, and row 3 is empty.
    EXPECT_EQ(rig.c->Playlist().itemCount, 2);
    EXPECT_EQ(rig.c->Playlist().ItemPath(0), b);
    EXPECT_EQ(rig.c->Playlist().Cells().GetText(2, 0), "2");
    EXPECT_EQ(rig.c->Playlist().Cells().GetText(3, 0), "");

    // Dragging a row moves the item; the playing index stays as it was.
    const int playing = rig.c->Playlist().currentIndex;
    EXPECT_EQ(rig.c->OnGridEvent(1, 1, 1), 4);
    // After the deletion the list is b, c. Dragging row 1 below the list moves b to the end,
    // giving c, b.
    EXPECT_EQ(rig.c->OnGridEvent(8, 5, 1), 0); // dropped below the list: the last row
    EXPECT_EQ(rig.c->Playlist().ItemPath(0), c);
    EXPECT_EQ(rig.c->Playlist().ItemPath(1), b);
    EXPECT_EQ(rig.c->Playlist().currentIndex, playing);
    // The grid selection follows the playing index plus the one-row offset.
    EXPECT_EQ(rig.c->GetGridSelection(), playing + 1);
}

// The modal-tool flag's end compares the current file with how it was when the tool opened;
// only a changed file is loaded again (a format the user chose meanwhile stays otherwise).
TEST(MainControllerTest, ClosingAToolReloadsTheCurrentFileOnlyWhenItChanged)
{
    struct Row
    {
        const char* name;
        std::function<void(ControllerRig& rig, const std::string& file)> tool;
        int length;
        int encodeType;
        int rate;
    };
    constexpr int kMp3Rate = 44100; // the chosen built-in MP3 format
    const Row rows[] = {
        {"untouched", [](ControllerRig&, const std::string&) {}, 6, 1, kMp3Rate},
        {"rewritten longer",
         [](ControllerRig& rig, const std::string&) { rig.Wave("work.wav", 9); }, 9, 0,
         ControllerRig::kRate},
        // Same size, put in place by renaming, as the tools finish a rewrite.
        {"replaced by a file of the same size",
         [](ControllerRig& rig, const std::string& file)
         {
             // Six seconds at twice the rate with one channel equals the original's size, which
             // the next line asserts. Change detection therefore cannot rely on size alone.
             const std::string other = rig.Wave("other.wav", 6, 2 * ControllerRig::kRate, 1);
             ASSERT_EQ(std::filesystem::file_size(other), std::filesystem::file_size(file));
             std::filesystem::rename(other, file);
         },
         6, 0, 2 * ControllerRig::kRate},
        // Shown as empty; the format stays, as for any file that cannot be opened.
        {"removed", [](ControllerRig&, const std::string& file) { std::filesystem::remove(file); },
         0, 1, kMp3Rate},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ControllerRig rig;
        const std::string file = rig.Wave("work.wav", 6);
        rig.c->Open();
        rig.c->ChangeFile(file);
        rig.c->SelectFormat(1); // MP3, chosen after the file was loaded
        // The tool's work runs between these two calls; closing the flag is what compares the file
        // and reloads it.
        rig.c->SetModalToolOpen(true);
        row.tool(rig, file);
        rig.c->SetModalToolOpen(false);
        EXPECT_EQ(rig.c->GetLength(), row.length);
        EXPECT_EQ(rig.c->GetCurrentFormat().encodeType, row.encodeType);
        EXPECT_EQ(rig.c->GetCurrentFormat().sampleRate, row.rate);
    }
}
