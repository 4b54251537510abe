/*
 * Starts the headless fixture as a real child process with its own settings folder and checks,
 * over the remote-control connection and through signals, that it announces its port, ends cleanly
 * and writes its settings. The last test checks HeadlessOptions parsing directly. The fixture's
 * main prints a start line and waits on its termination signal. It then saves LastFile and
 * EndedBySignal, which the tests read back through Settings().
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ProcessUtil.h"
#include "RemoteTestUtil.h"
#include "TempDir.h"
#include "core/SettingsStore.h"
#include "remote/HeadlessOptions.h"

namespace
{
// The fixture process with its own settings folder; Start waits for its start line.
struct Headless
{
    CTempDir config;
    CChildProcess process;
    // The child's output goes to this file, which Start reads to find the start line.
    std::string output = config.File("out.txt");
    int port = 0;
    std::string line;

    bool Start(std::vector<std::string> args)
    {
        // The fixture binary becomes the first argument, in the place of the program name.
        args.insert(args.begin(), TESSARO_HEADLESS_FIXTURE);
        // Pointing XDG_CONFIG_HOME at the temporary folder keeps the fixture's settings out of the
        // user's own.
        if (!process.Start(args, {{"XDG_CONFIG_HOME", config.Path()}}, output)) return false;
        return WaitFor(
            [&]
            {
                line = ReadText(output);
                const std::string start = "Tessaro remote control on port ";
                // The line counts only when whole: it must begin with the prefix, name the
                // listening address and end in a newline. A partly written line is read again on
                // the next try.
                if (line.rfind(start, 0) != 0 ||
                    line.find(", listening on ") == std::string::npos || line.back() != '\n')
                    return false;
                // The port number follows the prefix directly; with --port 0 the fixture reports
                // the port the system picked.
                port = std::atoi(line.c_str() + start.size());
                return port > 0;
            },
            5000);
    }
    // The fixture keeps its settings in a Tessaro folder under XDG_CONFIG_HOME.
    CSettingsStore Settings() const { return CSettingsStore(config.Path() + "/Tessaro"); }
};
} // namespace

TEST(HeadlessRunTest, TerminateEndsTheProcessWithSettingsWritten)
{
    Headless h;
    ASSERT_TRUE(h.Start({"--headless", "--port", "0"})) << h.line;
    EXPECT_NE(h.line.find("listening on 127.0.0.1"), std::string::npos);
    CTestClient c(h.port);
    ASSERT_EQ(c.ReadUntil("CMD:"), "\r\nTessaro version 2.43 remote control service\r\n\r\nCMD:");
    c.Send("SETFILE /music/next.wav\r");
    c.ReadUntil("CMD:");
    // TERMINATE makes the fixture's target request the stop. Main then saves LastFile from the
    // SETFILE command and records signal 0.
    c.Send("TERMINATE\r");
    ASSERT_TRUE(h.process.Wait(5.0));
    EXPECT_EQ(h.process.ExitCode(), 0);
    EXPECT_TRUE(c.WaitClosed());
    const CSettingsStore s = h.Settings();
    EXPECT_EQ(s.GetString("LastFile", ""), "/music/next.wav");
    EXPECT_EQ(s.GetInt("EndedBySignal", -1), 0);
}

TEST(HeadlessRunTest, SigtermAndSigintEndTheRunCleanly)
{
    for (int sig : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(sig);
        Headless h;
        ASSERT_TRUE(h.Start({"--headless", "--port=0"})) << h.line;
        CTestClient c(h.port);
        ASSERT_EQ(c.ReadUntil("CMD:"),
                  "\r\nTessaro version 2.43 remote control service\r\n\r\nCMD:");
        ::kill(h.process.Pid(), sig);
        ASSERT_TRUE(h.process.Wait(5.0));
        EXPECT_EQ(h.process.ExitCode(), 0);
        EXPECT_EQ(h.Settings().GetInt("EndedBySignal", -1), sig);
    }
}

TEST(HeadlessRunTest, ListensOnLoopbackUnlessPasswordOrAsked)
{
    struct Row
    {
        const char* name;
        std::vector<const char*> args;
        int requirePassword;
        bool loopback;
        std::optional<int> port;
    };
    const std::vector<Row> rows = {
        {"default", {"tessaro", "--headless"}, 0, true, std::nullopt},
        {"listen-any", {"tessaro", "--headless", "--listen-any"}, 0, false, std::nullopt},
        {"password required", {"tessaro", "--headless"}, 1, false, std::nullopt},
        {"port switch", {"tessaro", "--headless", "--port", "7123"}, 0, true, 7123},
        {"port switch with equals", {"tessaro", "--port=8000", "--headless"}, 0, true, 8000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        CSettingsStore settings(dir.Path());
        // The settings give port 7500, which a port switch overrides.
        settings.WriteInt("TCP_Port", 7500);
        settings.WriteInt("RequirePassword", row.requirePassword);
        settings.WriteInt("Run_TCP", 0);
        const HeadlessOptions o =
            HeadlessOptions::Parse(static_cast<int>(row.args.size()), row.args.data());
        EXPECT_TRUE(o.headless);
        EXPECT_EQ(o.error, "");
        const RemoteServerOptions r = o.ServerOptions(settings);
        // The server listens on loopback only unless --listen-any is given or a password is
        // required.
        EXPECT_EQ(r.loopbackOnly, row.loopback);
        EXPECT_EQ(r.port, row.port.value_or(7500));
    }
    for (const char* bad : {"70000", "x", "-1", ""})
    {
        SCOPED_TRACE(bad);
        const char* args[] = {"tessaro", "--headless", "--port", bad};
        // An empty value is passed as a missing one: only three arguments, so --port ends the
        // list. Out-of-range, non-numeric, negative and missing values each set an error.
        EXPECT_NE(HeadlessOptions::Parse(bad[0] ? 4 : 3, args).error, "");
    }
}
