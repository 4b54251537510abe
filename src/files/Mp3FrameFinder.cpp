#include "files/Mp3FrameFinder.h"

#include <algorithm>

namespace
{
constexpr int kVersionMpeg1 = 3;
constexpr int kLayerReserved = 0;
constexpr int kRateIndexReserved = 3;
constexpr int kBitRateIndexForbidden = 15;
constexpr int kLayer1 = 3;

// ISO/IEC 11172-3 (MPEG-1) by layer I, II, III.
constexpr int kMpeg1Kbps[3][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
// ISO/IEC 13818-3 lower sampling frequencies (MPEG-2 and 2.5): layer I, then II and III.
constexpr int kMpeg2Kbps[2][15] = {
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};

// By the version bits 0..3; the reserved version 1 is read with the MPEG-2.5 rates.
constexpr int kSampleRates[4][3] = {
    {11025, 12000, 8000}, {11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};

constexpr uint32_t kHeaderBytes = 4;
} // namespace

uint32_t CMp3FrameFinder::FrameLength(int kbps, int sampleRate, int padding)
{
    if (sampleRate <= 0 || kbps < 0) return 0;
    return static_cast<uint32_t>(144000LL * kbps / sampleRate) + static_cast<uint32_t>(padding);
}

bool CMp3FrameFinder::ParseHeader(const uint8_t* b, Mp3FrameHeader& out)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
    const int version = b[1] >> 3 & 3;
    const int layer = b[1] >> 1 & 3;
    const int bitRateIndex = b[2] >> 4 & 15;
    const int rateIndex = b[2] >> 2 & 3;
    if (layer == kLayerReserved || rateIndex == kRateIndexReserved ||
        bitRateIndex == kBitRateIndexForbidden)
        return false;

    Mp3FrameHeader h;
    h.version = version;
    h.layer = layer;
    h.bitRateIndex = bitRateIndex;
    if (version == kVersionMpeg1)
        h.kbps = kMpeg1Kbps[kLayer1 - layer][bitRateIndex];
    else
        h.kbps = kMpeg2Kbps[layer == kLayer1 ? 0 : 1][bitRateIndex];
    h.sampleRate = kSampleRates[version][rateIndex];
    h.padding = b[2] >> 1 & 1;
    h.channelMode = b[3] >> 6 & 3;
    h.frameLength = FrameLength(h.kbps, h.sampleRate, h.padding);
    out = h;
    return true;
}

bool CMp3FrameFinder::FindInWindow(std::span<const uint8_t> window, uint32_t count,
                                   Mp3FramePair& out)
{
    const size_t size = window.size();
    for (size_t i = 0; i < count && i + kHeaderBytes <= size; ++i)
    {
        Mp3FrameHeader first, second;
        if (!ParseHeader(window.data() + i, first)) continue;
        // A free-format header has no length we could follow; it would pair with itself.
        if (first.kbps == 0) continue;
        const size_t next = i + first.frameLength;
        if (next + kHeaderBytes > size || !ParseHeader(window.data() + next, second)) continue;
        if (second.channelMode != first.channelMode || second.sampleRate != first.sampleRate)
            continue;
        out.offset = i;
        out.frameLength = first.frameLength;
        out.kbps = first.kbps;
        out.sampleRate = first.sampleRate;
        out.channelMode = first.channelMode;
        return true;
    }
    return false;
}

bool CMp3FrameFinder::FindFrames(FILE* stream, uint32_t count, std::span<uint8_t> scratch)
{
    const off_t start = ::ftello(stream);
    if (start >= 0)
    {
        const size_t want =
            std::min<size_t>(scratch.size(), size_t{count} + kMaxFrameLength + kHeaderBytes);
        const size_t got = std::fread(scratch.data(), 1, want, stream);
        Mp3FramePair pair;
        if (FindInWindow(scratch.first(got), count, pair))
        {
            pair.offset += static_cast<uint64_t>(start);
            if (::fseeko(stream, static_cast<off_t>(pair.offset), SEEK_SET) == 0)
            {
                result_ = pair;
                return true;
            }
        }
    }
    std::clearerr(stream);
    ::fseeko(stream, 0, SEEK_SET);
    return false;
}
