// The progress line of the long file jobs: drawn on standard error when it is a terminal,
// absent when it is a pipe or a file, and never mixed into standard output.
#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
struct Row
{
    const char* name;
    std::vector<std::string> args; // IN, OUT and DIR stand for the input, output and a folder
};

std::vector<Row> Jobs()
{
    return {
        {"convert with a rate change", {"convert", "IN", "OUT", "0 1 16 2 22050 5 128"}},
        {"resample", {"resample", "IN", "OUT", "22050"}},
        {"pitch", {"pitch", "IN", "OUT", "--ratio", "1.5", "--quality", "1"}},
        {"tempo", {"tempo", "IN", "OUT", "--tempo", "6"}},
        {"reverse", {"reverse", "IN", "OUT"}},
        {"posteq", {"posteq", "IN", "OUT"}},
        {"extract", {"extract", "IN", "DIR"}},
    };
}

std::vector<std::string> Args(const Row& row, const CTempDir& dir, const std::string& in)
{
    std::vector<std::string> args;
    for (const std::string& a : row.args)
        args.push_back(a == "IN"    ? in
                       : a == "OUT" ? dir.File("out.wav")
                       : a == "DIR" ? dir.Path()
                                    : a);
    return args;
}

const std::regex kLine(R"(\r *[0-9]+%  elapsed [0-9]+:[0-9][0-9]  left (--:--|[0-9]+:[0-9][0-9]))");
} // namespace

TEST(ProgressLineTest, ATerminalSeesPercentElapsedAndTimeLeftThenAClearedLine)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    ASSERT_EQ(RunCli({"tone", in, "--seconds", "20", "--freq", "997"}).exitCode, 0);
    for (const Row& row : Jobs())
    {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir.File("out.wav"));
        CliOptions terminal;
        terminal.stderrIsTerminal = true;
        const CliResult r = RunCli(Args(row, dir, in), terminal);
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0) << r.Printed();
        EXPECT_TRUE(std::regex_search(r.err, kLine)) << r.Printed();
        // The last line drawn is blanked out again before the job ends.
        const size_t last = r.err.rfind("elapsed");
        ASSERT_NE(last, std::string::npos);
        EXPECT_TRUE(std::regex_search(r.err.substr(last), std::regex("\r +\r"))) << r.Printed();
        EXPECT_FALSE(Contains(r.out, "elapsed")) << r.Printed();
    }
}

TEST(ProgressLineTest, APipeGetsNoProgressLine)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    ASSERT_EQ(RunCli({"tone", in, "--seconds", "20", "--freq", "997"}).exitCode, 0);
    for (const Row& row : Jobs())
    {
        SCOPED_TRACE(row.name);
        std::filesystem::remove(dir.File("out.wav"));
        const CliResult r = RunCli(Args(row, dir, in));
        ASSERT_FALSE(r.timedOut);
        EXPECT_FALSE(Contains(r.err, "elapsed")) << r.Printed();
        EXPECT_FALSE(Contains(r.err, "\r")) << r.Printed();
        EXPECT_FALSE(Contains(r.out, "elapsed")) << r.Printed();
    }
}
