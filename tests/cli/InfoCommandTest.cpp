#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
const std::string kCli = TESSARO_CLI;
}

TEST(InfoCommandTest, DescribesAWaveFileLineByLine)
{
    CTempDir dir;
    const std::string file = dir.File("tone.wav");
    ASSERT_EQ(RunCommand(kCli + " tone " + ShellQuote(file) + " --seconds 2.5").exitCode, 0);
    CommandResult r = RunCommand(kCli + " info " + ShellQuote(file));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("Mode: 1000\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Format: 44.1 kHz 16 Bit Stereo WAVE\n"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Text: 0 2 16 4 44100 5 1411\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Length: 110250 frames, 2 s\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("BitRate: 1411200\n"), std::string::npos) << r.output;
}

TEST(InfoCommandTest, OpenFailureGivesTheResultCodeAndExitOne)
{
    CTempDir dir;
    CommandResult missing = RunCommand(kCli + " info " + ShellQuote(dir.File("none.wav")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Open failed: 1"), std::string::npos) << missing.output;

    std::ofstream(dir.File("bad.wav"), std::ios::binary) << "RIFF\x04\0\0\0AVI ";
    CommandResult bad = RunCommand(kCli + " info " + ShellQuote(dir.File("bad.wav")));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("Open failed: 3"), std::string::npos) << bad.output;
}
