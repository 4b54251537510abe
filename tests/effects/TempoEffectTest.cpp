/*
 * Tests CTempoEffect in two ways: its static helpers, and Run on WAVE files generated in a
 * temporary directory. The helpers map a tempo index from 1 to 8 to a factor pair, a percentage
 * text and the old and new play times. Each Run test sets the effect's public fields and runs it
 * with the callbacks of a Logged. It then checks the return code, the log lines, the sink messages
 * and the output file. With no output set, that file is the input's stem plus "_newtempo.wav".
 */
#include "effects/TempoEffect.h"

#include "EffectTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Holds a log that collects every line the effect reports and a sink that records its messages.
// The callbacks point back into this object (the sink's address and a lambda capturing this), so a
// Logged has to stay where it was built.
struct Logged
{
    std::vector<std::string> lines;
    CRecordingMessageSink sink;
    EffectCallbacks cb;
    Logged()
    {
        cb.sink = &sink;
        cb.log = [this](const std::string& line) { lines.push_back(line); };
    }
};
} // namespace

TEST(TempoEffectTest, TableGivesFactorsTextAndPlayTimes)
{
    struct Row
    {
        int index;
        int l, m;
        const char* text;
    };
    // Index i means a tempo of 25·i %, and l/m is 4/i reduced, the factor by which the play time
    // grows. For example, index 3 gives 4/3 and " 75%", and index 8 gives 1/2 and "200%". Texts
    // under 100 % are padded with a leading space to four characters.
    const Row rows[] = {{1, 4, 1, " 25%"}, {2, 2, 1, " 50%"}, {3, 4, 3, " 75%"}, {4, 1, 1, "100%"},
                        {5, 4, 5, "125%"}, {6, 2, 3, "150%"}, {7, 4, 7, "175%"}, {8, 1, 2, "200%"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        int l = 0, m = 0;
        ASSERT_TRUE(CTempoEffect::Factors(row.index, l, m));
        EXPECT_EQ(l, row.l);
        EXPECT_EQ(m, row.m);
        EXPECT_EQ(CTempoEffect::TempoText(row.index), row.text);
    }
    int l, m;
    // Indices outside 1 to 8 are refused.
    EXPECT_FALSE(CTempoEffect::Factors(0, l, m));
    EXPECT_FALSE(CTempoEffect::Factors(9, l, m));

    CTempDir dir;
    // 205 s of 8-bit mono silence at 8000 Hz. Only the length matters, which is 3 min 25 s.
    ASSERT_TRUE(WriteSignal(dir.File("long.wav"), 1, 8000, 8, 205 * 8000,
                            [](uint32_t, int) { return 0.0; }));
    // Index 3 is 75 %, so the new play time is the old one times 4/3.
    const auto times = CTempoEffect::PlayTimesFor(dir.File("long.wav"), 3);
    EXPECT_EQ(times.oldTime, " 00:03:25");
    EXPECT_EQ(times.newTime, " 00:04:33"); // trunc(4.0 / 3 * 205) = 273 s
    // A file that cannot be opened gives unknown times, without the leading space of a known time.
    const auto unknown = CTempoEffect::PlayTimesFor(dir.File("none.wav"), 3);
    EXPECT_EQ(unknown.oldTime, "??:??:??");
    EXPECT_EQ(unknown.newTime, "??:??:??");
}

TEST(TempoEffectTest, HundredPercentQuitsWithoutWriting)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 1, 44100, 16, 10000, 440));
    CTempoEffect effect;
    effect.input = dir.File("in.wav");
    // Index 4 is 100 % (l = m = 1), so Run reports no change after three log lines.
    effect.tempoIndex = 4;
    Logged run;
    EXPECT_EQ(effect.Run(run.cb), kEffectNoChange);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"Starting Tempo Conversion",
                                                   "No change requested,", "so quitting."}));
    EXPECT_FALSE(fs::exists(dir.File("in_newtempo.wav")));
}

TEST(TempoEffectTest, ChangesLengthAndKeepsOrDropsThePitchAtTheSameLevel)
{
    // A 700 Hz tone (between the vocoder's bins) after 0.1 s of silence and before another.
    const double hz = 700.0;
    // 35280 frames are 0.8 s at 44100 Hz. The tone runs from 0.1 s (4410) to 0.7 s (30870),
    // leaving 0.1 s of silence at each end.
    const uint32_t frames = 35280, begin = 4410, end = 30870;
    const std::vector<std::string> corrected = {"Starting Tempo Conversion", "Resampling...",
                                                "Begin pitch correction...", "done."};
    const std::vector<std::string> uncorrected = {"Starting Tempo Conversion", "Resampling...",
                                                  "No pitch correction,", "process completed."};
    struct Row
    {
        int index; // 25 % steps
        bool correct;
        int channels;
    };
    // Each tempo is run both with and without pitch correction, in mono or stereo.
    const Row rows[] = {{1, true, 1},  {1, false, 1}, {2, true, 2},  {2, false, 1}, {3, true, 1},
                        {3, false, 1}, {5, true, 2},  {5, false, 1}, {8, true, 1},  {8, false, 2}};
    for (const auto& row : rows)
    {
        // For example, index 2 (50 %) gives stretch 2, so the 35280 input frames become about
        // 70560.
        const double stretch = 4.0 / row.index; // output length / input length
        SCOPED_TRACE(std::to_string(25 * row.index) + " %" +
                     (row.correct ? ", corrected" : ", uncorrected"));
        CTempDir dir;
        ASSERT_TRUE(WriteSignal(dir.File("in.wav"), row.channels, 44100, 16, frames,
                                [&](uint32_t i, int) {
                                    return i >= begin && i < end
                                               ? 0.5 * std::sin(2 * M_PI * hz * i / 44100)
                                               : 0.0;
                                }));
        CTempoEffect effect;
        effect.input = dir.File("in.wav");
        effect.tempoIndex = row.index;
        effect.correctPitch = row.correct;
        effect.quality = 2;
        Logged run;
        ASSERT_EQ(effect.Run(run.cb), kEffectDone);
        EXPECT_EQ(run.lines, row.correct ? corrected : uncorrected);
        // A successful run shows no messages to the user.
        EXPECT_TRUE(run.sink.Texts().empty());

        const Signal in = ReadSignal(dir.File("in.wav"));
        const Signal out = ReadSignal(dir.File("in_newtempo.wav"));
        EXPECT_EQ(out.channels, row.channels);
        EXPECT_EQ(out.rate, 44100);
        EXPECT_NEAR(out.frames, frames * stretch, 1.0);
        // The measuring window keeps 2000 input frames away from the tone's edges, mapped to
        // output positions. For index 8 (stretch 0.5) it spans frames 3205 to 14435.
        const auto from = static_cast<uint32_t>((begin + 2000) * stretch),
                   to = static_cast<uint32_t>((end - 2000) * stretch);
        // Without correction the resampling moves the pitch by 1/stretch. Index 1 (stretch 4)
        // gives 175 Hz and index 8 (stretch 0.5) gives 1400 Hz. The tolerance is 0.5 %.
        const double want = row.correct ? hz : hz / stretch;
        for (int c = 0; c < row.channels; ++c)
        {
            SCOPED_TRACE(c);
            EXPECT_NEAR(ToneFrequency(out, c, from, to), want, want * 0.005);
            // Compares the output level with the input level over the matching window, allowing 1
            // dB either way.
            EXPECT_NEAR(LevelDb(out, c, from, to) - LevelDb(in, c, begin + 2000, end - 2000), 0.0,
                        1.0);
            // The sound starts and stops where the new tempo puts the input's (within 2 ms).
            const auto [on, off] = SoundingSpan(out, c);
            // 88 frames is the 2 ms allowance at 44100 Hz. For index 5 (stretch 0.8) the onset is
            // expected near frame 3528.
            EXPECT_NEAR(on, begin * stretch, 88);
            EXPECT_NEAR(off, end * stretch, 88);
        }
    }
}

TEST(TempoEffectTest, FailuresAreLoggedAndLeaveNoOutput)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 1, 44100, 16, 30000, 440));
    struct Row
    {
        const char* name;
        std::string input, output;
        std::string lastLine;
        int expected;
    };
    // Log lines can carry "\r\n" within one line. The first row leaves the output empty, so the
    // default name derived from "none" is the one checked.
    const Row rows[] = {
        {"missing input", dir.File("none.wav"), "", "Failed to open input\r\nfile, aborting.",
         kEffectInputError},
        {"output folder missing", dir.File("in.wav"), dir.File("no/x.wav"),
         "Failed to open output\r\nfile, aborting.", kEffectOutputError},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempoEffect effect;
        effect.input = row.input;
        effect.output = row.output;
        // Index 6 (150 %) is a real change, so Run goes on to open its files.
        effect.tempoIndex = 6;
        Logged run;
        EXPECT_EQ(effect.Run(run.cb), row.expected);
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.back(), row.lastLine);
        EXPECT_FALSE(fs::exists(row.output.empty() ? dir.File("none_newtempo.wav") : row.output));
    }

    // A cancel during the correction removes the half-made output.
    std::atomic<bool> cancel{false};
    CTempoEffect effect;
    effect.input = dir.File("in.wav");
    effect.tempoIndex = 3;
    Logged run;
    run.cb.cancel = &cancel;
    // Replacing the log drops the Logged collection. This callback raises the cancel flag as soon
    // as correction begins, so the cancel is seen mid-correction, with the output already open.
    run.cb.log = [&](const std::string& line)
    {
        if (line == "Begin pitch correction...") cancel = true;
    };
    EXPECT_EQ(effect.Run(run.cb), kEffectCancelled);
    EXPECT_FALSE(fs::exists(dir.File("in_newtempo.wav")));
}
