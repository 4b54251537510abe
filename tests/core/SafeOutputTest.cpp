/*
 * Tests CSafeOutput, which gives a temporary file beside a target and replaces the target only on
 * Commit, and the cleanup of leftovers and CCancelSignal. The target must keep its old contents
 * and mode until the commit, and an uncommitted or discarded output must leave no trace. Symlink
 * chains are written through and loops refused, while non-regular or locked targets are refused.
 * Leftover files are removed only when the process id in their name has ended.
 */
#include "core/SafeOutput.h"
#include "TempDir.h"
#include "core/CancelSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Copies the whole file into a string through its stream buffer.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Names in the folder other than the ones given.
std::vector<std::string> Others(const std::string& folder, std::vector<std::string> known)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
    {
        const std::string name = e.path().filename().string();
        // known is searched linearly for each entry, and the result follows directory order, so
        // callers sort it or test it for emptiness.
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

// The id of a process that has ended and been reaped.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    // _exit in the child skips the test framework's teardown and atexit handlers.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has been reaped, so the returned id names no running process.
    return child;
}
} // namespace

TEST(SafeOutputTest, TargetKeepsItsOldContentsUntilTheCommit)
{
    CTempDir dir;
    const std::string target = dir.File("out.wav");
    WriteText(target, "old");
    ::chmod(target.c_str(), 0640);
    {
        CSafeOutput out(target);
        ASSERT_TRUE(out.IsValid());
        // The temporary file must sit in the target's own folder and keep the .wav extension.
        EXPECT_EQ(std::filesystem::path(out.Path()).parent_path(),
                  std::filesystem::path(dir.Path()));
        EXPECT_EQ(std::filesystem::path(out.Path()).extension(), ".wav");
        WriteText(out.Path(), "new");
        // Before Commit, writes reach only the temporary file.
        EXPECT_EQ(ReadAll(target), "old");
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadAll(target), "new");
    struct stat st
    {
    };
    ::stat(target.c_str(), &st);
    // The replacement keeps the 0640 permission bits the old target had.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // After the commit only the target is left; the temporary file is gone.
    EXPECT_TRUE(Others(dir.Path(), {"out.wav"}).empty());

    // Not committed: the target stays as it was and the temporary file goes.
    {
        // Leaving scope without Commit must leave the target unchanged and delete the temporary
        // file.
        CSafeOutput out(target);
        WriteText(out.Path(), "half");
    }
    EXPECT_EQ(ReadAll(target), "new");
    {
        CSafeOutput out(dir.File("fresh.wav"));
        WriteText(out.Path(), "half");
        out.Discard();
    }
    // Discard on a target that did not exist must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir.File("fresh.wav")));
    EXPECT_TRUE(Others(dir.Path(), {"out.wav"}).empty());

    // A name near the file system's limit still gets its temporary file beside it.
    const std::string longName = std::string(250, 'n') + ".wav";
    // A 254-byte name is just under the usual 255-byte limit, yet the output must still be valid
    // and commit.
    CSafeOutput out(dir.File(longName));
    ASSERT_TRUE(out.IsValid());
    WriteText(out.Path(), "long");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadAll(dir.File(longName)), "long");
}

TEST(SafeOutputTest, InPlaceEditStartsFromACopyAndFollowsALink)
{
    CTempDir dir;
    WriteText(dir.File("real.wav"), "abc");
    std::filesystem::create_symlink("real.wav", dir.File("link.wav"));
    CSafeOutput out(dir.File("link.wav"));
    ASSERT_TRUE(out.IsValid());
    // CopyFromTarget seeds the temporary file with the contents reached through the link, so the
    // append below edits "abc" in place.
    ASSERT_TRUE(out.CopyFromTarget());
    EXPECT_EQ(ReadAll(out.Path()), "abc");
    std::ofstream(out.Path(), std::ios::app) << "def";
    ASSERT_TRUE(out.Commit());
    // The commit writes into real.wav and leaves the link itself a link.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.wav")));
    EXPECT_EQ(ReadAll(dir.File("real.wav")), "abcdef");
}

TEST(SafeOutputTest, ALinkToAFileStillToComeIsWrittenThroughAndALoopRefused)
{
    CTempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.File("sub"));
    // A chain: link -> sub/mid -> new.wav (relative to sub), which does not exist yet.
    fs::create_symlink("sub/mid", dir.File("link.wav"));
    fs::create_symlink("new.wav", dir.File("sub/mid"));
    // The relative name new.wav resolves against sub, the folder of the link that names it, not
    // against the working folder.
    CSafeOutput out(dir.File("link.wav"));
    ASSERT_TRUE(out.IsValid());
    WriteText(out.Path(), "new");
    ASSERT_TRUE(out.Commit());
    EXPECT_TRUE(fs::is_symlink(dir.File("link.wav")));
    EXPECT_TRUE(fs::is_symlink(dir.File("sub/mid")));
    EXPECT_EQ(ReadAll(dir.File("sub/new.wav")), "new");

    fs::create_symlink("b", dir.File("a"));
    fs::create_symlink("a", dir.File("b"));
    // a and b point at each other, so resolving never reaches a file; the output is invalid and
    // the link is left as it was.
    CSafeOutput loop(dir.File("a"));
    EXPECT_FALSE(loop.IsValid());
    EXPECT_TRUE(fs::is_symlink(dir.File("a")));
}

TEST(SafeOutputTest, RefusesTargetsThatAreNoPlainFileOrAreHeld)
{
    CTempDir dir;
    ::mkfifo(dir.File("pipe").c_str(), 0600);
    std::filesystem::create_directory(dir.File("folder"));
    WriteText(dir.File("held.wav"), "x");
    const int holder = ::open(dir.File("held.wav").c_str(), O_RDONLY);
    // The exclusive flock stays held on this descriptor during the loop below. The test expects
    // such a locked target to be refused even inside the same process.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    for (const std::string& target :
         {std::string("/dev/null"), dir.File("pipe"), dir.File("folder"), dir.File("held.wav")})
    {
        SCOPED_TRACE(target);
        CSafeOutput out(target);
        EXPECT_FALSE(out.IsValid());
        // Commit on an invalid output must fail and touch nothing.
        EXPECT_FALSE(out.Commit());
    }
    ::close(holder);
    struct stat st
    {
    };
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // /dev/null must still be the character device; it must not have been replaced by a regular
    // file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(ReadAll(dir.File("held.wav")), "x");
}

TEST(SafeOutputTest, LeftoversOfEndedProcessesAreRemovedAndLiveOnesKept)
{
    CTempDir dir;
    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getpid());
    const std::string deadPart = ".song.wav.tessaro-part-" + dead + "-Ab12Cd.wav";
    const std::string livePart = ".song.wav.tessaro-part-" + alive + "-Ab12Cd.wav";
    const std::string deadWork = "tessaro-work-" + dead + "-xY3zQ9.wav";
    // This name has a dead process id but no random part, so it does not fit the pattern and must
    // be kept.
    const std::string notOurs = ".song.wav.tessaro-part-" + dead + ".wav"; // no random part
    for (const auto& name : {deadPart, livePart, deadWork, notOurs})
        WriteText(dir.File(name), "x");

    // Only deadPart is removed, so the count is 1. livePart carries this process's id, and
    // other.wav only names the folder and need not exist.
    EXPECT_EQ(CSafeOutput::RemoveStaleBeside(dir.File("other.wav")), 1);
    // Of the names with this prefix, only deadWork has an ended process id, so the count is 1.
    EXPECT_EQ(COwnedTempFile::RemoveStale(dir.Path(), "tessaro-work-"), 1);
    auto left = Others(dir.Path(), {});
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept{notOurs, livePart};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

TEST(CancelSignalTest, FirstSignalAsksToStopSecondRemovesTemporaryFilesAndExits)
{
    CTempDir dir;
    const std::string path = dir.File("tessaro-work-1-abcdef.wav");
    WriteText(path, "x");
    // EXPECT_EXIT runs the block in a child process. If the first SIGINT does not set Requested,
    // the child exits with 1. The second signal must delete the registered file and exit with
    // kExitCode, so reaching _exit(2) would also fail the test.
    EXPECT_EXIT(
        {
            CCancelSignal::Install();
            CCancelSignal::RegisterTemporary(path);
            ::raise(SIGINT);
            if (!CCancelSignal::Requested()) ::_exit(1);
            ::raise(SIGTERM);
            ::_exit(2);
        },
        ::testing::ExitedWithCode(CCancelSignal::kExitCode), "");
    // The child deleted the file on the shared file system, so the parent no longer sees it.
    EXPECT_FALSE(std::filesystem::exists(path));
}
