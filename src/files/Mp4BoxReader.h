#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How the box reader reaches the container file: read returns the bytes obtained, seek
// moves to an absolute offset and returns 0 on success. size is the file's length.
struct Mp4Callbacks
{
    uint32_t (*read)(void* user, void* buffer, uint32_t length) = nullptr;
    int (*seek)(void* user, uint64_t position) = nullptr;
    void* user = nullptr;
    uint64_t size = 0;
};

// A small reader of ISO base media (MP4, M4A) files: tracks, their AAC decoder
// configuration, sample tables, and the iTunes-style metadata list. Every size, offset and
// count in the file is checked against its parent box and the file; a file that breaks
// them is refused at open, and a sample whose bytes lie outside the file cannot be read.
// One thread at a time.
class CMp4BoxReader
{
public:
    static constexpr int kOk = 0;
    static constexpr int kNoMovie = -1;   // no readable "moov" box
    static constexpr int kMalformed = -2; // a box, count or table breaks its bounds
    static constexpr int kTooLarge = -3;  // the movie header exceeds what we hold in memory

    // The movie box is held in memory while it is parsed; real ones are far smaller.
    static constexpr uint64_t kMaxMovieBytes = 64u << 20;
    static constexpr uint32_t kMaxSampleBytes = 1u << 20;
    static constexpr size_t kMaxTracks = 1024;
    static constexpr size_t kMaxMetaItems = 256;
    static constexpr size_t kMaxMetaValue = 4096;

    CMp4BoxReader() = default;
    CMp4BoxReader(const CMp4BoxReader&) = delete;
    CMp4BoxReader& operator=(const CMp4BoxReader&) = delete;

    // Reads the file's structure through the callbacks; kOk or a negative code.
    int OpenRead(const Mp4Callbacks& callbacks);
    void Close();

    int TotalTracks() const { return static_cast<int>(tracks_.size()); }
    // The AudioSpecificConfig bytes of an audio track's "esds"; false when there is none.
    bool GetDecoderConfig(int track, std::vector<uint8_t>& config) const;
    uint32_t TimeScale(int track) const;
    uint32_t NumSamples(int track) const;
    // Reads sample index of track into out (its capacity is reused); false on failure.
    bool ReadSample(int track, uint32_t index, std::vector<uint8_t>& out);

    int MetaCount() const { return static_cast<int>(meta_.size()); }
    bool MetaByIndex(int index, std::string& name, std::string& value) const;

    // Parse helpers, public for the reader's own source file.
    struct Span
    {
        const uint8_t* p = nullptr;
        size_t n = 0;
    };
    struct Run
    {
        uint32_t firstChunk = 0; // 1-based
        uint32_t samplesPerChunk = 0;
        uint64_t firstSample = 0;
        uint64_t sampleCount = 0;
    };
    struct Track
    {
        std::vector<uint8_t> config;
        bool hasConfig = false;
        uint32_t timeScale = 0;
        uint32_t sampleCount = 0;
        uint32_t fixedSampleSize = 0;
        std::vector<uint32_t> sampleSizes;
        std::vector<Run> runs;
        std::vector<uint64_t> chunkOffsets;
        // Where the last read sample lay, so that reading in order costs no table walk.
        uint32_t lastIndex = UINT32_MAX;
        uint32_t lastChunk = 0;
        uint64_t lastOffset = 0;
    };

private:
    bool ParseMovie(Span moov);
    bool ParseTrack(Span trak);
    bool ParseSampleTable(Span stbl, Track& t);
    bool ParseMeta(Span udta);
    bool SampleLocation(Track& t, uint32_t index, uint64_t& offset) const;

    Mp4Callbacks cb_;
    std::vector<Track> tracks_;
    std::vector<std::pair<std::string, std::string>> meta_;
};
