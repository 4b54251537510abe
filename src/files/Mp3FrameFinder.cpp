#include "files/Mp3FrameFinder.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kVersionMpeg1 = 3;
constexpr int kLayerReserved = 0;
constexpr int kRateIndexReserved = 3;
constexpr int kBitRateIndexForbidden = 15;
constexpr int kLayer1 = 3;
constexpr int kLayer3 = 1;
constexpr int kModeMono = 3;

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
constexpr uint32_t kId3v2HeaderBytes = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;
constexpr int kId3v2FirstVersionWithFooter = 4;

// The real length of a frame: Layer I counts slots of four bytes, and Layer III frames of
// the lower sampling frequencies carry 576 samples, half of an MPEG-1 frame.
uint32_t ByteLength(const Mp3FrameHeader& h)
{
    if (h.kbps <= 0 || h.sampleRate <= 0) return 0;
    const auto bits = static_cast<int64_t>(h.kbps) * 1000;
    if (h.layer == kLayer1)
        return static_cast<uint32_t>((12 * bits / h.sampleRate + h.padding) * 4);
    const int64_t factor = h.layer == kLayer3 && h.version != kVersionMpeg1 ? 72 : 144;
    return static_cast<uint32_t>(factor * bits / h.sampleRate + h.padding);
}

// A frame that may continue a run begun by first.
bool Continues(const Mp3FrameHeader& first, const Mp3FrameHeader& next)
{
    return next.kbps > 0 && next.version == first.version && next.layer == first.layer &&
           next.sampleRate == first.sampleRate &&
           (next.channelMode == kModeMono) == (first.channelMode == kModeMono);
}

// A tag that may follow the last frame: ID3v1 or APE.
bool TrailingTagAt(std::span<const uint8_t> window, size_t at)
{
    auto startsWith = [&](const char* text, size_t n)
    { return at + n <= window.size() && std::memcmp(window.data() + at, text, n) == 0; };
    return startsWith("TAG", 3) || startsWith("APETAGEX", 8);
}

// Whether the frames that follow offset i confirm it: kRunFrames in a row, or a shorter run
// (of at least two) that ends with the data or at a trailing tag.
bool RunCounts(std::span<const uint8_t> window, size_t i, const Mp3FrameHeader& first)
{
    size_t at = i;
    Mp3FrameHeader h = first;
    for (int frames = 1;; ++frames)
    {
        if (frames >= CMp3FrameFinder::kRunFrames) return true;
        // The data may end inside the last frame: a file cut short still has its audio.
        const size_t next = at + h.byteLength;
        if (next + kHeaderBytes > window.size() || TrailingTagAt(window, next))
            return frames >= CMp3FrameFinder::kShortRunFrames;
        Mp3FrameHeader following;
        if (!CMp3FrameFinder::ParseHeader(window.data() + next, following) ||
            !Continues(first, following))
            return false;
        at = next;
        h = following;
    }
}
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
    h.byteLength = ByteLength(h);
    out = h;
    return true;
}

uint64_t CMp3FrameFinder::Id3v2TagBytes(const uint8_t* b)
{
    if (std::memcmp(b, "ID3", 3) != 0 || b[3] == 0xFF || b[4] == 0xFF) return 0;
    uint64_t body = 0;
    for (int k = 6; k < 10; ++k)
    {
        if (b[k] & 0x80) return 0; // not a syncsafe size
        body = body << 7 | b[k];
    }
    const bool footer = b[3] >= kId3v2FirstVersionWithFooter && (b[5] & kId3v2FooterFlag) != 0;
    return kId3v2HeaderBytes + body + (footer ? kId3v2HeaderBytes : 0);
}

bool CMp3FrameFinder::FindInWindow(std::span<const uint8_t> window, uint32_t count,
                                   Mp3FramePair& out)
{
    const size_t size = window.size();
    for (size_t i = 0; i < count && i + kHeaderBytes <= size; ++i)
    {
        Mp3FrameHeader first;
        if (!ParseHeader(window.data() + i, first)) continue;
        // A free-format header has no length we could follow.
        if (first.kbps == 0 || !RunCounts(window, i, first)) continue;
        out.offset = i;
        out.frameLength = first.frameLength;
        out.byteLength = first.byteLength;
        out.kbps = first.kbps;
        out.sampleRate = first.sampleRate;
        out.channelMode = first.channelMode;
        return true;
    }
    return false;
}

uint64_t CMp3FrameFinder::SkipId3v2Tags(FILE* stream)
{
    off_t pos = ::ftello(stream);
    if (pos < 0) return 0;
    for (;;)
    {
        uint8_t head[kId3v2HeaderBytes];
        if (::fseeko(stream, pos, SEEK_SET) != 0 ||
            std::fread(head, 1, sizeof head, stream) != sizeof head)
            break;
        const uint64_t tag = Id3v2TagBytes(head);
        if (tag == 0) break;
        pos += static_cast<off_t>(tag);
        // Some writers leave their padding outside the size they state.
        if (::fseeko(stream, pos, SEEK_SET) != 0) break;
        int c;
        while ((c = std::getc(stream)) == 0)
            ++pos;
    }
    std::clearerr(stream);
    ::fseeko(stream, pos, SEEK_SET);
    return static_cast<uint64_t>(pos);
}

bool CMp3FrameFinder::FindFrames(FILE* stream, uint64_t count, std::span<uint8_t> scratch)
{
    const off_t start = ::ftello(stream);
    if (start >= 0 && scratch.size() > kRunReach)
    {
        // Windows overlap by the reach of a run, so every candidate sees its whole run; only
        // the last window, cut by the end of the file, lets a run end early.
        const size_t step = scratch.size() - kRunReach;
        for (uint64_t done = 0; done < count;)
        {
            const off_t at = start + static_cast<off_t>(done);
            if (::fseeko(stream, at, SEEK_SET) != 0) break;
            const uint64_t left = count - done;
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(scratch.size(), left + kRunReach));
            const size_t got = std::fread(scratch.data(), 1, want, stream);
            const auto offsets = static_cast<uint32_t>(std::min<uint64_t>(left, step));
            Mp3FramePair pair;
            if (FindInWindow(scratch.first(got), offsets, pair))
            {
                pair.offset += static_cast<uint64_t>(at);
                if (::fseeko(stream, static_cast<off_t>(pair.offset), SEEK_SET) != 0) break;
                result_ = pair;
                return true;
            }
            if (got < want) break;
            done += offsets;
        }
    }
    std::clearerr(stream);
    ::fseeko(stream, 0, SEEK_SET);
    return false;
}
