/*
 * Reads raw AAC files through a sliding window. CAacStreamBuffer holds up to kSize bytes of the
 * file: Load places it at an offset, Advance consumes bytes, and Fill moves the rest to the front,
 * tops it up and stops at a trailing tag. ProbeAdts walks ADTS frames through that window to count
 * them and derive the rate, bit rate and duration. The free functions decode ID3v2 sizes and ADIF
 * headers and find the next ADTS sync word.
 */
#include "files/AacStream.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sys/types.h>

namespace
{
// Indexed by an ADTS header's 4-bit sampling-frequency index; the last three, reserved, entries
// give 0.
constexpr uint32_t kAdtsRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                     16000, 12000, 11025, 8000,  7350,  0,     0,     0};
constexpr uint32_t kAdtsHeaderBytes = 7;
constexpr double kSamplesPerAacFrame = 1024.0;
constexpr uint32_t kSyncSearchPositions = 4608;

// Rejects a null stream and any offset that off_t cannot hold, so a 64-bit offset is never cut
// down into a wrong seek.
bool SeekTo(FILE* f, uint64_t offset)
{
    if (!f || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}
} // namespace

bool CAacStreamBuffer::Allocate()
{
    try
    {
        data_.assign(kSize, 0);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

void CAacStreamBuffer::Load(uint64_t offset)
{
    std::memset(data_.data(), 0, data_.size());
    start_ = 0;
    bytes_ = 0;
    fileOffset_ = offset;
    eof_ = false;
    size_t got = 0;
    if (SeekTo(stream_, offset)) got = std::fread(data_.data(), 1, kSize, stream_);
    bytes_ = static_cast<uint32_t>(got);
    // Any short read, including a failed seek that read nothing, marks the end, so later Fill
    // calls read no further.
    eof_ = got < kSize;
}

void CAacStreamBuffer::Fill()
{
    if (start_ > 0)
    {
        std::memmove(data_.data(), data_.data() + start_, bytes_);
        start_ = 0;
    }
    if (!eof_ && bytes_ < kSize && stream_)
    {
        const size_t want = kSize - bytes_;
        const size_t got = std::fread(data_.data() + bytes_, 1, want, stream_);
        bytes_ += static_cast<uint32_t>(got);
        if (got < want) eof_ = true;
    }
    const uint8_t* p = data_.data();
    // This check runs on every fill, so it matches only when a tag's signature sits exactly at the
    // consumed position.
    if ((bytes_ > 3 && std::memcmp(p, "TAG", 3) == 0) ||
        (bytes_ > 11 && std::memcmp(p, "LYRICSBEGIN", 11) == 0) ||
        (bytes_ > 8 && std::memcmp(p, "APETAGEX", 8) == 0))
    {
        // A trailing tag: the audio ends here.
        bytes_ = 0;
        eof_ = true;
    }
}

void CAacStreamBuffer::Advance(uint64_t k)
{
    fileOffset_ += k;
    // Example: with 100 bytes in the window, Advance(30) only moves start_ to 30, while
    // Advance(500) empties the window and seeks to the new file offset, which the next Fill reads
    // from.
    if (k <= bytes_)
    {
        start_ += static_cast<uint32_t>(k);
        bytes_ -= static_cast<uint32_t>(k);
        return;
    }
    // Past the window (a large ID3v2 tag): continue reading from the new offset.
    start_ = 0;
    bytes_ = 0;
    if (!SeekTo(stream_, fileOffset_)) eof_ = true;
}

uint64_t Id3v2TagSize(const uint8_t* h)
{
    // Four 7-bit groups, most significant first, plus the 10-byte header: size bytes 0, 0, 2, 1
    // give 2·128 + 1 + 10 = 267.
    return (static_cast<uint64_t>(h[6]) << 21) + (static_cast<uint64_t>(h[7]) << 14) +
           (static_cast<uint64_t>(h[8]) << 7) + h[9] + kId3v2HeaderBytes;
}

uint32_t AdtsSampleRate(int index)
{
    return kAdtsRates[index & 0x0F];
}

AdtsProbeResult ProbeAdts(CAacStreamBuffer& buffer)
{
    AdtsProbeResult r;
    uint64_t total = 0;
    for (;;)
    {
        buffer.Fill();
        if (buffer.Bytes() <= kAdtsHeaderBytes || !IsAdtsSync(buffer.Data())) break;
        const uint8_t* p = buffer.Data();
        if (r.frames == 0) r.rate = AdtsSampleRate((p[2] & 0x3C) >> 2);
        const uint32_t length = static_cast<uint32_t>((p[3] & 3) << 11 | p[4] << 3 | p[5] >> 5);
        // A frame shorter than its header would never move on; a longer one than the
        // window is cut off by the end of the file.
        if (length < kAdtsHeaderBytes || length > buffer.Bytes()) break;
        total += length;
        ++r.frames;
        buffer.Advance(length);
    }
    // Example: 431 frames of 372 bytes at 44100 Hz give 43.07 frames per second and 0.372
    // kilobytes per frame, so 8 × 0.372 × 43.07 ≈ 128 kbps and 431 / 43.07 ≈ 10.0 seconds.
    const float framesPerSecond = static_cast<float>(r.rate / kSamplesPerAacFrame);
    const float bytesPerFrame =
        r.frames ? static_cast<float>(total) / (static_cast<float>(r.frames) * 1000.0f) : 0.0f;
    r.kbps = static_cast<int>(std::floor(8.0f * bytesPerFrame * framesPerSecond + 0.5f));
    r.duration = r.rate ? static_cast<float>(r.frames) / framesPerSecond : 1.0f;
    return r;
}

AdifHeaderInfo ParseAdifBitRate(const uint8_t* p, uint32_t bytes, uint64_t fileSize)
{
    AdifHeaderInfo info;
    if (bytes < 8) return info;
    const uint32_t skip = (p[4] & 0x80) ? 9 : 0; // the 72-bit copyright id
    if (bytes < 8 + skip) return info;
    const uint8_t* b = p + skip;
    // 23 bits: the low 4 of byte 4, bytes 5 and 6, and the top 3 of byte 7.
    const uint32_t bitRate =
        static_cast<uint32_t>((b[4] & 0x0F) << 19 | b[5] << 11 | b[6] << 3 | b[7] >> 5);
    // A zero rate or an empty file leaves both fields 0. Example: 128000 bit/s over a
    // 1,600,000-byte file gives 100 seconds and 128 kbps.
    if (bitRate == 0 || fileSize == 0) return info;
    info.duration =
        std::floor(static_cast<float>(static_cast<double>(fileSize) * 8.0 / bitRate + 0.5));
    info.kbps = static_cast<int>(std::floor(bitRate * 0.001 + 0.5));
    return info;
}

uint32_t NextAdtsSync(const uint8_t* data, uint32_t bytes)
{
    for (uint32_t i = 1; i + 1 < bytes; ++i)
        if (IsAdtsSync(data + i)) return i;
    if (bytes == 0) return 1;
    // Keep a last 0xFF: its partner byte may be in the next read.
    return bytes > 1 && data[bytes - 1] == 0xFF ? bytes - 1 : bytes;
}

uint64_t FindAdtsSyncFrom(FILE* stream, uint64_t offset)
{
    // One byte more than the positions searched, so the last position still has its second sync
    // byte.
    uint8_t window[kSyncSearchPositions + 1];
    if (!SeekTo(stream, offset)) return offset;
    const size_t got = std::fread(window, 1, sizeof window, stream);
    for (size_t i = 0; i + 1 < got && i < kSyncSearchPositions; ++i)
        if (IsAdtsSync(window + i)) return offset + i;
    return offset;
}
