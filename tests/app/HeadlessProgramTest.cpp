// The real program run without windows, driven over its remote control on 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../remote/RemoteTestUtil.h"
#include "ControllerRig.h"
#include "PrivatePulseServer.h"
#include "PrivateSessionBus.h"
#include "TempDir.h"
#include "core/SettingsStore.h"

namespace
{
// The greeting sent on each new connection up to the first prompt; tests compare the whole first
// read with it.
const char* const kBanner = "\r\nTessaro version 2.43 remote control service\r\n\r\nCMD:";

// One `tessaro --headless` in a private folder (settings, runtime lock, music) on the file
// audio backend in real time, so a played file is still playing when the state is asked.
struct HeadlessProgram
{
    // The private folder holding settings, runtime folder, music folder, log and any audio files
    // the test makes.
    CTempDir dir;
    CChildProcess process;
    // The child's output goes to this file; Start reads its start line from it and failing asserts
    // print it.
    std::string log = dir.File("tessaro.log");
    // The start line found in the log, from "Tessaro remote control on port " up to its line end.
    std::string line;
    // The port parsed from the start line; it stays 0 until Start succeeds, and "--port 0" leaves
    // the choice of port to the program.
    int port = 0;

    // Added to the environment below, and winning over it.
    CChildProcess::Env extraEnv;

    // Every XDG folder points inside dir, audio goes to out.wav on the file backend at speed 1,
    // and the mixer and session bus name nothing that exists. mkdir is repeated on each call, as
    // RunCommand starts also call Env, and a folder that already exists is simply kept.
    CChildProcess::Env Env()
    {
        ::mkdir(dir.File("xdg").c_str(), 0700);
        // No card 97: the run never binds the machine's own mixer unless a test says so.
        CChildProcess::Env env{{"XDG_RUNTIME_DIR", dir.File("xdg")},
                               {"XDG_CONFIG_HOME", dir.File("config")},
                               {"XDG_MUSIC_DIR", dir.File("music")},
                               {"TESSARO_ADVERTISE_TO", "127.0.0.1"},
                               {"TESSARO_MIXER", "hw:97"},
                               {"TESSARO_AUDIO", "file:out=" + dir.File("out.wav") + ",speed=1"},
                               // No session bus unless a test brings its own: a run never
                               // meets the desktop's media controls.
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.File("no-bus")}};
        // extraEnv only adds or replaces names: erasing a name from extraEnv leaves the default
        // above in place.
        for (const auto& [name, value] : extraEnv)
            env[name] = value;
        return env;
    }

    // Starts the binary with the given arguments, then polls the log for up to 15000 ms; true only
    // once a full start line with a positive port is found.
    bool Start(std::vector<std::string> args = {"--headless", "--port", "0"})
    {
        args.insert(args.begin(), TESSARO_BIN);
        if (!process.Start(args, Env(), log)) return false;
        return WaitFor(
            [&]
            {
                const std::string text = ReadText(log);
                const std::string start = "Tessaro remote control on port ";
                const size_t at = text.find(start);
                if (at == std::string::npos) return false;
                const size_t end = text.find('\n', at);
                // Waiting for the line end keeps a line still being written from being parsed.
                if (end == std::string::npos) return false;
                line = text.substr(at, end - at);
                // atoi stops at the first non-digit, so the ", listening on ..." part is ignored;
                // a line without a number gives 0 and the wait goes on.
                port = std::atoi(line.c_str() + start.size());
                return port > 0;
            },
            15000);
    }

    // The settings folder the program itself uses, XDG_CONFIG_HOME plus "Tessaro".
    CSettingsStore Settings() const { return CSettingsStore(dir.File("config") + "/Tessaro"); }
};

// Sends one command with the carriage return the service expects and returns everything up to the
// next prompt: the echoed command, the reply lines and "CMD:".
std::string Command(CTestClient& c, const std::string& line)
{
    c.Send(line + "\r");
    return c.ReadUntil("CMD:");
}
} // namespace

TEST(HeadlessProgramTest, PlaysAFileReportsItsStateAndTerminatesWithSettingsWritten)
{
    HeadlessProgram h;
    // 30 seconds of tone at 8000 Hz: at real-time speed the song is still playing through every
    // question below.
    const std::string song =
        SaveWave(h.dir.File("song.wav"), 2, 8000, 16, ToneFrames(8000 * 30, 8000));
    // next.wav is never made: SETFILE only names it, and that name must be saved as LastFile.
    const std::string next = h.dir.File("next.wav");
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    EXPECT_NE(h.line.find(", listening on 127.0.0.1"), std::string::npos) << h.line;

    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n01 State: STOPPED\r\nCMD:");
    EXPECT_EQ(Command(c, "PLAY " + song), "PLAY " + song + "\r\n00 OK\r\nCMD:");
    // The reply follows the finished operation: the file is playing when it arrives.
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n02 State: PLAYING " + song + "\r\nCMD:");
    EXPECT_EQ(Command(c, "REWIND"), "REWIND\r\n00 OK\r\nCMD:");
    // Playing goes on in real time after the rewind: on a slow (sanitizer) build a second
    // may pass before the question arrives.
    const std::string position = Command(c, "SHOW POSITION");
    EXPECT_TRUE(position == "SHOW POSITION\r\n00 POSITION:  00:00:00\r\nCMD:" ||
                position == "SHOW POSITION\r\n00 POSITION:  00:00:01\r\nCMD:")
        << position;
    EXPECT_EQ(Command(c, "STOP"), "STOP\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n01 State: STOPPED\r\nCMD:");
    // Windows-only commands answer and do nothing else.
    EXPECT_EQ(Command(c, "HIDE"), "HIDE\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW"), "SHOW\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SETFILE " + next), "SETFILE " + next + "\r\n00 OK\r\nCMD:");
    // The playlist lists its one entry numbered from 1, after a count line, and ends with an OK
    // line.
    EXPECT_EQ(Command(c, "PLAYLIST add " + song), "PLAYLIST add " + song + "\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW PLAYLIST"),
              "SHOW PLAYLIST\r\n1 playlist items.\r\n   1: " + song + "\r\n00 OK\r\nCMD:");

    // TERMINATE is sent without Command, as no prompt follows it; the test waits for the exit and
    // for the closed connection instead.
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
    EXPECT_TRUE(c.WaitClosed());
    // The last SETFILE name is what is saved on the way out, not the file that was played.
    EXPECT_EQ(h.Settings().GetString("LastFile", ""), next);
}

TEST(HeadlessProgramTest, SigtermAndSigintEndTheRunWithSettingsWritten)
{
    // Each signal gets a fresh program and folder; exit code 0 and the saved LastFile show the
    // signal ends the run as TERMINATE does.
    for (int sig : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(sig);
        HeadlessProgram h;
        ASSERT_TRUE(h.Start()) << ReadText(h.log);
        CTestClient c(h.port);
        ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
        const std::string file = h.dir.File("kept.wav");
        EXPECT_EQ(Command(c, "SETFILE " + file), "SETFILE " + file + "\r\n00 OK\r\nCMD:");
        ::kill(h.process.Pid(), sig);
        ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
        EXPECT_EQ(h.process.ExitCode(), 0);
        EXPECT_TRUE(c.WaitClosed());
        EXPECT_EQ(h.Settings().GetString("LastFile", ""), file);
    }
}

TEST(HeadlessProgramTest, PlaylistsNamingThemselvesPlayTheRestOverTheRemote)
{
    HeadlessProgram h;
    const std::string song =
        SaveWave(h.dir.File("song.wav"), 2, 8000, 16, ToneFrames(8000 * 30, 8000));
    // self.m3u names itself, and ping.m3u and pong.m3u name each other; playing must skip those
    // entries and reach song.wav, named relative to the list's folder.
    std::ofstream(h.dir.File("self.m3u")) << "#EXTM3U\nself.m3u\nsong.wav\n";
    std::ofstream(h.dir.File("ping.m3u")) << "#EXTM3U\npong.m3u\n";
    std::ofstream(h.dir.File("pong.m3u")) << "#EXTM3U\nping.m3u\nsong.wav\n";
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    for (const char* list : {"self.m3u", "ping.m3u"})
    {
        SCOPED_TRACE(list);
        const std::string path = h.dir.File(list);
        EXPECT_EQ(Command(c, "SETFILE " + path), "SETFILE " + path + "\r\n00 OK\r\nCMD:");
        EXPECT_EQ(Command(c, "PLAY"), "PLAY\r\n00 OK\r\nCMD:");
        // The skipped entry ends at once through the queue; the song follows.
        std::string state;
        // Polls SHOW STATE for up to 10 s until the state names song.wav as played from the
        // playlist.
        EXPECT_TRUE(WaitFor(
            [&]
            {
                state = Command(c, "SHOW STATE");
                return state.find("song.wav from PLAYLIST") != std::string::npos;
            },
            10000))
            << state << ReadText(h.log);
        EXPECT_EQ(Command(c, "STOP"), "STOP\r\n00 OK\r\nCMD:");
    }
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
}

TEST(HeadlessProgramTest, ASecondStartForwardsToTheRunningOne)
{
    HeadlessProgram h;
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    // The second start neither listens nor prints a start line: it hands "/terminate" over.
    const auto second = RunCommand({TESSARO_BIN, "--headless", "--port", "0", "/terminate"},
                                   h.Env(), h.dir.File("second.log"), 10.0);
    // finished is false only when the 10 s given to RunCommand ran out.
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.output.find("remote control on port"), std::string::npos) << second.output;
    // The first run must then end by itself with code 0, from the handed-over "/terminate".
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
}

TEST(HeadlessProgramTest, ListenAddressFollowsPasswordAndSwitch)
{
    struct Row
    {
        const char* name;
        bool requirePassword;
        bool listenAny;
        const char* address;
    };
    const Row rows[] = {
        {"no password: loopback only", false, false, "127.0.0.1"},
        {"password required", true, false, "0.0.0.0"},
        {"--listen-any", false, true, "0.0.0.0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeadlessProgram h;
        {
            // The store sits in its own block so its settings are saved before the program starts.
            CSettingsStore s(h.dir.File("config") + "/Tessaro");
            s.WriteInt("RequirePassword", row.requirePassword ? 1 : 0);
            ASSERT_TRUE(s.Save());
        }
        // The "--port=0" spelling must work as well as "--port 0".
        std::vector<std::string> args = {"--headless", "--port=0"};
        if (row.listenAny) args.push_back("--listen-any");
        ASSERT_TRUE(h.Start(args)) << ReadText(h.log);
        EXPECT_NE(h.line.find(std::string("listening on ") + row.address), std::string::npos)
            << h.line;
        ::kill(h.process.Pid(), SIGTERM);
        ASSERT_TRUE(h.process.Wait(10.0));
        EXPECT_EQ(h.process.ExitCode(), 0);
    }
}

TEST(HeadlessProgramTest, APortInUseEndsTheRunWithTheFailureText)
{
    // Holds a loopback port by binding to port 0 and listening; getsockname then gives the port
    // the kernel chose, which is handed to the program.
    const int busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(busy, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(busy, 1), 0);
    socklen_t length = sizeof at;
    ::getsockname(busy, reinterpret_cast<sockaddr*>(&at), &length);

    HeadlessProgram h;
    const auto run =
        RunCommand({TESSARO_BIN, "--headless", "--port", std::to_string(ntohs(at.sin_port))},
                   h.Env(), h.log, 15.0);
    ::close(busy);
    // The socket is closed only after the run has ended, so the port stays taken for the whole
    // run, which must end with a non-zero code and the "Couldn't start" text.
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("Couldn't start"), std::string::npos) << run.output;
}

// VOLUME without windows works the sound card's master level as the Volume slider does, with
// the fader's own range; the level follows changes made by other programs.
TEST(HeadlessProgramTest, RemoteVolumeMovesTheSoundServersMasterLevel)
{
    CPrivatePulseServer server;
    // Skips when no private PulseAudio server can start, naming the reason.
    if (const std::string why = server.Start(); !why.empty())
        GTEST_SKIP() << "no private PulseAudio server: " << why;
    // The sink starts at 65536, PulseAudio's normal full level.
    ASSERT_TRUE(server.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "65536"}));
    HeadlessProgram h;
    h.extraEnv = server.ClientEnv();
    h.extraEnv["TESSARO_MIXER"] = "pulse";
    h.extraEnv.erase("TESSARO_AUDIO"); // played audio still goes to the file
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);

    // The remote value runs opposite to the sink level, 0 being loudest: sink 65536 reads as
    // CURRENT 0, VOLUME 49152 sets the sink to 65536 − 49152 = 16384, and sink 20000 later reads
    // as 45536.
    EXPECT_EQ(Command(c, "VOLUME"),
              "VOLUME\r\n00 OK VOLUME CURRENT = 0, MIN = 0, MAX = 65536\r\nCMD:");
    EXPECT_EQ(Command(c, "VOLUME 49152"), "VOLUME 49152\r\n00 OK\r\nCMD:");
    EXPECT_EQ(server.SinkVolume(), std::make_pair(16384L, 16384L));
    // A word is refused with 101 and the sink stays at 16384.
    EXPECT_EQ(Command(c, "VOLUME loud"), "VOLUME loud\r\n101 VOLUME: Invalid parameter(s)\r\nCMD:");
    EXPECT_EQ(server.SinkVolume(), std::make_pair(16384L, 16384L)) << "a word is not 0 (loudest)";

    // The other program's change reaches the mixer's notice thread a moment later.
    ASSERT_TRUE(server.Pactl({"set-sink-volume", CPrivatePulseServer::kSink, "20000"}));
    const std::string changed =
        "VOLUME\r\n00 OK VOLUME CURRENT = 45536, MIN = 0, MAX = 65536\r\nCMD:";
    std::string reply;
    // Polls for up to 5 s, as the outside change arrives through the mixer's notice thread.
    EXPECT_TRUE(WaitFor([&] { return (reply = Command(c, "VOLUME")) == changed; }, 5000)) << reply;

    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
}

// With the sound server gone, the replies are those of the windows' unbound Volume slider.
TEST(HeadlessProgramTest, RemoteVolumeWithoutAMixerAnswersAsTheUnboundSlider)
{
    HeadlessProgram h;
    // PULSE_SERVER names a socket that does not exist, so the pulse mixer cannot bind; VOLUME 5
    // still answers OK, yet the reading stays 0 of a 0..100 range.
    h.extraEnv = {{"PULSE_SERVER", "unix:" + h.dir.File("no-server")}, {"TESSARO_MIXER", "pulse"}};
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    EXPECT_EQ(Command(c, "VOLUME 5"), "VOLUME 5\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "VOLUME"),
              "VOLUME\r\n00 OK VOLUME CURRENT = 0, MIN = 0, MAX = 100\r\nCMD:");
    EXPECT_EQ(Command(c, "VOLUME x"), "VOLUME x\r\n101 VOLUME: Invalid parameter(s)\r\nCMD:");
    ::kill(h.process.Pid(), SIGTERM);
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
}

TEST(HeadlessProgramTest, DeviceSwitchesChooseForTheRunAndAGoneDeviceIsSaidOnce)
{
    HeadlessProgram p;
    // The file backend offers no named devices: both names give way to the default.
    ASSERT_TRUE(p.Start({"--headless", "--port", "0", "--output-device", "Studio Monitors",
                         "--input-device", "USB Mic"}))
        << ReadText(p.log);
    CTestClient c(p.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n01 State: STOPPED\r\nCMD:");
    c.Send("TERMINATE\r");
    ASSERT_TRUE(p.process.Wait(10.0)) << ReadText(p.log);
    const std::string log = ReadText(p.log);
    for (const std::string said :
         {"The output device \"Studio Monitors\" is not available; the default device is used "
          "instead.",
          "The input device \"USB Mic\" is not available; the default device is used instead."})
    {
        // Each message must be there exactly once: the second search starts just past the first
        // hit.
        const size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
    }
    // The run's own choice is not kept.
    EXPECT_EQ(p.Settings().GetString("OutputDevice", "unset"), "");

    // --output-device with no name after it must end the run with code 2 and a message naming the
    // switch.
    const RunResult bad = RunCommand({TESSARO_BIN, "--headless", "--output-device"}, p.Env(),
                                     p.dir.File("bad.log"), 30);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("--output-device needs a device name"), std::string::npos)
        << bad.output;
}

namespace
{
// Starts the program, ends it with TERMINATE over the remote and waits for its end.
bool StartAndTerminate(HeadlessProgram& h)
{
    // False when the start line, the banner or the exit within 10 s fails; the exit code is left
    // for the caller to check.
    if (!h.Start()) return false;
    CTestClient c(h.port);
    if (c.ReadUntil("CMD:") != kBanner) return false;
    c.Send("TERMINATE\r");
    return h.process.Wait(10.0);
}
} // namespace

// Settings that cannot be written are reported (and fail the run); a settings file far past
// any real size is read only up to the limits, and that is said once.
TEST(HeadlessProgramTest, SettingsProblemsAreReported)
{
    {
        HeadlessProgram h;
        // The settings folder cannot be made: its parent is a plain file (root too is refused).
        std::ofstream(h.dir.File("blocker")) << "x";
        // XDG_CONFIG_HOME sits below a plain file, so the settings folder cannot be made.
        h.extraEnv["XDG_CONFIG_HOME"] = h.dir.File("blocker") + "/config";
        ASSERT_TRUE(StartAndTerminate(h)) << ReadText(h.log);
        // The run still starts and terminates; only its exit code 1 and the log line tell of the
        // settings not saved.
        EXPECT_EQ(h.process.ExitCode(), 1);
        EXPECT_NE(ReadText(h.log).find("The settings could not be saved to"), std::string::npos)
            << ReadText(h.log);
    }
    {
        HeadlessProgram h;
        std::filesystem::create_directories(h.dir.File("config") + "/Tessaro");
        std::ofstream ini(h.dir.File("config") + "/Tessaro/Tessaro.ini");
        // One 200000-character line and 20000 keys are written; after the run Key0 is kept while
        // LongLine and Key19999 are not, and "lines were ignored" appears once.
        ini << "[Settings]\nTCP_Port=7000\nLongLine=" << std::string(200000, 'v') << "\n";
        for (int i = 0; i < 20000; ++i)
            ini << "Key" << i << "=value " << i << "\n";
        ini.close();
        ASSERT_TRUE(StartAndTerminate(h)) << ReadText(h.log);
        EXPECT_EQ(h.process.ExitCode(), 0);
        const std::string text = ReadText(h.log);
        const size_t at = text.find("lines were ignored");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find("lines were ignored", at + 1), std::string::npos) << text;
        const CSettingsStore kept = h.Settings();
        EXPECT_EQ(kept.GetString("Key0", ""), "value 0");
        EXPECT_EQ(kept.GetString("LongLine", "none"), "none");
        EXPECT_EQ(kept.GetString("Key19999", "none"), "none");
    }
}

// A password whose key file is lost or damaged opens nothing: every login is refused, the
// empty one too, the problem is told once, and the stored value is left as it was, so the
// password works again when the key comes back.
TEST(HeadlessProgramTest, ALostOrDamagedKeyRefusesEveryLoginAndKeepsThePassword)
{
    struct Row
    {
        const char* name;
        // Each row damages the key file in its own way after a protected password has been saved.
        std::function<void(const std::string& key)> damage;
    };
    const Row rows[] = {
        {"deleted", [](const std::string& key) { ::unlink(key.c_str()); }},
        {"10 bytes", [](const std::string& key) { ::truncate(key.c_str(), 10); }},
        {"random", [](const std::string& key)
         { std::ofstream(key, std::ios::binary) << std::string(32, '\x5a'); }},
        {"a folder",
         [](const std::string& key)
         {
             ::unlink(key.c_str());
             ::mkdir(key.c_str(), 0700);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        HeadlessProgram h;
        const std::string folder = h.dir.File("config") + "/Tessaro";
        {
            CSettingsStore s(folder);
            s.WriteInt("RequirePassword", 1);
            // The password is stored protected; the stored line must carry kProtectedMarker.
            ASSERT_TRUE(s.SetPassword("harbour"));
            ASSERT_TRUE(s.Save());
        }
        // Returns the stored "Password=" line from its leading newline up to its end, or the whole
        // file when there is none, so a failed comparison shows the text.
        auto passwordLine = [&]
        {
            const std::string text = ReadText(folder + "/Tessaro.ini");
            const size_t at = text.find("\nPassword=");
            return at == std::string::npos ? text : text.substr(at, text.find('\n', at + 1) - at);
        };
        const std::string stored = passwordLine();
        ASSERT_NE(stored.find(CSettingsStore::kProtectedMarker), std::string::npos) << stored;
        row.damage(folder + "/Tessaro.key");

        ASSERT_TRUE(h.Start()) << ReadText(h.log);
        // Each attempt uses a new connection, as a refused login closes it; the typed text echoes
        // as one '*' per character, none for the empty one.
        for (const std::string typed : {"harbour", ""})
        {
            SCOPED_TRACE("typed \"" + typed + "\"");
            CTestClient c(h.port);
            ASSERT_EQ(c.ReadUntil("Password: "),
                      "\r\nTessaro version 2.43 remote control service\r\n\r\nPassword: ");
            c.Send(typed + "\r");
            EXPECT_EQ(c.ReadUntil("%\r\n", 8000),
                      std::string(typed.size(), '*') + "\r\n\r\n% Invalid password. %\r\n");
            EXPECT_TRUE(c.WaitClosed());
        }
        ::kill(h.process.Pid(), SIGTERM);
        ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
        EXPECT_EQ(h.process.ExitCode(), 0);
        // The program saves its settings on the way out, yet the protected value must stay as it
        // was.
        EXPECT_EQ(passwordLine(), stored) << "the stored password is kept byte for byte";
        const std::string log = ReadText(h.log);
        const size_t told = log.find("## KEY LOST ##");
        EXPECT_NE(told, std::string::npos) << log;
        EXPECT_EQ(log.find("## KEY LOST ##", told + 1), std::string::npos) << "told once";
    }
}

// File names are UTF-8: quoted or not, the name reaches the player whole.
TEST(HeadlessProgramTest, PlaysFilesWithUtf8Names)
{
    HeadlessProgram h;
    // Two names of non-ASCII UTF-8 bytes: one holding a space is sent in quotes, the other
    // without.
    const std::string quoted =
        SaveWave(h.dir.File("Caf\xc3\xa9 \xc3\xb1.wav"), 2, 8000, 16, ToneFrames(8000 * 30, 8000));
    const std::string plain = SaveWave(h.dir.File("\xc3\x85ngstr\xc3\xb6m\xe2\x99\xab.wav"), 2,
                                       8000, 16, ToneFrames(8000 * 30, 8000));
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    // The quotes keep the space from splitting the name; the echo and the state must show it
    // whole.
    const std::string play = "PLAY \"" + quoted + "\"";
    EXPECT_EQ(Command(c, play), play + "\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n02 State: PLAYING " + quoted + "\r\nCMD:");
    EXPECT_EQ(Command(c, "PLAY " + plain), "PLAY " + plain + "\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n02 State: PLAYING " + plain + "\r\nCMD:");
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
}

TEST(HeadlessProgramTest, ShowDropoutsAnswersTheCountAndThePlacesOfTheTake)
{
    HeadlessProgram h;
    const std::string in = SaveWave(h.dir.File("in.wav"), 2, 8000, 16, ToneFrames(8000, 8000));
    const std::string take = h.dir.File("take.wav");
    // At 20 times the speed: 4000 frames lost at 10 s and at 12 s of input, well after RECORD.
    h.extraEnv["TESSARO_AUDIO"] =
        "file:out=" + h.dir.File("out.wav") + ",in=" + in + ",speed=20,drop=10:4000,drop=12:4000";
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    // Before any take the count is 0.
    EXPECT_EQ(Command(c, "SHOW DROPOUTS"), "SHOW DROPOUTS\r\n0 dropouts.\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SETFILE " + take), "SETFILE " + take + "\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "RECORD"), "RECORD\r\n00 OK RECORD\r\nCMD:");
    std::string reply;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            // The lower-case spelling must be taken as well.
            reply = Command(c, "show dropouts");
            return reply.find("2 dropouts.") != std::string::npos;
        },
        15000))
        << reply;
    EXPECT_EQ(Command(c, "STOP"), "STOP\r\n00 OK\r\nCMD:");

    // The places the remote gives are the list written beside the take.
    const std::string list = ReadText(take + ".dropouts.txt");
    const size_t cut = list.find('\n');
    ASSERT_NE(cut, std::string::npos) << list;
    // The list holds exactly two lines of the same length, so its size is twice one line with its
    // newline, and the second substr can reuse that length.
    ASSERT_EQ(list.size(), 2 * (cut + 1)) << list;
    EXPECT_EQ(Command(c, "SHOW DROPOUTS"),
              "SHOW DROPOUTS\r\n2 dropouts.\r\n   1: " + list.substr(0, cut) +
                  "\r\n   2: " + list.substr(cut + 1, cut) + "\r\n00 OK\r\nCMD:");
    // The existing replies are as they were.
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n01 State: STOPPED\r\nCMD:");
    // SHOW with an unknown word still answers 101.
    EXPECT_EQ(Command(c, "SHOW COLOUR"), "SHOW COLOUR\r\n101 SHOW: Invalid parameter(s)\r\nCMD:");
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
}

// The desktop's media controls (playerctl here) drive the run without windows over a private
// session bus and follow its changes; the bus going away leaves the run working.
TEST(HeadlessProgramTest, MediaControlsOnTheSessionBusDriveTheRunAndHearItsChanges)
{
    CPrivateSessionBus bus;
    if (const std::string why = bus.Start(); !why.empty()) GTEST_SKIP() << why;
    HeadlessProgram h;
    h.extraEnv["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    const std::string song =
        SaveWave(h.dir.File("s\xc3\xb6ng.wav"), 2, 8000, 16, ToneFrames(8000 * 30, 8000));
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    const CChildProcess::Env busEnv{{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}};
    // Runs playerctl for the tessaro player on the private bus; a non-zero exit fails the test,
    // naming the subcommand after the two added words.
    auto playerctl = [&](std::vector<std::string> args)
    {
        args.insert(args.begin(), {"playerctl", "--player=tessaro"});
        const RunResult r = RunCommand(args, busEnv, h.dir.File("playerctl.log"), 10.0);
        EXPECT_EQ(r.exitCode, 0) << args[2] << ": " << r.output;
        return r.output;
    };
    // A follower that hears the changes as they are announced, never asking.
    CChildProcess follow;
    // The follower's output file, compared as a whole after each step.
    const std::string heard = h.dir.File("follow.log");
    ASSERT_TRUE(
        follow.Start({"playerctl", "--player=tessaro", "--follow", "status"}, busEnv, heard));
    // The follower prints the current status first, before any change.
    ASSERT_TRUE(WaitFor([&] { return ReadText(heard) == "Stopped\n"; }, 10000)) << ReadText(heard);

    playerctl({"open", "file://" + song});
    EXPECT_TRUE(WaitFor([&] { return ReadText(heard) == "Stopped\nPlaying\n"; }, 10000))
        << ReadText(heard);
    playerctl({"pause"});
    EXPECT_TRUE(WaitFor([&] { return ReadText(heard) == "Stopped\nPlaying\nPaused\n"; }, 10000))
        << ReadText(heard);
    // mpris:length is in microseconds, so the 30 s song gives 30000000; the URL percent-encodes
    // the name's non-ASCII bytes.
    EXPECT_EQ(playerctl({"metadata", "--format", "{{title}}|{{mpris:length}}|{{xesam:url}}"}),
              "s\xc3\xb6ng.wav|30000000|file://" + h.dir.Path() + "/s%C3%B6ng.wav\n");
    playerctl({"position", "12"});
    // Paused, the position stays at 12, and the remote's SHOW POSITION must agree with it.
    EXPECT_EQ(playerctl({"position"}), "12.000000\n");

    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    EXPECT_EQ(Command(c, "SHOW POSITION"), "SHOW POSITION\r\n00 POSITION:  00:00:12\r\nCMD:");
    // The bus goes away under the running program.
    bus.Stop();
    // Nobody listens any more: the run goes on and ends as it should.
    EXPECT_EQ(Command(c, "STOP"), "STOP\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "PLAY " + song), "PLAY " + song + "\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n02 State: PLAYING " + song + "\r\nCMD:");
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
    const std::string log = ReadText(h.log);
    // Losing the bus must leave no line in the log that mentions the bus, and no CRITICAL line.
    EXPECT_EQ(log.find("bus"), std::string::npos) << log;
    EXPECT_EQ(log.find("CRITICAL"), std::string::npos) << log;
}

TEST(HeadlessProgramTest, WithoutASessionBusOneLineSaysSoAndTheRunGoesOn)
{
    // The default Env's bus address names a socket that is never made.
    HeadlessProgram h; // its bus address names no bus
    const std::string song =
        SaveWave(h.dir.File("song.wav"), 2, 8000, 16, ToneFrames(8000 * 30, 8000));
    ASSERT_TRUE(h.Start()) << ReadText(h.log);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), kBanner);
    EXPECT_EQ(Command(c, "PLAY " + song), "PLAY " + song + "\r\n00 OK\r\nCMD:");
    EXPECT_EQ(Command(c, "SHOW STATE"), "SHOW STATE\r\n02 State: PLAYING " + song + "\r\nCMD:");
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(10.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0);
    const std::string log = ReadText(h.log);
    const std::string line = "tessaro: no session bus: media keys and desktop controls are off\n";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    // The one line must be the only mention of "bus", before it and after it alike.
    EXPECT_EQ(log.find("bus", at + line.size()), std::string::npos) << "one line: " << log;
    EXPECT_EQ(log.substr(0, at).find("bus"), std::string::npos) << "one line: " << log;
}

// The same controls reach the program with its windows (on Qt's offscreen platform), and its
// Quit ends it as the window's "X" does.
TEST(WindowedProgramTest, MediaControlsDriveTheWindowedProgramAndQuitEndsIt)
{
    CPrivateSessionBus bus;
    if (const std::string why = bus.Start(); !why.empty()) GTEST_SKIP() << why;
    HeadlessProgram h;
    h.extraEnv["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    h.extraEnv["QT_QPA_PLATFORM"] = "offscreen";
    const std::string song =
        SaveWave(h.dir.File("song.wav"), 2, 8000, 16, ToneFrames(8000 * 30, 8000));
    // Started with the song as its argument and without --headless, so there is no remote port to
    // wait for; playerctl status is polled for up to 20 s instead.
    ASSERT_TRUE(h.process.Start({TESSARO_BIN, song}, h.Env(), h.log));
    const CChildProcess::Env busEnv{{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}};
    auto playerctl = [&](std::vector<std::string> args)
    {
        args.insert(args.begin(), {"playerctl", "--player=tessaro"});
        return RunCommand(args, busEnv, h.dir.File("playerctl.log"), 10.0).output;
    };
    ASSERT_TRUE(WaitFor([&] { return playerctl({"status"}) == "Stopped\n"; }, 20000))
        << ReadText(h.log);
    // The title is the name of the file given on the command line.
    EXPECT_EQ(playerctl({"metadata", "title"}), "song.wav\n");
    playerctl({"play"});
    EXPECT_EQ(playerctl({"status"}), "Playing\n");
    // Calls MPRIS Quit on the session bus; the program must then end within 15 s with code 0.
    const RunResult quit = RunCommand(
        {"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.tessaro", "--object-path",
         "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Quit"},
        busEnv, h.dir.File("gdbus.log"), 10.0);
    EXPECT_EQ(quit.exitCode, 0) << quit.output;
    ASSERT_TRUE(h.process.Wait(15.0)) << ReadText(h.log);
    EXPECT_EQ(h.process.ExitCode(), 0) << ReadText(h.log);
}
