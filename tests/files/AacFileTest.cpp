/*
 * Tests AAC reading through CAudioFile opened in wave-read mode, which reports MODE_AAC_READ for
 * ADTS, ADIF and bare raw streams. Inputs are a fixture tone of 45 ADTS frames, variants with an
 * ID3v2 tag in front or ID3v1, Lyrics3 and APE tags behind, and non-audio bytes. Each input is
 * written to a temporary file by TempStream and decoded with DecodeRest, usually compared with the
 * decode of the untouched fixture. CAacStreamBuffer is also tested alone for where trailing tags
 * stop its data. Reading to the end closes the object, which the two-thread test has to tolerate
 * while seeking.
 */
#include "AacFixtures.h"
#include "TempDir.h"
#include "files/AacStream.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Each AAC frame decodes to 1024 stereo frames, so one block is 2048 interleaved samples.
constexpr uint32_t kBlockFrames = 1024;
constexpr size_t kBlockSamples = 2 * kBlockFrames;

// dir is declared before path so the folder exists when File builds the path; the file goes with
// the folder when the object is destroyed.
struct TempStream
{
    CTempDir dir;
    std::string path;
    TempStream(const Bytes& bytes, const std::string& name = "stream.aac") : path(dir.File(name))
    {
        SaveBytes(path, bytes);
    }
};

Bytes Adts()
{
    return LoadBytes(DataFile("aac_tone.aac"));
}

// A 128-byte ID3v1 tag: its marker followed by zeros.
Bytes Id3v1Tag()
{
    Bytes tag = TextBytes("TAG");
    tag.resize(128, 0);
    return tag;
}
} // namespace

TEST(AacFileTest, AdtsStreamOpensWithDecoderFormatAndProbedLengthAndBitRate)
{
    const Bytes adts = Adts();
    const size_t frames = AdtsFrames(adts).size();
    ASSERT_EQ(frames, 45u);
    CAudioFile f;
    ASSERT_EQ(f.Open(DataFile("aac_tone.aac"), MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetMode(), MODE_AAC_READ);
    const WaveFormatBlock fmt = f.GetFormat();
    EXPECT_EQ(fmt.channels, 2);
    EXPECT_EQ(fmt.samplesPerSec, 44100u);
    EXPECT_EQ(fmt.bitsPerSample, 16);
    EXPECT_EQ(fmt.blockAlign, 4);
    // 45 frames of 1024 at 44.1 kHz, through single-precision seconds.
    EXPECT_NEAR(f.GetLength(), frames * kBlockFrames, 2.0);
    // 8846 bytes in 45 frames at 43.07 frames a second: 67.7 kbps, rounded.
    EXPECT_EQ(f.GetBitRate(), 68000u);
    EXPECT_EQ(f.GetPosition(), 0u);
}

TEST(AacFileTest, ReadingToTheEndDeliversEveryFrameAndClosesTheObject)
{
    CAudioFile f;
    ASSERT_EQ(f.Open(DataFile("aac_tone.aac"), MODE_WAVE_READ), 0);
    const std::vector<int16_t> pcm = DecodeRest(f, 1000);
    // The decoder holds back its first frame; every other frame, the last included, arrives.
    EXPECT_EQ(pcm.size(), 44u * kBlockSamples);
    EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    uint32_t frame;
    // Once closed, a read returns zero frames.
    EXPECT_EQ(f.ReadFrames32(&frame, 1), 0u);
}

TEST(AacFileTest, StreamStartsAfterAnId3v2Tag)
{
    const std::vector<int16_t> reference = DecodeFile(DataFile("aac_tone.aac"));
    ASSERT_FALSE(reference.empty());
    struct Row
    {
        const char* name;
        Bytes bytes;
    };
    // The last tag spans three buffers plus five bytes, so skipping it takes several refills.
    const Row rows[] = {
        {"written by ffmpeg", LoadBytes(DataFile("aac_tone_id3v2.aac"))},
        {"2048 bytes", Concat(Id3v2Tag(2048), Adts())},
        {"larger than the stream buffer",
         Concat(Id3v2Tag(3 * CAacStreamBuffer::kSize + 5), Adts())},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempStream s(row.bytes);
        CAudioFile f;
        ASSERT_EQ(f.Open(s.path, MODE_WAVE_READ), 0);
        EXPECT_EQ(f.GetMode(), MODE_AAC_READ);
        // The tag adds no length: still 45 frames of 1024.
        EXPECT_NEAR(f.GetLength(), 45.0 * kBlockFrames, 2.0);
        EXPECT_EQ(DecodeRest(f), reference);
    }
}

TEST(AacFileTest, TrailingTagsEndTheStreamBuffer)
{
    struct Row
    {
        const char* name;
        std::string tag;
        bool ends;
    };
    // A tag ends the data only when something follows its marker. A bare TAG or a LYRICSBEGIN with
    // nothing after it stays data, and TAB is plain data.
    const Row rows[] = {
        {"ID3v1", "TAG" + std::string(125, 'x'), true},
        {"Lyrics3", "LYRICSBEGIN" + std::string(40, 'x'), true},
        {"APE", "APETAGEX" + std::string(40, 'x'), true},
        {"bare TAG without a byte after it", "TAG", false},
        {"Lyrics3 marker cut short", "LYRICSBEGIN", false},
        {"not a tag", "TAB" + std::string(40, 'x'), false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string content = std::string(100, 'a') + row.tag;
        TempStream s(TextBytes(content));
        FILE* f = std::fopen(s.path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CAacStreamBuffer buf;
        ASSERT_TRUE(buf.Allocate());
        buf.Attach(f);
        // Load(0) reads from offset 0, and all 100 audio bytes plus the tag fit in one buffer.
        buf.Load(0);
        ASSERT_EQ(buf.Bytes(), content.size());
        // After the 100 audio bytes are consumed, Fill meets the tag and reports zero bytes, or
        // keeps the tag's bytes when no tag is recognized.
        buf.Advance(100);
        buf.Fill();
        EXPECT_EQ(buf.Bytes(), row.ends ? 0u : row.tag.size());
        std::fclose(f);
    }
}

TEST(AacFileTest, TrailingTagBytesNeverReachTheDecoder)
{
    // A bare stream would decode tag bytes as audio if they reached the decoder.
    const Bytes bare = StripAdts(Adts());
    const Bytes adts = Adts();
    const std::vector<int16_t> reference = DecodeFile(DataFile("aac_tone.aac"));
    struct Row
    {
        const char* name;
        Bytes bytes;
    };
    const Row rows[] = {
        {"ADTS + ID3v1", Concat(adts, Id3v1Tag())},
        {"ADTS + APE by ffmpeg", LoadBytes(DataFile("aac_tone_ape.aac"))},
        {"bare + ID3v1", Concat(bare, Id3v1Tag())},
        {"bare + Lyrics3 + ID3v1",
         Concat(Concat(bare, TextBytes("LYRICSBEGIN" + std::string(60, 'L'))), Id3v1Tag())},
        {"bare + APE", Concat(bare, TextBytes("APETAGEX" + std::string(200, 'A')))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempStream s(row.bytes);
        CAudioFile f;
        ASSERT_EQ(f.Open(s.path, MODE_WAVE_READ), 0);
        EXPECT_EQ(DecodeRest(f), reference);
        EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    }
}

TEST(AacFileTest, BareStreamHasNoLengthIgnoresSeeksAndPlaysToItsEnd)
{
    TempStream s(StripAdts(Adts()));
    CAudioFile f;
    ASSERT_EQ(f.Open(s.path, MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetMode(), MODE_AAC_READ);
    // Without frame headers there is no length or bit rate, and Seek has nothing to map to, so the
    // position stays 0.
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.GetBitRate(), 0u);
    f.Seek(20000);
    EXPECT_EQ(f.GetPosition(), 0u);
    EXPECT_EQ(DecodeRest(f), DecodeFile(DataFile("aac_tone.aac")));
}

TEST(AacFileTest, AdifStreamTakesItsLengthFromTheHeaderBitRate)
{
    // MakeAdif wraps the raw frames with an ADIF header that declares 64000 bit/s.
    const Bytes adif = MakeAdif(StripAdts(Adts()), 64000);
    TempStream s(adif);
    CAudioFile f;
    ASSERT_EQ(f.Open(s.path, MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetMode(), MODE_AAC_READ);
    EXPECT_EQ(f.GetBitRate(), 64000u);
    // size × 8 / 64000 rounded to whole seconds.
    const double seconds = std::floor(adif.size() * 8.0 / 64000 + 0.5);
    EXPECT_EQ(f.GetLength(), static_cast<uint32_t>(44100 * seconds));
    EXPECT_EQ(DecodeRest(f), DecodeFile(DataFile("aac_tone.aac")));
}

TEST(AacFileTest, AdtsSeekLandsOnTheFirstFrameAtOrAfterTheProportionalOffset)
{
    const std::vector<int16_t> reference = DecodeFile(DataFile("aac_tone.aac"));
    // The offset is proportional within the audio, after any ID3v2 tag.
    for (uint32_t tagBytes : {0u, 2048u})
    {
        const Bytes file = tagBytes ? Concat(Id3v2Tag(tagBytes), Adts()) : Adts();
        // first is each frame's byte offset within the whole file, tag included.
        const auto frames = AdtsFrames(file, tagBytes);
        TempStream s(file);
        for (uint32_t target : {5000u, 20000u, 33333u})
        {
            SCOPED_TRACE(std::to_string(tagBytes) + " tag bytes, frame " + std::to_string(target));
            CAudioFile f;
            ASSERT_EQ(f.Open(s.path, MODE_WAVE_READ), 0);
            const double ratio = static_cast<double>(target) / f.GetLength();
            f.Seek(target);
            // The position is the requested fraction applied back to the length, truncated.
            EXPECT_EQ(f.GetPosition(), static_cast<uint32_t>(f.GetLength() * ratio));
            // The same fraction is applied over the audio bytes after the tag. For example, 20000
            // of 46080 frames is 0.434, landing about 43% into the audio.
            const size_t offset = tagBytes + static_cast<size_t>((file.size() - tagBytes) * ratio);
            size_t expected = 0;
            // The expected frame is the first whose start is at or past that byte.
            while (expected < frames.size() && frames[expected].first < offset)
                ++expected;

            const std::vector<int16_t> after = DecodeRest(f);
            ASSERT_GE(after.size(), 2 * kBlockSamples);
            // The second block after landing on frame X is block X + 1 of a run from the
            // start (the first may carry the decoder's stale overlap).
            const NearestBlock nearest =
                FindNearestBlock(reference, after.data() + kBlockSamples, kBlockSamples);
            EXPECT_EQ(nearest.index, static_cast<long>(expected) + 1);
            // The matched block must agree with the reference to within 0.1% relative error.
            EXPECT_LT(nearest.relativeError, 1e-3);
        }
    }
}

TEST(AacFileTest, ReadsAndSeeksFromTwoThreadsStayConsistent)
{
    // The player's worker reads while the owner seeks; the read may close the object.
    for (const char* name : {"aac_tone.aac", "m4a_tone_lc.m4a"})
    {
        SCOPED_TRACE(name);
        CAudioFile f;
        ASSERT_EQ(f.Open(DataFile(name), MODE_WAVE_READ), 0);
        const uint32_t length = f.GetLength();
        std::atomic<bool> stop{false};
        std::thread seeker(
            [&]
            {
                for (uint32_t i = 0; !stop && i < 200; ++i)
                {
                    // Stepping by 7919 modulo the length scatters seek targets over the whole
                    // file.
                    f.Seek((i * 7919u) % length);
                    (void)f.GetPosition();
                }
            });
        std::vector<uint32_t> buf(512);
        uint64_t total = 0;
        // Reading stops when the object closes at the end, or after 400 reads.
        for (int i = 0; i < 400 && f.GetMode() != MODE_CLOSED; ++i)
            total += f.ReadFrames32(buf.data(), 512);
        stop = true;
        seeker.join();
        EXPECT_GT(total, 0u);
    }
}

TEST(AacFileTest, UnreadableStreamsFallBackToTheOtherReaders)
{
    struct Row
    {
        const char* name;
        Bytes bytes;
    };
    // Any reader may accept these bytes; whether one opens or Open fails, the result must stay
    // usable or closed.
    const Row rows[] = {
        {"empty file", {}},
        {"ADTS header cut short", Bytes{0xFF, 0xF1, 0x50, 0x80, 0x17}},
        {"ID3v2 tag claiming more than the file", Concat(Id3v2Tag(64), Bytes{0xFF, 0xFF, 0xFF})},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempStream s(row.bytes);
        CAudioFile f;
        const int rc = f.Open(s.path, MODE_WAVE_READ);
        if (rc == 0)
        {
            // Whatever opened must read to an end without trouble.
            DecodeRest(f);
        }
        else
        {
            EXPECT_EQ(f.GetMode(), MODE_CLOSED);
        }
    }
}

TEST(AacFileTest, BytesThatYieldNoAudioDoNotOpenAsAnEmptyStream)
{
    // 4096 repeatable bytes, each the top byte of a linear congruential generator's state.
    Bytes random(4096);
    uint32_t seed = 12345;
    for (auto& b : random)
    {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    const Bytes text = TextBytes("This is a shopping list, not a song.\nmilk\nbread\n");
    struct Row
    {
        const char* name;
        const Bytes& bytes;
        const char* file;
    };
    const Row rows[] = {
        {"text as .aac", text, "list.aac"},
        {"text without extension", text, "list"},
        {"random bytes as .aac", random, "noise.aac"},
        {"random bytes as .dat", random, "noise.dat"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TempStream s(row.bytes, row.file);
        CAudioFile f;
        // Neither the extension nor the content may make it open: Open fails and the object stays
        // closed.
        EXPECT_NE(f.Open(s.path, MODE_WAVE_READ), 0);
        EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    }
}
