// The remote command language on the real controller: each line runs on a client thread while
// the test thread is the controller's owner, as in the program.
#include "ControllerRig.h"

#include "app/RemoteControl.h"
#include "core/SettingsStore.h"
#include "remote/RemoteInterpreter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace
{
// Chains the pieces as the program does: the interpreter drives the target, which drives the rig's
// controller. Members are built in declaration order, so rig exists before target binds to it.
struct RemoteRig
{
    explicit RemoteRig(bool withInput = false) : rig(1.0, withInput) {}

    ControllerRig rig;
    CControllerRemoteTarget target{*rig.c};
    CRemoteInterpreter interpreter{target};

    // A line while nobody runs the controller's thread.
    std::string LineUnanswered(const std::string& line)
    {
        // The test thread joins without pumping, so any command that needs the owner thread waits
        // out the target's invoke limit.
        std::string reply;
        std::thread client([&] { interpreter.Interpret(line, reply); });
        client.join();
        return reply;
    }

    std::string Line(const std::string& line)
    {
        std::string reply;
        std::atomic<bool> done{false};
        std::thread client(
            [&]
            {
                interpreter.Interpret(line, reply);
                done = true;
            });
        // The client thread interprets while the test thread pumps as owner until it is done;
        // joining afterwards makes reading reply safe.
        const bool finished = rig.PumpUntil([&] { return done.load(); });
        client.join();
        // Names the line when pumping gave up before the client finished.
        EXPECT_TRUE(finished) << line;
        return reply;
    }
};
} // namespace

TEST(ControllerRemoteTargetTest, PlaylistCommandsDriveTheControllerAsTheButtonsDo)
{
    RemoteRig r;
    r.rig.c->Open();
    std::vector<std::string> files;
    // "c d.wav" has a space, to test quoting in PLAYLIST add.
    for (const char* name : {"a.wav", "b.wav", "c d.wav", "e.wav", "f.wav"})
        files.push_back(r.rig.Wave(name, 30));

    struct Row
    {
        std::string line;
        std::string reply;
    };
    // Rows run in order and each relies on the state the earlier ones left: GOTO before any add
    // has no playlist; with 5 items GOTO 6 is out of range; GOTO 3 plays "c d.wav"; SETFORMAT is
    // refused while playing; delete 5 leaves 4; after STOP, SETFORMAT is accepted.
    const Row rows[] = {
        {"GOTO 1", "200 GOTO: Unreachable state. No playlist loaded.\r\n"},
        {"PLAYLIST add " + files[0], "00 OK\r\n"},
        {"PLAYLIST add " + files[1], "00 OK\r\n"},
        {"PLAYLIST add \"" + files[2] + "\"", "00 OK\r\n"}, // a name with a space stays whole
        {"PLAYLIST add " + files[3], "00 OK\r\n"},
        {"PLAYLIST add " + files[4], "00 OK\r\n"},
        {"GOTO 6", "201 GOTO: Parameter out of range.\r\n"},
        {"GOTO 3", "00 OK\r\n"},
        {"SHOW STATE", "03 State: PLAYING c d.wav from PLAYLIST, item 3 of 5\r\n"},
        {"SETFORMAT 0 1 16 2 22050 5 128",
         "201 SETFORMAT: Invalid state, must be in STOP first.\r\n"},
        {"PLAYLIST delete 5", "00 OK\r\n"},
        {"STOP", "00 OK\r\n"},
        {"SHOW STATE", "01 State: STOPPED\r\n"},
        {"SHOW PLAYLIST", "4 playlist items.\r\n   1: " + files[0] + "\r\n   2: " + files[1] +
                              "\r\n   3: " + files[2] + "\r\n   4: " + files[3] + "\r\n00 OK\r\n"},
        {"SETAPPEND 1", "00 SETAPPEND: Append mode now 1 (0=OFF, 1=ON).\r\n"},
        {"SETLOOP 3", "00 SETLOOP: Playlist loop mode now 1 (0=OFF, 1=ON).\r\n"},
        {"SETFORMAT 0 1 16 2 22050 5 128", "00 OK\r\n"},
        {"GETFORMAT", ""}, // checked below against the controller's own format
        {"PLAYLIST clear", "00 OK\r\n"},
        {"SHUFFLE", "102 SHUFFLE: Playlist must have at least two items.\r\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.line);
        const std::string reply = r.Line(row.line);
        // Rows with an empty reply are only run, not compared.
        if (!row.reply.empty())
        {
            EXPECT_EQ(reply, row.reply);
        }
    }
    // The settings left by the rows: SETAPPEND 1 shows as record mode 2, and SETLOOP 3 as loop on.
    EXPECT_EQ(r.rig.c->GetRecordMode(), 2);
    EXPECT_TRUE(r.rig.c->GetLoop());
    CAudioFormat f = r.rig.c->GetCurrentFormat();
    EXPECT_EQ(f.sampleRate, 22050);
    EXPECT_EQ(f.ChannelCount(), 1);
    // The GETFORMAT reply is built from the controller's own format, so it follows whatever
    // SETFORMAT stored.
    EXPECT_EQ(r.Line("GETFORMAT"),
              "00 Format: " + f.GetDescription() + "  { " + f.GetText() + " }\r\n");
    EXPECT_EQ(r.rig.c->Playlist().itemCount, 0);
    EXPECT_TRUE(r.rig.Errors().empty());
}

TEST(ControllerRemoteTargetTest, SetfileMakesTheFileTheOneSavedAtExit)
{
    RemoteRig r;
    r.rig.c->Open();
    const std::string a = r.rig.Wave("a.wav", 2);
    EXPECT_EQ(r.Line("SETFILE " + a), "00 OK\r\n");
    EXPECT_EQ(r.Line("GETFILE"), "00 OK WorkFile = " + a + "\r\n");
    EXPECT_EQ(r.rig.c->GetCurrentFile(), a);
    // rfind at position 0 is a prefix test; the length value itself is not checked.
    EXPECT_EQ(r.Line("SHOW LENGTH").rfind("00 LENGTH: ", 0), 0u);
    // TERMINATE answers nothing, but it requests exit and saves the settings, so LastFile holds
    // the file given by SETFILE.
    EXPECT_EQ(r.Line("TERMINATE"), "");
    EXPECT_TRUE(r.rig.c->ExitRequested());
    EXPECT_EQ(CSettingsStore(r.rig.dir.File("config")).GetString("LastFile", ""), a);
}

// A command that did nothing answers its error reply, never "00 OK", and leaves the state as
// it was.
TEST(ControllerRemoteTargetTest, CommandsThatDoNothingAnswerTheirErrorReply)
{
    // With input, so RECORD gets as far as trying to write the file.
    RemoteRig r(true);
    r.rig.c->Open();
    const std::string song = r.rig.Wave("song.wav", 30);
    const std::string notes = r.rig.dir.File("notes.txt");
    std::ofstream(notes) << "shopping list\n";
    const std::string missing = r.rig.dir.File("missing.wav");
    const std::string noFolder = r.rig.dir.File("no such folder/take.wav");

    struct Row
    {
        std::string line;
        std::string reply;
    };
    // A failed PLAY leaves the song playing; a text file does not play; out-of-table values in
    // SETFORMAT are accepted; RECORD fails into a missing folder, onto /dev/null and onto a text
    // file, changing none of them.
    const Row rows[] = {
        {"PLAY " + song, "00 OK\r\n"},
        {"PLAY " + missing, "101 PLAY: Cannot play the file.\r\n"},
        {"PLAY " + notes, "101 PLAY: Cannot play the file.\r\n"},
        {"STOP", "00 OK\r\n"},
        {"PLAYLIST add " + missing, "101 PLAYLIST ADD: Cannot read the file.\r\n"},
        // An MP3 takes 16-bit samples only; the values of the table still take defaults.
        {"SETFORMAT 1 1 8 1 8000 5 8", "101 SETFORMAT: Not a recordable format.\r\n"},
        {"SETFORMAT 1 2 16 4 x 5 128", "101 SETFORMAT: Invalid parameter(s)\r\n"},
        {"SETFORMAT a b c d e f g", "101 SETFORMAT: Invalid parameter(s)\r\n"},
        {"SETFORMAT 7 3 12 0 100000 0 500", "00 OK\r\n"},
        {"SETFORMAT 0 2 16 4 44100 5 128", "00 OK\r\n"},
        {"SETFILE \"" + noFolder + "\"", "00 OK\r\n"},
        {"RECORD", "201 RECORD: Failed to record.\r\n"},
        {"SETFILE /dev/null", "00 OK\r\n"},
        {"RECORD", "201 RECORD: Failed to record.\r\n"},
        {"SETFILE " + notes, "00 OK\r\n"},
        {"RECORD", "201 RECORD: Failed to record.\r\n"},
        {"SHOW STATE", "01 State: STOPPED\r\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(r.Line(row.line), row.reply);
        // Only the row for the missing file is followed by the state check.
        if (row.line.rfind("PLAY " + missing, 0) == 0)
        {
            EXPECT_EQ(r.rig.c->GetState(), CMainController::kPlaying);
        } // the song plays on
    }
    CAudioFormat f = r.rig.c->GetCurrentFormat();
    // The last accepted SETFORMAT is the one in effect.
    EXPECT_EQ(f.GetText(), "0 2 16 4 44100 5 128");
    EXPECT_EQ(ReadText(notes), "shopping list\n");
    struct stat st = {};
    // /dev/null is still a character device after the failed RECORD.
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_FALSE(std::filesystem::exists(noFolder));

    // A playlist at its limit takes no more.
    std::string many;
    // AddFiles takes a space-separated list of kMaxItems + 5 names, more than the playlist holds,
    // so it ends up full.
    for (int i = 0; i < CPlaylist::kMaxItems + 5; ++i)
        many += song + " ";
    r.rig.c->AddFiles(many);
    const int full = r.rig.c->Playlist().itemCount;
    EXPECT_EQ(r.Line("PLAYLIST add " + song), "201 PLAYLIST ADD: The playlist is full.\r\n");
    EXPECT_EQ(r.rig.c->Playlist().itemCount, full);
}

// A command whose work the controller's thread does not get to in time answers the time-out
// reply; the next line works again.
TEST(ControllerRemoteTargetTest, ATimedOutCommandAnswersTheTimeOutReply)
{
    RemoteRig r;
    r.rig.c->Open();
    // With 100 ms and nobody pumping, each command answers 203; the reply names the command in
    // capitals even when it was sent in lower case.
    r.target.invokeLimit = std::chrono::milliseconds(100);
    struct Row
    {
        const char* line;
        const char* reply;
    };
    for (const Row& row :
         {Row{"STOP", "203 STOP: Timed out, the program did not answer in time.\r\n"},
          Row{"getfile", "203 GETFILE: Timed out, the program did not answer in time.\r\n"},
          Row{"GOTO 1", "203 GOTO: Timed out, the program did not answer in time.\r\n"}})
    {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(r.LineUnanswered(row.line), row.reply);
    }
    // Withdrawn work must not run when the owner pumps late, and the next STOP is answered
    // normally.
    r.rig.c->DeliverPending(); // withdrawn work does not run late
    EXPECT_EQ(r.Line("STOP"), "00 OK\r\n");
}

// RECORD over the remote: nobody can be asked, so an old take goes to the desktop's trash
// (restorable, with its info file) before the new one is written, and the log says so.
TEST(ControllerRemoteTargetTest, RemoteRecordMovesTheOldTakeToTheTrashFirst)
{
    RemoteRig r(true);
    const std::string data = r.rig.dir.File("data");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    r.rig.c->Open();
    const std::string song = r.rig.Wave("my song.wav", 3);
    const std::string original = ReadText(song);

    // The second pass finds "my song.wav" already in the trash, so the old take is stored as "my
    // song.2.wav".
    for (const char* trashed : {"my song.wav", "my song.2.wav"})
    {
        SCOPED_TRACE(trashed);
        EXPECT_EQ(r.Line("SETFILE " + std::string("\"") + song + "\""), "00 OK\r\n");
        EXPECT_EQ(r.Line("RECORD"), "00 OK RECORD\r\n");
        EXPECT_EQ(r.Line("STOP"), "00 OK\r\n");
        const std::string files = data + "/Trash/files/" + trashed;
        ASSERT_TRUE(std::filesystem::exists(files));
        const std::string info = ReadText(data + "/Trash/info/" + trashed + ".trashinfo");
        EXPECT_EQ(
            info.rfind("[Trash Info]\nPath=" + r.rig.dir.File("my%20song.wav") + "\nDeletionDate=",
                       0),
            0u)
            << info;
        ASSERT_FALSE(r.rig.log.empty());
        EXPECT_NE(r.rig.log.back().find("to the trash"), std::string::npos) << r.rig.log.back();
    }
    // The first trashed copy holds the original file, while the song's path now holds the newest
    // take.
    EXPECT_EQ(ReadText(data + "/Trash/files/my song.wav"), original);
    EXPECT_NE(ReadText(song), original); // the new take
    EXPECT_TRUE(r.rig.Errors().empty());
    ::unsetenv("XDG_DATA_HOME");
}
