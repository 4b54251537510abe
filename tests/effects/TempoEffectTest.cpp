#include "effects/TempoEffect.h"

#include "EffectTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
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
    EXPECT_FALSE(CTempoEffect::Factors(0, l, m));
    EXPECT_FALSE(CTempoEffect::Factors(9, l, m));

    CTempDir dir;
    ASSERT_TRUE(WriteSignal(dir.File("long.wav"), 1, 8000, 8, 205 * 8000, [](uint32_t, int) { return 0.0; }));
    const auto times = CTempoEffect::PlayTimesFor(dir.File("long.wav"), 3);
    EXPECT_EQ(times.oldTime, " 00:03:25");
    EXPECT_EQ(times.newTime, " 00:04:33"); // trunc(4.0 / 3 * 205) = 273 s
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
    effect.tempoIndex = 4;
    Logged run;
    EXPECT_EQ(effect.Run(run.cb), kEffectNoChange);
    EXPECT_EQ(run.lines, (std::vector<std::string>{"Starting Tempo Conversion", "No change requested,", "so quitting."}));
    EXPECT_FALSE(fs::exists(dir.File("in_newtempo.wav")));
}

TEST(TempoEffectTest, ChangesLengthAndKeepsOrDropsThePitch)
{
    const double hz = 48 * 44100.0 / 2048;
    const uint32_t frames = 44100;
    struct Row
    {
        const char* name;
        int index;
        bool correct;
        int channels;
        double lengthFactor;
        double expectHz;
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {"50 % without correction: twice as long, an octave down", 2, false, 1, 2.0, hz / 2,
         {"Starting Tempo Conversion", "Resampling...", "No pitch correction,", "process completed."}},
        {"200 % with correction: half as long, same pitch", 8, true, 2, 0.5, hz,
         {"Starting Tempo Conversion", "Resampling...", "Begin pitch correction...", "done."}},
        {"125 % with correction", 5, true, 1, 0.8, hz,
         {"Starting Tempo Conversion", "Resampling...", "Begin pitch correction...", "done."}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        ASSERT_TRUE(WriteTone(dir.File("in.wav"), row.channels, 44100, 16, frames, hz));
        CTempoEffect effect;
        effect.input = dir.File("in.wav");
        effect.tempoIndex = row.index;
        effect.correctPitch = row.correct;
        effect.quality = 2;
        Logged run;
        ASSERT_EQ(effect.Run(run.cb), kEffectDone);
        EXPECT_EQ(run.lines, row.log);
        EXPECT_TRUE(run.sink.Texts().empty());
        const Signal out = ReadSignal(dir.File("in_newtempo.wav"));
        EXPECT_EQ(out.channels, row.channels);
        EXPECT_EQ(out.rate, 44100);
        // Only whole filter blocks come out: up to one block short of the exact length.
        const double exact = frames * row.lengthFactor;
        EXPECT_LE(out.frames, exact);
        EXPECT_GT(out.frames, exact - 1300);
        for (int c = 0; c < row.channels; ++c)
            EXPECT_NEAR(ToneFrequency(out, c, 6000, out.frames - 3000), row.expectHz, row.expectHz * 0.01);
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
    const Row rows[] = {
        {"missing input", dir.File("none.wav"), "", "Failed to open input\r\nfile, aborting.", kEffectInputError},
        {"output folder missing", dir.File("in.wav"), dir.File("no/x.wav"), "Failed to open output\r\nfile, aborting.",
         kEffectOutputError},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempoEffect effect;
        effect.input = row.input;
        effect.output = row.output;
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
    run.cb.log = [&](const std::string& line) {
        if (line == "Begin pitch correction...") cancel = true;
    };
    EXPECT_EQ(effect.Run(run.cb), kEffectCancelled);
    EXPECT_FALSE(fs::exists(dir.File("in_newtempo.wav")));
}
