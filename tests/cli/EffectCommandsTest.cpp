// The file effects and the track extractor from the terminal: each command prints what its
// dialog would say, exits with the outcome and makes its output file only on success.
#include "CliCase.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using Row = CliCase;

// Copies the two bytes of sample i (byte offsets 2i and 2i+1) into an int16_t, so sample 3 is
// bytes 6 and 7. memcpy avoids an unaligned read, and the value comes out in host byte order.
// There is no bounds check: data must hold at least 2(i+1) bytes.
int16_t LeftSample16Mono(const std::vector<uint8_t>& data, size_t i)
{
    int16_t v;
    std::memcpy(&v, &data[i * 2], 2);
    return v;
}

// A 16-bit stereo tone of the given length at 44.1 kHz.
std::string Tone(const CTempDir& dir, const std::string& name, int seconds, int hz = 1000)
{
    // EXPECT_EQ rather than ASSERT_EQ, because gtest's fatal assertions only work in functions
    // returning void. A failed tone still returns its path, and the calling test then fails on its
    // own checks.
    const std::string path = dir.File(name);
    EXPECT_EQ(
        RunCli({"tone", path, "--seconds", std::to_string(seconds), "--freq", std::to_string(hz)})
            .exitCode,
        0);
    return path;
}
} // namespace

// The exit codes in these rows follow one scheme: 0 when the shift is done or there is nothing to
// do, 2 for a usage error, and 1 for a failure at run time such as an input that cannot be opened.
// Interval 12 gives ratio 2^(12/12) = 2. Without OUT, the result is written beside the input as
// in_newpitch.wav.
TEST(PitchCommandTest, ShiftsOrSaysWhyNot)
{
    CTempDir dir;
    const std::string in = Tone(dir, "in.wav", 6);
    const Row rows[] = {
        {"by an interval",
         {"pitch", in, "--interval", "12", "--quality", "1"},
         0,
         "Pitch ratio 2.000000 (12.000 semitones), quality 1",
         "",
         dir.File("in_newpitch.wav"),
         ""},
        {"a ratio near 1",
         {"pitch", in, dir.File("near.wav"), "--ratio", "1.04"},
         0,
         "nothing to do",
         "",
         "",
         dir.File("near.wav")},
        {"neither ratio nor interval", {"pitch", in}, 2, "", "usage: tessaro-cli pitch", "", ""},
        {"both names and --overwrite",
         {"pitch", in, dir.File("both.wav"), "--ratio", "1.5", "--overwrite"},
         2,
         "",
         "give either OUT or --overwrite, not both",
         "",
         dir.File("both.wav")},
        {"cents and a ratio",
         {"pitch", in, dir.File("two.wav"), "--cents", "5", "--ratio", "1.5"},
         2,
         "",
         "usage: tessaro-cli pitch",
         "",
         dir.File("two.wav")},
        {"more than an octave in cents",
         {"pitch", in, dir.File("far.wav"), "--cents", "-1200.5"},
         2,
         "",
         "pitch: --cents takes a number from -1200 to 1200",
         "",
         dir.File("far.wav")},
        {"no cents at all",
         {"pitch", in, dir.File("zero.wav"), "--cents", "0"},
         0,
         "A shift of 0 cents: nothing to do.",
         "",
         "",
         dir.File("zero.wav")},
        {"a missing input",
         {"pitch", dir.File("none.wav"), dir.File("p.wav"), "--ratio", "1.5"},
         1,
         "",
         "Error: Unable to open input file.",
         "",
         dir.File("p.wav")},
    };
    // The snapshot is taken before any row runs and compared after all of them. Any row that
    // touched in.wav would therefore fail the test, even though no row here passes --overwrite.
    const auto before = ReadFileBytes(in);
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Part);
    EXPECT_EQ(ReadFileBytes(in), before) << "no row may write over the input";
}

namespace
{
// The fundamental of 16-bit mono samples from their rising zero crossings (interpolated)
// between from and to.
double FundamentalHz(const std::vector<uint8_t>& data, double rate, size_t from, size_t to)
{
    // Reads the samples as mono, so for these files the index counts frames.
    auto at = [&](size_t i) { return static_cast<double>(LeftSample16Mono(data, i)); };
    // -1 means "not found yet". A crossing position t always lies in (i, i+1] with i >= 0, so it
    // is never negative.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from; i + 1 < to; ++i)
    {
        const double a = at(i), b = at(i + 1);
        // Only a negative sample followed by a zero or positive one counts, so each period adds
        // one crossing, not two.
        if (!(a < 0 && b >= 0)) continue;
        // Linear interpolation between the two samples. For a = -300 and b = 100, t = i + 300/400
        // = i + 0.75. When b = 0, t = i + 1.
        const double t = static_cast<double>(i) + a / (a - b);
        if (first < 0) first = t;
        last = t;
        ++crossings;
    }
    // The span holds crossings - 1 whole periods between the first and last crossing. For example,
    // 442 crossings spread over 44100 samples give 441 * 44100 / 44100 = 441 Hz. With fewer than
    // two crossings, the result is 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
}
} // namespace

TEST(PitchCommandTest, CentsShiftByTheirAmountEvenTheSmallest)
{
    // Off every bin centre, with harmonics, as music is.
    CTempDir dir;
    constexpr double kRate = 44100, kHz = 441.43;
    // 3 s at 44.1 kHz is 132300 samples.
    std::vector<int> samples(static_cast<size_t>(kRate * 3));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double w = 2 * M_PI * kHz * static_cast<double>(i) / kRate;
        // The peak is at most 12000 * (1 + 0.2 + 0.1) = 15600, well inside the 16-bit range, so
        // nothing clips.
        samples[i] = static_cast<int>(std::lround(
            12000 * (std::sin(w) + 0.2 * std::sin(2 * w + 0.7) + 0.1 * std::sin(3 * w + 1.9))));
    }
    const std::string in =
        SaveWave(dir.File("in.wav"), 1, static_cast<int>(kRate), 16, SampleBytes(16, samples));
    // 13230 samples is 0.3 s, skipped at each end.
    const size_t from = 13230, to = samples.size() - 13230; // away from the ends
    const double measuredIn = FundamentalHz(ReadCanonicalWave(in).data, kRate, from, to);
    // Each shift is later compared against this measured value rather than kHz. Any bias in
    // FundamentalHz then cancels out of the ratio.
    ASSERT_NEAR(measuredIn, kHz, 0.01);
    for (const double cents : {1.0, 5.0, -31.77, 700.0})
    {
        SCOPED_TRACE(cents);
        const std::string out = dir.File("out.wav");
        // std::to_string writes six decimals ("700.000000"). out.wav is written over on each pass.
        const CliResult r = RunCli({"pitch", in, out, "--cents", std::to_string(cents)});
        ASSERT_EQ(r.exitCode, 0) << r.Printed();
        const double hz = FundamentalHz(ReadCanonicalWave(out).data, kRate, from, to);
        // 1200 * log2 turns a frequency ratio into cents. For 700 cents the ratio is 2^(700/1200)
        // ≈ 1.4983, so 441.43 Hz should measure about 661.4 Hz. The result must be within a
        // quarter cent.
        EXPECT_NEAR(1200 * std::log2(hz / measuredIn), cents, 0.25) << hz << " Hz";
    }
}

// The rows give the index for each tempo: 4 is 100 %, which changes nothing and writes no
// in_newtempo.wav. 6 is 150 %. 9 is past the accepted 1 to 8.
TEST(TempoCommandTest, ChangesTheTempoOrSaysWhyNot)
{
    CTempDir dir;
    const std::string in = Tone(dir, "in.wav", 6);
    const Row rows[] = {
        {"100 %",
         {"tempo", in, "--tempo", "4"},
         0,
         "so quitting.",
         "",
         "",
         dir.File("in_newtempo.wav")},
        {"150 % without pitch correction",
         {"tempo", in, "--tempo", "6", "--no-pitch-correction"},
         0,
         "process completed.",
         "",
         dir.File("in_newtempo.wav"),
         ""},
        {"a tempo index out of range",
         {"tempo", in, dir.File("t.wav"), "--tempo", "9"},
         2,
         "",
         "tempo: --tempo takes a number from 1 to 8, not \"9\"",
         "",
         dir.File("t.wav")},
    };
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Part);
}

// Without OUT, the copy is named from the input: in.wav gives in_reverse.wav, and a missing
// none.wav must leave no none_reverse.wav behind.
TEST(ReverseCommandTest, WritesTheReversedCopyOrSaysWhyNot)
{
    CTempDir dir;
    const std::string in = Tone(dir, "in.wav", 2);
    const Row rows[] = {
        {"beside the input", {"reverse", in}, 0, "Wrote", "", dir.File("in_reverse.wav"), ""},
        {"a missing file",
         {"reverse", dir.File("none.wav")},
         1,
         "",
         "Unable to open input file.",
         "",
         dir.File("none_reverse.wav")},
    };
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Part);
}

// taper works on its file in place, so no row names an output. The six-second tone passes the
// five-second minimum that short.wav fails.
TEST(TaperCommandTest, FadesInPlaceOrSaysWhyNot)
{
    CTempDir dir;
    const std::string in = Tone(dir, "in.wav", 6);
    const std::string shortFile = Tone(dir, "short.wav", 2);
    // Snapshot used to show that the rejected two-second file is left byte for byte as it was.
    const auto shortBefore = ReadFileBytes(shortFile);
    const Row rows[] = {
        {"lead-in and lead-out",
         {"taper", in, "--lead-in", "20", "--no-silence"},
         0,
         "Tapering lead-out.",
         "",
         "",
         ""},
        {"a lead-in out of range",
         {"taper", in, "--lead-in", "5"},
         2,
         "",
         "from 10 to 1000",
         "",
         ""},
        {"a file shorter than five seconds",
         {"taper", shortFile},
         1,
         "",
         "must be at least 5 seconds in length.",
         "",
         ""},
    };
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Part);
    EXPECT_TRUE(ReadFileBytes(shortFile) == shortBefore);
}

// --create lets the excerpt start a new file. When --out lies before --in, the command is refused
// as a usage error and makes no file.
TEST(ExcerptCommandTest, AppendsTheStretchOrSaysWhyNot)
{
    CTempDir dir;
    const std::string in = Tone(dir, "in.wav", 6);
    const Row rows[] = {
        {"into a new file",
         {"excerpt", in, dir.File("ex.wav"), "--in", "1", "--out", "2", "--create"},
         0,
         "1 Excerpts performed.",
         "",
         dir.File("ex.wav"),
         ""},
        {"out before in",
         {"excerpt", in, dir.File("ex2.wav"), "--in", "2", "--out", "1"},
         2,
         "",
         "excerpt: --out must not lie before --in",
         "",
         dir.File("ex2.wav")},
    };
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Part);
}

// A continuous tone has no silent gap to split at, so nothing is extracted: exit 1 and no
// track01.wav. A start track of 101 is refused as a usage error.
TEST(ExtractCommandTest, SaysWhatItFoundAndFailsWhenNothing)
{
    CTempDir dir;
    const std::string in = Tone(dir, "in.wav", 6);
    const Row rows[] = {
        {"a tone without gaps",
         {"extract", in, dir.Path()},
         1,
         "Extractor is looking for track 1.",
         "Track Extractor: No tracks extracted!",
         "",
         dir.File("track01.wav")},
        {"a start track out of range",
         {"extract", in, dir.Path(), "--start-track", "101"},
         2,
         "",
         "usage: tessaro-cli extract",
         "",
         ""},
    };
    for (const Row& row : rows)
        CheckCliCase(row, CliOut::Part);
}

TEST(EffectCommandsTest, InPlaceToolsKeepAChunkAfterTheData)
{
    // A LIST chunk body: the form "INFO", then an INAM subchunk with size 8 and the eight bytes
    // "My Song\0", 20 bytes in all.
    const std::vector<uint8_t> list = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 8,   0,
                                       0,   0,   'M', 'y', ' ', 'S', 'o', 'n', 'g', 0};
    struct InPlaceRow
    {
        const char* name;
        std::vector<std::string> args; // FILE stands for the file
        CliOptions options;
    };
    CTempDir dir;
    const std::string source = Tone(dir, "source.wav", 2, 500);
    CliOptions recordFromSource;
    recordFromSource.env["TESSARO_AUDIO"] = "file:in=" + source + ",speed=20";
    const InPlaceRow rows[] = {
        {"taper", {"taper", "FILE"}, {}},
        {"posteq in place", {"posteq", "FILE", "--overwrite"}, {}},
        {"pitch in place", {"pitch", "FILE", "--interval", "3", "--overwrite"}, {}},
        {"record appending", {"record", "FILE", "--seconds", "1", "--append"}, recordFromSource},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh six-second song.wav for each row, since every tool changes the file it works on.
        const std::string file = Tone(dir, "song.wav", 6);
        const auto plain = ReadFileBytes(file);
        CWaveBuilder withList;
        // Appends a LIST chunk after the whole canonical file: its id, its 32-bit size and the 20
        // body bytes, so 28 bytes after the data.
        withList.Bytes(plain).Raw("LIST").U32(static_cast<uint32_t>(list.size())).Bytes(list);
        withList.Save(file);

        std::vector<std::string> args = row.args;
        // Every "FILE" placeholder in the arguments is replaced by the real path.
        std::replace(args.begin(), args.end(), std::string("FILE"), file);
        const CliResult r = RunCli(args, row.options);
        ASSERT_EQ(r.exitCode, 0) << r.Printed();

        const auto bytes = ReadFileBytes(file);
        // The file must have kept at least the plain file plus the 8-byte chunk header plus the
        // 20-byte body.
        ASSERT_GE(bytes.size(), plain.size() + 8 + list.size());
        // The data size read from offset 40 assumes the data chunk header sits at 36, right after
        // a 36-byte canonical header. The byte is cast before << 24 so that a high bit does not
        // shift into the sign of an int.
        const uint32_t dataBytes =
            bytes[40] | bytes[41] << 8 | bytes[42] << 16 | static_cast<uint32_t>(bytes[43]) << 24;
        // RIFF chunks are padded to even length. A data size of 1001 would put LIST at 44 + 1001 +
        // 1 = 1046.
        const size_t listAt = 44 + dataBytes + (dataBytes & 1);
        // LIST must be the last thing in the file, with nothing dropped from it and nothing added
        // after it.
        ASSERT_EQ(bytes.size(), listAt + 8 + list.size());
        EXPECT_TRUE(std::equal(bytes.begin() + static_cast<long>(listAt),
                               bytes.begin() + static_cast<long>(listAt) + 4, "LIST"));
        EXPECT_TRUE(
            std::equal(list.begin(), list.end(), bytes.begin() + static_cast<long>(listAt) + 8));
        const uint32_t riff =
            bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        // The RIFF size counts everything after its own 8-byte header. So a tool that grew or
        // shrank the data must have rewritten it.
        EXPECT_EQ(riff, bytes.size() - 8);
    }
}
