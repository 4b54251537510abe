/*
 * Runs the command-line tool at TESSARO_CLI through popen and checks its convert and resample
 * commands: each prints the converter's result text on stdout and exits with the result code,
 * while malformed arguments exit with 2.
 */
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace
{
struct RunResult
{
    int code = -1;
    std::string out;
};

// Returns the stdout text and the exit status; code stays -1 if popen fails or the process did not
// exit normally, and the shell discards stderr.
RunResult RunCli(const std::string& args)
{
    RunResult r;
    const std::string cmd = std::string(TESSARO_CLI) + " " + args + " 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        r.out += buf;
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Wraps an argument in single quotes for the shell, so spaces in temporary paths survive.
std::string Quote(const std::string& s)
{
    return "'" + s + "'";
}
} // namespace

TEST(ConvertCliTest, ConvertAndResamplePrintTheResultAndExitWithIt)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    CWaveBuilder().Header(2, 44100, 16).Chunk("data", CountingFrames(2000)).Save(in);
    struct Row
    {
        const char* name;
        std::string args;
        int code;
        const char* text;
    };
    // The format is passed as one quoted argument; resample takes a target rate, and from 44100 it
    // accepts 22050 but refuses 48000 with code 09.
    const Row rows[] = {
        {"convert to 8-bit mono",
         "convert " + Quote(in) + " " + Quote(dir.File("a.wav")) + " '0 1 8 1 44100 5 128'", 0,
         "00 Success\n"},
        {"convert with a refused ratio",
         "convert " + Quote(in) + " " + Quote(dir.File("b.wav")) + " '0 2 16 4 48000 5 128'", 9,
         "09 This ratio of sampling rates is not supported.\n"},
        {"convert a missing file",
         "convert " + Quote(dir.File("none.wav")) + " " + Quote(dir.File("c.wav")) +
             " '0 2 16 4 44100 5 128'",
         1, "01 Couldn't open input file.\n"},
        {"resample down", "resample " + Quote(in) + " " + Quote(dir.File("d.wav")) + " 22050", 0,
         "00 Success\n"},
        {"resample up, refused",
         "resample " + Quote(in) + " " + Quote(dir.File("e.wav")) + " 48000", 9,
         "09 This ratio of sampling rates is not supported.\n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto r = RunCli(row.args);
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.out, row.text);
    }
    // Only the accepted resample leaves a file; the refused one creates none.
    EXPECT_TRUE(std::filesystem::exists(dir.File("d.wav")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("e.wav")));
    // Usage errors are not result codes.
    EXPECT_EQ(RunCli("convert " + Quote(in) + " " + Quote(dir.File("f.wav")) + " '0 2 16'").code,
              2);
    EXPECT_EQ(RunCli("resample " + Quote(in) + " " + Quote(dir.File("f.wav")) + " fast").code, 2);
}
