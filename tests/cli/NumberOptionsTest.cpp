/*
 * Runs tessaro-cli with malformed or out-of-range numbers across its commands and checks that each
 * is refused with exit code 2, an empty standard output and that command's usage line on standard
 * error. A folder snapshot taken before the loop and compared after every row shows that no
 * refused command created or changed a file. A second test passes well-formed numbers, including a
 * leading plus sign, and checks that the tone length follows exactly from them.
 */
#include "CliRunner.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
// Every file in the folder with its bytes, so that any file made or changed shows.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& folder)
{
    // Keyed by path in an ordered map, so == compares both the set of files and their bytes,
    // whatever order the directory iterator yields them in.
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = ReadFileBytes(e.path().string());
    return files;
}
} // namespace

TEST(NumberOptionsTest, BadNumbersGiveTheUsageAndExitTwoWritingNothing)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    // The input must exist before the rows run, so that commands which open it reach their number
    // check rather than failing on a missing file.
    ASSERT_EQ(RunCli({"tone", in, "--seconds", "6", "--freq", "1000"}).exitCode, 0);
    std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/aac_tone.aac",
                               dir.File("song.aac"));
    const std::string out = dir.File("out.wav");
    const std::string aac = dir.File("song.aac");
    const std::string tracks = dir.File("tracks/");
    const std::vector<std::string> rows[] = {
        {"tone", out, "--seconds", "abc"},
        {"tone", out, "--seconds", "2x"},
        {"tone", out, "--seconds", ""},
        {"tone", out, "--seconds", "-1"},
        {"tone", out, "--seconds", "1e9"},
        {"tone", out, "--seconds", "nan"},
        {"tone", out, "--seconds"},
        {"tone", out, "--freq", "ten"},
        {"tone", out, "--freq", "30000"},
        {"tone", out, "--format", "0 2 16 4 44100 5"},
        {"tone", out, "--format", "0 2 16 4 44100 5 192 7"},
        {"tone", out, "--format", "0 2 16 4 44100x 5 192"},
        {"tone", out, "--format", "0 2 16 4 0 5 192"},
        {"tone", out, "--format"},
        {"convert", in, out, "0 2 16 4 -44100 5 128"},
        {"convert", in, out, "0 2 16 4 22050 5 128 trailing"},
        {"resample", in, out, "22050abc"},
        {"resample", in, out, "0"},
        {"pitch", in, out, "--ratio", "3"},
        {"pitch", in, out, "--ratio", "1.5x"},
        {"pitch", in, out, "--interval", "13"},
        {"pitch", in, out, "--interval", "5", "--quality", "9"},
        {"tempo", in, out, "--tempo", "9"},
        {"tempo", in, out, "--tempo", "4.5"},
        {"tempo", in, out, "--tempo", "4", "--quality", "x"},
        {"taper", in, "--lead-in", "20ms"},
        {"taper", in, "--silence", "99999999999999999999"},
        {"excerpt", in, out, "--in", "1", "--out", "x", "--create"},
        {"excerpt", in, out, "--in", "-1", "--out", "2", "--create"},
        {"extract", in, tracks, "--interval", "1e5"},
        {"extract", in, tracks, "--start-track", "101"},
        {"play", in, "--from", "-1"},
        {"play", in, "--from", "1.5"},
        {"record", out, "--seconds", "0"},
        {"record", out, "--seconds", "1", "--format", "0 2 16 4 44100 5 abc"},
        {"tag", aac, "--track", "256"},
        {"tag", aac, "--track", "3x", "--artist", "A"},
        {"tag", aac, "--genre", "200"},
    };
    // Taken after in.wav and song.aac exist, so they are part of the baseline; writing out.wav or
    // anything under tracks/, or altering either input, makes a later comparison fail.
    const auto before = Snapshot(dir.Path());
    CliOptions noSound;
    // Play and record rows select the backend named null instead of any default one.
    noSound.env["TESSARO_AUDIO"] = "null";
    for (const auto& row : rows)
    {
        // Joins the arguments with spaces, such as "tone <out> --seconds abc ", so a failure names
        // its row.
        std::string name;
        for (const std::string& a : row)
            name += a + " ";
        SCOPED_TRACE(name);
        const CliResult r = RunCli(row, noSound);
        EXPECT_EQ(r.exitCode, 2) << r.Printed();
        EXPECT_EQ(r.out, "");
        // What was wrong, then the usage line.
        EXPECT_TRUE(Contains(r.err, "usage: tessaro-cli " + row[0] + " ")) << r.Printed();
        // Compared after every row rather than once at the end, so the first row that wrote
        // anything is the one reported.
        EXPECT_TRUE(Snapshot(dir.Path()) == before);
    }
}

TEST(NumberOptionsTest, WellFormedNumbersAreTakenAsWritten)
{
    CTempDir dir;
    const std::string tone = dir.File("t.wav");
    const CliResult r = RunCli(
        {"tone", tone, "--seconds", "+0.5", "--freq", "1000", "--format", "0 1 16 2 22050 5 192"});
    ASSERT_EQ(r.exitCode, 0) << r.Printed();
    // Half a second at 22050 frames a second gives 0.5 × 22050 = 11025 frames.
    EXPECT_TRUE(Contains(r.out, "Wrote 11025 frames")) << r.Printed();
    const CliResult info = RunCli({"info", tone});
    // Reading the file back with info shows that the length is in the written file and not only in
    // the message.
    EXPECT_TRUE(Contains(info.out, "Length: 11025 frames")) << info.Printed();
}
