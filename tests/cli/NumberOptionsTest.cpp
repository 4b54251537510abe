#include "RunCommand.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
const std::string kCli = TESSARO_CLI;

// Every file in the folder with its bytes, so that any file made or changed shows.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = ReadFileBytes(e.path().string());
    return files;
}
} // namespace

TEST(NumberOptionsTest, BadNumbersGiveTheUsageAndExitTwoWritingNothing)
{
    CTempDir dir;
    const std::string in = ShellQuote(dir.File("in.wav"));
    ASSERT_EQ(RunCommand(kCli + " tone " + in + " --seconds 6 --freq 1000").exitCode, 0);
    std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/aac_tone.aac",
                               dir.File("song.aac"));
    const std::string out = ShellQuote(dir.File("out.wav"));
    const std::string aac = ShellQuote(dir.File("song.aac"));
    const std::string rows[] = {
        "tone " + out + " --seconds abc",
        "tone " + out + " --seconds 2x",
        "tone " + out + " --seconds ''",
        "tone " + out + " --seconds -1",
        "tone " + out + " --seconds 1e9",
        "tone " + out + " --seconds nan",
        "tone " + out + " --seconds",
        "tone " + out + " --freq ten",
        "tone " + out + " --freq 30000",
        "tone " + out + " --format '0 2 16 4 44100 5'",
        "tone " + out + " --format '0 2 16 4 44100 5 192 7'",
        "tone " + out + " --format '0 2 16 4 44100x 5 192'",
        "tone " + out + " --format '0 2 16 4 0 5 192'",
        "tone " + out + " --format",
        "convert " + in + " " + out + " '0 2 16 4 -44100 5 128'",
        "convert " + in + " " + out + " '0 2 16 4 22050 5 128 trailing'",
        "resample " + in + " " + out + " 22050abc",
        "resample " + in + " " + out + " 0",
        "pitch " + in + " " + out + " --ratio 3",
        "pitch " + in + " " + out + " --ratio 1.5x",
        "pitch " + in + " " + out + " --interval 13",
        "pitch " + in + " " + out + " --interval 5 --quality 9",
        "tempo " + in + " " + out + " --tempo 9",
        "tempo " + in + " " + out + " --tempo 4.5",
        "tempo " + in + " " + out + " --tempo 4 --quality x",
        "taper " + in + " --lead-in 20ms",
        "taper " + in + " --silence 99999999999999999999",
        "excerpt " + in + " " + out + " --in 1 --out x --create",
        "excerpt " + in + " " + out + " --in -1 --out 2 --create",
        "extract " + in + " " + ShellQuote(dir.File("tracks/")) + " --interval 1e5",
        "extract " + in + " " + ShellQuote(dir.File("tracks/")) + " --start-track 101",
        "play " + in + " --from -1",
        "play " + in + " --from 1.5",
        "record " + out + " --seconds 0",
        "record " + out + " --seconds 1 --format '0 2 16 4 44100 5 abc'",
        "tag " + aac + " --track 256",
        "tag " + aac + " --track 3x --artist A",
        "tag " + aac + " --genre 200",
    };
    const auto before = Snapshot(dir.Path());
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row);
        const CommandResult r = RunCommand("TESSARO_AUDIO=null " + kCli + " " + row);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("usage: tessaro-cli "), std::string::npos) << r.output;
        EXPECT_TRUE(Snapshot(dir.Path()) == before);
    }
}

TEST(NumberOptionsTest, WellFormedNumbersAreTakenAsWritten)
{
    CTempDir dir;
    const std::string tone = ShellQuote(dir.File("t.wav"));
    const CommandResult r = RunCommand(
        kCli + " tone " + tone + " --seconds +0.5 --freq 1000 --format '0 1 16 2 22050 5 192'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Wrote 11025 frames"), std::string::npos) << r.output;
    const CommandResult info = RunCommand(kCli + " info " + tone);
    EXPECT_NE(info.output.find("Length: 11025 frames"), std::string::npos) << info.output;
}
