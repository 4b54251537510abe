/*
 * Runs the info command on a generated tone and on files that cannot be opened, checking its
 * report lines, its exit code and the open result it prints.
 */
#include "CliRunner.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(InfoCommandTest, DescribesAWaveFileLineByLine)
{
    CTempDir dir;
    const std::string file = dir.File("tone.wav");
    // 2.5 s at 44.1 kHz is 110250 frames. The report below shows "2 s", so the seconds are printed
    // whole.
    ASSERT_EQ(RunCli({"tone", file, "--seconds", "2.5"}).exitCode, 0);
    const CliResult r = RunCli({"info", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    for (const char* line :
         {"Mode: 1000\n", "Format: 44.1 kHz 16 Bit Stereo WAVE\n", "Text: 0 2 16 4 44100 5 1411\n",
          "Length: 110250 frames, 2 s\n", "BitRate: 1411200\n"})
        EXPECT_TRUE(Contains(r.out, line)) << line << r.Printed();
}

TEST(InfoCommandTest, OpenFailureGivesTheResultCodeAndExitOne)
{
    CTempDir dir;
    // A RIFF header whose form type is "AVI " rather than "WAVE".
    std::ofstream(dir.File("bad.wav"), std::ios::binary) << "RIFF\x04\0\0\0AVI ";
    const struct
    {
        const char* name;
        std::string file;
        const char* said;
    } rows[] = {
        {"missing", dir.File("none.wav"), "Open failed: 1"},
        {"not a WAVE file", dir.File("bad.wav"), "Open failed: 3"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = RunCli({"info", row.file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(Contains(r.out + r.err, row.said)) << r.Printed();
    }
}
