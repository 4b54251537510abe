#pragma once
#include <string>
#include <string_view>

// A small value record naming an encoding: what a file is, what a recording should produce,
// or what a conversion should write. Text form: seven numbers "%d %d %d %d %d %d %d".
class CAudioFormat
{
public:
    static constexpr int kTextSize = 64; // both texts, terminator included
    static constexpr const char* kDefaultText = "0 2 16 4 44100 5 192";

    enum EncodeType
    {
        ENCODE_WAVE = 0,
        ENCODE_MP3 = 1,
        ENCODE_AAC = 2,
        ENCODE_MP4 = 3,
        // Lossless: the quality field holds the compression level, 0 (fastest) to 8.
        ENCODE_FLAC = 4,
        // Read only: they name what an open file is.
        ENCODE_VORBIS = 5,
        ENCODE_OPUS = 6
    };

    CAudioFormat() : CAudioFormat(0, 2, 16, 4, 44100, 5, 192) {}
    CAudioFormat(int encodeType, int channels, int bitsPerSample, int blockAlign, int sampleRate,
                 int quality, int kbps);

    // Scans up to seven decimal numbers into the fields in text order; numbers that cannot be
    // read keep their present values. Rebuilds both texts and returns how many were read.
    int ScanText(std::string_view text);

    void UpdateText();
    const std::string& GetText()
    {
        UpdateText();
        return text;
    }
    void UpdateDescription();
    const std::string& GetDescription()
    {
        UpdateDescription();
        return description;
    }

    // Same encoding: kbps, bits, block align, channels, encode type and rate; quality is ignored.
    bool IsSameAs(const CAudioFormat& other) const;

    // The one rule for what a recording can be: WAVE of 8, 16, 24 or 32 bits, 16-bit MP3
    // (the encoder takes 16-bit samples only) or FLAC of 8, 16 or 24 bits, mono or stereo (joint
    // stereo counts as stereo), at kMinRecordRate to kMaxRecordRate samples per second. The
    // controller, the formats list, the remote SETFORMAT and the command-line tool all ask it.
    static constexpr int kMinRecordRate = 1000;
    static constexpr int kMaxRecordRate = 384000;
    bool IsRecordable() const;

    int ChannelCount() const { return channels & 3; }

    int encodeType;
    int channels;
    int bitsPerSample;
    int blockAlign;
    int sampleRate;
    int quality;
    int kbps;

    std::string text;
    std::string description;

    static constexpr const char* kChannelNames[5] = {"null", "Mono", "Stereo", "J-Stereo",
                                                     "Unknown"};
};
