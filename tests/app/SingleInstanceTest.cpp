#include "ControllerRig.h"

#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace
{
// A private runtime folder like the one the program makes.
std::string RuntimeIn(const CTempDir& dir)
{
    const std::string run = dir.File("run");
    ::mkdir(run.c_str(), 0700);
    return run;
}

// The environment a real start of the program sees.
CChildProcess::Env ProgramEnv(const CTempDir& dir)
{
    ::mkdir(dir.File("xdg").c_str(), 0700);
    return {{"XDG_RUNTIME_DIR", dir.File("xdg")},
            {"XDG_CONFIG_HOME", dir.File("config")},
            {"XDG_MUSIC_DIR", dir.File("music")},
            {"TESSARO_AUDIO", "file:out=" + dir.File("out.wav") + ",speed=20"}};
}

bool WaitForOutput(const std::string& path, const std::string& text, double seconds = 15.0)
{
    return WaitFor([&] { return ReadText(path).find(text) != std::string::npos; }, seconds);
}
} // namespace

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
            if (running++ != 0) ++overlaps;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            {
                std::lock_guard lock(seenMutex);
                seen.push_back(text);
            }
            --running;
        }));

    std::vector<std::thread> starts;
    std::atomic<int> forwarded{0};
    for (int i = 0; i < 4; ++i)
        starts.emplace_back(
            [&, i]
            {
                CSingleInstance later(dir.File("run"));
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

TEST(SingleInstanceTest, SecondProgramStartAddsAFileToTheRunningOne)
{
    CTempDir dir;
    const auto env = ProgramEnv(dir);
    const std::string song = SaveWave(dir.File("a song.wav"), 2, 8000, 16, ToneFrames(8000, 8000));
    CChildProcess first;
    const std::string log = dir.File("first.log");
    ASSERT_TRUE(first.Start({TESSARO_BIN, "--headless", "--port", "0"}, env, log));
    ASSERT_TRUE(WaitForOutput(log, "Tessaro remote control on port"));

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
