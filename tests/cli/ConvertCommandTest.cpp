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

TEST(ConvertCommandTest, PrintsTheResultAndExitsWithIt)
{
    CTempDir dir;
    const std::string in = dir.File("in.wav");
    CWaveBuilder().Header(2, 44100, 16).Chunk("data", CountingFrames(2000)).Save(in);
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
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Whole);
}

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
