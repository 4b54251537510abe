/*
 * Tests CMp4BoxReader on MP4 images that BuildMp4 makes in memory, served to OpenRead through
 * MemoryFile's read and seek callbacks. Most tests start from FiveSamplesInTwoChunks, change one
 * setting, then check the result code, the track facts, the sample bytes or the metadata names. A
 * malformed build must fail OpenRead and leave no tracks and no metadata. Some builds open fine
 * but point at samples that cannot be read, and those must fail only at ReadSample.
 */
#include "files/Mp4BoxReader.h"
#include "Mp4Builder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The box reader over a byte vector, as the fuzz target and CAudioFile give it a file.
struct MemoryFile
{
    // The whole file image; `at` is the read cursor that Seek sets and Read advances.
    Bytes bytes;
    uint64_t at = 0;
    // Copies up to `length` bytes from the cursor and returns how many it copied, or 0 at or past
    // the end. With 100 bytes, at = 95 and length = 10, it copies 5 and leaves at = 100.
    static uint32_t Read(void* user, void* buffer, uint32_t length)
    {
        auto* m = static_cast<MemoryFile*>(user);
        if (m->at >= m->bytes.size()) return 0;
        // The minimum is taken in 64 bits before narrowing, so the result never exceeds `length`
        // and the cast keeps every bit.
        const uint32_t n =
            static_cast<uint32_t>(std::min<uint64_t>(length, m->bytes.size() - m->at));
        std::memcpy(buffer, m->bytes.data() + m->at, n);
        m->at += n;
        return n;
    }
    // Accepts any position, even past the end, and always reports success; a later Read there
    // returns 0.
    static int Seek(void* user, uint64_t position)
    {
        static_cast<MemoryFile*>(user)->at = position;
        return 0;
    }
    // `user` points at this object, so the MemoryFile must outlive every reader call made with
    // these callbacks; `size` is the image's byte count.
    Mp4Callbacks Callbacks()
    {
        Mp4Callbacks cb;
        cb.read = Read;
        cb.seek = Seek;
        cb.user = this;
        cb.size = bytes.size();
        return cb;
    }
};

Bytes Sample(size_t size, uint8_t fill)
{
    return Bytes(size, fill);
}

// Chunk 1 holds samples 0..2 (10 + 20 + 7 bytes) and chunk 2 holds samples 3..4 (33 + 1). The
// sizes and fill bytes all differ, so a sample read from the wrong offset or with the wrong length
// cannot match.
Mp4Build FiveSamplesInTwoChunks()
{
    Mp4Build b;
    b.samples = {Sample(10, 1), Sample(20, 2), Sample(7, 3), Sample(33, 4), Sample(1, 5)};
    b.chunkSamples = {3, 2};
    return b;
}
} // namespace

TEST(Mp4BoxReaderTest, ReadsEachSampleThroughTheChunkTables)
{
    // Covers both chunk offset tables: 32-bit stco and 64-bit co64.
    for (bool wide : {false, true})
    {
        SCOPED_TRACE(wide ? "co64" : "stco");
        Mp4Build b = FiveSamplesInTwoChunks();
        b.co64 = wide;
        MemoryFile file{BuildMp4(b)};
        CMp4BoxReader r;
        ASSERT_EQ(r.OpenRead(file.Callbacks()), CMp4BoxReader::kOk);
        ASSERT_EQ(r.TotalTracks(), 1);
        EXPECT_EQ(r.NumSamples(0), 5u);
        // 44100 is Mp4Build's default timeScale, which BuildMp4 writes into mdhd.
        EXPECT_EQ(r.TimeScale(0), 44100u);
        std::vector<uint8_t> config;
        ASSERT_TRUE(r.GetDecoderConfig(0, config));
        // The config must equal Mp4Build's default asc bytes, as carried in the esds box.
        EXPECT_EQ(config, (Bytes{0x12, 0x10}));
        // In order, then out of order (no cached position may leak between them).
        std::vector<uint8_t> out;
        for (uint32_t i : {0u, 1u, 2u, 3u, 4u, 3u, 0u, 4u, 2u})
        {
            SCOPED_TRACE(i);
            ASSERT_TRUE(r.ReadSample(0, i, out));
            EXPECT_EQ(out, b.samples[i]);
        }
        // Index 5 is one past the last sample, and track 1 does not exist; both must fail rather
        // than read.
        EXPECT_FALSE(r.ReadSample(0, 5, out));
        EXPECT_FALSE(r.ReadSample(1, 0, out));
    }
}

TEST(Mp4BoxReaderTest, NamesMetadataItemsAsTagReadersDo)
{
    Mp4Build b = FiveSamplesInTwoChunks();
    b.items = {
        MetaItem("\xA9nam", 1, TextBytes("A Title")),
        MetaItem("\xA9"
                 "ART",
                 1, TextBytes("An Artist")),
        MetaItem("trkn", 0, Bytes{0, 0, 0, 7, 0, 12, 0, 0}),
        MetaItem("gnre", 0, Bytes{0, 18}), // ID3v1 index 17 plus one
        MetaItem("covr", 13, Bytes(64, 0xAB)),
        MetaItem("tmpo", 21, Bytes{0, 120}),
        Box("----",
            Cat({FullBox("mean", TextBytes("com.apple.iTunes")), FullBox("name", TextBytes("MOOD")),
                 Box("data", Cat({Be32Bytes(1), Be32Bytes(0), TextBytes("calm")}))})),
        MetaItem("abcd", 1, TextBytes("other")),
    };
    MemoryFile file{BuildMp4(b)};
    CMp4BoxReader r;
    ASSERT_EQ(r.OpenRead(file.Callbacks()), CMp4BoxReader::kOk);
    // Items come back in file order without the cover. trkn's third and fourth bytes give track 7.
    // gnre's stored 18 gives "Rock". The "----" item takes its name from its name box, and the
    // unknown "abcd" keeps its four-character code.
    const std::pair<std::string, std::string> expected[] = {
        {"title", "A Title"}, {"artist", "An Artist"}, {"track", "7"},    {"genre", "Rock"},
        {"tempo", "120"},     {"MOOD", "calm"},        {"abcd", "other"},
    };
    ASSERT_EQ(r.MetaCount(), static_cast<int>(std::size(expected))); // the picture is left out
    for (int i = 0; i < r.MetaCount(); ++i)
    {
        std::string name, value;
        ASSERT_TRUE(r.MetaByIndex(i, name, value));
        EXPECT_EQ(name, expected[i].first);
        EXPECT_EQ(value, expected[i].second);
    }
}

TEST(Mp4BoxReaderTest, RefusesFilesWhoseSizesCountsOrTablesBreakTheirBounds)
{
    struct Row
    {
        const char* name;
        Bytes bytes;
        int expected;
    };
    // Builds the default file with one change applied to the build first.
    auto with = [](auto change)
    {
        Mp4Build b = FiveSamplesInTwoChunks();
        change(b);
        return BuildMp4(b);
    };
    const Bytes good = BuildMp4(FiveSamplesInTwoChunks());
    // moov is the last box BuildMp4 writes, so cutting 10 bytes shortens it below its stated size.
    Bytes truncated(good.begin(), good.end() - 10);
    Bytes tiny = good;
    tiny[0] = tiny[1] = tiny[2] = 0, tiny[3] = 4; // ftyp claims 4 bytes
    Bytes huge = good;
    huge[0] = huge[1] = huge[2] = 0, huge[3] = 1; // 64-bit size follows: the brand bytes
    const Row rows[] = {
        {"no movie box", Box("mdat", Bytes(100, 0)), CMp4BoxReader::kNoMovie},
        {"empty file", {}, CMp4BoxReader::kNoMovie},
        {"movie box runs past the end of the file", truncated, CMp4BoxReader::kMalformed},
        {"box smaller than its header", tiny, CMp4BoxReader::kMalformed},
        {"64-bit size far beyond the file", huge, CMp4BoxReader::kMalformed},
        {"child box overruns its parent",
         with(
             [](Mp4Build& b) {
                 // A free box that claims 4000 bytes while only its 8-byte header lies inside
                 // trak.
                 b.extraTrakChild = Cat({Be32Bytes(4000), TextBytes("free")});
             }),
         CMp4BoxReader::kMalformed},
        {"sample size count beyond its box", with([](Mp4Build& b) { b.stszCount = 0x40000000; }),
         CMp4BoxReader::kMalformed},
        {"chunk offset count beyond its box", with([](Mp4Build& b) { b.stcoCount = 0xFFFFFFFF; }),
         CMp4BoxReader::kMalformed},
        {"64-bit chunk offset count beyond its box",
         with([](Mp4Build& b) { b.co64 = true, b.stcoCount = 3; }), CMp4BoxReader::kMalformed},
        {"chunk run count beyond its box", with([](Mp4Build& b) { b.stscCount = 1000000; }),
         CMp4BoxReader::kMalformed},
        {"chunk run starting at chunk 0",
         with(
             [](Mp4Build& b) {
                 // stsc chunk numbers start at 1, so a run beginning at chunk 0 is refused.
                 b.stscEntries = {{0, 3}};
             }),
         CMp4BoxReader::kMalformed},
        {"chunk runs out of order",
         with(
             [](Mp4Build& b) {
                 // First-chunk numbers must rise from one run to the next.
                 b.stscEntries = {{2, 2}, {1, 3}};
             }),
         CMp4BoxReader::kMalformed},
        {"fixed sample size larger than the file",
         with([](Mp4Build& b) { b.fixedSampleSize = 1000, b.stszCount = 1000000; }),
         CMp4BoxReader::kMalformed},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        MemoryFile file{row.bytes};
        CMp4BoxReader r;
        // Every malformed image fails during OpenRead itself.
        EXPECT_EQ(r.OpenRead(file.Callbacks()), row.expected);
        EXPECT_EQ(r.TotalTracks(), 0);
        EXPECT_EQ(r.MetaCount(), 0);
    }
}

TEST(Mp4BoxReaderTest, SamplesOutsideTheFileOrTheTablesCannotBeRead)
{
    struct Row
    {
        const char* name;
        Mp4Build build;
        uint32_t index;
    };
    Mp4Build offsets = FiveSamplesInTwoChunks();
    offsets.chunkOffsetShift = 0x7FFFFF00; // every chunk lies beyond the file
    Mp4Build shortRuns = FiveSamplesInTwoChunks();
    shortRuns.stscEntries = {{1, 1}}; // two chunks of one sample: samples 2..4 have no chunk
    Mp4Build emptyRun = FiveSamplesInTwoChunks();
    // One run with zero samples per chunk, so no sample belongs to any chunk.
    emptyRun.stscEntries = {{1, 0}};
    const Row rows[] = {
        {"chunk offset beyond the file", offsets, 0},
        {"sample beyond the chunk runs", shortRuns, 3},
        {"chunks of no samples", emptyRun, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        MemoryFile file{BuildMp4(row.build)};
        CMp4BoxReader r;
        // These files open successfully; only the individual sample read must fail.
        ASSERT_EQ(r.OpenRead(file.Callbacks()), CMp4BoxReader::kOk);
        std::vector<uint8_t> out;
        EXPECT_FALSE(r.ReadSample(0, row.index, out));
    }
}

TEST(Mp4BoxReaderTest, TrackWithoutAudioEntryHasNoDecoderConfig)
{
    Mp4Build b = FiveSamplesInTwoChunks();
    Bytes bytes = BuildMp4(b);
    // Rename the sample entry: a track of some other kind.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("mp4a"), std::begin("mp4a") + 4);
    ASSERT_NE(at, bytes.end());
    std::copy_n("avc1", 4, at);
    MemoryFile file{bytes};
    CMp4BoxReader r;
    ASSERT_EQ(r.OpenRead(file.Callbacks()), CMp4BoxReader::kOk);
    std::vector<uint8_t> config;
    EXPECT_FALSE(r.GetDecoderConfig(0, config));
    // A track whose sample entry is not mp4a still exposes its sample tables.
    EXPECT_EQ(r.NumSamples(0), 5u);
}
