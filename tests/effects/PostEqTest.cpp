/*
 * Tests PostEqualize, which runs a WAVE or MP3 file through a CEqualizerUnit and writes either a
 * new WAVE file or the input itself. The fixture builds a unit on a temporary profiles folder that
 * reports to a recording sink, and shares that sink through callbacks_. Each test writes input
 * with SaveWave, calls PostEqualize, reads the result back with ReadWave, and checks frame counts,
 * exact bytes, progress and sink messages. The long-file test builds its expected output by
 * feeding the same samples block by block through a second unit with the same settings.
 */
#include "effects/PostEq.h"

#include "eq/EqualizerUnit.h"
#include "files/AudioFile.h"

#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Frames per processing block; the long-file rows treat 64 blocks as one chunk and pick lengths on
// and just past those boundaries.
constexpr uint32_t kBlock = CEqualizerUnit::kBlockLength;

// Raw data bytes and length of a WAVE file.
struct WaveData
{
    // Result of Open; stays -1 until the file is opened, and on a nonzero value the other fields
    // keep their defaults.
    int rc = -1;
    WaveFormatBlock format;
    uint32_t frames = 0;
    std::vector<uint8_t> bytes;
};

WaveData ReadWave(const std::string& path)
{
    WaveData w;
    CAudioFile f;
    w.rc = f.Open(path, MODE_WAVE_READ);
    if (w.rc != 0) return w;
    w.format = f.GetFormat();
    w.frames = f.GetLength();
    // The buffer is sized for the full frame count, then shrunk to what ReadBytes returned, so a
    // short read shows up as fewer bytes and not as trailing zeros.
    w.bytes.resize(static_cast<size_t>(w.frames) * w.format.blockAlign);
    w.bytes.resize(f.ReadBytes(w.bytes.data(), static_cast<uint32_t>(w.bytes.size())));
    return w;
}

// Sample data well inside the limiter's ceiling, from a fixed seed.
std::vector<uint8_t> NoiseBytes(size_t n, unsigned seed, int bits = 16)
{
    // A fixed seed gives the same bytes on every run, which the byte-exact comparisons need.
    std::mt19937 gen(seed);
    std::vector<uint8_t> b(n);
    if (bits == 8)
    {
        // 8-bit samples are unsigned around 128, so 40..215 stays within 88 of the midpoint.
        std::uniform_int_distribution<int> dist(40, 215);
        for (auto& v : b)
            v = static_cast<uint8_t>(dist(gen));
        return b;
    }
    std::uniform_int_distribution<int> dist(-20000, 20000);
    // Writes little-endian 16-bit pairs; the i + 1 < n bound keeps an odd final byte untouched
    // (zero) instead of writing past the end.
    for (size_t i = 0; i + 1 < n; i += 2)
    {
        // Going through int16_t keeps the two's-complement bit pattern, so -1 becomes 0xFFFF and
        // both bytes come out 0xFF.
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(dist(gen)));
        b[i] = static_cast<uint8_t>(s & 0xFF);
        b[i + 1] = static_cast<uint8_t>(s >> 8);
    }
    return b;
}

class PostEqTest : public ::testing::Test
{
protected:
    // Members initialise in declaration order, so dir_ exists before dir_.File is called and sink_
    // before unit_ takes its address; reordering the fields would break this.
    PostEqTest() : unit_(dir_.File("profiles"), &sink_) { callbacks_.sink = &sink_; }

    CTempDir dir_;
    CRecordingMessageSink sink_;
    CEqualizerUnit unit_;
    EffectCallbacks callbacks_;
};
} // namespace

TEST_F(PostEqTest, OutputKeepsTheLengthOfTheInput)
{
    // Only the limiter on (the defaults), master gain 1.0: the signal passes unchanged.
    const auto data = NoiseBytes(3000 * 4, 1);
    // 3000 frames of 16-bit stereo are 4 bytes each, matching the 3000 * 4 bytes of noise.
    SaveWave(dir_.File("in.wav"), 2, 44100, 16, data);
    int lastProgress = -1;
    callbacks_.progress = [&](int p) { lastProgress = p; };
    ASSERT_EQ(PostEqualize(&unit_, dir_.File("in.wav"), dir_.File("out.wav"), false, callbacks_),
              kEffectDone);
    const WaveData out = ReadWave(dir_.File("out.wav"));
    ASSERT_EQ(out.rc, 0);
    EXPECT_EQ(out.frames, 3000u);
    EXPECT_EQ(out.bytes, data);
    // Progress must finish at the full range, not just somewhere near it.
    EXPECT_EQ(lastProgress, JobCallbacks::kProgressRange);
    // A clean run posts no messages.
    EXPECT_TRUE(sink_.Texts().empty());
}

TEST_F(PostEqTest, EveryLayoutPassesThroughWithAllStagesOff)
{
    struct Row
    {
        const char* name;
        int channels, bits;
        uint32_t frames;
    };
    // Lengths of 1, 10 and others that are not whole blocks check that padding never leaks into
    // the output; using the frame count as the seed gives each row different data.
    const Row rows[] = {
        {"8-bit mono", 1, 8, 1500}, {"8-bit stereo", 2, 8, 1024},   {"16-bit mono", 1, 16, 1},
        {"16-bit mono", 1, 16, 10}, {"16-bit stereo", 2, 16, 2049}, {"8-bit stereo", 2, 8, 401},
    };
    // The limiter is the only stage on by default, so turning it off leaves every stage off and
    // the output must equal the input byte for byte.
    unit_.SetLimiterEnabled(false);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Bytes per frame, e.g. 8-bit stereo is 2 * 8 / 8 = 2.
        const size_t frameBytes = static_cast<size_t>(row.channels * row.bits / 8);
        const auto data = NoiseBytes(row.frames * frameBytes, row.frames, row.bits);
        SaveWave(dir_.File("in.wav"), row.channels, 22050, row.bits, data);
        ASSERT_EQ(
            PostEqualize(&unit_, dir_.File("in.wav"), dir_.File("out.wav"), false, callbacks_),
            kEffectDone);
        const WaveData out = ReadWave(dir_.File("out.wav"));
        EXPECT_EQ(out.format.channels, row.channels);
        EXPECT_EQ(out.format.bitsPerSample, row.bits);
        EXPECT_EQ(out.format.samplesPerSec, 22050u);
        EXPECT_EQ(out.frames, row.frames);
        EXPECT_EQ(out.bytes, data);
    }
    // The unit keeps the sample rate of the last file it processed.
    EXPECT_EQ(unit_.GetSampleRate(), 22050);
}

TEST_F(PostEqTest, OverwriteRewritesTheInputInPlace)
{
    // 2500 frames of 16-bit mono; only the low byte is set, so each sample reads as 100.
    std::vector<uint8_t> data(2500 * 2);
    for (size_t i = 0; i < data.size(); i += 2)
        data[i] = 100; // 16-bit mono, every sample 100
    SaveWave(dir_.File("song.wav"), 1, 8000, 16, data);
    // Position 50 is expected to halve the level, turning 100 into 50.
    unit_.SetMasterGainPosition(50);
    // An empty output name with overwrite set writes back into the input path.
    ASSERT_EQ(PostEqualize(&unit_, dir_.File("song.wav"), "", true, callbacks_), kEffectDone);
    const WaveData out = ReadWave(dir_.File("song.wav"));
    EXPECT_EQ(out.frames, 2500u);
    for (size_t i = 0; i < 2500; ++i)
        ASSERT_EQ(out.bytes[2 * i], 50) << i;
    // In-place mode must not also create the derived "_newEQ" file.
    EXPECT_FALSE(fs::exists(dir_.File("song_newEQ.wav")));
}

TEST_F(PostEqTest, EqualizerAndCompressorDelaysAreNotFlushed)
{
    std::vector<uint8_t> data(2048 * 2);
    for (size_t i = 0; i < data.size(); i += 2)
        data[i] = 10;
    // 2048 frames of 16-bit mono, each sample 10.
    SaveWave(dir_.File("in.wav"), 1, 44100, 16, data);
    unit_.SetEqEnabled(true);
    unit_.SetCompressorEnabled(true);
    // Compressor gain and depth at 100 keep the level unchanged, so after the delay the output
    // should settle back to the input value.
    unit_.SetCompGainPosition(100); // no boost
    unit_.SetCompDepthPosition(100);
    ASSERT_EQ(PostEqualize(&unit_, dir_.File("in.wav"), dir_.File("out.wav"), false, callbacks_),
              kEffectDone);
    const WaveData out = ReadWave(dir_.File("out.wav"));
    // Output keeps the input's length, so the delayed tail is cut off rather than flushed into
    // extra frames.
    ASSERT_EQ(out.frames, 2048u);
    // Rebuilds a signed little-endian sample from its two bytes.
    auto sample = [&](size_t i)
    { return static_cast<int16_t>(out.bytes[2 * i] | out.bytes[2 * i + 1] << 8); };
    // One block from the compressor's cleared delay line, then 512 frames of filter delay.
    for (size_t i = 0; i < 1024 + 512; ++i)
        ASSERT_EQ(sample(i), 0) << i;
    // Past the delay, the output is back at the input level of 10, within 1 for rounding.
    EXPECT_NEAR(sample(1024 + 600), 10, 1);
}

TEST_F(PostEqTest, LongFilesMatchTheChainRunBlockByBlock)
{
    // The file is moved in chunks of many blocks; every block must still meet the chain in
    // order, at its place, and the last one padded for the chain but written only as far as
    // the input goes, whether written anew or in place.
    struct Row
    {
        const char* name;
        uint32_t frames;
        bool overwrite;
    };
    const Row rows[] = {
        {"exactly one chunk", 64 * kBlock, false},
        {"one frame past a chunk", 64 * kBlock + 1, false},
        {"several chunks and a partial block", 130 * kBlock + 500, false},
        {"several chunks in place", 130 * kBlock + 500, true},
    };
    // Both units get identical settings so any difference comes from how PostEqualize feeds the
    // chain.
    auto setUp = [](CEqualizerUnit& unit)
    {
        unit.SetEqEnabled(true);
        unit.SetBandPosition(3, 10);
        unit.SetBandPosition(9, 80);
        unit.SetCompressorEnabled(true);
        unit.SetMasterGainPosition(20);
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto data = NoiseBytes(static_cast<size_t>(row.frames) * 4, row.frames);
        const std::string in = dir_.File("long.wav");
        SaveWave(in, 2, 44100, 16, data);

        CRecordingMessageSink sink;
        // A separate profiles folder keeps the reference unit from sharing saved state with the
        // unit under test.
        CEqualizerUnit reference(dir_.File("profiles2"), &sink);
        setUp(reference);
        // Sets the rate and clears the filter history explicitly so the reference starts from a
        // known state.
        reference.SetSampleRate(44100);
        reference.ResetFilterHistory();
        // Rounds up to whole blocks, e.g. 130 * kBlock + 500 frames needs 131 blocks.
        const uint32_t blocks = (row.frames + kBlock - 1) / kBlock;
        // Two samples per stereo frame; the zeros past the input length pad the last block for the
        // chain.
        std::vector<int16_t> want(static_cast<size_t>(blocks) * kBlock * 2, 0);
        std::memcpy(want.data(), data.data(), data.size());
        for (uint32_t b = 0; b < blocks; ++b)
            reference.ProcessStereo16(want.data() + static_cast<size_t>(b) * kBlock * 2);

        // A fresh unit per row keeps filter history from carrying over between rows.
        CEqualizerUnit unit(dir_.File("profiles3"), &sink);
        setUp(unit);
        const std::string out = row.overwrite ? in : dir_.File("long_out.wav");
        ASSERT_EQ(PostEqualize(&unit, in, row.overwrite ? "" : out, row.overwrite, callbacks_),
                  kEffectDone);
        const WaveData got = ReadWave(out);
        ASSERT_EQ(got.frames, row.frames);
        ASSERT_EQ(got.bytes.size(), data.size());
        // Only the input-length prefix is compared, so the padded tail of the last reference block
        // is ignored.
        EXPECT_EQ(std::memcmp(got.bytes.data(), want.data(), got.bytes.size()), 0);
    }
}

TEST_F(PostEqTest, Mp3InputIsDecodedIntoAWaveFile)
{
    {
        CAudioFile mp3;
        // Stereo, 44100 Hz, 128 kbit/s; the second of zero frames that follows gives a decoder
        // length to check against.
        mp3.SetMp3EncodeSettings(2, 44100, 128);
        ASSERT_EQ(mp3.Open(dir_.File("in.mp3"), MODE_MP3_WRITE), 0);
        std::vector<uint32_t> frames(44100, 0);
        ASSERT_EQ(mp3.WriteFrames32(frames.data(), static_cast<uint32_t>(frames.size())),
                  frames.size());
        mp3.Close();
    }
    // PostEqOutputName turns in.mp3 into in_newEQ.wav, the file read back below.
    ASSERT_EQ(PostEqualize(&unit_, dir_.File("in.mp3"), PostEqOutputName(dir_.File("in.mp3")),
                           false, callbacks_),
              kEffectDone);
    const WaveData out = ReadWave(dir_.File("in_newEQ.wav"));
    ASSERT_EQ(out.rc, 0);
    EXPECT_EQ(out.format.channels, 2);
    EXPECT_EQ(out.format.bitsPerSample, 16);
    // The decoded WAVE keeps exactly the 44100 frames that were encoded.
    EXPECT_EQ(out.frames, 44100u);

    // In place on MP3 is refused and leaves the file alone.
    const auto before = ReadFileBytes(dir_.File("in.mp3"));
    EXPECT_EQ(PostEqualize(&unit_, dir_.File("in.mp3"), "", true, callbacks_), kEffectRefused);
    EXPECT_EQ(sink_.Texts().back(), "Sorry, can't do in-place equalization on an MP3 file.");
    EXPECT_EQ(ReadFileBytes(dir_.File("in.mp3")), before);
}

TEST_F(PostEqTest, FailuresAreReportedAndLeaveNoOutput)
{
    SaveWave(dir_.File("in.wav"), 2, 44100, 16, NoiseBytes(400, 2));
    // 600 bytes of 24-bit stereo noise; the format is what should be refused, not the length.
    SaveWave(dir_.File("deep.wav"), 2, 44100, 24, NoiseBytes(600, 3));
    // A directory with a .wav name cannot be opened as an output file.
    fs::create_directories(dir_.File("folder.wav"));
    struct Row
    {
        const char* name;
        bool withUnit;
        std::string input, output;
        bool overwrite;
        int result;
        std::string message;
    };
    const Row rows[] = {
        {"no unit", false, dir_.File("in.wav"), dir_.File("o1.wav"), false, kEffectRefused,
         kPostEqNoUnitText},
        {"missing input", true, dir_.File("none.wav"), dir_.File("o2.wav"), false,
         kEffectInputError, kPostEqInputText},
        {"output is a folder", true, dir_.File("in.wav"), dir_.File("folder.wav"), false,
         kEffectOutputError, kPostEqOutputText},
        {"output is the input", true, dir_.File("in.wav"), dir_.File("in.wav"), false,
         kEffectOutputError, kPostEqOutputText},
        {"24-bit input", true, dir_.File("deep.wav"), dir_.File("o3.wav"), false, kEffectRefused,
         kPostEqFormatText},
        {"24-bit in place", true, dir_.File("deep.wav"), "", true, kEffectRefused,
         kPostEqFormatText},
    };
    const auto inBefore = ReadFileBytes(dir_.File("in.wav"));
    const auto deepBefore = ReadFileBytes(dir_.File("deep.wav"));
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        EffectCallbacks cb;
        cb.sink = &sink;
        EXPECT_EQ(
            PostEqualize(row.withUnit ? &unit_ : nullptr, row.input, row.output, row.overwrite, cb),
            row.result);
        // Each failure posts exactly one message, and it names the cause.
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{row.message});
        // Only paths that did not exist before are checked; the input and the folder are already
        // there.
        if (!row.output.empty() && row.output != row.input && row.output != dir_.File("folder.wav"))
        {
            EXPECT_FALSE(fs::exists(row.output));
        }
    }
    // No failure, including the refused 24-bit in-place run, may alter the inputs.
    EXPECT_EQ(ReadFileBytes(dir_.File("in.wav")), inBefore);
    EXPECT_EQ(ReadFileBytes(dir_.File("deep.wav")), deepBefore);
}

TEST_F(PostEqTest, CancelledRunRemovesItsOutput)
{
    // 8192 frames of 16-bit stereo, long enough for progress to be reported midway.
    SaveWave(dir_.File("in.wav"), 2, 44100, 16, NoiseBytes(8192 * 4, 4));
    std::atomic<bool> cancel{false};
    callbacks_.cancel = &cancel;
    callbacks_.progress = [&](int p)
    {
        // Cancellation is requested from inside the run, once progress reaches 500.
        if (p >= 500) cancel = true;
    };
    EXPECT_EQ(PostEqualize(&unit_, dir_.File("in.wav"), dir_.File("out.wav"), false, callbacks_),
              kEffectCancelled);
    // A cancelled run must delete the partial output.
    EXPECT_FALSE(fs::exists(dir_.File("out.wav")));
}

TEST(PostEqNameTest, OutputNameTakesTheSuffixInPlaceOfTheExtension)
{
    EXPECT_EQ(PostEqOutputName("/music/take 1.wav"), "/music/take 1_newEQ.wav");
    // A dot in a folder name is not an extension; with no extension the suffix and ".wav" are
    // appended.
    EXPECT_EQ(PostEqOutputName("/music.d/take"), "/music.d/take_newEQ.wav");
}
