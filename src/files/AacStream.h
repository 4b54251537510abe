#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// The input side of a raw AAC stream: a window of the file that the decoder reads from.
// Consumed bytes are dropped at the next fill, which tops the window up from the file. A
// trailing ID3v1, Lyrics3 or APE tag at the window's start ends the stream, so tag bytes
// never reach the decoder.
class CAacStreamBuffer
{
public:
    static constexpr uint32_t kSize = 4608; // 768 bytes per channel for up to 6 channels

    bool Allocate();
    void Attach(FILE* stream) { stream_ = stream; }

    // Refills the whole window from offset (a short read marks the end of the file).
    void Load(uint64_t offset);
    void Fill();
    // Drops k bytes from the front; past the window it skips in the file.
    void Advance(uint64_t k);

    const uint8_t* Data() const { return data_.data() + start_; }
    uint8_t* MutableData() { return data_.data() + start_; }
    uint32_t Bytes() const { return bytes_; }
    uint64_t FileOffset() const { return fileOffset_; }

private:
    std::vector<uint8_t> data_;
    uint32_t start_ = 0;
    uint32_t bytes_ = 0;
    uint64_t fileOffset_ = 0; // of Data()[0]
    bool eof_ = false;
    FILE* stream_ = nullptr;
};

constexpr uint32_t kId3v2HeaderBytes = 10;
// The size of an ID3v2 tag with its header, from the header's four size bytes.
uint64_t Id3v2TagSize(const uint8_t* header);

// 0xFF then a byte whose bits match 0xF0 under the mask 0xF6 (two bytes needed).
inline bool IsAdtsSync(const uint8_t* p)
{
    return p[0] == 0xFF && (p[1] & 0xF6) == 0xF0;
}

// The sampling rate of an ADTS header's 4-bit index (0 for the reserved ones).
uint32_t AdtsSampleRate(int index);

struct AdtsProbeResult
{
    uint32_t frames = 0;
    uint32_t rate = 0;
    int kbps = 0;
    float duration = 0;
};
// Walks every ADTS frame from the buffer's position to the end of the stream.
AdtsProbeResult ProbeAdts(CAacStreamBuffer& buffer);

struct AdifHeaderInfo
{
    int kbps = 0;
    float duration = 0;
};
// Bit rate and duration from an ADIF header at data (bytes available), for a file of
// fileSize bytes.
AdifHeaderInfo ParseAdifBitRate(const uint8_t* data, uint32_t bytes, uint64_t fileSize);

// How far to skip from data[0] to the next possible ADTS frame start (at least 1).
uint32_t NextAdtsSync(const uint8_t* data, uint32_t bytes);
// The first ADTS sync word among the 4608 byte positions from offset, or offset itself.
uint64_t FindAdtsSyncFrom(FILE* stream, uint64_t offset);
