#pragma once
#include <cstdint>
#include <cstdio>
#include <span>

// The fields of one MPEG audio frame header.
struct Mp3FrameHeader
{
    int version = 0; // the two version bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5, 1 reserved
    int layer = 0;   // the two layer bits: 3 Layer I, 2 Layer II, 1 Layer III
    int bitRateIndex = 0;
    int kbps = 0;       // 0 for free format
    int sampleRate = 0; // Hz
    int padding = 0;
    int channelMode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint32_t frameLength = 0;
};

// A header that is followed, one frame length later, by another header of the same
// channel mode and sample rate.
struct Mp3FramePair
{
    uint64_t offset = 0; // of the first header of the pair
    uint32_t frameLength = 0;
    int kbps = 0;
    int sampleRate = 0;
    int channelMode = 0;
};

// Finds MPEG audio frames in a byte stream: used at open time to learn the bit rate and
// after a seek to land on a frame boundary.
class CMp3FrameFinder
{
public:
    // Larger than any frame length the header arithmetic can produce (4609 bytes).
    static constexpr uint32_t kMaxFrameLength = 8192;

    // Reads one 4-byte header; false for anything that is not one (no sync, reserved layer,
    // reserved sample rate, forbidden bit rate index 15).
    static bool ParseHeader(const uint8_t* bytes, Mp3FrameHeader& out);

    // Frame length as this program counts it: 144000 x kbps / rate + padding for every
    // version and layer, so two MPEG-2 frames count as one 1152-sample frame.
    static uint32_t FrameLength(int kbps, int sampleRate, int padding);

    // Searches the first count offsets of window for a frame pair; offsets in the result are
    // relative to the window.
    static bool FindInWindow(std::span<const uint8_t> window, uint32_t count, Mp3FramePair& out);

    // Searches count offsets from the stream's current offset, reading through scratch.
    // Found: the stream is left at the pair's first header. Not found: the stream is
    // rewound to the start of the file.
    bool FindFrames(FILE* stream, uint32_t count, std::span<uint8_t> scratch);

    const Mp3FramePair& Result() const { return result_; }

private:
    Mp3FramePair result_;
};
