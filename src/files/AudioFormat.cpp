/*
 * Holds one audio format as seven integers and keeps two strings in step with them: text, the
 * seven values separated by spaces, and description, a readable summary. The constructor and
 * ScanText set fields and then refresh both strings, so a field changed any other way leaves the
 * strings stale until UpdateText and UpdateDescription run. IsRecordable and IsSameAs look only at
 * the integer fields.
 */
#include "AudioFormat.h"

#include <cstdio>
#include <cstdlib>

CAudioFormat::CAudioFormat(int encodeType_, int channels_, int bitsPerSample_, int blockAlign_,
                           int sampleRate_, int quality_, int kbps_)
    : encodeType(encodeType_), channels(channels_), bitsPerSample(bitsPerSample_),
      blockAlign(blockAlign_), sampleRate(sampleRate_), quality(quality_), kbps(kbps_)
{
    UpdateText();
    UpdateDescription();
}

// Reads up to seven base-10 integers in field order and returns how many were read. Fields after
// the first non-number keep their old values. Example: "2 1 16" sets encodeType, channels and
// bitsPerSample and returns 3.
int CAudioFormat::ScanText(std::string_view input)
{
    // Copied so that strtol gets a NUL-terminated string, which a string_view need not end in.
    std::string buffer(input);
    const char* p = buffer.c_str();
    int* fields[7] = {&encodeType, &channels, &bitsPerSample, &blockAlign,
                      &sampleRate, &quality,  &kbps};
    int read = 0;
    // As sscanf with "%d %d ...": stop at the first field that is not a number.
    for (int* field : fields)
    {
        char* end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p) break;
        *field = static_cast<int>(v);
        p = end;
        ++read;
    }
    UpdateText();
    UpdateDescription();
    return read;
}

void CAudioFormat::UpdateText()
{
    char buf[kTextSize];
    std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d", encodeType, channels, bitsPerSample,
                  blockAlign, sampleRate, quality, kbps);
    text = buf;
}

void CAudioFormat::UpdateDescription()
{
    char buf[kTextSize];
    const double kHz = sampleRate * 0.001;
    const int compressedIndex = ((channels >> 4) & 1) + (channels & 3);
    const char* compressedName = kChannelNames[compressedIndex];
    // MP3, AAC and MP4 name their channels through compressedIndex. WAVE, FLAC, Vorbis and Opus
    // use only the low two bits of channels.
    switch (encodeType)
    {
    case ENCODE_WAVE:
        std::snprintf(buf, sizeof buf, "%.1f kHz %2d Bit %s WAVE", kHz, bitsPerSample,
                      kChannelNames[channels & 3]);
        break;
    case ENCODE_MP3:
        // A quality of 0 or less prints the kbps. A positive quality drops the word kbps and
        // appends Q with the quality instead.
        if (quality <= 0)
            std::snprintf(buf, sizeof buf, "%.1f kHz/%d kbps %s MP3", kHz, kbps, compressedName);
        else
            std::snprintf(buf, sizeof buf, "%.1f kHz/%d %s Q%1d MP3", kHz, kbps, compressedName,
                          quality);
        break;
    case ENCODE_AAC:
        std::snprintf(buf, sizeof buf, "%.1f kHz/%d kbps %s AAC", kHz, kbps, compressedName);
        break;
    case ENCODE_MP4:
        std::snprintf(buf, sizeof buf, "%.1f kHz/%d kbps %s MP4", kHz, kbps, compressedName);
        break;
    case ENCODE_FLAC:
        std::snprintf(buf, sizeof buf, "%.1f kHz %2d Bit %s FLAC", kHz, bitsPerSample,
                      kChannelNames[channels & 3]);
        break;
    case ENCODE_VORBIS:
        std::snprintf(buf, sizeof buf, "%.1f kHz/%d kbps %s Vorbis", kHz, kbps,
                      kChannelNames[channels & 3]);
        break;
    case ENCODE_OPUS:
        std::snprintf(buf, sizeof buf, "%.1f kHz/%d kbps %s Opus", kHz, kbps,
                      kChannelNames[channels & 3]);
        break;
    default:
        std::snprintf(buf, sizeof buf, "Unknown encode type");
        break;
    }
    description = buf;
}

bool CAudioFormat::IsRecordable() const
{
    const int bits = bitsPerSample;
    // WAVE also allows 32 bits, while FLAC takes only the three widths its writer accepts.
    const bool wave =
        encodeType == ENCODE_WAVE && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool mp3 = encodeType == ENCODE_MP3 && bits == 16;
    const bool flac = encodeType == ENCODE_FLAC && (bits == 8 || bits == 16 || bits == 24);
    // One or two channels are required, and the rate must lie in kMinRecordRate..kMaxRecordRate
    // inclusive.
    return (wave || mp3 || flac) && ChannelCount() >= 1 && ChannelCount() <= 2 &&
           sampleRate >= kMinRecordRate && sampleRate <= kMaxRecordRate;
}

bool CAudioFormat::IsSameAs(const CAudioFormat& o) const
{
    // quality, text and description are not compared, so formats differing only in those count as
    // the same.
    return kbps == o.kbps && bitsPerSample == o.bitsPerSample && blockAlign == o.blockAlign &&
           channels == o.channels && encodeType == o.encodeType && sampleRate == o.sampleRate;
}
