/*
 * Reads the structure of an ISO base media file through caller-supplied read and seek callbacks.
 * OpenRead walks the top-level boxes on disk until it meets "moov", loads that box whole into
 * memory and hands it to ParseMovie. ParseMovie passes each "trak" to ParseTrack, which uses
 * ParseSampleTable, and each "udta" to ParseMeta. Every nested walk goes through ForEachBox over a
 * Span, so each child is checked against its parent's bounds before its payload is read. The
 * parsed tables stay in tracks_ and meta_, and ReadSample later turns a sample index into a file
 * offset with SampleLocation and reads it through the same callbacks, so those must stay usable
 * until Close.
 */
#include "files/Mp4BoxReader.h"

#include "files/Id3Tag.h"

#include <algorithm>
#include <cstring>

namespace
{
using Span = CMp4BoxReader::Span;

// A box header is a 32-bit size and a four-character type, or those plus a 64-bit size when the
// 32-bit size is 1.
constexpr size_t kBoxHeader = 8;
constexpr size_t kLargeBoxHeader = 16;
constexpr size_t kFullBoxHeader = 4; // version and flags
// Caps how many top-level boxes OpenRead steps over, so the walk ends after at most 65536 boxes
// even for a file made of tiny ones.
constexpr uint32_t kMaxTopLevelBoxes = 1u << 16;
constexpr size_t kAudioSampleEntry = 28; // SampleEntry (8) + AudioSampleEntry fields (20)
constexpr size_t kSoundV1Extra = 16;     // QuickTime sound description version 1
constexpr size_t kSoundV2Extra = 36;     // and version 2
constexpr uint8_t kTagEsDescriptor = 0x03;
constexpr uint8_t kTagDecoderConfig = 0x04;
constexpr uint8_t kTagDecoderSpecific = 0x05;
// Bytes of the decoder configuration descriptor that come before its own sub-descriptors; they are
// skipped unread.
constexpr size_t kDecoderConfigFixed = 13;
// Type indicator of a "data" atom holding UTF-8 text; non-text values of 1, 2, 4 or 8 bytes are
// read as integers instead.
constexpr uint32_t kMetaTypeUtf8 = 1;

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint64_t Be64(const uint8_t* p)
{
    return static_cast<uint64_t>(Be32(p)) << 32 | Be32(p + 4);
}

// Packs four characters in the same big-endian order Be32 reads a type field, so box types compare
// as integers; each byte is taken as unsigned so a high character such as 0xA9 does not
// sign-extend into the other bytes.
uint32_t FourCc(const char* s)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// Walks the boxes of a container span. f(type, payload) returns false to stop with failure.
// A box that overruns the span, or a size smaller than its header, fails the walk. A tail
// shorter than a box header is padding.
template <class F> bool ForEachBox(Span s, F&& f)
{
    size_t at = 0;
    while (s.n - at >= kBoxHeader)
    {
        const uint8_t* h = s.p + at;
        const size_t left = s.n - at;
        uint64_t size = Be32(h);
        size_t header = kBoxHeader;
        // Size 1 means the real size is the 64-bit field after the type and the header is 16
        // bytes; a span too short for that fails.
        if (size == 1)
        {
            if (left < kLargeBoxHeader) return false;
            size = Be64(h + 8);
            header = kLargeBoxHeader;
        }
        else if (size == 0)
        {
            size = left; // runs to the end of its parent
        }
        // Checked after expansion: a size of 4 (below the 8-byte header) or one reaching past the
        // span fails, so the payload never points outside s and at always advances by at least a
        // header.
        if (size < header || size > left) return false;
        if (!f(Be32(h + 4), Span{h + header, static_cast<size_t>(size) - header})) return false;
        at += static_cast<size_t>(size);
    }
    return true;
}

enum class Find
{
    kMissing,
    kFound,
    kBroken, // the container's boxes break its bounds
};

// The payload of the first child box of the given type. The whole container is walked, so
// a broken sibling anywhere in it is found too.
Find FindChild(Span s, uint32_t type, Span& out)
{
    bool found = false;
    const bool ok = ForEachBox(s,
                               [&](uint32_t t, Span payload)
                               {
                                   // Only the first match is kept; later boxes of the same type
                                   // are skipped but still bounds-checked by the walk.
                                   if (t == type && !found)
                                   {
                                       out = payload;
                                       found = true;
                                   }
                                   return true;
                               });
    return !ok ? Find::kBroken : found ? Find::kFound : Find::kMissing;
}

// An MPEG-4 descriptor header: tag and a length of up to four 7-bit bytes.
bool ReadDescriptor(Span s, size_t& at, uint8_t& tag, size_t& length)
{
    // Reads at most four length bytes, each adding seven bits while its top bit says another
    // follows; e.g. 0x80 0x80 0x80 0x22 gives 34. On success at points at the payload.
    if (at >= s.n) return false;
    tag = s.p[at++];
    length = 0;
    for (int i = 0; i < 4; ++i)
    {
        if (at >= s.n) return false;
        const uint8_t b = s.p[at++];
        length = length << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    // A length running past s fails, so callers may step at forward by length without checking
    // again.
    return length <= s.n - at;
}

// The DecoderSpecificInfo bytes of an "esds" payload.
bool ParseEsds(Span esds, std::vector<uint8_t>& config)
{
    // The payload starts with a full box's version and flags, skipped here.
    if (esds.n < kFullBoxHeader) return false;
    Span s{esds.p + kFullBoxHeader, esds.n - kFullBoxHeader};
    size_t at = 0;
    uint8_t tag;
    size_t len;
    if (!ReadDescriptor(s, at, tag, len) || tag != kTagEsDescriptor) return false;
    const size_t esEnd = at + len;
    // The ES descriptor must hold the two bytes before its flags byte and the flags byte; the
    // three flag bits tested below each add an optional field to step over.
    if (esEnd - at < 3) return false;
    const uint8_t flags = s.p[at + 2];
    at += 3;
    if (flags & 0x80) at += 2; // depends on another stream
    if (flags & 0x40)          // URL
    {
        if (at >= esEnd) return false;
        // The URL field is a length byte followed by that many bytes.
        at += 1 + s.p[at];
    }
    if (flags & 0x20) at += 2; // OCR stream
    // The optional fields must end inside the ES descriptor.
    if (at > esEnd) return false;
    // es ends where the ES descriptor ends, so a nested descriptor cannot claim bytes beyond it;
    // dc does the same for the decoder configuration.
    Span es{s.p, esEnd};
    // The decoder configuration may follow other descriptors; look for it by tag.
    while (at < esEnd)
    {
        if (!ReadDescriptor(es, at, tag, len)) return false;
        if (tag == kTagDecoderConfig)
        {
            const size_t dcEnd = at + len;
            if (len < kDecoderConfigFixed) return false;
            at += kDecoderConfigFixed;
            Span dc{s.p, dcEnd};
            while (at < dcEnd)
            {
                if (!ReadDescriptor(dc, at, tag, len)) return false;
                if (tag == kTagDecoderSpecific)
                {
                    // The bytes are copied out because the moov buffer holding them is freed when
                    // OpenRead returns.
                    config.assign(s.p + at, s.p + at + len);
                    return true;
                }
                at += len;
            }
            // A decoder configuration without a decoder-specific descriptor yields no config.
            return false;
        }
        at += len;
    }
    return false;
}

// The "esds" of an "mp4a" sample entry, directly or inside a QuickTime "wave" box.
bool ParseAudioEntry(Span entry, std::vector<uint8_t>& config)
{
    if (entry.n < kAudioSampleEntry) return false;
    // The sound version lies at byte 8, after the SampleEntry's six reserved bytes and its data
    // reference index.
    const uint16_t soundVersion = Be16(entry.p + 8);
    size_t skip = kAudioSampleEntry;
    if (soundVersion == 1)
        skip += kSoundV1Extra;
    else if (soundVersion == 2)
        skip += kSoundV2Extra;
    if (entry.n < skip) return false;
    Span children{entry.p + skip, entry.n - skip};
    Span esds, wave;
    const Find f = FindChild(children, FourCc("esds"), esds);
    if (f == Find::kFound) return ParseEsds(esds, config);
    // A broken child list fails at once instead of trying the "wave" route.
    if (f == Find::kBroken) return false;
    if (FindChild(children, FourCc("wave"), wave) == Find::kFound &&
        FindChild(wave, FourCc("esds"), esds) == Find::kFound)
        return ParseEsds(esds, config);
    return false;
}

std::string Decimal(uint64_t v)
{
    return std::to_string(v);
}

// Names of the metadata items as MP4 tag readers conventionally give them.
struct MetaName
{
    const char* fourcc;
    const char* name;
};
constexpr MetaName kMetaNames[] = {
    {"\xA9nam", "title"},
    {"\xA9"
     "ART",
     "artist"},
    {"\xA9wrt", "writer"},
    {"\xA9"
     "alb",
     "album"},
    {"\xA9"
     "day",
     "date"},
    {"\xA9too", "tool"},
    {"\xA9"
     "cmt",
     "comment"},
    {"\xA9gen", "genre"},
    {"gnre", "genre"},
    {"trkn", "track"},
    {"disk", "disc"},
    {"cpil", "compilation"},
    {"tmpo", "tempo"},
    {"covr", "cover"},
    {"aART", "album_artist"},
    {"\xA9grp", "contentgroup"},
    {"\xA9lyr", "lyrics"},
    {"desc", "description"},
    {"ldes", "longdescription"},
    {"tvnn", "network"},
    {"tvsh", "show"},
    {"tven", "episodename"},
    {"sonm", "sorttitle"},
    {"soal", "sortalbum"},
    {"soar", "sortartist"},
    {"soaa", "sortalbumartist"},
    {"soco", "sortwriter"},
    {"sosn", "sortshow"},
    {"tvsn", "season"},
    {"tves", "episode"},
    {"pcst", "podcast"},
    {"cprt", "copyright"},
    {"stik", "mediatype"},
};

std::string ItemName(uint32_t type)
{
    for (const auto& m : kMetaNames)
        if (FourCc(m.fourcc) == type) return m.name;
    // Unknown items keep their four characters; the copyright sign becomes '@'.
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
    {
        // Takes the characters from the high byte down, in FourCc's order; e.g. a type with bytes
        // 'x', 'y', 'z', 0x01 becomes "xyz?".
        const auto c = static_cast<uint8_t>(type >> (24 - 8 * i));
        s[static_cast<size_t>(i)] =
            c == 0xA9 ? '@' : (c >= 32 && c < 127 ? static_cast<char>(c) : '?');
    }
    return s;
}

std::string TextOf(Span s)
{
    // At most kMaxMetaValue bytes are taken and the text stops at the first zero byte, so anything
    // after an embedded NUL is dropped.
    const size_t n = std::min(s.n, CMp4BoxReader::kMaxMetaValue);
    const auto* c = reinterpret_cast<const char*>(s.p);
    return std::string(c, strnlen(c, n));
}
} // namespace

void CMp4BoxReader::Close()
{
    tracks_.clear();
    meta_.clear();
    // The callbacks are dropped with the tables, so ReadSample fails at its track check until
    // another open succeeds.
    cb_ = Mp4Callbacks{};
}

int CMp4BoxReader::OpenRead(const Mp4Callbacks& callbacks)
{
    // State from any earlier open is dropped first, so each failure below leaves the reader empty.
    Close();
    if (!callbacks.read || !callbacks.seek) return kNoMovie;
    cb_ = callbacks;
    // All bounds below are measured against the size the caller reports, not against what reads
    // return.
    const uint64_t fileSize = cb_.size;
    uint64_t at = 0;
    // Runs while a whole box header remains; a shorter tail is ignored and, with no moov before
    // it, gives kNoMovie.
    for (uint32_t boxes = 0; fileSize - at >= kBoxHeader; ++boxes)
    {
        if (boxes == kMaxTopLevelBoxes) return kMalformed;
        uint8_t h[kLargeBoxHeader];
        if (cb_.seek(cb_.user, at) != 0 || cb_.read(cb_.user, h, kBoxHeader) != kBoxHeader)
            return kNoMovie;
        uint64_t size = Be32(h);
        uint64_t header = kBoxHeader;
        if (size == 1)
        {
            // The 64-bit size is read only when a full 16-byte header fits before the end of the
            // file.
            if (fileSize - at < kLargeBoxHeader || cb_.read(cb_.user, h + 8, 8) != 8)
                return kMalformed;
            size = Be64(h + 8);
            header = kLargeBoxHeader;
        }
        else if (size == 0)
        {
            // Size 0: the box runs to the end of the file.
            size = fileSize - at;
        }
        if (size < header || size > fileSize - at) return kMalformed;
        if (Be32(h + 4) == FourCc("moov"))
        {
            const uint64_t payload = size - header;
            if (payload > kMaxMovieBytes) return kTooLarge;
            std::vector<uint8_t> moov(static_cast<size_t>(payload));
            // An empty moov skips the read and parses to no tracks and no metadata.
            if (payload != 0 &&
                cb_.read(cb_.user, moov.data(), static_cast<uint32_t>(payload)) != payload)
                return kNoMovie;
            if (!ParseMovie(Span{moov.data(), moov.size()}))
            {
                // A failed parse leaves no partial tracks or metadata behind.
                tracks_.clear();
                meta_.clear();
                return kMalformed;
            }
            return kOk;
        }
        // Only the first moov is parsed; at cannot pass fileSize because size never exceeds
        // fileSize - at.
        at += size;
    }
    return kNoMovie;
}

bool CMp4BoxReader::ParseMovie(Span moov)
{
    // Tracks are appended in the order of their trak boxes, which fixes the track indices the
    // accessors take; a failing trak or udta fails the whole movie.
    return ForEachBox(moov,
                      [this](uint32_t type, Span payload)
                      {
                          if (type == FourCc("trak")) return ParseTrack(payload);
                          if (type == FourCc("udta")) return ParseMeta(payload);
                          return true;
                      });
}

bool CMp4BoxReader::ParseTrack(Span trak)
{
    // More than kMaxTracks tracks fails the movie.
    if (tracks_.size() == kMaxTracks) return false;
    // A trak lacking mdia, mdhd, minf or stbl is still added with zero time scale and no samples,
    // so indices keep the file's order.
    Track t;
    Span mdia, mdhd, minf, stbl;
    Find f = FindChild(trak, FourCc("mdia"), mdia);
    if (f == Find::kBroken) return false;
    if (f == Find::kFound)
    {
        f = FindChild(mdia, FourCc("mdhd"), mdhd);
        if (f == Find::kBroken) return false;
        if (f == Find::kFound)
        {
            // Version 1 widens the two dates to 64 bits.
            const size_t scaleAt = mdhd.n >= 1 && mdhd.p[0] == 1 ? 20 : 12;
            // Version 0 puts the time scale after 4 bytes of version and flags and two 32-bit
            // dates (4 + 4 + 4 = 12), version 1 after two 64-bit dates (4 + 8 + 8 = 20); the
            // payload must hold its 4 bytes there.
            if (mdhd.n < scaleAt + 4) return false;
            t.timeScale = Be32(mdhd.p + scaleAt);
        }
        f = FindChild(mdia, FourCc("minf"), minf);
        if (f == Find::kBroken) return false;
        if (f == Find::kFound)
        {
            f = FindChild(minf, FourCc("stbl"), stbl);
            if (f == Find::kBroken || (f == Find::kFound && !ParseSampleTable(stbl, t)))
                return false;
        }
    }
    tracks_.push_back(std::move(t));
    return true;
}

bool CMp4BoxReader::ParseSampleTable(Span stbl, Track& t)
{
    Span box;
    Find f = FindChild(stbl, FourCc("stsd"), box);
    if (f == Find::kBroken) return false;
    if (f == Find::kFound)
    {
        // stsd holds version, flags and an entry count before the entries; the count is not used,
        // the entries are walked as boxes.
        if (box.n < 8) return false;
        Span entries{box.p + 8, box.n - 8};
        // Only the first sample description counts, as for the decoder.
        bool first = true;
        if (!ForEachBox(entries,
                        [&](uint32_t type, Span entry)
                        {
                            // hasConfig stays false when the first entry is not mp4a or its esds
                            // cannot be parsed; neither case fails the track.
                            if (first && type == FourCc("mp4a"))
                                t.hasConfig = ParseAudioEntry(entry, t.config);
                            first = false;
                            return true;
                        }))
            return false;
    }
    // stsz holds version and flags, a fixed size and a count, then per-sample sizes only when the
    // fixed size is 0; without stsz the track keeps sampleCount 0.
    if (FindChild(stbl, FourCc("stsz"), box) == Find::kFound)
    {
        if (box.n < 12) return false;
        t.fixedSampleSize = Be32(box.p + 4);
        t.sampleCount = Be32(box.p + 8);
        if (t.fixedSampleSize == 0)
        {
            // The count is checked against the entries the box really holds before resizing, so no
            // count can force a larger table than the box: a 1012-byte payload allows (1012 - 12)
            // / 4 = 250 sizes.
            if (t.sampleCount > (box.n - 12) / 4) return false;
            t.sampleSizes.resize(t.sampleCount);
            for (uint32_t i = 0; i < t.sampleCount; ++i)
                t.sampleSizes[i] = Be32(box.p + 12 + 4 * i);
        }
        else if (static_cast<uint64_t>(t.sampleCount) * t.fixedSampleSize > cb_.size)
        {
            return false; // more sample bytes than the file holds
        }
    }
    Span co{};
    bool wide = false;
    // stco is preferred and co64 is looked up only when there is no stco; co.p stays null when
    // neither exists.
    if (FindChild(stbl, FourCc("stco"), co) != Find::kFound)
        wide = FindChild(stbl, FourCc("co64"), co) == Find::kFound;
    if (co.p)
    {
        if (co.n < 8) return false;
        const uint32_t count = Be32(co.p + 4);
        const size_t each = wide ? 8 : 4;
        // Same rule as for stsz: the count may not exceed the 4- or 8-byte entries present.
        if (count > (co.n - 8) / each) return false;
        t.chunkOffsets.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            t.chunkOffsets[i] = wide ? Be64(co.p + 8 + 8 * i) : Be32(co.p + 8 + 4 * i);
    }
    if (FindChild(stbl, FourCc("stsc"), box) == Find::kFound)
    {
        // stsc holds version, flags and a count, then 12-byte entries whose first two fields are
        // the first chunk and samples per chunk.
        if (box.n < 8) return false;
        const uint32_t count = Be32(box.p + 4);
        if (count > (box.n - 8) / 12) return false;
        const uint64_t chunks = t.chunkOffsets.size();
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* e = box.p + 8 + 12 * i;
            Run r;
            r.firstChunk = Be32(e);
            r.samplesPerChunk = Be32(e + 4);
            // First chunks start at 1 and strictly increase, which the binary search in
            // SampleLocation relies on.
            if (r.firstChunk == 0 || (!t.runs.empty() && r.firstChunk <= t.runs.back().firstChunk))
                return false;
            if (r.firstChunk > chunks) break; // runs past the last chunk describe nothing
            t.runs.push_back(r);
        }
        // Each run spans the chunks up to the next run's first chunk; e.g. 10 chunks with runs at
        // chunk 1 (3 per chunk) and chunk 5 (2 per chunk) give samples 0 to 11 and 12 to 23.
        uint64_t firstSample = 0;
        for (size_t i = 0; i < t.runs.size(); ++i)
        {
            Run& r = t.runs[i];
            const uint64_t endChunk = i + 1 < t.runs.size() ? t.runs[i + 1].firstChunk : chunks + 1;
            r.firstSample = firstSample;
            r.sampleCount = (endChunk - r.firstChunk) * r.samplesPerChunk;
            firstSample += r.sampleCount;
        }
    }
    return true;
}

bool CMp4BoxReader::ParseMeta(Span udta)
{
    Span meta, ilst;
    Find f = FindChild(udta, FourCc("meta"), meta);
    // A missing meta or ilst is not an error; a broken one fails the movie.
    if (f != Find::kFound) return f == Find::kMissing;
    // "meta" is a full box in MP4 files but a plain container in QuickTime ones.
    if (meta.n >= 8 && Be32(meta.p + 4) != FourCc("hdlr"))
    {
        // In a full box the first child's type lies at bytes 8 to 11, so finding "hdlr" at bytes 4
        // to 7 means no version and flags precede the children.
        meta.p += kFullBoxHeader;
        meta.n -= kFullBoxHeader;
    }
    f = FindChild(meta, FourCc("ilst"), ilst);
    if (f != Find::kFound) return f == Find::kMissing;
    return ForEachBox(
        ilst,
        [this](uint32_t type, Span item)
        {
            // Past kMaxMetaItems items are ignored, yet the outer walk still checks their bounds
            // within ilst.
            if (meta_.size() == kMaxMetaItems) return true;
            std::string name = ItemName(type);
            Span data{};
            bool haveData = false;
            const bool walked = ForEachBox(
                item,
                [&](uint32_t t, Span p)
                {
                    // Freeform "----" items take their name from the "name" box, after its version
                    // and flags.
                    if (t == FourCc("name") && p.n >= kFullBoxHeader && type == FourCc("----"))
                        name = TextOf(Span{p.p + kFullBoxHeader, p.n - kFullBoxHeader});
                    else if (t == FourCc("data") && !haveData)
                    {
                        data = p;
                        haveData = true;
                    }
                    return true;
                });
            if (!walked) return false;
            if (!haveData || data.n < 8 || type == FourCc("covr"))
                return true; // pictures are not text
            // A data payload starts with a 32-bit word whose low 24 bits give the value's type,
            // then four more bytes before the value itself.
            const uint32_t dataType = Be32(data.p) & 0xFFFFFF;
            Span v{data.p + 8, data.n - 8};
            std::string value;
            if (type == FourCc("trkn") || type == FourCc("disk"))
            {
                if (v.n < 4) return true;
                // The number sits in bytes 2 and 3; e.g. 00 00 00 05 00 0C gives "5".
                value = Decimal(Be16(v.p + 2));
            }
            else if (type == FourCc("gnre"))
            {
                if (v.n < 2) return true;
                const int index = Be16(v.p);
                if (index < 1 || index > CId3Tag::kGenreCount) return true;
                value = CId3Tag::GenreName(index - 1); // stored one above the ID3v1 index
            }
            else if (dataType != kMetaTypeUtf8 && (v.n == 1 || v.n == 2 || v.n == 4 || v.n == 8))
            {
                uint64_t n = 0;
                for (size_t i = 0; i < v.n; ++i)
                    n = n << 8 | v.p[i];
                value = Decimal(n);
            }
            else
            {
                value = TextOf(v);
            }
            meta_.emplace_back(std::move(name), std::move(value));
            return true;
        });
}

bool CMp4BoxReader::GetDecoderConfig(int track, std::vector<uint8_t>& config) const
{
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return false;
    const Track& t = tracks_[static_cast<size_t>(track)];
    if (!t.hasConfig) return false;
    config = t.config;
    return true;
}

uint32_t CMp4BoxReader::TimeScale(int track) const
{
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return 0;
    return tracks_[static_cast<size_t>(track)].timeScale;
}

uint32_t CMp4BoxReader::NumSamples(int track) const
{
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return 0;
    return tracks_[static_cast<size_t>(track)].sampleCount;
}

bool CMp4BoxReader::SampleLocation(Track& t, uint32_t index, uint64_t& offset) const
{
    // Fails for an index at or past stsz's count, or for a track without stsc runs.
    if (index >= t.sampleCount || t.runs.empty()) return false;
    // A nonzero fixedSampleSize gives every sample that size; otherwise the per-sample table,
    // which holds sampleCount entries, is used.
    auto sizeOf = [&t](uint64_t i) -> uint64_t
    { return t.fixedSampleSize ? t.fixedSampleSize : t.sampleSizes[static_cast<size_t>(i)]; };
    // The run holding the sample: the last one starting at or before it.
    auto it = std::upper_bound(t.runs.begin(), t.runs.end(), static_cast<uint64_t>(index),
                               [](uint64_t i, const Run& r) { return i < r.firstSample; });
    if (it == t.runs.begin()) return false;
    const Run& r = *(it - 1);
    const uint64_t inRun = index - r.firstSample;
    // Fails when stsc describes fewer samples than stsz counts, or a run has zero samples per
    // chunk.
    if (inRun >= r.sampleCount || r.samplesPerChunk == 0) return false;
    // With runs at chunk 1 (3 per chunk) and chunk 5 (2 per chunk), sample 15 is in the second run
    // with inRun 3, so chunk 5 + 3 / 2 = 6.
    const uint64_t chunk = r.firstChunk + inRun / r.samplesPerChunk; // 1-based
    if (chunk > t.chunkOffsets.size()) return false;
    // Reading the sample right after the last one, in the same chunk, moves lastOffset by one
    // sample size instead of summing from the chunk start.
    if (t.lastIndex != UINT32_MAX && index == t.lastIndex + 1 && chunk == t.lastChunk)
    {
        offset = t.lastOffset + sizeOf(t.lastIndex);
    }
    else
    {
        // For sample 15 above, chunkFirst is 15 - 3 % 2 = 14, so the offset is the sixth chunk
        // offset plus the size of sample 14.
        const uint64_t chunkFirst = index - inRun % r.samplesPerChunk;
        offset = t.chunkOffsets[static_cast<size_t>(chunk - 1)];
        for (uint64_t i = chunkFirst; i < index; ++i)
            offset += sizeOf(i);
    }
    // The cache lives in the track, which is why this const method takes it by non-const
    // reference.
    t.lastIndex = index;
    t.lastChunk = static_cast<uint32_t>(chunk);
    t.lastOffset = offset;
    return true;
}

bool CMp4BoxReader::ReadSample(int track, uint32_t index, std::vector<uint8_t>& out)
{
    if (track < 0 || static_cast<size_t>(track) >= tracks_.size()) return false;
    Track& t = tracks_[static_cast<size_t>(track)];
    uint64_t offset = 0;
    if (!SampleLocation(t, index, offset)) return false;
    // sampleSizes has sampleCount entries and SampleLocation has rejected any index at or past
    // sampleCount.
    const uint64_t size = t.fixedSampleSize ? t.fixedSampleSize : t.sampleSizes[index];
    // The sample must lie wholly inside the reported size; comparing with cb_.size - offset avoids
    // adding offset and size.
    if (size == 0 || size > kMaxSampleBytes || offset > cb_.size || size > cb_.size - offset)
        return false;
    out.resize(static_cast<size_t>(size));
    if (cb_.seek(cb_.user, offset) != 0) return false;
    return cb_.read(cb_.user, out.data(), static_cast<uint32_t>(size)) == size;
}

bool CMp4BoxReader::MetaByIndex(int index, std::string& name, std::string& value) const
{
    if (index < 0 || static_cast<size_t>(index) >= meta_.size()) return false;
    name = meta_[static_cast<size_t>(index)].first;
    value = meta_[static_cast<size_t>(index)].second;
    return true;
}
