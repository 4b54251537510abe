/*
 * Builds MP4 byte images for tests from an Mp4Build description. Box writes a big-endian 32-bit
 * size that counts its own 8-byte header, followed by a four-character type; FullBox adds a zero
 * version-and-flags word. BuildMp4 lays out ftyp, then mdat, then moov, and works out chunk
 * offsets from ftyp's size before building moov. The optional fields override counts, runs, sizes
 * and offsets while the real entries are still written, so a test can make a table disagree with
 * its own box.
 */
#pragma once
// Builds small MP4 files box by box, so that tests can make well-formed and hostile ones.
#include "AacFixtures.h"

#include <optional>
#include <string>
#include <vector>

// Most significant byte first, as MP4 fields are stored.
inline Bytes Be32Bytes(uint32_t v)
{
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline Bytes Be16Bytes(uint16_t v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// The size counts the header: a 4-byte payload gives a size of 12.
inline Bytes Box(const std::string& type, const Bytes& payload)
{
    return Concat(Concat(Be32Bytes(static_cast<uint32_t>(payload.size() + 8)), TextBytes(type)),
                  payload);
}
inline Bytes FullBox(const std::string& type, const Bytes& payload)
{
    return Box(type, Concat(Be32Bytes(0), payload));
}

struct Mp4Build
{
    std::vector<Bytes> samples;
    std::vector<uint32_t> chunkSamples; // samples in each chunk
    bool co64 = false;
    Bytes asc = {0x12, 0x10}; // AAC-LC, 44.1 kHz, stereo
    uint32_t timeScale = 44100;
    std::vector<Bytes> items; // ilst children
    // Hostile settings.
    std::optional<uint32_t> stszCount, stcoCount, stscCount;
    // When empty, BuildMp4 derives the runs from chunkSamples.
    std::vector<std::pair<uint32_t, uint32_t>> stscEntries; // (first chunk, samples per chunk)
    // A nonzero value is written as stsz's single sample size, and the per-sample size table is
    // left out.
    uint32_t fixedSampleSize = 0;
    // Appended raw inside trak, after mdia.
    Bytes extraTrakChild;
    // Added to every chunk offset written.
    uint32_t chunkOffsetShift = 0;
};

// An ilst entry: the item box wraps a data box holding the type word, a zero word, then the value.
inline Bytes MetaItem(const std::string& fourcc, uint32_t dataType, const Bytes& value)
{
    return Box(fourcc, Box("data", Cat({Be32Bytes(dataType), Be32Bytes(0), value})));
}

inline Bytes BuildMp4(const Mp4Build& b)
{
    const Bytes ftyp = Box("ftyp", Cat({TextBytes("M4A "), Be32Bytes(0), TextBytes("M4A isom")}));
    // mdat: the chunks with three filler bytes before each.
    Bytes mdat;
    std::vector<uint64_t> offsets;
    size_t next = 0;
    // Where the mdat payload starts: after ftyp and mdat's own 8-byte header. ftyp is 24 bytes, so
    // this is 32.
    const uint64_t mdatStart = ftyp.size() + 8;
    for (uint32_t count : b.chunkSamples)
    {
        mdat.insert(mdat.end(), {0xEE, 0xEE, 0xEE});
        // Each offset points past the chunk's three filler bytes. In the default build, chunk 1
        // sits at 32 + 3 = 35 and chunk 2 at 32 + 40 + 3 = 75, after 37 sample bytes.
        offsets.push_back(mdatStart + mdat.size() + b.chunkOffsetShift);
        // Stops when the samples run out, so chunkSamples may ask for more samples than exist.
        for (uint32_t i = 0; i < count && next < b.samples.size(); ++i, ++next)
            mdat.insert(mdat.end(), b.samples[next].begin(), b.samples[next].end());
    }
    // Each descriptor length is one byte and counts what follows it; the last descriptor carries
    // asc.
    const Bytes esds = FullBox(
        "esds",
        Cat({Bytes{0x03, static_cast<uint8_t>(3 + 2 + 13 + 2 + b.asc.size()), 0x00, 0x01, 0x00},
             Bytes{0x04, static_cast<uint8_t>(13 + 2 + b.asc.size()), 0x40, 0x15, 0, 0, 0},
             Be32Bytes(0), Be32Bytes(0), Bytes{0x05, static_cast<uint8_t>(b.asc.size())}, b.asc}));
    // Sample entry fields in order: reserved bytes, data reference index 1, reserved bytes, 2
    // channels, 16-bit samples, a zero word, then the rate in 16.16 fixed point.
    const Bytes mp4a =
        Box("mp4a", Cat({Bytes(6, 0), Be16Bytes(1), Bytes(8, 0), Be16Bytes(2), Be16Bytes(16),
                         Be32Bytes(0), Be32Bytes(44100u << 16), esds}));
    const Bytes stsd = FullBox("stsd", Cat({Be32Bytes(1), mp4a}));
    Bytes sizes;
    for (const auto& s : b.samples)
        sizes = Concat(sizes, Be32Bytes(static_cast<uint32_t>(s.size())));
    const Bytes stsz = FullBox(
        "stsz", Cat({Be32Bytes(b.fixedSampleSize),
                     Be32Bytes(b.stszCount.value_or(static_cast<uint32_t>(b.samples.size()))),
                     b.fixedSampleSize ? Bytes{} : sizes}));
    std::vector<std::pair<uint32_t, uint32_t>> runs = b.stscEntries;
    // A new run starts only when the samples per chunk change, so chunkSamples {3, 2} gives the
    // runs (1, 3) and (2, 2).
    if (runs.empty())
        for (size_t c = 0; c < b.chunkSamples.size(); ++c)
            if (runs.empty() || runs.back().second != b.chunkSamples[c])
                runs.emplace_back(static_cast<uint32_t>(c + 1), b.chunkSamples[c]);
    Bytes stscBody = Be32Bytes(b.stscCount.value_or(static_cast<uint32_t>(runs.size())));
    for (auto [first, spc] : runs)
        stscBody = Cat({stscBody, Be32Bytes(first), Be32Bytes(spc), Be32Bytes(1)});
    const Bytes stsc = FullBox("stsc", stscBody);
    Bytes coBody = Be32Bytes(b.stcoCount.value_or(static_cast<uint32_t>(offsets.size())));
    for (uint64_t o : offsets)
        coBody = b.co64 ? Cat({coBody, Be32Bytes(static_cast<uint32_t>(o >> 32)),
                               Be32Bytes(static_cast<uint32_t>(o))})
                        : Concat(coBody, Be32Bytes(static_cast<uint32_t>(o)));
    const Bytes co = FullBox(b.co64 ? "co64" : "stco", coBody);
    const Bytes stbl = Box("stbl", Cat({stsd, stsz, stsc, co}));
    // The time scale is the third word after version and flags.
    const Bytes mdhd = FullBox("mdhd", Cat({Be32Bytes(0), Be32Bytes(0), Be32Bytes(b.timeScale),
                                            Be32Bytes(0), Be32Bytes(0)}));
    const Bytes hdlr = FullBox("hdlr", Cat({Be32Bytes(0), TextBytes("soun"), Bytes(13, 0)}));
    const Bytes mdia = Box("mdia", Cat({mdhd, hdlr, Box("minf", stbl)}));
    const Bytes trak = Box("trak", Cat({Box("tkhd", Bytes(84, 0)), mdia, b.extraTrakChild}));
    Bytes ilst;
    for (const auto& item : b.items)
        ilst = Concat(ilst, item);
    const Bytes metaHdlr =
        FullBox("hdlr", Cat({Be32Bytes(0), TextBytes("mdir"), TextBytes("appl"), Bytes(9, 0)}));
    const Bytes udta = Box("udta", FullBox("meta", Cat({metaHdlr, Box("ilst", ilst)})));
    const Bytes moov = Box("moov", Cat({Box("mvhd", Bytes(100, 0)), trak, udta}));
    // moov comes last, so truncating the image damages it first.
    return Cat({ftyp, Box("mdat", mdat), moov});
}
