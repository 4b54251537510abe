/*
 * Tests CReverseEffect, which writes a file whose frames run in the opposite order. The first test
 * writes signals where neighbouring samples differ, runs the effect and checks every output frame
 * against the mirrored input frame on each channel. The second sends MP3 input through a work file
 * in a redirected TMPDIR and checks that the work folder ends up empty. The last checks that each
 * failure posts one message, returns its code and leaves no output.
 */
#include "effects/ReverseEffect.h"

#include "EffectTestUtil.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

TEST(ReverseEffectTest, WritesEveryFrameInReverseWithChannelsInPlace)
{
    struct Row
    {
        const char* name;
        int channels;
        int bits;
        uint32_t frames;
    };
    // Lengths around the 1025-frame block and odd ones, so a lost or repeated frame shows.
    const Row rows[] = {
        {"16-bit stereo, one frame", 2, 16, 1},
        {"16-bit mono, 399 frames", 1, 16, 399},
        {"8-bit stereo, 401 frames", 2, 8, 401},
        {"8-bit mono, one block", 1, 8, 1025},
        {"16-bit mono, a block and one", 1, 16, 1026},
        {"16-bit stereo, 10000 frames", 2, 16, 10000},
        {"8-bit mono, 44101 frames", 1, 8, 44101},
        {"16-bit stereo, 100003 frames", 2, 16, 100003},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        // Each sample tells its frame and channel apart from every other.
        const double scale = row.bits == 8 ? 60.0 : 16000.0;
        // A ramp that wraps every 61 or 15991 frames, centred on zero, with channel 1 negated so
        // swapped channels show; e.g. 8-bit frame 30 is 30 / 60 - 0.5 = 0 on both channels.
        auto value = [&](uint32_t i, int c)
        {
            const uint32_t period = row.bits == 8 ? 61 : 15991;
            return ((i % period) / scale - 0.5) * (c == 0 ? 1 : -1);
        };
        ASSERT_TRUE(
            WriteSignal(dir.File("in.wav"), row.channels, 44100, row.bits, row.frames, value));
        // Expected values come from reading the input back, so quantisation in WriteSignal does
        // not affect the comparison.
        const Signal in = ReadSignal(dir.File("in.wav"));

        CReverseEffect effect;
        effect.input = dir.File("in.wav");
        // With no output set, the result goes beside the input as "_reverse.wav".
        ASSERT_EQ(effect.Run({}), kEffectDone);
        const Signal out = ReadSignal(dir.File("in_reverse.wav"));
        ASSERT_EQ(out.frames, row.frames);
        // Output frame m is source frame N - 1 - m.
        for (uint32_t m = 0; m < out.frames; ++m)
            for (int c = 0; c < row.channels; ++c)
                ASSERT_EQ(out.At(m, c), in.At(row.frames - 1 - m, c))
                    << "frame " << m << " channel " << c;
    }
}

TEST(ReverseEffectTest, MP3InputGoesThroughAWorkFileThatIsRemoved)
{
    CTempDir dir;
    CTempDir work;
    {
        CAudioFile mp3;
        mp3.SetMp3EncodeSettings(2, 44100, 128);
        ASSERT_EQ(mp3.Open(dir.File("song.mp3"), MODE_MP3_WRITE), 0);
        // Every one of the 44100 stereo frames holds the same packed value, so the decoded file is
        // not silent.
        std::vector<uint32_t> frames(44100, 0x10001000u);
        ASSERT_EQ(mp3.WriteFrames32(frames.data(), 44100), 44100u);
        mp3.Close();
    }
    // TMPDIR is redirected so the work file lands in a folder the test can inspect, then restored
    // before any assertion so a failure cannot leave it changed.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", work.Path().c_str(), 1);
    CReverseEffect effect;
    effect.input = dir.File("song.mp3");
    effect.output = dir.File("out.wav");
    const int rc = effect.Run({});
    if (oldTmp)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_EQ(rc, kEffectDone);
    const Signal out = ReadSignal(dir.File("out.wav"));
    // MP3 decoding need not return the exact encoded length, so only a lower bound is checked.
    EXPECT_GT(out.frames, 40000u);
    EXPECT_EQ(out.channels, 2);
    // An empty work folder shows the work file was removed.
    EXPECT_TRUE(fs::is_empty(work.Path()));
}

TEST(ReverseEffectTest, FailuresSayWhy)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 1, 44100, 16, 5000, 440));
    struct Row
    {
        const char* name;
        std::string input, output, message;
        int expected;
    };
    const Row rows[] = {
        {"missing input", dir.File("none.wav"), "", "Unable to open input file.",
         kEffectInputError},
        {"output folder missing", dir.File("in.wav"), dir.File("no/dir/x.wav"),
         "Unable to open output file.", kEffectOutputError},
        {"24-bit samples", dir.File("in24.wav"), dir.File("out24.wav"),
         "Unsupported audio format: only 8- or 16-bit mono or stereo files can be processed.",
         kEffectRefused},
        {"three channels", dir.File("in3.wav"), dir.File("out3.wav"),
         "Unsupported audio format: only 8- or 16-bit mono or stereo files can be processed.",
         kEffectRefused},
    };
    // Both rejected files use 6-byte frames (24-bit stereo, or 16-bit with three channels), so
    // each holds 5000 whole frames.
    CWaveBuilder()
        .Header(2, 44100, 24)
        .Chunk("data", std::vector<uint8_t>(6 * 5000, 0x40))
        .Save(dir.File("in24.wav"));
    CWaveBuilder()
        .Header(3, 44100, 16)
        .Chunk("data", std::vector<uint8_t>(6 * 5000, 0x40))
        .Save(dir.File("in3.wav"));
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        EffectCallbacks cb;
        cb.sink = &sink;
        CReverseEffect effect;
        effect.input = row.input;
        effect.output = row.output;
        EXPECT_EQ(effect.Run(cb), row.expected);
        // Exactly one message, so a failure is not reported twice or left silent.
        ASSERT_EQ(sink.Texts().size(), 1u);
        EXPECT_EQ(sink.Texts()[0], row.message);
        // Nothing that could pass for a result is left behind.
        if (!row.output.empty())
        {
            EXPECT_FALSE(fs::exists(row.output));
        }
    }
}
