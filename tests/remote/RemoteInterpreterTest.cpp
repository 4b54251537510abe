/*
 * Drives the remote command interpreter end to end through a real loopback connection. Each test
 * starts a served host with echo off and connects one client. Each row then overwrites the fake
 * target's fields, sends one command line, and compares the text up to the next prompt with the
 * expected reply. It then drains the calls the line made on the target, so a row sees only the
 * fields it set and only its own calls. The EXIT/QUIT and DIR tests follow the same path with a
 * closing connection or a temporary folder in place of a fixed reply.
 */
#include "remote/RemoteInterpreter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "RemoteTestUtil.h"
#include "TempDir.h"
#include "remote/RemoteServer.h"

namespace
{
using Fields = CFakeTarget::Fields;
using Calls = std::vector<std::string>;

// Default fields: state 0, which the SHOW STATE rows report as STOPPED, an empty playlist and the
// default work file /music/current.wav.
Fields Stopped()
{
    return {};
}
Fields Playing()
{
    Fields f;
    // State 1 is what the rows treat as playing; RECORD and SETFORMAT refuse it, and SHOW STATE
    // names the work file with it.
    f.state = 1;
    return f;
}
Fields Recording()
{
    Fields f;
    // State 2 is what the rows treat as recording.
    f.state = 2;
    return f;
}
// Builds n playlist items whose 1-based row k has name songk.mp3 and path /music/album/songk.mp3.
// For example, GOTO 3 on WithItems(5) must set the work file to /music/album/song3.mp3. The
// optional state lets a playlist be paired with playing or recording.
Fields WithItems(int n, int state = 0)
{
    Fields f;
    f.state = state;
    for (int i = 1; i <= n; ++i)
        f.items.push_back({"song" + std::to_string(i) + ".mp3",
                           "/music/album/song" + std::to_string(i) + ".mp3"});
    return f;
}

// One command exchange: the fields set before it, the line sent without its terminator, the exact
// reply expected before the next prompt, and the target calls it must cause, in order.
struct Row
{
    const char* name;
    Fields before;
    std::string line;
    std::string reply;
    Calls calls;
};

// A served host without echo and one client that runs the rows one after the other.
struct Session
{
    // Declared before server because server is built with a reference to it and members are
    // constructed in declaration order.
    CFakeTarget target;
    CRemoteServer server{target};
    CTestClient client;
    Session()
    {
        RemoteServerOptions o;
        // Port 0 lets the system pick a free port, which Port() reads back for the client.
        o.port = 0;
        o.loopbackOnly = true;
        // With echo off the client sees only the line end after the read, the reply and the next
        // prompt, which is what Command strips down to.
        o.dialogue.echoplex = false;
        o.pollIntervalMs = 50;
        EXPECT_EQ(server.Start(o), 0);
        client.Connect(server.Port());
        // Consumes everything up to the first prompt so the first row's reply starts clean.
        client.ReadUntil("CMD:");
    }
    void Run(const std::vector<Row>& rows)
    {
        for (const Row& row : rows)
        {
            // Tags every failure in this iteration with the row's name.
            SCOPED_TRACE(row.name);
            // Set replaces every field, including the call log and the time-out mark, so nothing
            // from the previous row carries over into this one.
            target.Set(row.before);
            EXPECT_EQ(client.Command(row.line), row.reply);
            // TakeCalls returns the log and empties it, so the comparison covers exactly the calls
            // this line made.
            EXPECT_EQ(target.TakeCalls(), row.calls);
        }
    }
};
} // namespace

TEST(RemoteInterpreterTest, TransportFileAndStateCommands)
{
    // Whole paths, up to the longest the system opens: a cut path can name another file.
    const std::string long4000 = "/" + std::string(3999, 'f');
    // Five items while playing, with jam index 2 and its own work file; the matching row expects
    // JAM-PLAYING /tmp/jam.wav with next item 4 of 5.
    Fields jam = WithItems(5, 1);
    jam.jamIndex = 2;
    jam.workFile = "/tmp/jam.wav";
    // A playlist run of 5 at current index 3 is expected as item 4 of 5, named by row 4
    // (song4.mp3).
    Fields run = WithItems(5, 1);
    run.runLength = 5;
    run.currentIndex = 3;
    // Having both a run and a jam index set gives an empty reply in the matching row.
    Fields runAndJam = run;
    runAndJam.jamIndex = 1;
    Session s;
    // As the rows show, command words match case-insensitively and only as whole words. A blank
    // line gets no reply at all. Quoted paths keep their spaces. GOTO takes a 1-based index and,
    // when valid, stops, sets index 2 for GOTO 3, the run length, the work file and start position
    // 0 before playing. An empty playlist answers 200 before any range check, but a missing index
    // still answers 100. REWIND with an extra word comes back as an unknown command echoing its
    // tokens. A non-numeric VOLUME is refused rather than read as 0.
    s.Run({
        {"empty line", Stopped(), "", "", {}},
        {"spaces only", Stopped(), "   \t ", "", {}},
        {"STOP", Playing(), "STOP", "00 OK\r\n", {"Stop"}},
        {"PLAY the work file", Stopped(), "play", "00 OK\r\n", {"Play"}},
        {"PLAY a quoted path with a space",
         Stopped(),
         "PLAY \"/music/my song.mp3\"",
         "00 OK\r\n",
         {"JamPlay /music/my song.mp3"}},
        {"PLAY a 4000-character path is kept whole",
         Stopped(),
         "PLAY " + long4000,
         "00 OK\r\n",
         {"JamPlay " + long4000}},
        {"NEXT", Playing(), "Next", "00 OK\r\n", {"Next"}},
        {"PREV", Playing(), "PREV", "00 OK\r\n", {"Prev"}},
        {"REPLAY", Stopped(), "replay", "00 OK\r\n", {"Replay"}},
        {"GOTO without index", WithItems(5), "GOTO", "100 GOTO: Missing parameter(s)\r\n", {}},
        {"GOTO on an empty playlist",
         Stopped(),
         "GOTO 1",
         "200 GOTO: Unreachable state. No playlist loaded.\r\n",
         {}},
        {"GOTO without index on an empty playlist",
         Stopped(),
         "GOTO",
         "100 GOTO: Missing parameter(s)\r\n",
         {}},
        {"GOTO 0 of 5", WithItems(5), "GOTO 0", "201 GOTO: Parameter out of range.\r\n", {}},
        {"GOTO 99 of 5", WithItems(5), "GOTO 99", "201 GOTO: Parameter out of range.\r\n", {}},
        {"GOTO not a number",
         WithItems(5),
         "GOTO two",
         "201 GOTO: Parameter out of range.\r\n",
         {}},
        {"GOTO 3 of 5",
         WithItems(5),
         "goto 3",
         "00 OK\r\n",
         {"Stop", "SetCurrentIndex 2", "SetRunLength 5", "SetWorkFile /music/album/song3.mp3",
          "SetStartPosition 0", "LoadWorkFileTag", "Play"}},
        {"SETFILE without file", Stopped(), "SETFILE", "100 SETFILE: Missing parameter(s)\r\n", {}},
        {"SETFILE",
         Playing(),
         "SETFILE /rec/new.wav",
         "00 OK\r\n",
         {"Stop", "SetWorkFile /rec/new.wav", "ClearCommandLineFileMark", "LoadWorkFileTag",
          "PrepareRecorder"}},
        {"SETFILE a 4000-character path is kept whole",
         Stopped(),
         "SETFILE " + long4000,
         "00 OK\r\n",
         {"Stop", "SetWorkFile " + long4000, "ClearCommandLineFileMark", "LoadWorkFileTag",
          "PrepareRecorder"}},
        {"GETFILE", Stopped(), "GETFILE", "00 OK WorkFile = /music/current.wav\r\n", {}},
        {"RECORD when stopped", Stopped(), "RECORD", "00 OK RECORD\r\n", {"Record"}},
        {"RECORD when playing",
         Playing(),
         "RECORD",
         "200 RECORD: Unreachable state, must be stopped first.\r\n",
         {}},
        {"RECORD when recording",
         Recording(),
         "record",
         "200 RECORD: Unreachable state, must be stopped first.\r\n",
         {}},
        {"SHOW without option", Stopped(), "SHOW", "00 OK\r\n", {"ShowWindow"}},
        {"HIDE", Stopped(), "HIDE", "00 OK\r\n", {"HideWindow"}},
        {"SHOW STATE stopped", Stopped(), "SHOW STATE", "01 State: STOPPED\r\n", {}},
        {"SHOW STATE playing a file",
         Playing(),
         "sHoW sTaTe",
         "02 State: PLAYING /music/current.wav\r\n",
         {}},
        {"SHOW STATE playing the playlist",
         run,
         "SHOW STATE",
         "03 State: PLAYING song4.mp3 from PLAYLIST, item 4 of 5\r\n",
         {}},
        {"SHOW STATE jam-playing",
         jam,
         "SHOW STATE",
         "04 State: JAM-PLAYING /tmp/jam.wav during PLAYLIST, next item is 4 of 5\r\n",
         {}},
        {"SHOW STATE playlist run with a jam index", runAndJam, "SHOW STATE", "", {}},
        {"SHOW STATE recording", Recording(), "SHOW STATE", "08 State: RECORDING\r\n", {}},
        {"SHOW PLAYLIST",
         WithItems(2),
         "SHOW PLAYLIST",
         "2 playlist items.\r\n   1: /music/album/song1.mp3\r\n   2: /music/album/song2.mp3\r\n00 "
         "OK\r\n",
         {}},
        {"SHOW PLAYLIST empty", Stopped(), "SHOW playlist", "0 playlist items.\r\n00 OK\r\n", {}},
        {"SHOW LENGTH", Stopped(), "SHOW LENGTH", "00 LENGTH:  00:03:25\r\n", {}},
        {"SHOW POSITION", Stopped(), "SHOW POSITION", "00 POSITION:  00:01:02\r\n", {}},
        {"SHOW ID3 without tag", Stopped(), "SHOW ID3", "10 ID3: No ID3 Data available.\r\n", {}},
        {"SHOW other", Stopped(), "SHOW colours", "101 SHOW: Invalid parameter(s)\r\n", {}},
        {"TERMINATE", Stopped(), "TERMINATE", "", {"Terminate"}},
        {"REWIND when stopped",
         Stopped(),
         "REWIND",
         "00 OK\r\n",
         {"SetStartPosition 0", "SeekPlayerToStart"}},
        {"REWIND when playing",
         Playing(),
         "rewind",
         "00 OK\r\n",
         {"SetStartPosition 0", "SeekPlayerToStart"}},
        {"REWIND when recording is not a command",
         Recording(),
         "rewind now",
         "102 UNKNOWN COMMAND: \"rewind now \"\r\n",
         {}},
        {"VOLUME read",
         Stopped(),
         "VOLUME",
         "00 OK VOLUME CURRENT = 40, MIN = 0, MAX = 100\r\n",
         {}},
        {"VOLUME set", Stopped(), "VOLUME 55", "00 OK\r\n", {"SetVolume 55"}},
        {"VOLUME refuses a value that is not a number (0 would be full volume)",
         Stopped(),
         "VOLUME loud",
         "101 VOLUME: Invalid parameter(s)\r\n",
         {}},
    });
}

// Checks that SHOW ID3 reports every field of the work file's tag, in a fixed order, with the
// genre number shown by name.
TEST(RemoteInterpreterTest, Id3ReportUsesTheTagRecord)
{
    CId3Tag tag;
    tag.SetArtist("The Band");
    tag.SetTitle("A Song, With Comma");
    tag.SetAlbum("Album");
    tag.SetYear("1999");
    tag.SetComment("nice");
    tag.SetGenre(17);
    tag.SetTrack(200); // the track byte reads as a signed number
    Fields f;
    // Only a present tag gives the 00 reply; the default empty optional gives the 10 no-data reply
    // seen in the first test.
    f.tag = tag;
    Session s;
    s.Run({{"tag",
            f,
            "show id3",
            "00 ID3: Artist = The Band, Title = A Song, With Comma, Genre = Rock, Year = 1999, "
            "Comment = nice, "
            "Album = Album, Track = -56\r\n",
            {}}});
}

// Reading and setting the recording format, and the single-value on/off option commands.
TEST(RemoteInterpreterTest, FormatAndOptionCommands)
{
    // Taken from a default-constructed format so the GETFORMAT row does not hard-code the
    // description text, only the value list after it.
    const std::string defaultDescription = []
    {
        CAudioFormat f;
        return f.GetDescription();
    }();
    Session s;
    // SETFORMAT checks the stopped state before counting its seven values, so a one-value line
    // while recording still gets the state error. Out-of-range values are replaced, for example 7
    // 3 12 becomes 1 2 16, and the fourth value sent is never the one passed on. A format the
    // target refuses answers 101 after the SetRecordingFormat call, without PrepareRecorder. For
    // the options, SETAPPEND 2 comes out as off while SETSHUFFLE 3 and SETLR -1 come out as on.
    s.Run({
        {"GETFORMAT",
         Stopped(),
         "GETFORMAT",
         "00 Format: " + defaultDescription + "  { 0 2 16 4 44100 5 192 }\r\n",
         {}},
        {"SETFORMAT while playing",
         Playing(),
         "SETFORMAT 1 1 8 0 22050 3 64",
         "201 SETFORMAT: Invalid state, must be in STOP first.\r\n",
         {}},
        {"SETFORMAT while recording, too few values",
         Recording(),
         "SETFORMAT 1",
         "201 SETFORMAT: Invalid state, must be in STOP first.\r\n",
         {}},
        {"SETFORMAT with six values",
         Stopped(),
         "SETFORMAT 1 1 8 0 22050 3",
         "100 SETFORMAT: Insufficient number of parameters.\r\n",
         {}},
        {"SETFORMAT kept values",
         Stopped(),
         "SETFORMAT 0 1 8 0 22050 3 64",
         "00 OK\r\n",
         {"SetRecordingFormat 0 1 8 1 22050 3 64", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT an 8-bit MP3 cannot be recorded",
         Stopped(),
         "SETFORMAT 1 1 8 0 22050 3 64",
         "101 SETFORMAT: Not a recordable format.\r\n",
         {"SetRecordingFormat 1 1 8 1 22050 3 64"}},
        {"SETFORMAT replaced values",
         Stopped(),
         "SETFORMAT 7 3 12 0 100000 0 500",
         "00 OK\r\n",
         {"SetRecordingFormat 1 2 16 4 44100 5 128", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT lower bounds",
         Stopped(),
         "setformat 0 2 16 99 4000 1 8",
         "00 OK\r\n",
         {"SetRecordingFormat 0 2 16 4 4000 1 8", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT just outside",
         Stopped(),
         "SETFORMAT 2 0 0 0 3999 10 7",
         "00 OK\r\n",
         {"SetRecordingFormat 0 2 16 4 44100 5 128", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT upper bounds",
         Stopped(),
         "SETFORMAT 0 1 8 0 99999 9 384",
         "00 OK\r\n",
         {"SetRecordingFormat 0 1 8 1 99999 9 384", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT FLAC of 24 bits at level 0",
         Stopped(),
         "SETFORMAT 4 2 24 0 48000 0 0",
         "00 OK\r\n",
         {"SetRecordingFormat 4 2 24 6 48000 0 128", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT FLAC replaced values",
         Stopped(),
         "SETFORMAT 4 3 32 0 100000 9 500",
         "00 OK\r\n",
         {"SetRecordingFormat 4 2 16 4 44100 5 128", "PrepareRecorder", "RefreshControls"}},
        {"SETFORMAT a value that is not a number",
         Stopped(),
         "SETFORMAT x 1 8 0 99999 9 384",
         "101 SETFORMAT: Invalid parameter(s)\r\n",
         {}},
        {"SETAPPEND missing",
         Stopped(),
         "SETAPPEND",
         "100 SETAPPEND: Insufficient number of parameters.\r\n",
         {}},
        {"SETAPPEND 1",
         Stopped(),
         "SETAPPEND 1",
         "00 SETAPPEND: Append mode now 1 (0=OFF, 1=ON).\r\n",
         {"SetAppend 1"}},
        {"SETAPPEND 2 clears",
         Stopped(),
         "SETAPPEND 2",
         "00 SETAPPEND: Append mode now 0 (0=OFF, 1=ON).\r\n",
         {"SetAppend 0"}},
        {"SETSHUFFLE missing",
         Stopped(),
         "SETSHUFFLE",
         "100 SETSHUFFLE: Insufficient number of parameters.\r\n",
         {}},
        {"SETSHUFFLE 3 sets",
         Stopped(),
         "setshuffle 3",
         "00 SETSHUFFLE: Shuffle mode now 1 (0=OFF, 1=ON).\r\n",
         {"SetShuffleMode 1"}},
        {"SETMONO missing",
         Stopped(),
         "SETMONO",
         "100 SETMONO: Insufficient number of parameters.\r\n",
         {}},
        {"SETMONO",
         Stopped(),
         "SETMONO 1",
         "00 SETMONO: RenderMono mode now 1 (0=OFF, 1=ON).\r\n",
         {"SetRenderMono 1"}},
        {"SETLOOP missing",
         Stopped(),
         "SETLOOP",
         "100 SETLOOP: Insufficient number of parameters.\r\n",
         {}},
        {"SETLOOP",
         Stopped(),
         "SETLOOP 0",
         "00 SETLOOP: Playlist loop mode now 0 (0=OFF, 1=ON).\r\n",
         {"SetLoop 0"}},
        {"SETLR missing",
         Stopped(),
         "SETLR",
         "100 SETLR: Insufficient number of parameters.\r\n",
         {}},
        {"SETLR",
         Stopped(),
         "SETLR -1",
         "00 SETLR: (L-R) playback mode now 1 (0=OFF, 1=ON).\r\n",
         {"SetLrPlay 1"}},
    });
}

// Playlist editing: SHUFFLE needs at least two items and must not be recording, and PLAYLIST takes
// a CLEAR, ADD or DELETE option.
TEST(RemoteInterpreterTest, PlaylistCommands)
{
    Session s;
    // PLAYLIST DELETE takes a 1-based row, so 0 and count+1 are out of range while 3 of 3 is
    // passed through as 3. Single quotes group a path like double quotes. The SHUFFLE state error
    // is expected without a line end.
    s.Run({
        {"SHUFFLE one item",
         WithItems(1),
         "SHUFFLE",
         "102 SHUFFLE: Playlist must have at least two items.\r\n",
         {}},
        {"SHUFFLE while recording has no line end",
         WithItems(2, 2),
         "SHUFFLE",
         "202 SHUFFLE: Invalid state, must be STOPPED or PLAYING.",
         {}},
        {"SHUFFLE stopped", WithItems(2), "SHUFFLE", "00 OK\r\n", {"PlaylistShuffle"}},
        {"SHUFFLE playing", WithItems(3, 1), "shuffle", "00 OK\r\n", {"PlaylistShuffle"}},
        {"PLAYLIST without option",
         Stopped(),
         "PLAYLIST",
         "100 PLAYLIST: Insufficient number of parameters.\r\n",
         {}},
        {"PLAYLIST CLEAR", WithItems(3), "PLAYLIST CLEAR", "00 OK\r\n", {"PlaylistClear"}},
        {"PLAYLIST ADD",
         Stopped(),
         "playlist add '/music/a b.mp3'",
         "00 OK\r\n",
         {"PlaylistAdd /music/a b.mp3"}},
        {"PLAYLIST ADD without file",
         Stopped(),
         "PLAYLIST ADD",
         "101 PLAYLIST: Invalid parameter value or option\r\n",
         {}},
        {"PLAYLIST DELETE without row",
         WithItems(3),
         "PLAYLIST DELETE",
         "101 PLAYLIST: Invalid parameter value or option\r\n",
         {}},
        {"PLAYLIST DELETE 0",
         WithItems(3),
         "PLAYLIST DELETE 0",
         "101 PLAYLIST DELETE: Argument out of range.\r\n",
         {}},
        {"PLAYLIST DELETE past the end",
         WithItems(3),
         "PLAYLIST DELETE 4",
         "101 PLAYLIST DELETE: Argument out of range.\r\n",
         {}},
        {"PLAYLIST DELETE", WithItems(3), "PLAYLIST delete 3", "00 OK\r\n", {"PlaylistDelete 3"}},
        {"PLAYLIST other",
         Stopped(),
         "PLAYLIST sort",
         "101 PLAYLIST: Invalid parameter value or option\r\n",
         {}},
    });
}

TEST(RemoteInterpreterTest, HelpUnknownCommandsAndTokens)
{
    // Sent in full for HELP, for ? and for HELP followed by any words.
    const std::string help = "   *** Tessaro Remote Command Summary ***\r\n\r\n"
                             "EXIT        QUIT       PLAY <file>   STOP\r\n"
                             "NEXT        PREV       GOTO <index>  REPLAY\r\n"
                             "SHOW        SHOW <option>            HIDE\r\n"
                             "SETFORMAT   GETFORMAT  RECORD        SETAPPEND\r\n"
                             "SETSHUFFLE  SHUFFLE    SETLOOP       SETMONO\r\n"
                             "SETLR       TERMINATE  PLAYLIST <option>\r\n"
                             "REWIND      VOLUME <value>\r\n\r\n";
    Session s;
    // The unknown-command reply echoes each kept token followed by one space, which exposes the
    // splitting. A comma ends a token, so a comma then a space leaves an empty token between them,
    // while a space then a comma does not. Empty quotes make one empty token. Tokens after the
    // tenth are dropped.
    s.Run({
        {"help", Stopped(), "help", help, {}},
        {"question mark", Stopped(), "?", help, {}},
        {"HELP with words", Stopped(), "HELP me", help, {}},
        {"unknown", Stopped(), "foo bar", "102 UNKNOWN COMMAND: \"foo bar \"\r\n", {}},
        {"a command word must match whole",
         Stopped(),
         "STOPP",
         "102 UNKNOWN COMMAND: \"STOPP \"\r\n",
         {}},
        {"comma then space gives an empty middle token",
         Stopped(),
         "foo, bar",
         "102 UNKNOWN COMMAND: \"foo  bar \"\r\n",
         {}},
        {"space then comma gives two tokens",
         Stopped(),
         "foo ,bar",
         "102 UNKNOWN COMMAND: \"foo bar \"\r\n",
         {}},
        {"empty quotes are one empty token",
         Stopped(),
         "foo \"\" bar",
         "102 UNKNOWN COMMAND: \"foo  bar \"\r\n",
         {}},
        {"only ten tokens are kept",
         Stopped(),
         "a b c d e f g h i j k l",
         "102 UNKNOWN COMMAND: \"a b c d e f g h i j \"\r\n",
         {}},
        {"DIR without path",
         Stopped(),
         "DIR",
         "100 DIR: Insufficient number of parameters\r\n",
         {}},
    });
}

// EXIT and QUIT answer only the line end sent after the read, then the host closes the connection.
TEST(RemoteInterpreterTest, ExitAndQuitCloseWithoutReply)
{
    for (const char* word : {"EXIT", "quit"})
    {
        SCOPED_TRACE(word);
        // A fresh session for each word, because each command ends its connection.
        Session s;
        // Sent raw rather than through Command because no prompt follows.
        s.client.Send(std::string(word) + "\r");
        // The 300 ms window gathers everything the host sends before closing, which must be just
        // the line end.
        EXPECT_EQ(s.client.ReadFor(300), "\r\n");
        EXPECT_TRUE(s.client.WaitClosed());
    }
}

TEST(RemoteInterpreterTest, DirListsMatchingEntriesOfTheFolder)
{
    CTempDir dir;
    // Chosen to cover a hidden name, the shared prefix al, and two .wav names for the glob row.
    for (const char* name : {"alpha.wav", "alps.mp3", "beta.wav", ".hidden"})
        std::ofstream(dir.File(name)) << "x";
    // A subfolder, which the listing marks with a [Directory] suffix like . and ..
    std::filesystem::create_directory(dir.File("albums"));
    // The full listing in this order, hidden names, . and .. included.
    const std::string all =
        ". [Directory]\r\n.. [Directory]\r\n.hidden\r\nalbums [Directory]\r\nalpha.wav\r\n"
        "alps.mp3\r\nbeta.wav\r\n";
    Session s;
    // A path ending in a slash lists the folder. Otherwise the last part matches entries as a
    // prefix or as a glob. A path naming the folder itself lists just that entry by its last
    // component. No match and a missing folder both give an empty reply with no status line.
    s.Run({
        {"folder with trailing slash", Stopped(), "DIR " + dir.Path() + "/", all, {}},
        {"names starting with the last part",
         Stopped(),
         "DIR " + dir.Path() + "/al",
         "albums [Directory]\r\nalpha.wav\r\nalps.mp3\r\n",
         {}},
        {"a glob in the last part",
         Stopped(),
         "DIR " + dir.Path() + "/*.wav",
         "alpha.wav\r\nbeta.wav\r\n",
         {}},
        {"the folder itself by its name",
         Stopped(),
         "DIR " + dir.Path(),
         dir.Path().substr(dir.Path().rfind('/') + 1) + " [Directory]\r\n",
         {}},
        {"nothing matches", Stopped(), "DIR " + dir.Path() + "/zz", "", {}},
        {"missing folder", Stopped(), "DIR " + dir.Path() + "/none/", "", {}},
    });
}

// Commands whose operation did nothing answer their error reply; a line whose operation
// timed out answers the time-out reply instead of anything it would have said.
TEST(RemoteInterpreterTest, OperationsThatDidNothingOrTimedOutAnswerErrors)
{
    // Default fields changed by one lambda, so each row sets only the failure it tests.
    auto with = [](std::function<void(Fields&)> change)
    {
        Fields f;
        change(f);
        return f;
    };
    Session s;
    // The failing operations still show in the call log, because the reply comes from their return
    // value after the call. In the last row the time-out mark is already set before the line is
    // sent, and the expected 00 OK shows that such a mark is not reported against this line.
    s.Run({
        {"PLAY a file that cannot be played",
         with([](Fields& f) { f.jamPlays = false; }),
         "PLAY /music/missing.wav",
         "101 PLAY: Cannot play the file.\r\n",
         {"JamPlay /music/missing.wav"}},
        {"RECORD that did not start",
         with([](Fields& f) { f.recordStarts = false; }),
         "RECORD",
         "201 RECORD: Failed to record.\r\n",
         {"Record"}},
        {"PLAYLIST ADD of an unreadable file",
         with([](Fields& f) { f.addResult = IRemoteTarget::AddResult::Unreadable; }),
         "PLAYLIST ADD /music/gone.mp3",
         "101 PLAYLIST ADD: Cannot read the file.\r\n",
         {"PlaylistAdd /music/gone.mp3"}},
        {"PLAYLIST ADD to a full list",
         with([](Fields& f) { f.addResult = IRemoteTarget::AddResult::Full; }),
         "PLAYLIST ADD /music/a.mp3",
         "201 PLAYLIST ADD: The playlist is full.\r\n",
         {"PlaylistAdd /music/a.mp3"}},
        {"a time-out left by an earlier line is not this line's",
         with([](Fields& f) { f.timedOut = true; }),
         "STOP",
         "00 OK\r\n",
         {"Stop"}},
    });
}
