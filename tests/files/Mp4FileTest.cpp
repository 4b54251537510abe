#include "AacFixtures.h"
#include "Mp4Builder.h"
#include "TempDir.h"
#include "files/AudioFile.h"
#include "files/Id3Tag.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kBlockFrames = 1024;
constexpr size_t kBlockSamples = 2 * kBlockFrames;
constexpr uint32_t kLcSamples = 45;  // AAC frames in m4a_tone_lc.m4a
constexpr uint32_t kLowSamples = 23; // in m4a_tone_lc22k.m4a and m4a_tone_he.m4a
} // namespace

TEST(Mp4FileTest, TracksOpenWithTheDecodersFormatAndFramesPerAacFrame)
{
    struct Row
    {
        const char* file;
        uint32_t rate;
        uint32_t length;
        size_t decodedFrames; // the decoder holds back its first frame
    };
    const Row rows[] = {
        {"m4a_tone_lc.m4a", 44100, kLcSamples * 1023, (kLcSamples - 1) * 1024},
        // SBR signalled in the configuration: 2047 frames per AAC frame, at twice the rate.
        {"m4a_tone_he.m4a", 44100, kLowSamples * 2047, (kLowSamples - 1) * 2048},
        // Plain AAC at 22050 Hz: the decoder does not upsample, and neither does the format.
        {"m4a_tone_lc22k.m4a", 22050, kLowSamples * 1023, (kLowSamples - 1) * 1024},
        // A mono track comes out of the decoder as stereo.
        {"m4a_meta20.m4a", 44100, kLowSamples * 1023, (kLowSamples - 1) * 1024},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        CAudioFile f;
        ASSERT_EQ(f.Open(DataFile(row.file), MODE_WAVE_READ), 0);
        EXPECT_EQ(f.GetMode(), MODE_MP4_READ);
        const WaveFormatBlock fmt = f.GetFormat();
        EXPECT_EQ(fmt.samplesPerSec, row.rate);
        EXPECT_EQ(fmt.channels, 2);
        EXPECT_EQ(fmt.blockAlign, 4);
        EXPECT_EQ(fmt.bitsPerSample, 16);
        EXPECT_EQ(f.GetLength(), row.length);
        EXPECT_EQ(f.GetBitRate(), 15u);
        EXPECT_EQ(DecodeRest(f).size(), 2 * row.decodedFrames);
    }
}

TEST(Mp4FileTest, ReadingPastTheEndReturnsTheRestAndClosesTheObject)
{
    CAudioFile f;
    ASSERT_EQ(f.Open(DataFile("m4a_tone_lc.m4a"), MODE_WAVE_READ), 0);
    const uint32_t total = (kLcSamples - 1) * kBlockFrames;
    std::vector<uint32_t> buf(total);
    // More than the decoded-audio ring holds at once.
    ASSERT_EQ(f.ReadFrames32(buf.data(), total - 100), total - 100);
    EXPECT_EQ(f.GetMode(), MODE_MP4_READ);
    EXPECT_EQ(f.ReadFrames32(buf.data(), 5000), 100u);
    EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    EXPECT_EQ(f.ReadFrames32(buf.data(), 5000), 0u);
}

TEST(Mp4FileTest, KeepsTheFirstFifteenMetadataItems)
{
    CAudioFile f;
    ASSERT_EQ(f.Open(DataFile("m4a_meta20.m4a"), MODE_WAVE_READ), 0);
    const std::pair<std::string, std::string> expected[] = {
        {"title", "Meta Title"},
        {"artist", "Meta Artist"},
        {"album_artist", "Meta AlbumArtist"},
        {"writer", "Meta Composer"},
        {"album", "Meta Album"},
        {"date", "2024"},
        {"tool", "Meta Tool"},
        {"comment", "Meta Comment"},
        {"genre", "Rock"},
        {"copyright", "Meta Copyright"},
        {"contentgroup", "Meta Group"},
        {"lyrics", "Meta Lyrics"},
        {"description", "Meta Description"},
        {"longdescription", "Meta Synopsis"},
        {"show", "Meta Show"},
    };
    ASSERT_EQ(f.GetMetaCount(), 15);
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.GetMetaItems()[i], expected[i]);
    }
    f.Close();
    EXPECT_EQ(f.GetMetaCount(), 15); // kept until the next open
}

TEST(Mp4FileTest, MetadataBecomesAnId3Record)
{
    CTempDir dir;
    const std::string path = dir.File("meta.m4a");
    SaveBytes(path, LoadBytes(DataFile("m4a_meta20.m4a")));
    CId3Tag own;
    own.SetYear("1999");
    own.SetArtist("Own Artist");
    ASSERT_EQ(own.WriteId3v1(path), 0);

    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    const CId3Tag tag = f.GetMetaTag();
    EXPECT_EQ(tag.GetTitle(), "Meta Title");
    // "album_artist" contains both "artist" and "album" and comes after "artist".
    EXPECT_EQ(tag.GetArtist(), "Meta AlbumArtist");
    EXPECT_EQ(tag.GetAlbum(), "Meta Album");
    EXPECT_EQ(tag.GetComment(), "Meta Comment");
    // "Rock" picks the first genre that contains it.
    EXPECT_EQ(tag.GetGenre(), 1);
    EXPECT_EQ(tag.GetGenreName(), "Classic Rock");
    // No item name contains "year": the file's own tag keeps it.
    EXPECT_EQ(tag.GetYear(), "1999");

    EXPECT_EQ(
        TagPanelText(LoadFileTag(path, &f)),
        "Artist: Meta AlbumArtist\r\nTitle: Meta Title\r\nAlbum: Meta Album\r\nGenre: Classic Rock"
        "\r\nComment: Meta Comment\r\nYear: 1999");
}

TEST(Mp4FileTest, SeekGoesToTheProportionalAacFrame)
{
    const std::vector<int16_t> reference = DecodeFile(DataFile("m4a_tone_lc.m4a"));
    for (uint32_t target : {4000u, 23000u, 40000u})
    {
        SCOPED_TRACE(target);
        CAudioFile f;
        ASSERT_EQ(f.Open(DataFile("m4a_tone_lc.m4a"), MODE_WAVE_READ), 0);
        f.Seek(target);
        EXPECT_EQ(f.GetPosition(), target);
        const long index =
            static_cast<long>(static_cast<double>(target) / f.GetLength() * kLcSamples);
        const std::vector<int16_t> after = DecodeRest(f);
        ASSERT_GE(after.size(), 2 * kBlockSamples);
        // The second block after a seek to AAC frame X is block X + 1 of a run from the start
        // (the first may carry the decoder's stale overlap).
        const NearestBlock nearest =
            FindNearestBlock(reference, after.data() + kBlockSamples, kBlockSamples);
        EXPECT_EQ(nearest.index, index + 1);
        EXPECT_LT(nearest.relativeError, 1e-3);
    }
    CAudioFile f;
    ASSERT_EQ(f.Open(DataFile("m4a_tone_lc.m4a"), MODE_WAVE_READ), 0);
    f.Seek(f.GetLength());
    EXPECT_EQ(f.GetPosition(), 0u); // beyond the last frame: ignored
}

TEST(Mp4FileTest, OpenFailuresGiveTheirResultCodes)
{
    const Bytes lc = LoadBytes(DataFile("m4a_tone_lc.m4a"));
    auto replaced = [&lc](const Bytes& from, const Bytes& to)
    {
        Bytes b = lc;
        auto at = std::search(b.begin(), b.end(), from.begin(), from.end());
        EXPECT_NE(at, b.end());
        if (at != b.end()) std::copy(to.begin(), to.end(), at);
        return b;
    };
    Mp4Build built;
    built.samples = {Bytes(10, 0)};
    built.chunkSamples = {1};
    built.asc = {0x00, 0x00}; // object type 0: nothing FAAD2 decodes
    struct Row
    {
        const char* name;
        Bytes bytes;
        int expected;
    };
    const Row rows[] = {
        {"no movie box", Bytes(lc.begin(), lc.begin() + 64), OPEN_CANNOT_OPEN},
        {"movie box cut off", Bytes(lc.begin(), lc.end() - 50), OPEN_CANNOT_OPEN},
        {"no AAC sample entry", replaced(TextBytes("mp4a"), TextBytes("xxxx")),
         OPEN_NO_AUDIO_TRACK},
        {"configuration FAAD2 refuses", BuildMp4(built), OPEN_NO_AUDIO_TRACK},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string path = dir.File("bad.m4a");
        SaveBytes(path, row.bytes);
        CAudioFile f;
        EXPECT_EQ(f.Open(path, MODE_WAVE_READ), row.expected);
        EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    }
}

TEST(Mp4FileTest, UnreadableSampleEndsTheStream)
{
    // A chunk table pointing past the end of the file: the first read closes the object.
    Mp4Build b;
    b.samples = {Bytes(50, 0), Bytes(50, 0)};
    b.chunkSamples = {2};
    b.chunkOffsetShift = 100000;
    CTempDir dir;
    const std::string path = dir.File("far.m4a");
    SaveBytes(path, BuildMp4(b));
    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    uint32_t buf[256];
    EXPECT_EQ(f.ReadFrames32(buf, 256), 0u);
    EXPECT_EQ(f.GetMode(), MODE_CLOSED);
}
