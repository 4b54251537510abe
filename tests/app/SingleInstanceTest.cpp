/*
 * Tests CSingleInstance, which lets the first start of the program take a lock in a runtime folder
 * and serve commands. Later starts fail TryBecomeFirst and Forward their command line, getting
 * back a result code. Some tests drive the class directly, with threads standing in for later
 * starts. Others start the real program as a child process with its own XDG folders and file audio
 * output, run later starts with RunCommand, and read the first instance's log. In these tests,
 * TryBecomeFirst always comes first, followed by StartServing for the first instance or Forward
 * for a later start.
 */
#include "ControllerRig.h"

#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{
// A private runtime folder like the one the program makes.
std::string RuntimeIn(const CTempDir& dir)
{
    // Made with mode 0700, owner only. mkdir's result is not checked, so a folder that already
    // exists does not stop the test.
    const std::string run = dir.File("run");
    ::mkdir(run.c_str(), 0700);
    return run;
}

// The environment a real start of the program sees.
CChildProcess::Env ProgramEnv(const CTempDir& dir)
{
    ::mkdir(dir.File("xdg").c_str(), 0700);
    // Each start gets the same runtime, config and music folders inside the temp dir, so a later
    // start finds the first one. Audio goes to out.wav through the file output.
    return {{"XDG_RUNTIME_DIR", dir.File("xdg")},
            {"XDG_CONFIG_HOME", dir.File("config")},
            {"XDG_MUSIC_DIR", dir.File("music")},
            {"TESSARO_AUDIO", "file:out=" + dir.File("out.wav") + ",speed=20"}};
}

bool WaitForOutput(const std::string& path, const std::string& text, double seconds = 15.0)
{
    // Polls the file until the text appears or the given seconds run out. The default is 15
    // seconds.
    return WaitFor([&] { return ReadText(path).find(text) != std::string::npos; }, seconds);
}

// The first instance: the real program without windows, listening.
bool StartFirst(CChildProcess& first, const CChildProcess::Env& env, const std::string& log)
{
    // The start counts as done only once the first instance's log shows its remote control line.
    return first.Start({TESSARO_BIN, "--headless", "--port", "0"}, env, log) &&
           WaitForOutput(log, "Tessaro remote control on port");
}
} // namespace

// Four threads forward at once to an instance whose handler sleeps 20 ms each time. The handler
// must never run twice at the same time, and all four commands must arrive.
TEST(SingleInstanceTest, LaterStartsHandOverOneAtATime)
{
    CTempDir dir;
    CSingleInstance first(RuntimeIn(dir));
    ASSERT_TRUE(first.TryBecomeFirst());
    std::atomic<int> running{0}, overlaps{0};
    std::vector<std::string> seen;
    std::mutex seenMutex;
    ASSERT_TRUE(first.StartServing(
        [&](const std::string& text)
        {
            // running counts handlers inside the callback, so a non-zero value on entry means two
            // handlers overlap.
            if (running++ != 0) ++overlaps;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                std::lock_guard lock(seenMutex);
                seen.push_back(text);
            }
            --running;
            return true;
        }));

    std::vector<std::thread> starts;
    std::atomic<int> forwarded{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back(
            [&, i]
            {
                CSingleInstance later(dir.File("run"));
                // first holds the lock, so this thread is not expected to win it. If it did, it
                // would forward nothing, and the count checked below would fall short.
                if (later.TryBecomeFirst()) return;
                if (later.Forward("\"/tmp/file " + std::to_string(i) + ".wav\" /add") ==
                    CSingleInstance::kForwarded)
                    ++forwarded;
            });
    for (auto& t : starts)
        t.join();
    EXPECT_EQ(forwarded, 4);
    EXPECT_EQ(overlaps, 0);
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& s : seen)
        EXPECT_EQ(s.find("\"/tmp/file "), 0u) << s;
}

// The holder has the lock but never serves. Forward must give kNoInstance in under 1.9 seconds
// instead of waiting on it.
TEST(SingleInstanceTest, ACommandNobodyTakesIsDroppedWithinTheSearchTime)
{
    CTempDir dir;
    CSingleInstance holder(RuntimeIn(dir));
    ASSERT_TRUE(holder.TryBecomeFirst()); // holds the lock but serves nothing
    CSingleInstance later(dir.File("run"));
    EXPECT_FALSE(later.TryBecomeFirst());
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(later.Forward("/stop"), CSingleInstance::kNoInstance);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1900));
}

// A later start with a file and /add must exit 0 within 3 seconds and print nothing. The first
// instance's log must then show one item. /terminate ends the first instance with exit code 0.
TEST(SingleInstanceTest, SecondProgramStartAddsAFileToTheRunningOne)
{
    CTempDir dir;
    const auto env = ProgramEnv(dir);
    const std::string song = SaveWave(dir.File("a song.wav"), 2, 8000, 16, ToneFrames(8000, 8000));
    CChildProcess first;
    const std::string log = dir.File("first.log");
    ASSERT_TRUE(StartFirst(first, env, log));

    const auto second = RunCommand({TESSARO_BIN, song, "/add"}, env, dir.File("second.log"), 10.0);
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_LT(second.seconds, 3.0);
    EXPECT_NE(ReadText(log).find("/add -> state 0, items 1"), std::string::npos) << ReadText(log);
    EXPECT_EQ(second.output, "");

    const auto stop = RunCommand({TESSARO_BIN, "/terminate"}, env, dir.File("third.log"), 10.0);
    EXPECT_EQ(stop.exitCode, 0);
    ASSERT_TRUE(first.Wait(10.0));
    EXPECT_EQ(first.ExitCode(), 0);
}

// A killed instance leaves its lock file and socket behind, yet the next start must still become
// first. It shows this by logging that it runs without windows.
TEST(SingleInstanceTest, AStartAfterACrashBecomesTheFirstInstance)
{
    CTempDir dir;
    const auto env = ProgramEnv(dir);
    {
        CChildProcess crashed;
        ASSERT_TRUE(crashed.Start({TESSARO_BIN}, env, dir.File("crashed.log")));
        ASSERT_TRUE(WaitForOutput(dir.File("crashed.log"), "running without windows"));
        crashed.Stop(SIGKILL, 5.0); // leaves its lock file and socket behind
    }
    CChildProcess next;
    ASSERT_TRUE(next.Start({TESSARO_BIN}, env, dir.File("next.log")));
    ASSERT_TRUE(WaitForOutput(dir.File("next.log"), "running without windows"))
        << ReadText(dir.File("next.log"));
    RunCommand({TESSARO_BIN, "/terminate"}, env, dir.File("stop.log"), 10.0);
    ASSERT_TRUE(next.Wait(10.0));
    EXPECT_EQ(next.ExitCode(), 0);
}

// The hand-over's own results: a command the instance was too busy to run, and one longer
// than the hand-over carries, are told apart from a command that ran.
TEST(SingleInstanceTest, ABusyInstanceAndAnOverlongLineAreReportedNotDropped)
{
    CTempDir dir;
    CSingleInstance first(RuntimeIn(dir));
    ASSERT_TRUE(first.TryBecomeFirst());
    // The handler returns false for /busy, and that is what makes Forward report kBusy.
    ASSERT_TRUE(first.StartServing([](const std::string& text) { return text != "/busy"; }));
    CSingleInstance later(dir.File("run"));
    ASSERT_FALSE(later.TryBecomeFirst());
    EXPECT_EQ(later.Forward("/stop"), CSingleInstance::kForwarded);
    EXPECT_EQ(later.Forward("/busy"), CSingleInstance::kBusy);
    // One character over kMaxCommand is refused with kTooLong.
    EXPECT_EQ(later.Forward(std::string(CSingleInstance::kMaxCommand + 1, 'a')),
              CSingleInstance::kTooLong);
    // Every failure code must have a text to show the user.
    for (int result :
         {CSingleInstance::kNoInstance, CSingleInstance::kJamLockBusy, CSingleInstance::kNoAnswer,
          CSingleInstance::kBusy, CSingleInstance::kTooLong})
        EXPECT_FALSE(CSingleInstance::ForwardFailureText(result).empty()) << result;
}

// Later starts of the real program: a command line of any length arrives whole, switches
// match whole words, --help and --version never reach the running instance, the file of
// "/play FILE" is FILE, and a start whose command was not delivered says so and fails.
TEST(SingleInstanceTest, LaterStartsHandOverWholeCommandLinesAndSayWhatWentWrong)
{
    CTempDir dir;
    const auto env = ProgramEnv(dir);
    const std::string song = SaveWave(dir.File("song.wav"), 2, 8000, 16, ToneFrames(80000, 8000));
    CChildProcess first;
    const std::string log = dir.File("first.log");
    ASSERT_TRUE(StartFirst(first, env, log));

    // 150 files with long names: far over the 4,095 characters a hand-over once carried.
    std::vector<std::string> args{TESSARO_BIN};
    for (int i = 0; i < 150; ++i)
    {
        const std::string name =
            dir.File("a rather long name for a recording of the evening, take " +
                     std::to_string(i) + ".wav");
        std::filesystem::copy_file(song, name);
        args.push_back(name);
    }
    args.push_back("/add");
    // Each long name is a separate argv entry. The whole command line must reach the first
    // instance, and its log must show 150 items.
    auto r = RunCommand(args, env, dir.File("add.log"), 20.0);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(WaitForOutput(log, "/add -> state 0, items 150,")) << ReadText(log);

    struct Row
    {
        std::vector<std::string> args;
        int exitCode;
        std::string output; // the start of what the later start prints
    };
    // Exit codes expected: 2 for an unknown switch or option, 0 for --help, --version and /play.
    // Output is checked by its start only.
    const Row rows[] = {
        {{"/TERMINATEX"}, 2, "tessaro: unknown switch /TERMINATEX"},
        {{"--help"}, 0, "Usage: tessaro [options] [file] [switches]\n"},
        {{"--version"}, 0, "tessaro 2.43\n"},
        {{"--helpme"}, 2, "tessaro: unknown option --helpme"},
        {{"/play", song}, 0, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.args[0]);
        std::vector<std::string> argv{TESSARO_BIN};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        r = RunCommand(argv, env, dir.File("later.log"), 10.0);
        EXPECT_EQ(r.exitCode, row.exitCode);
        EXPECT_EQ(r.output.rfind(row.output, 0), 0u) << r.output;
    }
    const std::string text = ReadText(log);
    // No -- option may be forwarded, and the unknown switch must never reach the first instance's
    // log.
    EXPECT_EQ(text.find("forwarded: --"), std::string::npos) << text;
    EXPECT_EQ(text.find("TERMINATEX"), std::string::npos) << text;
    EXPECT_NE(text.find("forwarded: /play " + song + " -> state 1, items 150, file " + song),
              std::string::npos)
        << text;

    // A name with control characters is logged escaped.
    const std::string odd = dir.File("odd\x1b]0;title\x07.wav");
    std::filesystem::copy_file(song, odd);
    r = RunCommand({TESSARO_BIN, odd, "/add"}, env, dir.File("odd.log"), 10.0);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(WaitForOutput(log, "items 151")) << ReadText(log);
    // The escape byte from the file name must not appear in the log, so the name was written
    // escaped.
    EXPECT_EQ(ReadText(log).find('\x1b'), std::string::npos);

    r = RunCommand({TESSARO_BIN, "/terminate"}, env, dir.File("stop.log"), 10.0);
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_TRUE(first.Wait(10.0));
    EXPECT_EQ(first.ExitCode(), 0);

    // An instance that holds the lock but cannot be reached: the later start says so.
    CSingleInstance holder(dir.File("xdg") + "/tessaro");
    ASSERT_TRUE(holder.TryBecomeFirst());
    r = RunCommand({TESSARO_BIN, "/stop"}, env, dir.File("unreached.log"), 10.0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output.rfind("tessaro: the running instance could not be reached", 0), 0u)
        << r.output;
}
