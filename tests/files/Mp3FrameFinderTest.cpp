/*
 * Tests CMp3FrameFinder with gtest. ParseHeader decodes four-byte MPEG audio headers, FindInWindow
 * searches a byte buffer for a header that the following frames confirm, FindFrames does the same
 * from a file stream, and Id3v2TagBytes sizes an ID3v2 tag. AppendFrame sizes each frame through
 * ParseHeader, so the search tests rely on header decoding being right. Frame bodies and noise are
 * filled with 0x55 or 0x11, which can never be the 0xFF that starts a sync, so only the headers
 * placed on purpose can match.
 */
#include "files/Mp3FrameFinder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace
{
// Holds one expected decoding per header. channelMode is the two-bit mode field (1 joint stereo, 3
// mono), and a frameLength of 0 marks free format.
struct HeaderRow
{
    const char* name;
    uint8_t bytes[4];
    int kbps;
    int sampleRate;
    int channelMode;
    uint32_t frameLength;
};

// Appends a frame of the given header whose body is filled with a byte that holds no sync.
void AppendFrame(std::vector<uint8_t>& out, const uint8_t (&header)[4])
{
    Mp3FrameHeader h;
    ASSERT_TRUE(CMp3FrameFinder::ParseHeader(header, h));
    out.insert(out.end(), header, header + 4);
    // The body pads the frame out to frameLength, so the next appended header lands exactly where
    // this header's length points.
    out.insert(out.end(), h.frameLength - 4, 0x55);
}

// Byte 2 0x90 selects bit-rate index 9 (128 kbps), sample-rate index 0 (44100 Hz) and no padding.
// That gives 144000 × 128 / 44100, rounded down to 417 bytes per frame.
constexpr uint8_t kMpeg1Layer3At128[4] = {0xFF, 0xFB, 0x90, 0x40}; // joint stereo
// Differs from kMpeg1Layer3At128 only in byte 3, whose top bits 11 select channel mode 3, so the
// two headers disagree on mode alone.
constexpr uint8_t kMpeg1Layer3Mono[4] = {0xFF, 0xFB, 0x90, 0xC0};
} // namespace

TEST(Mp3FrameFinderTest, ParseHeaderReadsTheBitRateAndSampleRateTables)
{
    // Every expected length here is 144000 × kbps / rate, rounded down, plus one byte when the
    // padding bit is set, whatever the version or layer. For example, 40 kbps at 22050 Hz gives
    // 261.
    const HeaderRow rows[] = {
        {"MPEG-1 Layer III 128 kbps", {0xFF, 0xFB, 0x90, 0x00}, 128, 44100, 0, 417},
        {"padding adds one byte", {0xFF, 0xFB, 0x92, 0x00}, 128, 44100, 0, 418},
        {"MPEG-1 Layer III 320 kbps 48 kHz mono", {0xFF, 0xFB, 0xE4, 0xC0}, 320, 48000, 3, 960},
        {"MPEG-1 Layer III 32 kHz joint stereo", {0xFF, 0xFB, 0x18, 0x40}, 32, 32000, 1, 144},
        {"MPEG-1 Layer II index 14", {0xFF, 0xFD, 0xE0, 0x00}, 384, 44100, 0, 1253},
        {"MPEG-1 Layer I index 14", {0xFF, 0xFF, 0xE0, 0x00}, 448, 44100, 0, 1462},
        {"MPEG-2 Layer III index 5", {0xFF, 0xF3, 0x50, 0x00}, 40, 22050, 0, 261},
        {"MPEG-2 Layer III index 13", {0xFF, 0xF3, 0xD0, 0x00}, 144, 22050, 0, 940},
        {"MPEG-2 Layer II index 13 at 16 kHz", {0xFF, 0xF5, 0xD8, 0x00}, 144, 16000, 0, 1296},
        {"MPEG-2 Layer I index 9 at 24 kHz", {0xFF, 0xF7, 0x94, 0x00}, 144, 24000, 0, 864},
        {"MPEG-2.5 Layer III at 8 kHz", {0xFF, 0xE3, 0x18, 0xC0}, 8, 8000, 3, 144},
        {"MPEG-2.5 Layer III at 11025 Hz", {0xFF, 0xE3, 0x80, 0x00}, 64, 11025, 0, 835},
        {"reserved version reads MPEG-2.5 rates", {0xFF, 0xEB, 0x54, 0x00}, 40, 12000, 0, 480},
        {"free format has no bit rate", {0xFF, 0xFB, 0x00, 0x00}, 0, 44100, 0, 0},
    };
    for (const auto& row : rows)
    {
        // SCOPED_TRACE tags each failure with its row name, since all rows share one set of
        // assertions.
        SCOPED_TRACE(row.name);
        Mp3FrameHeader h;
        ASSERT_TRUE(CMp3FrameFinder::ParseHeader(row.bytes, h));
        EXPECT_EQ(h.kbps, row.kbps);
        EXPECT_EQ(h.sampleRate, row.sampleRate);
        EXPECT_EQ(h.channelMode, row.channelMode);
        EXPECT_EQ(h.frameLength, row.frameLength);
    }
}

TEST(Mp3FrameFinderTest, ParseHeaderRefusesReservedAndInvalidFields)
{
    // Each pattern breaks exactly one field of an otherwise valid MPEG-1 Layer III header, so each
    // refusal points at a single check.
    struct Row
    {
        const char* name;
        uint8_t bytes[4];
    } rows[] = {
        {"first byte not 0xFF", {0xFE, 0xFB, 0x90, 0x00}},
        {"sync bits incomplete", {0xFF, 0xDB, 0x90, 0x00}},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}},
        {"reserved sample rate index", {0xFF, 0xFB, 0x9C, 0x00}},
        {"forbidden bit rate index", {0xFF, 0xFB, 0xF0, 0x00}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mp3FrameHeader h;
        EXPECT_FALSE(CMp3FrameFinder::ParseHeader(row.bytes, h));
    }
}

TEST(Mp3FrameFinderTest, FindsTheFirstHeaderThatHasAPartnerOneFrameLater)
{
    // The lone header at offset 100 points 417 bytes on, to 517. That falls inside the 0x55 body
    // of the real first frame at 154, so the lone header has no partner.
    std::vector<uint8_t> bytes(100, 0x00);
    // A lone header whose successor is not a header must be passed over.
    bytes.insert(bytes.end(), kMpeg1Layer3At128, kMpeg1Layer3At128 + 4);
    bytes.insert(bytes.end(), 50, 0x00);
    const size_t first = bytes.size();
    AppendFrame(bytes, kMpeg1Layer3At128);
    AppendFrame(bytes, kMpeg1Layer3At128);

    Mp3FramePair pair;
    // A count of 1000 reaches offset 154. Passing 154 as the count tries only offsets 0 to 153, so
    // the search misses the pair.
    ASSERT_TRUE(CMp3FrameFinder::FindInWindow(bytes, 1000, pair));
    EXPECT_EQ(pair.offset, first);
    EXPECT_EQ(pair.kbps, 128);
    EXPECT_EQ(pair.sampleRate, 44100);
    EXPECT_EQ(pair.channelMode, 1);
    EXPECT_EQ(pair.frameLength, 417u);

    // Only the first count offsets are tried.
    EXPECT_FALSE(CMp3FrameFinder::FindInWindow(bytes, static_cast<uint32_t>(first), pair));
}

TEST(Mp3FrameFinderTest, RefusesPairsThatDisagreeOrCannotBeFollowed)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // modeChange pairs joint stereo with mono at the same rate. truncated keeps only the 0xFF of a
    // second header. The free-format headers have length 0, so no successor position can be
    // derived from them.
    std::vector<uint8_t> modeChange, truncated, freeFormat;
    AppendFrame(modeChange, kMpeg1Layer3At128);
    AppendFrame(modeChange, kMpeg1Layer3Mono);
    AppendFrame(truncated, kMpeg1Layer3At128);
    truncated.push_back(0xFF);
    freeFormat = {0xFF, 0xFB, 0x00, 0x00, 0xFF, 0xFB, 0x00, 0x00, 0, 0, 0, 0};
    const Row rows[] = {{"channel mode changes", modeChange},
                        {"second header cut off", truncated},
                        {"free-format header", freeFormat},
                        {"empty", {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mp3FramePair pair;
        // The window is far larger than any row, so each refusal comes from the data and not from
        // the count.
        EXPECT_FALSE(CMp3FrameFinder::FindInWindow(row.bytes, 10240, pair));
    }
}

TEST(Mp3FrameFinderTest, FindFramesLeavesTheStreamAtThePairOrRewindsIt)
{
    CTempDir dir;
    // 3000 bytes of 0x11 place the pair at file offset 3000. Result().offset reports that absolute
    // position, not the 2000 bytes past where the search began.
    std::vector<uint8_t> bytes(3000, 0x11);
    const size_t first = bytes.size();
    AppendFrame(bytes, kMpeg1Layer3At128);
    AppendFrame(bytes, kMpeg1Layer3At128);
    const std::string path = dir.File("frames.mp3");
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> scratch(32016);
    CMp3FrameFinder finder;

    std::fseek(f, 1000, SEEK_SET);
    ASSERT_TRUE(finder.FindFrames(f, 10240, scratch));
    EXPECT_EQ(finder.Result().offset, first);
    // On success the stream is left at the first frame, so reading can continue from there.
    EXPECT_EQ(std::ftell(f), static_cast<long>(first));

    // Searching too few offsets from 1000 misses the pair: back to the start of the file.
    std::fseek(f, 1000, SEEK_SET);
    EXPECT_FALSE(finder.FindFrames(f, 100, scratch));
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

TEST(Mp3FrameFinderTest, APositionCountsOnlyWhenTheFollowingFramesConfirmIt)
{
    // Frames laid out at their real lengths: MPEG-2 Layer III frames carry 576 samples and
    // take 72000 x kbps / rate bytes, Layer I counts four-byte slots.
    constexpr uint8_t kMpeg2Layer3[4] = {0xFF, 0xF3, 0x50, 0xC0}; // 40 kbps, 22050 Hz: 130 bytes
    constexpr uint8_t kLayer1[4] = {0xFF, 0xFF, 0x90, 0x00};      // 288 kbps, 44.1 kHz: 312 bytes
    // frames spaces its copies by byteLength, not frameLength. For the same bit-rate and rate
    // bytes as the 40 kbps MPEG-2 row, that gives 130 bytes here against the 261 checked earlier.
    auto frames = [](const uint8_t(&header)[4], int count, uint8_t fill = 0x55)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < count; ++i)
        {
            Mp3FrameHeader h;
            // The result is ignored because both headers passed to this lambda are valid.
            CMp3FrameFinder::ParseHeader(header, h);
            out.insert(out.end(), header, header + 4);
            out.insert(out.end(), h.byteLength - 4, fill);
        }
        return out;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<uint8_t> noise(300, 0x11);
    // Two frames that agree, then the run breaks: bytes of a tag can do that much by chance.
    const auto brokenPair = join(join(frames(kMpeg1Layer3At128, 2), noise), noise);
    // Read together, the rows show that a pair of frames is accepted when the data ends right
    // after it or an ID3v1 "TAG" follows, but not when other bytes follow. The real run after
    // brokenPair starts at 2 × 417 + 600 = 1434.
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool found;
        uint64_t offset;
    } rows[] = {
        {"four MPEG-2 Layer III frames", join(noise, frames(kMpeg2Layer3, 4)), true, 300},
        {"four Layer I frames", join(noise, frames(kLayer1, 4)), true, 300},
        {"a pair whose run breaks", brokenPair, false, 0},
        {"a broken pair before a real run", join(brokenPair, frames(kMpeg1Layer3At128, 5)), true,
         brokenPair.size()},
        {"two frames ending the data", join(noise, frames(kMpeg1Layer3At128, 2)), true, 300},
        {"two frames, then an ID3v1 tag",
         join(join(frames(kMpeg1Layer3At128, 2), {'T', 'A', 'G'}), std::vector<uint8_t>(125, 0)),
         true, 0},
        {"one frame ending the data", join(noise, frames(kMpeg1Layer3At128, 1)), false, 0},
        {"layer changes within the run",
         join(frames(kMpeg1Layer3At128, 2), join(frames(kLayer1, 3), noise)), false, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Mp3FramePair pair;
        // ASSERT stops the row on a wrong verdict, so an offset is checked only when a pair was
        // expected and found.
        ASSERT_EQ(CMp3FrameFinder::FindInWindow(row.bytes, 10240, pair), row.found);
        if (row.found)
        {
            EXPECT_EQ(pair.offset, row.offset);
        }
    }
}

TEST(Mp3FrameFinderTest, Id3v2TagSizeCountsHeaderBodyAndFooter)
{
    // Sizes are syncsafe, seven bits per byte, so bytes 0, 0, 2, 1 give 2 × 128 + 1 = 257. The
    // 0x10 flag adds a ten-byte footer only in version 4. A size byte with its top bit set, an
    // unknown version or a missing "ID3" all yield 0.
    struct Row
    {
        const char* name;
        uint8_t bytes[10];
        uint64_t size;
    } rows[] = {
        {"version 3, 257-byte body", {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1}, 10 + 257},
        {"version 4 with footer", {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 100}, 10 + 100 + 10},
        {"footer flag of version 3 means nothing", {'I', 'D', '3', 3, 0, 0x10, 0, 0, 0, 100}, 110},
        {"largest size", {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, 10 + 0x0FFFFFFF},
        {"size byte not syncsafe", {'I', 'D', '3', 3, 0, 0, 0, 0, 0x80, 0}, 0},
        {"version FF", {'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 1}, 0},
        {"not a tag", {'T', 'A', 'G', 3, 0, 0, 0, 0, 0, 1}, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CMp3FrameFinder::Id3v2TagBytes(row.bytes), row.size);
    }
}
