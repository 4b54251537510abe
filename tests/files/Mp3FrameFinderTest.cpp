#include "files/Mp3FrameFinder.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace
{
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
    out.insert(out.end(), h.frameLength - 4, 0x55);
}

constexpr uint8_t kMpeg1Layer3At128[4] = {0xFF, 0xFB, 0x90, 0x40}; // joint stereo
constexpr uint8_t kMpeg1Layer3Mono[4] = {0xFF, 0xFB, 0x90, 0xC0};
} // namespace

TEST(Mp3FrameFinderTest, ParseHeaderReadsTheBitRateAndSampleRateTables)
{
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
    std::vector<uint8_t> bytes(100, 0x00);
    // A lone header whose successor is not a header must be passed over.
    bytes.insert(bytes.end(), kMpeg1Layer3At128, kMpeg1Layer3At128 + 4);
    bytes.insert(bytes.end(), 50, 0x00);
    const size_t first = bytes.size();
    AppendFrame(bytes, kMpeg1Layer3At128);
    AppendFrame(bytes, kMpeg1Layer3At128);

    Mp3FramePair pair;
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
        EXPECT_FALSE(CMp3FrameFinder::FindInWindow(row.bytes, 10240, pair));
    }
}

TEST(Mp3FrameFinderTest, FindFramesLeavesTheStreamAtThePairOrRewindsIt)
{
    CTempDir dir;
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
    EXPECT_EQ(std::ftell(f), static_cast<long>(first));

    // Searching too few offsets from 1000 misses the pair: back to the start of the file.
    std::fseek(f, 1000, SEEK_SET);
    EXPECT_FALSE(finder.FindFrames(f, 100, scratch));
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}
