// convert and resample: the result line on standard output, the result code as exit code,
// the dialog's messages on standard error, and an output only when the result is success.
#include "CliCase.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

namespace
{
using Row = CliCase;
} // namespace

// Each row runs convert, expects the exit code to equal the two-digit result code printed on
// standard output, and checks whether the output file exists.
TEST(ConvertCommandTest, PrintsTheResultAndExitsWithIt)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    // A 2000-frame 16-bit stereo input at 44100 Hz shared by all the rows.
    CWaveBuilder().Header(2, 44100, 16).Chunk("data", CountingFrames(2000)).Save(in);
    // The rows fill CliCase fields in order: a name, the arguments, the exit code, the expected
    // standard output and standard error, and then two paths. Rows that succeed put their output
    // in the first path; rows that fail put their target in the last.
    const Row rows[] = {
        {"to 8-bit mono",
         {"convert", in, dir.File("a.wav"), "0 1 8 1 44100 5 128"},
         0,
         "00 Success\n",
         "",
         dir.File("a.wav"),
         ""},
        {"a refused ratio",
         {"convert", in, dir.File("b.wav"), "0 2 16 4 48000 5 128"},
         9,
         "09 This ratio of sampling rates is not supported.\n",
         "File Conversion Error: 09 This ratio of sampling rates is not supported.",
         "",
         dir.File("b.wav")},
        {"a missing file",
         {"convert", dir.File("none.wav"), dir.File("c.wav"), "0 2 16 4 44100 5 128"},
         1,
         "01 Couldn't open input file.\n",
         "convert: " + dir.File("none.wav") + " does not exist",
         "",
         dir.File("c.wav")},
        {"a format that is not seven numbers",
         {"convert", in, dir.File("f.wav"), "0 2 16"},
         2,
         "",
         "usage: tessaro-cli convert",
         "",
         dir.File("f.wav")},
    };
    // Each row's output is compared with CliOut::Whole.
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Whole);
}

// Same scheme for resample: going from 44100 down to 22050 succeeds, going up to 48000 is refused
// with result 9, and a rate that is not a number is a usage error with exit 2.
TEST(ResampleCommandTest, PrintsTheResultAndExitsWithIt)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    CWaveBuilder().Header(2, 44100, 16).Chunk("data", CountingFrames(2000)).Save(in);
    const Row rows[] = {
        {"down",
         {"resample", in, dir.File("d.wav"), "22050"},
         0,
         "00 Success\n",
         "",
         dir.File("d.wav"),
         ""},
        {"up, refused",
         {"resample", in, dir.File("e.wav"), "48000"},
         9,
         "09 This ratio of sampling rates is not supported.\n",
         "",
         "",
         dir.File("e.wav")},
        {"a rate that is no number",
         {"resample", in, dir.File("f.wav"), "fast"},
         2,
         "",
         "resample: RATE takes a number from 1 to 384000, not \"fast\"",
         "",
         dir.File("f.wav")},
    };
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Whole);
}

namespace
{
// The "Text: " line info prints for path.
std::string FormatTextOf(const std::string& path)
{
    // Runs info on path and extracts the text of its "Text: " line, which is the format text the
    // other commands accept.
    const CliResult r = RunCli({"info", path});
    const size_t at = r.out.find("Text: ");
    // Returns an empty string when info fails or prints no such line, and the caller treats that
    // as a failure.
    if (r.exitCode != 0 || at == std::string::npos) return {};
    // Skips the six characters of "Text: " and stops at the next newline. For "Text: 0 2 16\n", at
    // is 0 and the newline is at 12, so this gives substr(6, 6), which is "0 2 16". If no newline
    // follows, npos makes the length huge and substr stops at the end of the string.
    return r.out.substr(at + 6, r.out.find('\n', at) - at - 6);
}
} // namespace

TEST(FormatTextTest, EveryTextInfoPrintsIsTakenBack)
{
    CTempDir dir;
    std::vector<std::string> files;
    // Eight silent WAVs covering 8, 16, 24 and 32 bits with one and two channels, each 4410 frames
    // (0.1 s at 44100 Hz).
    for (const int bits : {8, 16, 24, 32})
        for (const int channels : {1, 2})
        {
            const std::string name =
                dir.File("w" + std::to_string(bits) + "_" + std::to_string(channels) + ".wav");
            // Sample count is frames times channels, so the stereo files get 8820 zero samples.
            const std::vector<int> samples(static_cast<size_t>(4410 * channels), 0);
            files.push_back(SaveWave(name, channels, 44100, bits, SampleBytes(bits, samples)));
        }
    files.push_back(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3");
    // files[3] is w16_2.wav, since the loop order is 8 mono, 8 stereo, 16 mono, 16 stereo. It is
    // converted to an MP3 so that a file the program wrote itself is also checked.
    ASSERT_EQ(RunCli({"convert", files[3], dir.File("s.mp3"), "1 2 16 4 44100 5 128"}).exitCode, 0);
    files.push_back(dir.File("s.mp3"));
    CliOptions audio;
    // record takes its input from the file audio backend, playing files[3] at speed 8.
    audio.env["TESSARO_AUDIO"] = "file:in=" + files[3] + ",speed=8";

    for (const std::string& file : files)
    {
        const std::string text = FormatTextOf(file);
        SCOPED_TRACE(file + ": \"" + text + "\"");
        ASSERT_FALSE(text.empty());
        // A purely textual check: the format contains " 16 " or begins with "0 1 8 " or "0 2 8 ".
        const bool writable16 =
            Contains(text, " 16 ") || text.rfind("0 1 8 ", 0) == 0 || text.rfind("0 2 8 ", 0) == 0;
        // The text info printed is passed back to three commands that each take a format.
        const CliResult results[] = {
            RunCli({"convert", file, dir.File("c.wav"), text}),
            RunCli({"tone", dir.File("t.wav"), "--seconds", "0.1", "--format", text}),
            RunCli({"record", dir.File("r.wav"), "--seconds", "0.1", "--format", text}, audio),
        };
        for (const CliResult& r : results)
        {
            // None of the three may reject the text itself as malformed.
            EXPECT_FALSE(Contains(r.err, "takes seven whole numbers")) << r.Printed();
            // What cannot be written in that format is said as such, not as a bad text.
            if (r.exitCode == 2)
            {
                // A usage refusal (exit 2) may say the format cannot be written, but must not
                // quote the text back as bad input.
                EXPECT_FALSE(Contains(r.err, "not \"")) << r.Printed();
            }
        }
        // Only texts that begin with "0 " and pass writable16 must convert and make a tone
        // successfully. Record's result is checked only by the two tests above.
        if (text.rfind("0 ", 0) == 0 && writable16)
        {
            EXPECT_EQ(results[0].exitCode, 0) << results[0].Printed();
            EXPECT_EQ(results[1].exitCode, 0) << results[1].Printed();
            // Running info on the tone output gives back exactly the text that was passed in.
            EXPECT_EQ(FormatTextOf(dir.File("t.wav")), text) << "tone writes what it was given";
        }
    }
}
