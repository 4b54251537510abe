// play and record with the file sound backend: what is played, what is recorded and appended,
// and what a killed or starved recording leaves.
#include "CliRunner.h"
#include "ProcessUtil.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace
{
// At 8000 frames a second, one second of 16-bit stereo is 8000 × 4 = 32000 bytes, a figure the
// record checks rely on.
constexpr int kRate = 8000;
constexpr const char* kFormat = "0 2 16 4 8000 5 192";

// Each run gets a 30-second timeout and selects its sound backend through TESSARO_AUDIO.
CliOptions FileAudio(const std::string& backend)
{
    CliOptions options;
    options.timeoutSeconds = 30;
    options.env["TESSARO_AUDIO"] = backend;
    return options;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches as well: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

off_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    // stat follows links; a missing file counts as size 0, so polling before the take exists just
    // keeps waiting.
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}
} // namespace

TEST(PlayCommandTest, PlaysFromTheGivenSecondToTheEnd)
{
    CTempDir dir;
    // Three seconds of input; the check below relies on frame i having a left sample of i.
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(3 * kRate));
    const std::string out = dir.File("out.wav");
    const CliResult r =
        RunCli({"play", in, "--from", "1"}, FileAudio("file:out=" + out + ",speed=8"));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.Printed();
    // " 00:00:0" matches a printed position under ten seconds.
    EXPECT_TRUE(Contains(r.out + r.err, " 00:00:0")) << r.Printed();
    EXPECT_TRUE(Contains(r.out + r.err, "End of play")) << r.Printed();
    const CanonicalWave w = ReadCanonicalWave(out);
    // Starting at 1 s leaves two seconds, 16000 frames, to play.
    ASSERT_GE(w.data.size() / 4, 2u * kRate);
    for (uint32_t i = 0; i < 2 * kRate; ++i)
        ASSERT_EQ(LeftSample16(w.data, i), static_cast<uint16_t>(kRate + i)) << i;
}

TEST(PlayCommandTest, RefusesWhatItCannotPlay)
{
    CTempDir dir;
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    } rows[] = {
        {"no file", {"play"}, 2},
        {"bad start", {"play", "x.wav", "--from", "soon"}, 2},
        {"missing file", {"play", dir.File("missing.wav")}, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Exit 2 marks a usage error and exit 1 a file that fails. "x.wav" never exists, so the
        // bad start must be caught before any file is opened.
        const CliResult r = RunCli(row.args, FileAudio("null"));
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.Printed();
    }
}

TEST(RecordCommandTest, RecordsAndAppendsWaveFiles)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(5000));
    const std::string take = dir.File("take.wav");
    const CliOptions env = FileAudio("file:in=" + in + ",speed=8");
    CliResult r = RunCli({"record", take, "--seconds", "1", "--format", kFormat}, env);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.Printed();
    const CanonicalWave first = ReadCanonicalWave(take);
    // One second needs at least 8000 × 4 = 32000 data bytes.
    EXPECT_GE(first.dataSize, 4u * kRate);
    // The header's data size must match the bytes actually present.
    EXPECT_EQ(first.dataSize, first.data.size());

    r = RunCli({"record", take, "--seconds", "1", "--format", kFormat, "--append"}, env);
    ASSERT_FALSE(r.timedOut);
    ASSERT_EQ(r.exitCode, 0) << r.Printed();
    const CanonicalWave both = ReadCanonicalWave(take);
    EXPECT_GE(both.dataSize, first.dataSize + 4u * kRate);
    EXPECT_EQ(both.dataSize, both.data.size());
    // The appended take must begin with the first take, byte for byte.
    EXPECT_TRUE(std::equal(first.data.begin(), first.data.end(), both.data.begin()));

    // Appending in another layout would garble the file: refused, file untouched.
    r = RunCli({"record", take, "--seconds", "1", "--format", "0 1 16 2 8000 5 192", "--append"},
               env);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.Printed();
    // The file keeps its 44-byte header plus the data of both takes, so the refused append wrote
    // nothing.
    EXPECT_EQ(ReadFileBytes(take).size(), both.data.size() + 44);
}

TEST(RecordCommandTest, DropoutsAreSaidAsTheyHappenAndTheTakeIsKeptWithItsList)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(5000));
    const std::string take = dir.File("take.wav");
    // A 4096-frame drop at 2 s and a 50 ms stall (at 8 times the speed) at 3 s of input,
    // well after the take begins.
    const CliResult r = RunCli({"record", take, "--seconds", "4", "--format", kFormat},
                               FileAudio("file:in=" + in + ",speed=8,drop=2:4096,stall=3:50"));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.Printed();
    // Both dropouts are reported while the take runs, each under ten seconds in.
    EXPECT_EQ(CountOf(r.err, "record: dropout at 00:00:0"), 2u) << r.Printed();
    EXPECT_TRUE(Contains(r.err, "record: 2 dropouts, listed in " + take + ".dropouts.txt"))
        << r.Printed();
    // The output must report "Recorded 4." and then the rest of the length.
    EXPECT_TRUE(Contains(r.out, "Recorded 4.")) << r.Printed();

    const CanonicalWave w = ReadCanonicalWave(take);
    // Four seconds need 4 × 4 × 8000 = 128000 bytes, so the dropouts cost no length.
    EXPECT_GE(w.dataSize, 4u * 4 * kRate);
    const std::vector<uint8_t> list = ReadFileBytes(take + ".dropouts.txt");
    const std::string text(list.begin(), list.end());
    // One line per dropout.
    EXPECT_EQ(CountOf(text, "\n"), 2u) << text;
    // The lines on the error stream are the lines of the list, in order.
    const size_t firstLine = text.find('\n');
    EXPECT_TRUE(Contains(r.err, "dropout at " + text.substr(0, firstLine) + "\n")) << text;
    EXPECT_TRUE(Contains(r.err, "dropout at " + text.substr(firstLine + 1))) << text;

    // A clean take says nothing of dropouts and leaves no list.
    const CliResult clean = RunCli({"record", take, "--seconds", "1", "--format", kFormat},
                                   FileAudio("file:in=" + in + ",speed=8"));
    EXPECT_EQ(clean.exitCode, 0) << clean.Printed();
    EXPECT_FALSE(Contains(clean.err, "dropout")) << clean.Printed();
    // The first take left a list at this same path, so the clean take must remove that stale list.
    EXPECT_FALSE(std::filesystem::exists(take + ".dropouts.txt"));
}

TEST(RecordCommandTest, AKilledRecordingKeepsAllButItsLastSecondReadable)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(5000));
    const std::string take = dir.File("take.wav");
    CChildProcess p;
    // speed=4 makes the file grow at four times real speed; output goes to the log for failure
    // messages.
    ASSERT_TRUE(p.Start({TESSARO_CLI, "record", take, "--seconds", "1000", "--format", kFormat},
                        {{"TESSARO_AUDIO", "file:in=" + in + ",speed=4"}}, dir.File("log")));
    constexpr off_t kBytesPerSecond = 4 * kRate;
    bool grew = false;
    // Polls for up to 2000 × 10 ms = 20 s, until the file passes 44 + 7 × 32000 / 2 = 112044
    // bytes, 3.5 s of data. The assignment in the condition keeps the result for the assert after
    // the loop.
    for (int i = 0; i < 2000 && !(grew = FileSize(take) > 44 + 7 * kBytesPerSecond / 2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // SIGKILL gives the recorder no chance to rewrite its header before it ends.
    p.Stop(SIGKILL);
    ASSERT_TRUE(grew) << ReadText(dir.File("log"));
    EXPECT_EQ(p.Signal(), SIGKILL);

    const CanonicalWave w = ReadCanonicalWave(take);
    const off_t written = static_cast<off_t>(w.data.size());
    EXPECT_LE(static_cast<off_t>(w.dataSize), written);
    // The header's data size may lag the bytes on disk, but by less than one second, 32000 bytes.
    EXPECT_LT(written - static_cast<off_t>(w.dataSize), kBytesPerSecond)
        << "header more than a second behind";
    // 36 is the canonical header's size before the data chunk's own size field.
    EXPECT_EQ(w.riffSize, w.dataSize + 36);
    CAudioFile reader;
    ASSERT_EQ(reader.Open(take, MODE_WAVE_READ), 0);
    // The reader takes its length from the header, so the frames it sees are dataSize / 4.
    EXPECT_EQ(reader.GetLength(), w.dataSize / 4);
}

TEST(RecordCommandTest, AWaveRecordingStoppedByAFullDiskReportsTheSecondsKept)
{
    CTempDir dir;
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(5000));
    const std::string take = dir.File("take.wav");
    // A file size limit stands in for a full disk: writes past it fail (the signal it would
    // raise is ignored, as a full disk raises none). 64 blocks hold about half a second.
    const std::string script =
        "trap '' XFSZ; ulimit -f 64; exec \"$0\" record \"$1\" --seconds 5 --format '" +
        std::string(kFormat) + "'";
    const CliResult r = RunProgram({"/bin/sh", "-c", script, TESSARO_CLI, take},
                                   FileAudio("file:in=" + in + ",speed=8"));
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.Printed();
    EXPECT_TRUE(Contains(r.out + r.err, "Recorder stopped: Disk Error")) << r.Printed();
    CAudioFile kept;
    ASSERT_EQ(kept.Open(take, MODE_WAVE_READ), 0);
    // The seconds come from the frames readable in the kept file, and the printed figure must
    // match them at two decimals: 4000 frames would read "Recorded 0.50 seconds".
    const double seconds = static_cast<double>(kept.GetLength()) / kRate;
    ASSERT_GT(seconds, 0.2);
    char line[64];
    std::snprintf(line, sizeof line, "Recorded %.2f seconds", seconds);
    EXPECT_TRUE(Contains(r.out + r.err, line)) << r.Printed();
}

TEST(LiveCommandsTest, CtrlCEndsPlayAndRecordAsTheirEndWould)
{
    CTempDir dir;
    // Two minutes at real speed: only the signal can end either run in time.
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(120 * kRate));
    const std::string take = dir.File("take.wav");
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        std::string backend;
        const char* said;
    };
    const Row rows[] = {
        {"play", {"play", in}, "file:out=" + dir.File("out.wav") + ",speed=1", "Interrupted"},
        {"record",
         {"record", take, "--seconds", "1000", "--format", kFormat},
         "file:in=" + in + ",speed=1",
         "Recorded "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string log = dir.File(std::string(row.name) + ".log");
        std::vector<std::string> argv{TESSARO_CLI};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        CChildProcess p;
        // Output goes to a log, so the loop below can watch for the first position.
        ASSERT_TRUE(p.Start(argv, {{"TESSARO_AUDIO", row.backend}}, log));
        // Under way once it has printed its first position.
        for (int i = 0; i < 3000 && p.Running() && !Contains(ReadText(log), "00:00"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(p.Running()) << ReadText(log);
        // SIGINT, allowing 30 s to finish.
        p.Stop(SIGINT, 30.0);
        // No signal and exit 0: the interrupt ends the run the way reaching its end would.
        EXPECT_EQ(p.Signal(), 0) << ReadText(log);
        EXPECT_EQ(p.ExitCode(), 0) << ReadText(log);
        EXPECT_TRUE(Contains(ReadText(log), row.said)) << ReadText(log);
    }
    // The stopped recording is a whole WAVE file.
    const CanonicalWave w = ReadCanonicalWave(take);
    EXPECT_EQ(w.dataSize, w.data.size());
    EXPECT_EQ(w.riffSize, w.dataSize + 36);
}
