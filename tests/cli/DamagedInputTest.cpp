// Crafted, damaged and special input files given to every tessaro-cli command: each must end
// promptly with a failure it names, never crash, hang, or leave a result that looks whole.
#include "CliRunner.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "eq/EqProfile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// A hung command is killed after 20 s, so a hang fails the row instead of the whole run.
CliResult Cli(const std::vector<std::string>& args, const std::string& audio = "")
{
    // The runner kills the command after 20 s and reports it as timed out.
    CliOptions options;
    options.timeoutSeconds = 20;
    // TESSARO_AUDIO is set only when an audio backend is named; otherwise the command inherits the
    // runner's default environment.
    if (!audio.empty()) options.env["TESSARO_AUDIO"] = audio;
    return RunCli(args, options);
}

// 16-bit stereo with the given block align and channel count written into the header.
void SaveCrafted(const std::string& path, uint16_t channels, uint16_t align, uint16_t bits = 16)
{
    // Writes the header field by field, with the RIFF size given as 0, a 16-byte fmt chunk and
    // format tag 1. The byte rate is 22050 times align, so it always agrees with the crafted block
    // align rather than with the channels and bits.
    CWaveBuilder w;
    w.Raw("RIFF")
        .U32(0)
        .Raw("WAVE")
        .Raw("fmt ")
        .U32(16)
        .U16(1)
        .U16(channels)
        .U32(22050)
        .U32(22050u * align)
        .U16(align)
        .U16(bits);
    // A data chunk of 44100 counting frames follows, whatever the header claims.
    w.Chunk("data", CountingFrames(44100));
    w.Save(path);
}

// Counts occurrences of part in text. Each search restarts one character after the last hit, so
// overlapping matches count too: Count("aaa", "aa") is 2.
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void SaveText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// Each row gives a header whose block align or channel count does not fit 16-bit stereo, or is at
// the 16-bit maximum of 65535.
TEST(DamagedInputTest, CraftedWaveHeadersAreRefusedWithoutCrashOrOutput)
{
    CTempDir dir;
    struct Row
    {
        const char* name;
        uint16_t channels, align, bits;
    };
    const Row rows[] = {
        {"align 3", 2, 3, 16},
        {"align 2", 2, 2, 16},
        {"align 1", 2, 1, 16},
        {"align 65535", 2, 65535, 16},
        {"65535 channels", 65535, 65535, 16},
        {"65535 8-bit channels", 65535, 65535, 8},
    };
    const std::string out = dir.File("out.wav");
    const std::string played = dir.File("played.wav");
    // The same crafted.wav path is overwritten for every row.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string in = dir.File("crafted.wav");
        SaveCrafted(in, row.channels, row.align, row.bits);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"convert", in, out, "0 2 16 4 44100 5 128"},
              std::vector<std::string>{"resample", in, out, "44100"}})
        {
            SCOPED_TRACE(args[0]);
            const CliResult r = Cli(args);
            EXPECT_GE(r.exitCode, 1) << r.Printed();
            // An exit code from 1 to 9 is a converter result code; a crash or a timeout from the
            // runner would land outside that range.
            EXPECT_LE(r.exitCode, 9) << r.Printed(); // a result code, not a signal or a timeout
            EXPECT_FALSE(fs::exists(out));
        }
        // play goes through the file backend into played.wav and must fail with 1.
        const CliResult p = Cli({"play", in}, "file:out=" + played + ",speed=50");
        EXPECT_EQ(p.exitCode, 1) << p.Printed();
    }
}

TEST(DamagedInputTest, FifoInputEndsEveryCommandAtOnce)
{
    CTempDir dir;
    const std::string fifo = dir.File("f.wav");
    // No process ever opens the FIFO for writing, so a command that waits on it for data would
    // block forever. The 20 s timeout from Cli turns such a hang into a failed row.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string& f = fifo;
    const std::string out = dir.File("o.wav");
    const std::vector<std::string> commands[] = {
        {"info", f},
        {"convert", f, out, "0 2 16 4 22050 5 128"},
        {"resample", f, out, "22050"},
        {"reverse", f, out},
        {"pitch", f, out, "--ratio", "1.5"},
        {"tempo", f, out, "--tempo", "6"},
        {"posteq", f, out},
        {"taper", f},
        {"extract", f, dir.Path()},
        {"excerpt", f, out, "--in", "0", "--out", "1", "--create"},
        {"tag", f},
        {"tag", f, "--title", "x"},
        {"eq-profile", "show", f},
        {"play", f},
    };
    for (const auto& c : commands)
    {
        SCOPED_TRACE(c[0] + " " + c[1]);
        // The "null" backend lets play start without a real device, so it too meets the FIFO.
        const CliResult r = Cli(c, "null");
        EXPECT_FALSE(r.timedOut) << "hung on the FIFO";
        EXPECT_NE(r.exitCode, 0) << r.Printed();
    }
}

TEST(DamagedInputTest, ProfileShowReadsOneRecordFromRegularFilesOnly)
{
    CTempDir dir;
    // /dev/zero never ends and a directory holds no file data; both must be refused with the
    // loader's reason.
    for (const std::string& path : {std::string("/dev/zero"), dir.Path()})
    {
        SCOPED_TRACE(path);
        const CliResult r = Cli({"eq-profile", "show", path});
        EXPECT_EQ(r.exitCode, 1) << r.Printed();
        EXPECT_TRUE(Contains(r.err, "Load failed. Reason:")) << r.Printed();
    }
    // A longer file is shown as its first record.
    const std::string big = dir.File("big.teq");
    // "new" writes a valid profile file, which the next step then makes longer.
    ASSERT_EQ(Cli({"eq-profile", "new", big}).exitCode, 0);
    {
        // The inner scope closes the stream, so the 100000 extra bytes are on disk before show
        // reads the file.
        std::ofstream(big, std::ios::binary | std::ios::app) << std::string(100000, 'x');
    }
    const CliResult r = Cli({"eq-profile", "show", big});
    EXPECT_EQ(r.exitCode, 0) << r.Printed();
    // Only the first record is read: the shown name is "big", the stem of the file, and the
    // appended bytes are ignored.
    EXPECT_TRUE(Contains(r.out, "name: big\n")) << r.Printed();
}

TEST(DamagedInputTest, TextFromFilesReachesTheTerminalEscaped)
{
    CTempDir dir;
    // A name with control bytes, ESC and BEL among them, that must never reach the terminal
    // unchanged.
    const std::string esc = "\x1b]0;owned\x07\x1b[2J";
    // A profile whose name field carries escape sequences.
    const std::string teq = dir.File("p.teq");
    ASSERT_EQ(Cli({"eq-profile", "new", teq}).exitCode, 0);
    {
        std::fstream f(teq, std::ios::binary | std::ios::in | std::ios::out);
        // Overwrites bytes at the offset the name field has inside EqProfile, which treats the
        // saved file as that struct's byte image.
        f.seekp(static_cast<std::streamoff>(offsetof(EqProfile, name)));
        f.write(esc.c_str(), static_cast<std::streamsize>(esc.size()));
    }
    const CliResult shown = Cli({"eq-profile", "show", teq});
    EXPECT_FALSE(Contains(shown.out + shown.err, "\x1b")) << shown.Printed();
    // The escape byte is shown as the literal text \x1b, and BEL as \x07.
    EXPECT_TRUE(Contains(shown.out, "\\x1b]0;owned\\x07")) << shown.Printed();

    // An MP3 tag with the same, shown by tag and by info.
    const std::string mp3 = dir.File("t.mp3");
    fs::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3", mp3);
    // The title carries the control bytes, while the artist is printable UTF-8 that must come
    // through unchanged.
    ASSERT_EQ(Cli({"tag", mp3, "--title", esc, "--artist", "Caf\xc3\xa9"}).exitCode, 0);
    for (const char* command : {"tag", "info"})
    {
        SCOPED_TRACE(command);
        const CliResult r = Cli({command, mp3});
        const std::string printed = r.out + r.err;
        EXPECT_EQ(r.exitCode, 0) << r.Printed();
        EXPECT_FALSE(Contains(printed, "\x1b")) << r.Printed();
        EXPECT_FALSE(Contains(printed, "\x07")) << r.Printed();
        EXPECT_TRUE(Contains(r.out, "Caf\xc3\xa9"))
            << "printable UTF-8 passes unchanged: " << r.Printed();
    }
}

TEST(DamagedInputTest, ALineBreakInATagFieldCannotForgeAnotherField)
{
    CTempDir dir;
    const std::string mp3 = dir.File("t.mp3");
    fs::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3", mp3);
    // Each line break is followed by text shaped like another field: "Title: forged" after a
    // newline, "Year: 1066" after a CR LF.
    ASSERT_EQ(
        Cli({"tag", mp3, "--artist", "A\nTitle: forged", "--album", "B\r\nYear: 1066"}).exitCode,
        0);
    // tag shows one field a line, info all on one line between " | ".
    for (const std::string command : {"tag", "info"})
    {
        SCOPED_TRACE(command);
        const CliResult r = Cli({command, mp3});
        // tag separates fields with newlines and info with " | ", so a forged field would show up
        // as a second separator followed by "Title: " or "Year: ".
        const std::string next = command == "tag" ? "\n" : " | ";
        EXPECT_EQ(r.exitCode, 0) << r.Printed();
        // Exactly one real Title and one real Year field may appear.
        EXPECT_EQ(Count(r.out, next + "Title: "), 1) << r.Printed();
        EXPECT_EQ(Count(r.out, next + "Year: "), 1) << r.Printed();
        // The line breaks are printed as the escape texts \x0a and \x0d, which keeps the forged
        // text inside its own field.
        EXPECT_TRUE(Contains(r.out, "Artist: A\\x0aTitle: forged")) << r.Printed();
        EXPECT_TRUE(Contains(r.out, "Album: B\\x0d\\x0aYear: 1066")) << r.Printed();
    }
}

TEST(DamagedInputTest, SuccessLinesNameFilesEscaped)
{
    CTempDir dir;
    // The file name itself carries an escape byte, so each command's success line must escape the
    // path it prints.
    const std::string base = dir.File("a\x1b[2J");
    const std::string tone = base + ".wav";
    // tone creates the file, and the four commands after it read it.
    std::vector<CliResult> runs = {Cli({"tone", tone, "--seconds", "1"})};
    runs.push_back(Cli({"reverse", tone, base + "_r.wav"}));
    runs.push_back(Cli({"pitch", tone, base + "_p.wav", "--cents", "100"}));
    runs.push_back(Cli({"posteq", tone, base + "_q.wav"}));
    runs.push_back(Cli({"play", tone}, "file:out=" + dir.File("played.wav") + ",speed=50"));
    for (const CliResult& r : runs)
    {
        EXPECT_EQ(r.exitCode, 0) << r.Printed();
        EXPECT_FALSE(Contains(r.out + r.err, "\x1b")) << r.Printed();
        EXPECT_TRUE(Contains(r.out, "a\\x1b[2J")) << r.Printed();
    }
}

TEST(DamagedInputTest, AProfileThatShowRefusesIsRefusedByPosteqToo)
{
    CTempDir dir;
    const std::string tone = dir.File("t.wav");
    ASSERT_EQ(Cli({"tone", tone, "--seconds", "1"}).exitCode, 0);
    const std::string empty = dir.File("empty.teq");
    // A zero-byte file saved as a profile.
    SaveText(empty, "");
    const std::string nanPeak = dir.File("nan.teq");
    ASSERT_EQ(Cli({"eq-profile", "new", nanPeak}).exitCode, 0);
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        std::fstream f(nanPeak, std::ios::binary | std::ios::in | std::ios::out);
        // Writes a quiet NaN over the compressor peak level at its struct offset, leaving the rest
        // of the valid profile as it was.
        f.seekp(static_cast<std::streamoff>(offsetof(EqProfile, compPeakLevel)));
        f.write(reinterpret_cast<const char*>(&nan), sizeof nan);
    }
    const struct Row
    {
        const char* name;
        std::string profile;
        std::string problem;
    } rows[] = {
        {"an empty file", empty, "The file is empty; it holds no profile."},
        {"a peak level that is no number", nanPeak, "The compressor peak level is not a number."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult shown = Cli({"eq-profile", "show", row.profile});
        EXPECT_EQ(shown.exitCode, 1) << shown.Printed();
        // show reports the loader's reason on standard output, while 701 expects posteq to give
        // the same reason on standard error.
        EXPECT_TRUE(Contains(shown.out, "refused by the loader: " + row.problem))
            << shown.Printed();
        const std::string out = dir.File("out.wav");
        const CliResult used = Cli({"posteq", tone, out, "--profile", row.profile});
        EXPECT_EQ(used.exitCode, 1) << used.Printed();
        EXPECT_TRUE(Contains(used.err, row.problem)) << used.Printed();
        // posteq must refuse the profile before it writes any output.
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(DamagedInputTest, InputsWithoutAudioAreFailuresThatWriteNothing)
{
    CTempDir dir;
    const std::string text = dir.File("notes.txt");
    SaveText(text, "These are notes, not audio.\nline two\n");
    const std::string noise = dir.File("noise.aac");
    {
        // 3000 bytes of repeatable noise: a linear congruential step from seed 7, keeping the top
        // 8 bits of each state.
        std::string bytes(3000, '\0');
        uint32_t seed = 7;
        for (char& c : bytes)
            c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
        SaveText(noise, bytes);
    }
    const std::string empty = dir.File("empty.wav");
    // A WAV whose header is valid but whose data chunk is empty.
    CWaveBuilder().Header(2, 44100, 16).Chunk("data", {}).Save(empty);
    const std::string out = dir.File("out.wav");
    // Each of the three inputs goes through all six writing commands; every run must fail with 1
    // and leave no out.wav.
    for (const std::string& in : {text, noise, empty})
    {
        const std::vector<std::string> commands[] = {
            {"convert", in, out, "0 2 16 4 44100 5 128"},
            {"resample", in, out, "22050"},
            {"reverse", in, out},
            {"pitch", in, out, "--ratio", "1.5"},
            {"tempo", in, out, "--tempo", "6"},
            {"posteq", in, out},
        };
        for (const auto& args : commands)
        {
            SCOPED_TRACE(args[0] + " " + in);
            const CliResult r = Cli(args);
            EXPECT_EQ(r.exitCode, 1) << r.Printed();
            EXPECT_FALSE(fs::exists(out)) << r.Printed();
        }
    }
    // The empty WAV gets its own message saying that nothing was written.
    const CliResult r = Cli({"convert", empty, out, "0 2 16 4 44100 5 128"});
    EXPECT_TRUE(Contains(r.err, "holds no audio; nothing was written")) << r.Printed();
}

TEST(DamagedInputTest, RequestsThatCannotBeCarriedOutAreNotReportedAsDone)
{
    CTempDir dir;
    const std::string tone = dir.File("tone.wav");
    ASSERT_EQ(Cli({"tone", tone, "--seconds", "6", "--freq", "1000"}).exitCode, 0);
    const std::string wide = dir.File("wide.wav");
    // 6 seconds of 24-bit stereo: 6 s × 44100 frames × 6 bytes a frame (2 channels × 3 bytes) =
    // 1587600 bytes, all set to 0x40.
    CWaveBuilder()
        .Header(2, 44100, 24)
        .Chunk("data", std::vector<uint8_t>(6 * 44100 * 6, 0x40))
        .Save(wide);
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        int code;
        const char* printed;
        std::string mustNotExist;
    };
    // Each request either fails with a named reason, or succeeds while saying it wrote nothing; in
    // both cases no file may be produced.
    const Row rows[] = {
        {"reverse 24-bit",
         {"reverse", wide, dir.File("r.wav")},
         1,
         "Unsupported audio format",
         dir.File("r.wav")},
        {"taper 24-bit", {"taper", wide}, 1, "Unsupported audio format", ""},
        {"resample to its own rate",
         {"resample", tone, dir.File("same.wav"), "44100"},
         0,
         "00 Success\nNothing was written: ",
         dir.File("same.wav")},
        {"extract without tracks", {"extract", tone, dir.Path()}, 1, "No tracks extracted!", ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = Cli(row.args);
        EXPECT_EQ(r.exitCode, row.code) << r.Printed();
        EXPECT_TRUE(Contains(r.out + r.err, row.printed)) << r.Printed();
        // An empty mustNotExist means the command names no output file to check.
        if (!row.mustNotExist.empty())
        {
            EXPECT_FALSE(fs::exists(row.mustNotExist));
        }
    }
    // Whatever the number parser says about "nan", no empty excerpt is counted as done.
    const std::string ex = dir.File("ex.wav");
    // "nan" is given for both excerpt bounds; the run must fail and must not claim any excerpt was
    // made.
    const CliResult r = Cli({"excerpt", tone, ex, "--in", "nan", "--out", "nan", "--create"});
    EXPECT_NE(r.exitCode, 0) << r.Printed();
    EXPECT_FALSE(Contains(r.out + r.err, "Excerpts performed")) << r.Printed();
}

TEST(DamagedInputTest, OpenFailuresSayWhetherTheFileIsMissingInUseOrDamaged)
{
    CTempDir dir;
    const std::string held = dir.File("held.wav");
    ASSERT_EQ(Cli({"tone", held, "--seconds", "1"}).exitCode, 0);
    const std::string m4a = dir.File("cut.m4a");
    {
        std::vector<uint8_t> bytes =
            ReadFileBytes(std::string(TESSARO_TEST_DATA) + "/m4a_tone_lc.m4a");
        // Keeps only the first half of a valid M4A, so the file opens but is damaged.
        bytes.resize(bytes.size() / 2);
        std::ofstream(m4a, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // Another operation holds the file the way the file object does.
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // An exclusive, non-blocking flock that must succeed here, so the commands find the file
    // already locked.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        const char* said;
    };
    const std::string out = dir.File("o.wav");
    const Row rows[] = {
        {"info on a held file", {"info", held}, "is in use by another operation"},
        {"convert a held file",
         {"convert", held, out, "0 1 16 2 44100 5 128"},
         "is in use by another operation"},
        {"reverse a held file", {"reverse", held, out}, "is in use by another operation"},
        {"info on a cut M4A", {"info", m4a}, "is damaged"},
        {"info on a missing file", {"info", dir.File("none.wav")}, "does not exist"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = Cli(row.args);
        EXPECT_NE(r.exitCode, 0) << r.Printed();
        // Each kind of open failure has its own message: in use, damaged or does not exist.
        EXPECT_TRUE(Contains(r.err, row.said)) << r.Printed();
    }
    ::close(fd);
}
