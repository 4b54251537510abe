// File jobs stopped part-way: by Ctrl-C or SIGTERM they clean up and exit with 130; killed
// outright they leave the target absent or as it was, and the next run removes their debris.
#include "CliRunner.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Path to the built command-line tool, taken from a build-time macro.
const std::string kCli = TESSARO_CLI;
constexpr uint32_t kRate = 44100;
// 90 s is 3,969,000 frames. At 4 bytes per frame, that is about 15.9 MB of data.
constexpr uint32_t kFrames = 90 * kRate; // long enough to be caught part-way on a busy machine

// A loud stereo tone, so every tool has real work to do.
void WriteLongInput(const std::string& path)
{
    // Each frame holds two 16-bit samples, left then right.
    std::vector<uint8_t> data(static_cast<size_t>(kFrames) * 4);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        const auto l = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 441.7 * i / kRate));
        const auto r = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 1234.5 * i / kRate));
        std::memcpy(&data[4 * static_cast<size_t>(i)], &l, 2);
        std::memcpy(&data[4 * static_cast<size_t>(i) + 2], &r, 2);
    }
    CWaveBuilder().Header(2, kRate, 16).Chunk("data", data).Save(path);
}

// Matches part anywhere in the file name and returns full paths. directory_iterator without an
// error code throws if folder is missing.
std::vector<std::string> NamesWith(const std::string& folder, const std::string& part)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(part) != std::string::npos)
            out.push_back(e.path().string());
    return out;
}

// Returns 0 when no name matches, so a readiness check asking for "more than N bytes" stays false
// until a matching file exists and has grown.
uintmax_t LargestWith(const std::string& folder, const std::string& part)
{
    uintmax_t most = 0;
    std::error_code ec;
    for (const auto& name : NamesWith(folder, part))
        most = std::max(most, std::filesystem::file_size(name, ec));
    return ec ? 0 : most;
}

// pid stays -1 until Start forks. status is filled in by waitpid.
struct Job
{
    pid_t pid = -1;
    int status = 0;
};

// Standard error goes to errPath.
Job Start(const std::vector<std::string>& args, const std::string& tmp,
          const std::string& errPath = "/dev/null")
{
    Job job;
    // In the child, TMPDIR points the tool's work files at tmp so the test can watch them, and
    // stdout is discarded. The parent returns at once without waiting, so the caller must reap the
    // child with waitpid.
    job.pid = ::fork();
    if (job.pid == 0)
    {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::freopen("/dev/null", "w", stdout);
        ::freopen(errPath.c_str(), "w", stderr);
        // execv wants a null-terminated array of char*, with the program path as argv[0]. The
        // strings are only read.
        std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(kCli.c_str(), argv.data());
        ::_exit(127);
    }
    return job;
}

// Waits until ready() holds (the job is under way), then sends the signal. False when the
// job ended first.
bool StopWhen(Job& job, const std::function<bool()>& ready, int signal)
{
    // The job gets at most 60 s to become ready before StopWhen gives up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready())
    {
        // A non-blocking poll: if the child has already exited, its status is collected here and
        // false is returned, because there is nothing left to stop.
        if (::waitpid(job.pid, &job.status, WNOHANG) == job.pid ||
            std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(job.pid, signal);
    ::waitpid(job.pid, &job.status, 0);
    // The blocking waitpid just before this reaps the child, so job.status holds its final exit or
    // signal.
    return true;
}
} // namespace

TEST(InterruptedJobTest, StoppedJobsLeaveTheTargetAbsentOrUntouchedAndNoDebris)
{
    CTempDir dir, tmp;
    const std::string input = dir.File("long.wav");
    WriteLongInput(input);
    const auto original = ReadFileBytes(input);
    const uintmax_t size = original.size();
    const std::string out = dir.File("out.wav"), mp3 = dir.File("out.mp3");

    // These factories capture the size by value and dir and tmp by reference. The returned checks
    // are only used while both directories still exist.
    auto workAbove = [&](uintmax_t bytes)
    { return [&, bytes] { return LargestWith(tmp.Path(), "tessaro-work-") > bytes; }; };
    auto partAbove = [&](uintmax_t bytes)
    { return [&, bytes] { return LargestWith(dir.Path(), ".tessaro-part-") > bytes; }; };
    // An in-place job has copied the file and worked on its copy for a moment.
    auto copiedThenBusy = [&](int ms)
    {
        // The start time lives in a shared_ptr because the lambda is not mutable and is copied
        // into std::function. Every copy then shares and can update one timer.
        return [&, ms, since = std::make_shared<std::chrono::steady_clock::time_point>()]
        {
            // A part file at least the input's size means the in-place copy is finished. The delay
            // is counted from then.
            if (LargestWith(dir.Path(), ".tessaro-part-") < size) return false;
            if (*since == std::chrono::steady_clock::time_point{})
                *since = std::chrono::steady_clock::now();
            return std::chrono::steady_clock::now() - *since > std::chrono::milliseconds(ms);
        };
    };
    // Post-equalization with the equalizer and the compressor on, so it has work to do.
    const std::string profile = dir.File("busy.teq");
    // A new profile is created with default settings and then patched at fixed offsets. The size
    // check keeps those offsets inside it.
    ASSERT_EQ(RunCli({"eq-profile", "new", profile}).exitCode, 0);
    {
        auto teq = ReadFileBytes(profile);
        ASSERT_EQ(teq.size(), 592u);
        teq[276] = 1; // equalizer on
        teq[412] = 1; // compressor on
        std::ofstream(profile, std::ios::binary)
            .write(reinterpret_cast<const char*>(teq.data()), 592);
    }
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::string target;
        std::function<bool()> ready;
        int signal;
    };
    const Row rows[] = {
        {"convert with a rate change to MP3",
         {"convert", input, mp3, "1 2 16 4 22050 5 128"},
         mp3,
         workAbove(1 << 20),
         SIGTERM},
        {"resample", {"resample", input, out, "22050"}, out, partAbove(1 << 20), SIGINT},
        {"pitch in place",
         {"pitch", input, "--ratio", "1.5", "--quality", "8", "--overwrite"},
         input,
         copiedThenBusy(300),
         SIGINT},
        {"posteq in place",
         {"posteq", input, "--overwrite", "--profile", profile},
         input,
         copiedThenBusy(20),
         SIGTERM},
        {"pitch into a new file",
         {"pitch", input, out, "--ratio", "0.7", "--quality", "8"},
         out,
         partAbove(1 << 20),
         SIGKILL},
        {"convert killed in its work file",
         {"convert", input, mp3, "1 2 16 4 22050 5 128"},
         mp3,
         workAbove(1 << 20),
         SIGKILL},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Job job = Start(row.args, tmp.Path());
        ASSERT_TRUE(StopWhen(job, row.ready, row.signal))
            << "the job ended before it could be stopped";
        // A killed job cannot clean up after itself, so a separate, small convert run is what must
        // clear its work and part files.
        if (row.signal == SIGKILL)
        {
            EXPECT_TRUE(WIFSIGNALED(job.status));
            // The next run removes what the killed one left: work files at its start, part
            // files when it writes beside them.
            const std::string small = dir.File("small.wav");
            CWaveBuilder().Header(2, kRate, 16).Chunk("data", CountingFrames(100)).Save(small);
            Job next = Start({"convert", small, dir.File("small2.wav"), "0 2 16 4 44100 5 128"},
                             tmp.Path());
            ::waitpid(next.pid, &next.status, 0);
            EXPECT_TRUE(WIFEXITED(next.status) && WEXITSTATUS(next.status) == 0);
        }
        else
        {
            ASSERT_TRUE(WIFEXITED(job.status));
            // Both SIGINT and SIGTERM must end in an ordinary exit with code 130.
            EXPECT_EQ(WEXITSTATUS(job.status), 130);
        }
        // An in-place target must be byte for byte the original; any other target must not exist
        // at all.
        if (row.target == input)
            EXPECT_TRUE(ReadFileBytes(input) == original) << "the input was changed";
        else
            EXPECT_FALSE(std::filesystem::exists(row.target));
        // In both cases, no part or work file may remain.
        EXPECT_TRUE(NamesWith(dir.Path(), ".tessaro-part-").empty());
        EXPECT_TRUE(NamesWith(tmp.Path(), "tessaro-work-").empty());
    }
}

TEST(InterruptedJobTest, StoppedExtractionKeepsTheWholeTracksAndRemovesTheOneUnderWay)
{
    CTempDir dir, tmp;
    // A 20 s track, a 3 s gap (longer than the 2 s interval), and a long second track.
    const std::string input = dir.File("album.wav");
    {
        // In frames: the first track is 882000, the gap 132300, and the whole file 3969000.
        constexpr uint32_t kTrack = 20 * kRate, kGap = 3 * kRate, kAll = 90 * kRate;
        // Zero-filled, so the frames skipped by the continue below form the silent gap.
        std::vector<uint8_t> data(static_cast<size_t>(kAll) * 4, 0);
        for (uint32_t i = 0; i < kAll; ++i)
        {
            if (i >= kTrack && i < kTrack + kGap) continue;
            const auto s = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 441.7 * i / kRate));
            std::memcpy(&data[4 * static_cast<size_t>(i)], &s, 2);
            std::memcpy(&data[4 * static_cast<size_t>(i) + 2], &s, 2);
        }
        CWaveBuilder().Header(2, kRate, 16).Chunk("data", data).Save(input);
    }
    const std::string folder = dir.File("cd"), err = dir.File("err.txt");
    std::filesystem::create_directory(folder);
    // stderr is kept in err.txt so the messages about the two tracks can be checked afterwards.
    Job job = Start({"extract", input, folder}, tmp.Path(), err);
    // Stopped once the first track is in place and the second has grown past 1 MiB.
    ASSERT_TRUE(StopWhen(
        job,
        [&]
        {
            return std::filesystem::exists(folder + "/track01.wav") &&
                   LargestWith(folder, ".tessaro-part-") > (1u << 20);
        },
        SIGINT))
        << "the job ended before it could be stopped";
    ASSERT_TRUE(WIFEXITED(job.status));
    EXPECT_EQ(WEXITSTATUS(job.status), 130);
    // The finished first track stays, while the second track, and every part file behind it, is
    // gone.
    EXPECT_TRUE(std::filesystem::exists(folder + "/track01.wav"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/track02.wav"));
    EXPECT_TRUE(NamesWith(folder, ".tessaro-part-").empty());
    std::ifstream text(err);
    const std::string said((std::istreambuf_iterator<char>(text)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("the unfinished " + folder + "/track02.wav was removed"), std::string::npos)
        << said;
    EXPECT_NE(said.find("track 1 is complete and stays"), std::string::npos) << said;
}
