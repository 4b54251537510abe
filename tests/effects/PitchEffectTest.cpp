/*
 * Tests CPitchEffect in two layers: the static helpers behind the dialog's interval, ratio and
 * quality boxes and the sample and file-name helpers, then whole runs on files made in a CTempDir.
 * Each run test sets input, ratio and quality (and sometimes output and overwrite), calls Run with
 * callbacks, and reads the result. Unless an output is given, the result is written beside the
 * input under the name with "_newpitch.wav". The run tests check pitch, level, timing, in-place
 * rewriting, refusal messages, MP3 decoding and cancelling.
 */
#include "effects/PitchEffect.h"

#include "EffectTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(PitchEffectTest, IntervalRatioAndQualityBoxesConvertAndClamp)
{
    struct Row
    {
        const char* name;
        const char* interval; // typed into the interval box, or null
        const char* ratio;    // typed into the ratio box, or null
        const char* expectRatio;
        const char* expectInterval;
    };
    // Interval rows go text to interval to ratio, and ratio rows go text to ratio. Both then go
    // back to interval text. For example, 1.5 becomes 12*log2(1.5) = 7.0196, shown as "7.020", and
    // one semitone is 2^(1/12) = 1.059463. An interval of 13 falls outside the range and reads as
    // 0, so ratio 1.
    const Row rows[] = {
        {"octave up", "12", nullptr, "2.000000", "12.000"},
        {"octave down", "-12", nullptr, "0.500000", "-12.000"},
        {"interval 13 is taken as 0", "13", nullptr, "1.000000", "0.000"},
        {"one semitone", "1", nullptr, "1.059463", "1.000"},
        {"ratio 3 clamps to 2", nullptr, "3", "2.000000", "12.000"},
        {"ratio 0.1 clamps to 0.5", nullptr, "0.1", "0.500000", "-12.000"},
        {"ratio 1.5", nullptr, "1.5", "1.500000", "7.020"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Exactly one box is filled per row, so a null interval selects the ratio path.
        const float r =
            row.interval
                ? CPitchEffect::RatioFromInterval(CPitchEffect::IntervalFromText(row.interval))
                : CPitchEffect::RatioFromText(row.ratio);
        EXPECT_EQ(CPitchEffect::RatioText(r), row.expectRatio);
        // Turning the clamped ratio back into an interval shows that the interval box follows the
        // clamp: ratio 3 becomes 2 and then "12.000".
        EXPECT_EQ(CPitchEffect::IntervalText(CPitchEffect::IntervalFromRatio(r)),
                  row.expectInterval);
    }

    struct QualityRow
    {
        const char* text;
        int expected;
    };
    // Quality text outside 1..8, or text that is not a number, falls back to 4.
    for (const auto& q : {QualityRow{"1", 1}, QualityRow{"8", 8}, QualityRow{"9", 4},
                          QualityRow{"0", 4}, QualityRow{"x", 4}})
    {
        SCOPED_TRACE(q.text);
        EXPECT_EQ(CPitchEffect::QualityFromText(q.text), q.expected);
    }
    // A ratio of 1.04 counts as no change, while a single semitone (1.059463) does not.
    EXPECT_TRUE(CPitchEffect::IsNoChange(1.04f));
    EXPECT_FALSE(CPitchEffect::IsNoChange(CPitchEffect::RatioFromInterval(1)));
}

TEST(PitchEffectTest, SamplesBeyondFullScaleSaturate)
{
    EXPECT_EQ(FloatToSample16(1.5f), 32767);
    EXPECT_EQ(FloatToSample16(-1.5f), -32768);
    EXPECT_EQ(FloatToSample16(-0.99999f), -32767); // truncated toward zero
    // 8-bit samples are unsigned with silence at 128, so they clamp to 255 and 0 instead of to the
    // signed 16-bit limits.
    EXPECT_EQ(FloatToSample8(1.2f), 255);
    EXPECT_EQ(FloatToSample8(-1.2f), 0);
    EXPECT_EQ(FloatToSample8(0.0f), 128);
}

TEST(PitchEffectTest, OutputNameReplacesTheExtension)
{
    // Only a dot in the last path part starts the extension. The "a.b" folder is left whole, and
    // "take.2.mp3" keeps "take.2".
    EXPECT_EQ(DerivedOutputName("/music/song.wav", "_newpitch.wav"), "/music/song_newpitch.wav");
    EXPECT_EQ(DerivedOutputName("/music/a.b/song", "_reverse.wav"), "/music/a.b/song_reverse.wav");
    EXPECT_EQ(DerivedOutputName("take.2.mp3", "_newtempo.wav"), "take.2_newtempo.wav");
}

TEST(PitchEffectTest, MovesAToneByTheRatioInPlaceAtItsLevelInEveryLayout)
{
    struct Row
    {
        const char* name;
        int channels;
        int bits;
        float ratio;
    };
    // The fifth ratios are 2^(-7/12) and 2^(7/12).
    const Row rows[] = {{"16-bit mono, octave up", 1, 16, 2.0f},
                        {"16-bit stereo, octave down", 2, 16, 0.5f},
                        {"8-bit mono, fifth down", 1, 8, 0.6674199f},
                        {"8-bit stereo, fifth up", 2, 8, 1.4983071f}};
    // Tones between the bins of the 2048-point frame, after a quarter second of silence and
    // followed by another.
    const double toneHz[2] = {440.0, 1000.0};
    // At 44100 Hz, 66150 frames is 1.5 s. The tone runs from 0.25 s to 1.25 s, leaving a quarter
    // second of silence on each side.
    const uint32_t frames = 66150, begin = 11025, end = 55125;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        ASSERT_TRUE(WriteSignal(dir.File("in.wav"), row.channels, 44100, row.bits, frames,
                                [&](uint32_t i, int c) {
                                    // Channel c plays toneHz[c], so mono files carry only the 440
                                    // Hz tone.
                                    return i >= begin && i < end
                                               ? 0.4 * std::sin(2 * M_PI * toneHz[c] * i / 44100)
                                               : 0.0;
                                }));
        CPitchEffect effect;
        effect.input = dir.File("in.wav");
        effect.quality = 2;
        effect.ratio = row.ratio;
        CRecordingMessageSink sink;
        EffectCallbacks cb;
        cb.sink = &sink;
        int lastPercent = -1;
        cb.progress = [&](int p) { lastPercent = p; };
        ASSERT_EQ(effect.Run(cb), kEffectDone);
        EXPECT_TRUE(sink.Texts().empty());
        // The last progress report must be the full range, not a value short of it.
        EXPECT_EQ(lastPercent, JobCallbacks::kProgressRange);

        const Signal in = ReadSignal(dir.File("in.wav"));
        const Signal out = ReadSignal(dir.File("in_newpitch.wav"));
        ASSERT_EQ(out.frames, frames);
        EXPECT_EQ(out.channels, row.channels);
        EXPECT_EQ(out.bits, row.bits);
        for (int c = 0; c < row.channels; ++c)
        {
            SCOPED_TRACE(c);
            const double want = toneHz[c] * row.ratio;
            // Measurement leaves 4000 frames out at each edge of the tone. The frequency may be
            // off by 0.5 %, for example 880 ± 4.4 Hz for 440 Hz an octave up.
            EXPECT_NEAR(ToneFrequency(out, c, begin + 4000, end - 4000), want, want * 0.005);
            EXPECT_NEAR(LevelDb(out, c, begin + 4000, end - 4000) -
                            LevelDb(in, c, begin + 4000, end - 4000),
                        0.0, 1.0);
            // The sound starts and stops where the input's does (within 2 ms).
            const auto [on, off] = SoundingSpan(out, c);
            // 88 frames is about 2 ms at 44100 Hz.
            EXPECT_NEAR(on, begin, 88);
            EXPECT_NEAR(off, end, 88);
        }
    }
}

TEST(PitchEffectTest, OverwriteRewritesTheWaveFileInPlace)
{
    // Stereo and longer than several blocks, so that writing behind the read position is
    // exercised across block boundaries: the file must end as a separate output would be.
    CTempDir dir;
    const std::string path = dir.File("take.wav");
    ASSERT_TRUE(WriteTone(path, 2, 44100, 16, 30000, 800));
    // An identical copy, run to a separate output, serves as the reference for the overwrite run.
    ASSERT_TRUE(WriteTone(dir.File("copy.wav"), 2, 44100, 16, 30000, 800));
    CPitchEffect separate;
    separate.input = dir.File("copy.wav");
    separate.quality = 1;
    separate.ratio = 0.5f;
    ASSERT_EQ(separate.Run({}), kEffectDone);

    CPitchEffect effect;
    effect.input = path;
    // With overwrite set, this output path is ignored: the result lands back in path, and
    // unused.wav must never appear.
    effect.output = dir.File("unused.wav");
    effect.overwrite = true;
    effect.quality = 1;
    effect.ratio = 0.5f;
    ASSERT_EQ(effect.Run({}), kEffectDone);
    EXPECT_FALSE(fs::exists(dir.File("unused.wav")));
    const Signal out = ReadSignal(path);
    ASSERT_EQ(out.frames, 30000u);
    // 800 Hz at ratio 0.5 gives 400 Hz, allowed to be off by 1 %.
    EXPECT_NEAR(ToneFrequency(out, 0, 8000, 29000), 400, 4);
    // The overwritten samples must equal the separate run's samples exactly.
    EXPECT_EQ(out.samples, ReadSignal(dir.File("copy_newpitch.wav")).samples);
}

TEST(PitchEffectTest, FailuresSayWhyAndLeaveNoOutput)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 2, 44100, 16, 20000, 500));
    ASSERT_TRUE(WriteTone(dir.File("wide.wav"), 2, 44100, 24, 0, 500) || true);
    {
        // A 24-bit file.
        CAudioFile f;
        f.SetFormat(MakeWaveFormat(2, 44100, 24));
        // Written by hand as 6000 zero bytes, which is 1000 frames at 6 bytes per stereo 24-bit
        // frame.
        ASSERT_EQ(f.Open(dir.File("wide.wav"), MODE_WAVE_WRITE), 0);
        std::vector<uint8_t> zeros(6000, 0);
        f.WriteBytes(zeros.data(), 6000);
        f.Close();
    }
    {
        CAudioFile mp3;
        mp3.SetMp3EncodeSettings(2, 44100, 128);
        ASSERT_EQ(mp3.Open(dir.File("song.mp3"), MODE_MP3_WRITE), 0);
        // Each 32-bit frame holds one stereo pair. Here they are all zero, giving one second of
        // silence.
        std::vector<uint32_t> frames(44100, 0);
        mp3.WriteFrames32(frames.data(), 44100);
        mp3.Close();
    }

    struct Row
    {
        const char* name;
        std::string input;
        std::string output;
        bool overwrite;
        float ratio;
        int expected;
        const char* message; // or null for none
        // The file each failure must not leave behind: the name the effect would derive, or the
        // output that was given.
        std::string mustNotExist;
    };
    // Every failure reports exactly one fixed message, except a near-1 ratio, which ends quietly
    // with kEffectNoChange.
    const Row rows[] = {
        {"ratio near 1 does nothing", dir.File("in.wav"), "", false, 1.04f, kEffectNoChange,
         nullptr, dir.File("in_newpitch.wav")},
        {"missing input", dir.File("none.wav"), "", false, 2.0f, kEffectInputError,
         "Unable to open input file.", dir.File("none_newpitch.wav")},
        {"MP3 cannot be overwritten", dir.File("song.mp3"), "", true, 2.0f, kEffectRefused,
         "Sorry, overwrite not supported for MP3 input files.", dir.File("song_newpitch.wav")},
        {"output folder missing", dir.File("in.wav"), dir.File("no/such/out.wav"), false, 2.0f,
         kEffectOutputError, "Unable to open output file.", dir.File("no/such/out.wav")},
        {"24-bit is refused", dir.File("wide.wav"), "", false, 2.0f, kEffectRefused,
         "Unsupported audio format: only 8- or 16-bit mono or stereo files can be processed.",
         dir.File("wide_newpitch.wav")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CPitchEffect effect;
        effect.input = row.input;
        effect.output = row.output;
        effect.overwrite = row.overwrite;
        effect.ratio = row.ratio;
        CRecordingMessageSink sink;
        EffectCallbacks cb;
        cb.sink = &sink;
        EXPECT_EQ(effect.Run(cb), row.expected);
        const auto texts = sink.Texts();
        if (row.message)
        {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], row.message);
        }
        else
            EXPECT_TRUE(texts.empty());
        // No failure may leave a partial or empty output file behind.
        EXPECT_FALSE(fs::exists(row.mustNotExist));
    }
}

TEST(PitchEffectTest, MP3InputIsDecodedIntoAWaveFile)
{
    CTempDir dir;
    {
        CAudioFile mp3;
        mp3.SetMp3EncodeSettings(2, 44100, 128);
        ASSERT_EQ(mp3.Open(dir.File("song.mp3"), MODE_MP3_WRITE), 0);
        std::vector<uint32_t> frames(44100);
        for (size_t i = 0; i < frames.size(); ++i)
        {
            const auto v = static_cast<uint16_t>(
                static_cast<int16_t>(10000 * std::sin(2 * M_PI * 600 * i / 44100.0)));
            // The same 16-bit sample goes in the low and the high half, so both channels carry the
            // 600 Hz tone.
            frames[i] = v | static_cast<uint32_t>(v) << 16;
        }
        ASSERT_EQ(mp3.WriteFrames32(frames.data(), 44100), 44100u);
        mp3.Close();
    }
    CPitchEffect effect;
    effect.input = dir.File("song.mp3");
    effect.ratio = 2.0f;
    ASSERT_EQ(effect.Run({}), kEffectDone);
    const Signal out = ReadSignal(dir.File("song_newpitch.wav"));
    // The decoded length is only required to exceed 40000 frames, not to equal the 44100 written.
    EXPECT_GT(out.frames, 40000u);
    // 600 Hz doubled gives 1200 Hz, allowed to be off by 15 Hz.
    EXPECT_NEAR(ToneFrequency(out, 0, 10000, 40000), 1200, 15);
}

TEST(PitchEffectTest, CancelRemovesThePartialOutput)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTone(dir.File("in.wav"), 1, 44100, 16, 50000, 500));
    std::atomic<bool> cancel{false};
    EffectCallbacks cb;
    cb.cancel = &cancel;
    cb.progress = [&](int p)
    {
        // The flag is raised from inside the progress callback once progress passes 200, so the
        // run stops partway through. It must then report kEffectCancelled and delete what it had
        // written.
        if (p > 200) cancel = true;
    };
    CPitchEffect effect;
    effect.input = dir.File("in.wav");
    effect.ratio = 1.5f;
    EXPECT_EQ(effect.Run(cb), kEffectCancelled);
    EXPECT_FALSE(fs::exists(dir.File("in_newpitch.wav")));
}
