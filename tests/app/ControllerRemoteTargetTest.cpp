// The remote command language on the real controller: each line runs on a client thread while
// the test thread is the controller's owner, as in the program.
#include "ControllerRig.h"

#include "app/RemoteControl.h"
#include "core/SettingsStore.h"
#include "remote/RemoteInterpreter.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct RemoteRig
{
    ControllerRig rig{1.0};
    CControllerRemoteTarget target{*rig.c};
    CRemoteInterpreter interpreter{target};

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
        const bool finished = rig.PumpUntil([&] { return done.load(); });
        client.join();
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
    for (const char* name : {"a.wav", "b.wav", "c d.wav", "e.wav", "f.wav"})
        files.push_back(r.rig.Wave(name, 30));

    struct Row
    {
        std::string line;
        std::string reply;
    };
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
        if (!row.reply.empty())
        {
            EXPECT_EQ(reply, row.reply);
        }
    }
    EXPECT_EQ(r.rig.c->GetRecordMode(), 2);
    EXPECT_TRUE(r.rig.c->GetLoop());
    CAudioFormat f = r.rig.c->GetCurrentFormat();
    EXPECT_EQ(f.sampleRate, 22050);
    EXPECT_EQ(f.ChannelCount(), 1);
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
    EXPECT_EQ(r.Line("SHOW LENGTH").rfind("00 LENGTH: ", 0), 0u);
    EXPECT_EQ(r.Line("TERMINATE"), "");
    EXPECT_TRUE(r.rig.c->ExitRequested());
    EXPECT_EQ(CSettingsStore(r.rig.dir.File("config")).GetString("LastFile", ""), a);
}
