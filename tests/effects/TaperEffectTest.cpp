/*
 * Tests CTaperEffect, which rewrites a WAVE file in place with an exponential fade-in, an
 * exponential fade-out and appended silence. The first test predicts each output sample from the
 * input, the gain curve and truncation toward zero, and checks the status titles posted for each
 * stage. The second checks the static gain and length helpers at their ends. The third checks that
 * short, missing and unsupported files are refused with one message and left byte-identical.
 */
#include "effects/TaperEffect.h"

#include "EffectTestUtil.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

TEST(TaperEffectTest, FadesBothEndsAndAddsSilence)
{
    struct Row
    {
        const char* name;
        int channels;
        int bits;
    };
    for (const Row& row : {Row{"16-bit mono", 1, 16}, Row{"8-bit stereo", 2, 8}})
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string path = dir.File("t.wav");
        // Six seconds of a constant level, long enough to pass the five-second minimum with room
        // for a one-second fade-out.
        const uint32_t frames = 6 * 44100;
        const double level = 0.75;
        ASSERT_TRUE(WriteSignal(path, row.channels, 44100, row.bits, frames,
                                [&](uint32_t, int) { return level; }));
        const Signal before = ReadSignal(path);

        CTaperEffect taper;
        taper.file = path;
        taper.leadInMs = 10;
        taper.leadOutMs = 1000;
        taper.silenceMs = 1000;
        std::vector<std::string> titles;
        EffectCallbacks cb;
        // Status titles arrive once per stage, in this order.
        cb.status = [&](const std::string& t) { titles.push_back(t); };
        ASSERT_EQ(taper.Run(cb), kEffectDone);
        EXPECT_EQ(titles, (std::vector<std::string>{"Tapering lead-in.", "Tapering lead-out.",
                                                    "Adding silence at end of track."}));

        const Signal after = ReadSignal(path);
        // 1000 ms of silence at 44100 Hz adds 44100 frames.
        ASSERT_EQ(after.frames, frames + 44100);
        const double unit = row.bits == 8 ? 128.0 : 32768.0;
        // Predicts the written sample by scaling to integer units, applying the gain and
        // truncating toward zero, e.g. 16-bit 0.75 is 24576 units times the gain.
        auto faded = [&](uint32_t i, double gain)
        { return std::trunc(before.At(i, 0) * unit * gain) / unit; };
        // 10 ms at 44100 Hz is 441 frames with tau = 73.5.
        for (uint32_t i = 0; i < 441; ++i)
            for (int c = 0; c < row.channels; ++c)
                ASSERT_EQ(after.At(i, c), faded(i, 1 - std::exp(-static_cast<double>(i) / 73.5)))
                    << i;
        // Gain is exactly zero on the first frame.
        EXPECT_EQ(after.At(0, 0), 0.0);
        // The first frame after the lead-in is untouched.
        EXPECT_EQ(after.At(441, 0), before.At(441, 0));
        // 1000 ms of fade-out is 44100 frames with tau 44100 / 6 = 7350; only channel 0 is checked
        // here and in the silence.
        for (uint32_t i = 0; i < 44100; ++i)
            ASSERT_EQ(after.At(frames - 44100 + i, 0),
                      faded(frames - 44100 + i, std::exp(-static_cast<double>(i) / 7350.0)))
                << i;
        // The frame just before the fade-out starts is unchanged.
        EXPECT_EQ(after.At(frames - 44101, 0), before.At(frames - 44101, 0));
        for (uint32_t i = frames; i < after.frames; ++i)
            ASSERT_EQ(after.At(i, 0), 0.0);
    }
}

TEST(TaperEffectTest, GainCurvesStartAndEndWhereExpected)
{
    // The lead-in reaches 1 - e^-6 on its last frame, not a full 1.
    EXPECT_EQ(CTaperEffect::LeadInGain(0, 441), 0.0);
    EXPECT_NEAR(CTaperEffect::LeadInGain(440, 441), 1 - std::exp(-6.0 * 440 / 441), 1e-12);
    EXPECT_EQ(CTaperEffect::LeadOutGain(0, 88200), 1.0);
    EXPECT_NEAR(CTaperEffect::LeadOutGain(88199, 88200), std::exp(-6.0 * 88199 / 88200), 1e-12);
    // 10 ms at 44100 Hz is 10 * 44100 / 1000 = 441 frames.
    EXPECT_EQ(CTaperEffect::FramesFor(10, 44100), 441u);
}

TEST(TaperEffectTest, RefusesShortFilesAndLeavesThemAlone)
{
    CTempDir dir;
    // 4 * 44100 + 39690 frames is 4.9 s, just under the limit, while long.wav at exactly 5 s must
    // be accepted.
    ASSERT_TRUE(WriteTone(dir.File("short.wav"), 2, 44100, 16, 4 * 44100 + 39690, 440)); // 4.9 s
    ASSERT_TRUE(WriteTone(dir.File("long.wav"), 2, 44100, 16, 5 * 44100, 440));
    // Six seconds of 24-bit stereo (6-byte frames), so the refusal comes from the format and not
    // from the length.
    CWaveBuilder()
        .Header(2, 44100, 24)
        .Chunk("data", std::vector<uint8_t>(6 * 6 * 44100, 0x40))
        .Save(dir.File("wide.wav"));
    const auto wideBytes = ReadFileBytes(dir.File("wide.wav"));
    const auto shortBytes = ReadFileBytes(dir.File("short.wav"));
    const auto longBytes = ReadFileBytes(dir.File("long.wav"));
    struct Row
    {
        const char* name;
        std::string file;
        bool optionsOn;
        int expected;
        const char* message;
    };
    const Row rows[] = {
        {"4.9 s is too short", dir.File("short.wav"), true, kEffectRefused,
         "To perform this operation, the WAVE file \nmust be at least 5 seconds in length."},
        {"missing file", dir.File("none.wav"), true, kEffectInputError,
         "Could not open the input WAVE file."},
        {"all options off", dir.File("long.wav"), false, kEffectDone, nullptr},
        {"24-bit samples", dir.File("wide.wav"), true, kEffectRefused,
         "Unsupported audio format: only 8- or 16-bit mono or stereo WAVE files can be tapered."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        EffectCallbacks cb;
        cb.sink = &sink;
        CTaperEffect taper;
        taper.file = row.file;
        // All three stages switch together; with all off the run succeeds silently and the file is
        // untouched.
        taper.leadIn = taper.leadOut = taper.addSilence = row.optionsOn;
        EXPECT_EQ(taper.Run(cb), row.expected);
        if (row.message)
            EXPECT_EQ(sink.Texts(), std::vector<std::string>{row.message});
        else
            EXPECT_TRUE(sink.Texts().empty());
    }
    // No row, including the successful one with every stage off, may change any file.
    EXPECT_EQ(ReadFileBytes(dir.File("wide.wav")), wideBytes);
    EXPECT_EQ(ReadFileBytes(dir.File("short.wav")), shortBytes);
    EXPECT_EQ(ReadFileBytes(dir.File("long.wav")), longBytes);
}
