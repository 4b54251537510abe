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
    int channelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint32_t frameLength = 0; // as this program counts it (see FrameLength)
    uint32_t byteLength = 0;  // the bytes the frame really takes in the stream (0 free format)
};

// A header that starts a run of frames: each following header sits where the one before it
// ends and has the same version, layer, sample rate and channel count.
struct Mp3FramePair
{
    uint64_t offset = 0;      // of the first header of the pair
    uint32_t frameLength = 0; // as this program counts it
    uint32_t byteLength = 0;  // in the stream
    int kbps = 0;
    int sampleRate = 0;
    int channelMode = 0;
};

// Finds MPEG audio frames in a byte stream: used at open time to learn the bit rate and
// after a seek to land on a frame boundary.
class CMp3FrameFinder
{
public:
    // Larger than any frame's real length in a stream (2881 bytes: Layer II at 160 kbps
    // and 8 kHz).
    static constexpr uint32_t kMaxFrameBytes = 4096;
    // Headers that must follow a candidate before it counts as the start of the audio: two
    // bytes of a tag or of another format form a valid header far too easily, a run of four
    // practically never. A run cut short by the end of the data (or by a trailing tag) counts
    // when it holds at least two frames.
    static constexpr int kRunFrames = 4;
    static constexpr int kShortRunFrames = 2;
    // Bytes a window must hold beyond a candidate to see its whole run.
    static constexpr uint32_t kRunReach = kRunFrames * kMaxFrameBytes;

    // Reads one 4-byte header; false for anything that is not one (no sync, reserved layer,
    // reserved sample rate, forbidden bit rate index 15).
    static bool ParseHeader(const uint8_t* bytes, Mp3FrameHeader& out);

    // Frame length as this program counts it: 144000 x kbps / rate + padding for every
    // version and layer, so two MPEG-2 frames count as one 1152-sample frame.
    static uint32_t FrameLength(int kbps, int sampleRate, int padding);

    // The bytes of an ID3v2 tag that starts at bytes (header, body and footer), or 0 when
    // the ten bytes are not a tag header.
    static uint64_t Id3v2TagBytes(const uint8_t* bytes);

    // Searches the first count offsets of window for the start of a run of frames; offsets
    // in the result are relative to the window, whose end counts as the end of the data.
    static bool FindInWindow(std::span<const uint8_t> window, uint32_t count, Mp3FramePair& out);

    // Moves the stream past the ID3v2 tags (one or several, each with the zero padding behind
    // it) that start at its current offset; returns the offset reached.
    static uint64_t SkipId3v2Tags(FILE* stream);

    // Searches count offsets from the stream's current offset, reading through scratch
    // (at least kRunReach + 1 bytes). Found: the stream is left at the run's first header.
    // Not found: the stream is rewound to the start of the file.
    bool FindFrames(FILE* stream, uint64_t count, std::span<uint8_t> scratch);

    const Mp3FramePair& Result() const { return result_; }

private:
    Mp3FramePair result_;
};
