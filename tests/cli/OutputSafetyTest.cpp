// What a command writes never costs what was there: an output that is the input is refused, a
// full disk leaves an existing file as it was, special files are refused, links are written
// through and a file keeps its permissions.
#include "CliRunner.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// tessaro-cli with files limited to maxBytes (rounded down to 512-byte blocks), as on a disk
// that fills up: a write past the limit fails with EFBIG instead of ending the program.
CliResult RunCliOnSmallDisk(const std::vector<std::string>& args, size_t maxBytes,
                            const CliOptions& options = {})
{
    // Under sh -c, "sh" becomes $0 and TESSARO_CLI with the arguments becomes "$@". The trap
    // ignores SIGXFSZ so a write past the limit just fails. ulimit -f counts 512-byte blocks: 24 ×
    // 1024 / 512 = 48. exec replaces the shell, so the exit code is the program's own.
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "trap '' XFSZ; ulimit -f " + std::to_string(maxBytes / 512) +
                                         " && exec \"$@\"",
                                     "sh", TESSARO_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, options);
}

uint32_t FramesOf(const std::string& wave)
{
    // Divides by 4 bytes a frame, the 16-bit stereo layout of these fixtures; 17640 data bytes
    // give 4410 frames.
    return ReadCanonicalWave(wave).dataSize / 4;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    // lstat reports a link's own mode and not its target's; 0 on failure makes every S_IS test
    // false for a missing path.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}
} // namespace

TEST(OutputSafetyTest, AnExcerptIntoItsOwnSourceIsRefusedInEverySpelling)
{
    CTempDir dir;
    const std::string work = SaveWave(dir.File("work.wav"), 2, 44100, 16, CountingFrames(44100));
    const auto before = ReadFileBytes(work);
    fs::create_symlink(work, dir.File("link.wav"));
    // Three spellings of the same file: the plain path, one with "/./" in it, and a symbolic link.
    // Each is tried with and without --create.
    for (const std::string& excerpt : {work, dir.Path() + "/./work.wav", dir.File("link.wav")})
    {
        for (const bool create : {true, false})
        {
            SCOPED_TRACE(excerpt + (create ? " --create" : ""));
            std::vector<std::string> args = {"excerpt", work, excerpt, "--in", "0", "--out", "0.5"};
            if (create) args.push_back("--create");
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.exitCode, 1) << r.Printed();
            EXPECT_TRUE(Contains(r.err, "must not be the working file")) << r.Printed();
            EXPECT_FALSE(Contains(r.out, "Excerpts performed")) << r.Printed();
            // The source keeps every byte, and the link is not replaced by a regular file.
            EXPECT_EQ(ReadFileBytes(work), before);
            EXPECT_TRUE(fs::is_symlink(dir.File("link.wav")));
        }
    }
}

TEST(OutputSafetyTest, AFullDiskLeavesAnExistingFileAsItWas)
{
    CTempDir dir;
    // 88200 frames at 44100 Hz is two seconds of source, far more than the small disk takes.
    const std::string work = SaveWave(dir.File("work.wav"), 2, 44100, 16, CountingFrames(88200));
    // 4410 frames (17 kB) fit within the 24 kB limit, a second (176 kB) does not.
    const std::string small = SaveWave(dir.File("small.wav"), 2, 44100, 16, CountingFrames(4410));
    const auto before = ReadFileBytes(small);
    const struct Row
    {
        const char* name;
        std::vector<std::string> args;
    } rows[] = {
        {"excerpt appended", {"excerpt", work, small, "--in", "0", "--out", "1"}},
        {"excerpt created anew", {"excerpt", work, small, "--in", "0", "--out", "1", "--create"}},
        {"tone", {"tone", small, "--seconds", "1"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // 24 kB is 48 blocks; each row either appends to small.wav or rewrites it.
        const CliResult r = RunCliOnSmallDisk(row.args, 24 * 1024);
        EXPECT_EQ(r.exitCode, 1) << r.Printed();
        EXPECT_EQ(ReadFileBytes(small), before) << r.Printed();
        EXPECT_EQ(FramesOf(small), 4410u);
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    }
}

TEST(OutputSafetyTest, AnAppendedRecordingThatHitsAFullDiskFails)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, 8000, 16, CountingFrames(80000));
    const std::string take = SaveWave(dir.File("take.wav"), 2, 8000, 16, CountingFrames(4000));
    CliOptions options;
    // The file backend takes its input from in.wav, at eight times real speed.
    options.env["TESSARO_AUDIO"] = "file:in=" + in + ",speed=8";
    // The take starts with 4000 × 4 = 16000 data bytes, and the 32 kB limit is 64 blocks. Five
    // more seconds at 8000 frames a second need 160000 bytes, so the append must hit the limit.
    const CliResult r = RunCliOnSmallDisk(
        {"record", take, "--seconds", "5", "--format", "0 2 16 4 8000 5 256", "--append"},
        32 * 1024, options);
    // Not timing out shows that the recording stopped at the error instead of running on.
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.exitCode, 0) << r.Printed();
    EXPECT_TRUE(Contains(r.err, "Disk Error")) << r.Printed();
}

TEST(OutputSafetyTest, ProfilesRefuseSpecialFilesWriteThroughLinksAndKeepTheMode)
{
    CTempDir dir;
    const std::string fifo = dir.File("fifo.teq");
    // A FIFO at the profile path must be refused and must still be a FIFO afterwards.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const CliResult refused = RunCli({"eq-profile", "new", fifo});
    EXPECT_EQ(refused.exitCode, 1) << refused.Printed();
    EXPECT_TRUE(Contains(refused.err, "is not a regular file")) << refused.Printed();
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));

    const std::string kept = dir.File("kept.teq");
    std::ofstream(kept) << "old";
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    const std::string real = dir.File("real.teq");
    std::ofstream(real) << "old";
    fs::create_symlink(real, dir.File("link.teq"));
    // The relative target resolves beside the link, to dir/sub/later.teq. The link is made before
    // sub exists, so it dangles until the command creates the file.
    fs::create_symlink("sub/later.teq", dir.File("dangling.teq"));
    fs::create_directory(dir.File("sub"));
    const struct Row
    {
        const char* name;
        std::string path;    // given to the command
        std::string written; // where the profile must land
        mode_t mode;         // of the written file
    } rows[] = {
        {"a 0600 file", kept, kept, 0600},
        {"a link to a file", dir.File("link.teq"), real, 0644},
        {"a link to a file still to come", dir.File("dangling.teq"), dir.File("sub/later.teq"),
         0644},
    };
    ::umask(022);
    // With umask 022, a newly made file gets 0644, while the existing 0600 file must keep 0600.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = RunCli({"eq-profile", "new", row.path});
        EXPECT_EQ(r.exitCode, 0) << r.Printed();
        // Every row must yield the same 592-byte new profile at the place the link leads to.
        EXPECT_EQ(fs::file_size(row.written), 592u);
        // Masking with 07777 drops the file-type bits, leaving only the permissions to compare.
        EXPECT_EQ(ModeOf(row.written) & 07777, row.mode);
        if (row.path != row.written)
        {
            EXPECT_TRUE(fs::is_symlink(row.path)) << "the link itself stays";
        }
    }
}

TEST(OutputSafetyTest, ConvertWritesThroughALinkToAFileStillToCome)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, 44100, 16, CountingFrames(4410));
    // The relative target "out-real.wav" resolves inside dir, and does not exist yet.
    fs::create_symlink("out-real.wav", dir.File("out.wav"));
    const CliResult r = RunCli({"convert", in, dir.File("out.wav"), "0 1 16 2 44100 5 705"});
    EXPECT_EQ(r.exitCode, 0) << r.Printed();
    EXPECT_TRUE(fs::is_symlink(dir.File("out.wav")));
    // FramesOf divides by 4, so a 16-bit mono file of 4410 frames reads as 4410 / 2 = 2205.
    EXPECT_EQ(FramesOf(dir.File("out-real.wav")), 4410u / 2) << "mono: 2 bytes a frame";
}
