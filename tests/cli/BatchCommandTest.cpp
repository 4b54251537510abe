// tessaro-cli batch: several files into one folder, several at once, stopped by Ctrl-C.
#include "CliCase.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// Writes a 16-bit stereo WAV of a steady sine tone with the given number of frames at the given
// rate, for the batch runs to convert.
void WriteTone(const std::string& path, uint32_t frames, int rate)
{
    // Four bytes a frame: two channels of two bytes each, so 30000 frames take 120000 bytes.
    std::vector<uint8_t> data(static_cast<size_t>(frames) * 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        // Amplitude 9000 keeps the tone well inside the 16-bit range; the same value feeds both
        // channels.
        const auto s = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 441.7 * i / rate));
        // The left sample goes at byte 4i and the right at 4i+2, both copied in the host's byte
        // order.
        std::memcpy(&data[4 * static_cast<size_t>(i)], &s, 2);
        std::memcpy(&data[4 * static_cast<size_t>(i) + 2], &s, 2);
    }
    CWaveBuilder().Header(2, rate, 16).Chunk("data", data).Save(path);
}

// Counts the entries directly in folder whose file name contains part, without descending into
// subfolders; an empty part is found in every name, so it counts all entries.
size_t CountWith(const std::string& folder, const std::string& part)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().filename().string().find(part) != std::string::npos;
    return n;
}
} // namespace

TEST(BatchCommandTest, ConvertsEveryFileInOrderAndSaysWhatWentWrong)
{
    CTempDir dir;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        WriteTone(dir.File(name), 30000 - 9000 * (name[0] - 'a'), 44100);
    // A file with a .wav name that holds plain text, for the row that expects an open failure.
    std::ofstream(dir.File("bad.wav")) << "not audio";
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    // The expected header below shows this format text as "44.1 kHz/128 Stereo Q5 MP3".
    const std::string mp3 = "1 2 16 4 44100 5 128";
    // This preamble states three files, so only the two three-file rows start their output with
    // it.
    const std::string head = "*** CONVERSION STARTING ***\n\nNumber of files to process: 3\n"
                             "Target Folder: " +
                             out + "\nSelected Output Format: 44.1 kHz/128 Stereo Q5 MP3\n";
    const CliCase rows[] = {
        {"three files, two at once",
         {"batch", dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav"), "--out", out,
          "--format", mp3, "--jobs", "2"},
         0,
         head + "[1] a.wav => a.mp3: 00 Success\n[2] b.wav => b.mp3: 00 Success\n"
                "[3] c.wav => c.mp3: 00 Success\n\nJob complete. Summary:\n"
                "3 Files submitted, 3 conversions completed.\n",
         "",
         out + "/c.mp3",
         ""},
        {"again: every output is there, which is no failure",
         {"batch", dir.File("a.wav"), dir.File("b.wav"), dir.File("c.wav"), "--out", out,
          "--format", mp3},
         0,
         head + "[1] a.wav => a.mp3: 15 File exists; skipped\n"
                "[2] b.wav => b.mp3: 15 File exists; skipped\n"
                "[3] c.wav => c.mp3: 15 File exists; skipped\n\nJob complete. Summary:\n"
                "3 Files submitted, 0 conversions completed.\n",
         "",
         "",
         ""},
        {"an unreadable file fails the run, the others are converted",
         {"batch", dir.File("bad.wav"), dir.File("a.wav"), "--out", out, "--format",
          "0 1 16 2 22050 5 128", "--jobs", "4"},
         1,
         "[1] bad.wav => bad.wav: 01 Couldn't open input file.\n"
         "[2] a.wav => a.wav: 00 Success\n",
         "",
         "",
         ""},
        {"no folder", {"batch", dir.File("a.wav"), "--format", mp3}, 2, "", "usage:", "", ""},
        {"no inputs", {"batch", "--out", out, "--format", mp3}, 2, "", "usage:", "", ""},
        {"jobs out of range",
         {"batch", dir.File("a.wav"), "--out", out, "--format", mp3, "--jobs", "0"},
         2,
         "",
         "--jobs takes a number from 1 to 64",
         "",
         ""},
        {"bad format",
         {"batch", dir.File("a.wav"), "--out", out, "--format", "1 2 16"},
         2,
         "",
         "usage:",
         "",
         ""},
        {"folder missing",
         {"batch", dir.File("a.wav"), "--out", dir.File("nowhere"), "--format", mp3},
         1,
         "",
         "is not a folder",
         "",
         dir.File("nowhere")},
    };
    // Row 0 must run before row 1: the second run finds the three MP3s the first one wrote and
    // skips each of them with code 15, still exiting 0.
    CheckCliCase(rows[0], CliOut::Whole);
    CheckCliCase(rows[1], CliOut::Whole);
    // The remaining rows are compared with CliOut::Part, so their expected text only needs to
    // appear somewhere in the output. The bad.wav row uses a different format and writes a.wav, so
    // row 0's a.mp3 does not make it skip.
    for (size_t i = 2; i < std::size(rows); ++i)
        CheckCliCase(rows[i], CliOut::Part);
}

TEST(BatchCommandTest, ProgressLineIsRewrittenInPlaceOnATerminal)
{
    CTempDir dir;
    WriteTone(dir.File("a.wav"), 20000, 44100);
    WriteTone(dir.File("b.wav"), 20000, 44100);
    std::filesystem::create_directory(dir.File("out"));
    CliOptions terminal;
    // Makes the command behave as though standard error were a terminal, the case in which the
    // progress display is redrawn in place.
    terminal.stderrIsTerminal = true;
    const CliResult r = RunCli({"batch", dir.File("a.wav"), dir.File("b.wav"), "--out",
                                dir.File("out"), "--format", "0 2 16 4 22050 5 128"},
                               terminal);
    EXPECT_EQ(r.exitCode, 0) << r.Printed();
    // One line, drawn over with carriage returns and wiped at the end.
    EXPECT_TRUE(Contains(r.err, "\r100%")) << r.Printed();
    // Standard error holds no newline at all, so the progress line was only redrawn with carriage
    // returns and never completed as a line.
    EXPECT_EQ(r.err.find('\n'), std::string::npos) << r.Printed();
}

TEST(BatchCommandTest, CtrlCStopsEveryJobAndRemovesPartialOutputs)
{
    // tmp becomes the child's TMPDIR, so that any temporary files the batch makes can be checked
    // afterwards.
    CTempDir dir, tmp;
    std::vector<std::string> args = {TESSARO_CLI, "batch"};
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
    {
        // At 44100 Hz, 1500000 frames last about 34 seconds, so the four jobs are still writing
        // when the signal arrives.
        WriteTone(dir.File(name), 1500000, 44100);
        args.push_back(dir.File(name));
    }
    const std::string out = dir.File("out");
    std::filesystem::create_directory(out);
    for (const char* a : {"--out", out.c_str(), "--format", "0 2 16 4 22050 5 128", "--jobs", "4"})
        args.emplace_back(a);
    const std::string said = dir.File("said.txt");
    // The command runs in a forked child so that the test can send it SIGINT and read its exit
    // status.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
        ::freopen(said.c_str(), "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        // argv points into the strings in args, which stay alive in the child until execv replaces
        // it.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Stopped while several files are being written.
    int status = 0;
    // Set when the child exits on its own before the test could stop it.
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 2 ms until at least two ".tessaro-part-" partial outputs exist, meaning two jobs
    // are writing at the same time. The loop ends early if the child exits, and gives up after 60
    // s; in that case the signal is still sent.
    while (CountWith(out, ".tessaro-part-") < 2 && std::chrono::steady_clock::now() < deadline)
    {
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(ended) << "the batch ended before it could be stopped";
    ::kill(pid, SIGINT);
    ::waitpid(pid, &status, 0);
    // The child must exit by itself, not die from the signal, and 285 checks that it used code
    // 130, which is 128 plus SIGINT's number 2.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // An empty part matches every entry, so this checks that the output folder is empty: the
    // partial files are gone and no finished outputs remain.
    EXPECT_EQ(CountWith(out, ""), 0u);
    // Nothing may be left behind in the child's temporary folder either.
    EXPECT_EQ(CountWith(tmp.Path(), ""), 0u);
    std::ifstream text(said);
    // Reads the child's whole standard output into log.
    const std::string log((std::istreambuf_iterator<char>(text)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(Contains(log, "\n** Conversion halted by user. **\n")) << log;
    // A halted batch prints the halt line in place of the closing summary.
    EXPECT_FALSE(Contains(log, "Summary")) << log;
}
