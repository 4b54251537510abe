// AAC and MP4 side of CAudioFile: raw AAC streams (ADTS, ADIF, bare) and the AAC track of
// MP4 files, decoded to 16-bit PCM by FAAD2 into the decoded-audio ring.
#include "files/AudioFile.h"

#include "files/AacStream.h"
#include "files/Id3Tag.h"
#include "files/Mp4BoxReader.h"

#include "core/RegularFile.h"
#include "core/TimedLock.h"
#include "core/TokenScanner.h"

#include <neaacdec.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>

namespace
{
constexpr auto kReadLockWait = std::chrono::milliseconds(2000);
constexpr auto kSeekLockWait = std::chrono::milliseconds(500);
constexpr auto kCloseLockWait = std::chrono::milliseconds(2000);
// The most one decoded frame adds to the ring: 2048 stereo 16-bit frames (SBR doubles 1024).
constexpr uint32_t kMaxDecodedFrameBytes = 2048 * 2 * 2;
// One round of a read: well below the ring's size, so a frame always fits after it.
constexpr uint32_t kMaxRoundBytes = 65536;
constexpr uint32_t kMp4BitRate = 15;
constexpr uint32_t kFramesPerMp4Sample = 1023;
constexpr uint32_t kFramesPerSbrMp4Sample = 2047;
constexpr size_t kMaxMetaText = 127;
constexpr int kHeaderNone = 0;
constexpr int kHeaderAdts = 1;
constexpr int kHeaderAdif = 2;
// Access units a raw stream may take to give its first audio before it is refused.
constexpr int kProbeFrames = 16;

// Owns a FAAD2 decoder handle.
class CFaadDecoder
{
public:
    CFaadDecoder() : h_(NeAACDecOpen()) {}
    ~CFaadDecoder()
    {
        if (h_) NeAACDecClose(h_);
    }
    CFaadDecoder(const CFaadDecoder&) = delete;
    CFaadDecoder& operator=(const CFaadDecoder&) = delete;
    NeAACDecHandle Get() const { return h_; }

    // raw: the settings for ADTS, ADIF and bare streams; otherwise those for MP4 tracks.
    bool Configure(bool raw)
    {
        if (!h_) return false;
        NeAACDecConfigurationPtr c = NeAACDecGetCurrentConfiguration(h_);
        if (!c) return false;
        if (raw)
        {
            c->defObjectType = LC;
            c->useOldADTSFormat = 0;
        }
        c->outputFormat = FAAD_FMT_16BIT;
        c->downMatrix = 1;
        c->dontUpSampleImplicitSBR = 1;
        return NeAACDecSetConfiguration(h_, c) != 0;
    }

private:
    NeAACDecHandle h_;
};

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A buffered stream on a regular file only: a FIFO or device would block or never end.
FilePtr OpenRegularStream(const std::string& name, uint64_t& size)
{
    const int fd = OpenRegularFile(name, O_RDONLY);
    if (fd < 0) return nullptr;
    FilePtr f(::fdopen(fd, "rb"));
    if (!f)
    {
        ::close(fd);
        return nullptr;
    }
    struct stat st
    {
    };
    if (::fstat(fileno(f.get()), &st) != 0) return nullptr;
    size = static_cast<uint64_t>(st.st_size);
    return f;
}

uint32_t StreamRead(void* user, void* buffer, uint32_t length)
{
    return static_cast<uint32_t>(std::fread(buffer, 1, length, static_cast<FILE*>(user)));
}

int StreamSeek(void* user, uint64_t position)
{
    if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return -1;
    return ::fseeko(static_cast<FILE*>(user), static_cast<off_t>(position), SEEK_SET);
}

// The value's leading decimal number, as a track number is written ("7/12" gives 7).
int LeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        n = n * 10 + (text[i] - '0');
        if (n > 0xFFFF) break;
    }
    return static_cast<int>(n);
}

uint32_t ClampFrames(double frames)
{
    if (!(frames > 0)) return 0;
    if (frames >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(frames);
}
} // namespace

struct AacState
{
    CFaadDecoder decoder;
    FilePtr stream;
    uint64_t fileSize = 0;
    uint32_t channels = 0;
    bool inputEnded = false; // the decoder's input is used up; the ring may still hold audio

    // Raw AAC.
    CAacStreamBuffer buffer;
    int headerType = kHeaderNone;
    int kbps = 0;
    float duration = 0;
    uint64_t streamStart = 0;
    uint64_t id3v2Size = 0;

    // MP4.
    CMp4BoxReader mp4;
    int track = -1;
    mp4AudioSpecificConfig asc{};
    uint32_t frameCount = 0;
    uint32_t nextIndex = 0;
    std::vector<uint8_t> sample;

    uint32_t totalFrames = 0;
};
void AacStateDeleter::operator()(AacState* s) const
{
    delete s;
}

namespace
{
// Decodes one access unit and pushes its samples into the ring when they match the open
// format. Returns the bytes pushed.
uint32_t DecodeInto(NeAACDecHandle decoder, uint32_t channels, CDecodeRing& ring, uint8_t* data,
                    uint32_t size, uint32_t& consumed)
{
    NeAACDecFrameInfo info{};
    void* pcm = NeAACDecDecode(decoder, &info, data, size);
    consumed = static_cast<uint32_t>(std::min<unsigned long>(info.bytesconsumed, size));
    if (!pcm || info.error != 0 || info.samples == 0 || info.channels != channels) return 0;
    const uint64_t bytes = static_cast<uint64_t>(info.samples) * 2;
    if (bytes > kMaxDecodedFrameBytes) return 0;
    return ring.PushBytes(pcm, static_cast<uint32_t>(bytes)) ? static_cast<uint32_t>(bytes) : 0;
}

uint32_t DecodeInto(AacState& s, CDecodeRing& ring, uint8_t* data, uint32_t size,
                    uint32_t& consumed)
{
    return DecodeInto(s.decoder.Get(), s.channels, ring, data, size, consumed);
}

// The decoder's set-up accepts almost any bytes as a bare stream, so a text file would pass
// for silent AAC. True when a decoder of the same set-up, started at the header, gets audio
// out of the first few access units. The scratch ring is left empty.
bool RawStreamYieldsAudio(AacState& s, uint64_t headerOffset, CDecodeRing& scratch)
{
    CFaadDecoder probe;
    if (!probe.Configure(true)) return false;
    CAacStreamBuffer& buf = s.buffer;
    buf.Load(headerOffset);
    buf.Fill();
    unsigned long rate = 0;
    unsigned char channels = 0;
    const long headerBytes =
        NeAACDecInit(probe.Get(), buf.MutableData(), buf.Bytes(), &rate, &channels);
    if (headerBytes < 0) return false;
    buf.Advance(static_cast<uint64_t>(headerBytes));
    buf.Fill();
    uint32_t pushed = 0;
    for (int attempt = 0; attempt < kProbeFrames && pushed == 0 && buf.Bytes() > 0; ++attempt)
    {
        uint32_t consumed = 0;
        pushed =
            DecodeInto(probe.Get(), s.channels, scratch, buf.MutableData(), buf.Bytes(), consumed);
        if (consumed == 0)
            consumed =
                s.headerType == kHeaderAdts ? NextAdtsSync(buf.Data(), buf.Bytes()) : buf.Bytes();
        buf.Advance(consumed);
        buf.Fill();
    }
    scratch.Clear();
    return pushed > 0;
}
} // namespace

int CAudioFile::AacOpen()
{
    if (mode_ != MODE_CLOSED) return OPEN_ALREADY_OPEN;
    std::unique_ptr<AacState, AacStateDeleter> st(new (std::nothrow) AacState);
    if (!st) return OPEN_NO_AUDIO_TRACK;
    st->stream = OpenRegularStream(path_, st->fileSize);
    if (!st->stream) return OPEN_CANNOT_OPEN;
    if (!st->buffer.Allocate()) return OPEN_NO_AUDIO_TRACK;
    CAacStreamBuffer& buf = st->buffer;
    buf.Attach(st->stream.get());
    buf.Load(0);

    if (buf.Bytes() >= kId3v2HeaderBytes && std::memcmp(buf.Data(), "ID3", 3) == 0)
    {
        st->id3v2Size = Id3v2TagSize(buf.Data());
        buf.Advance(st->id3v2Size);
        buf.Fill();
    }
    if (!st->decoder.Configure(true)) return OPEN_NOT_WAVE;

    if (buf.Bytes() >= 2 && IsAdtsSync(buf.Data()))
    {
        const AdtsProbeResult probe = ProbeAdts(buf);
        st->kbps = probe.kbps;
        st->duration = probe.duration;
        buf.Load(st->id3v2Size);
        st->headerType = kHeaderAdts;
    }
    else if (buf.Bytes() >= 4 && std::memcmp(buf.Data(), "ADIF", 4) == 0)
    {
        const AdifHeaderInfo adif = ParseAdifBitRate(buf.Data(), buf.Bytes(), st->fileSize);
        st->kbps = adif.kbps;
        st->duration = adif.duration;
        st->headerType = kHeaderAdif;
    }
    buf.Fill();

    const uint64_t headerOffset = buf.FileOffset();
    unsigned long rate = 0;
    unsigned char channels = 0;
    const long headerBytes = NeAACDecInit(st->decoder.Get(), const_cast<uint8_t*>(buf.Data()),
                                          buf.Bytes(), &rate, &channels);
    // Only mono and stereo output fits the format block; FAAD2 folds 5.1 down to stereo.
    if (headerBytes < 0 || rate == 0 || (channels & 3) == 0 || (channels & 3) == 3)
        return OPEN_NOT_WAVE;
    buf.Advance(static_cast<uint64_t>(headerBytes));
    buf.Fill();

    st->channels = channels & 3;
    st->totalFrames = ClampFrames(static_cast<double>(rate) * st->duration);
    st->streamStart = buf.FileOffset();

    // Only a stream that yields audio counts. The probe decodes aside, so reading then starts
    // from a decoder and a buffer exactly as the open left them.
    ring_.Clear();
    if (!RawStreamYieldsAudio(*st, headerOffset, ring_)) return OPEN_NOT_WAVE;
    buf.Load(st->streamStart);
    buf.Fill();
    format_ = MakeWaveFormat(static_cast<int>(st->channels), static_cast<int>(rate), 16);
    position_ = 0;
    decodedLength_ = st->totalFrames;
    sideBitRate_ = static_cast<uint32_t>(std::max(st->kbps, 0)) * 1000;
    aacState_ = std::move(st);
    mode_ = MODE_AAC_READ;
    return OPEN_OK;
}

int CAudioFile::Mp4Open()
{
    if (mode_ != MODE_CLOSED) return OPEN_ALREADY_OPEN;
    position_ = 0;
    std::unique_ptr<AacState, AacStateDeleter> st(new (std::nothrow) AacState);
    if (!st) return OPEN_CANNOT_OPEN;
    st->stream = OpenRegularStream(path_, st->fileSize);
    if (!st->stream) return OPEN_CANNOT_OPEN;
    if (!st->decoder.Configure(false)) return OPEN_CANNOT_OPEN;

    Mp4Callbacks cb;
    cb.read = StreamRead;
    cb.seek = StreamSeek;
    cb.user = st->stream.get();
    cb.size = st->fileSize;
    if (st->mp4.OpenRead(cb) != CMp4BoxReader::kOk) return OPEN_CANNOT_OPEN;

    std::vector<uint8_t> config;
    for (int t = 0; t < st->mp4.TotalTracks(); ++t)
    {
        mp4AudioSpecificConfig asc{};
        if (st->mp4.GetDecoderConfig(t, config) && !config.empty() &&
            NeAACDecAudioSpecificConfig(config.data(), config.size(), &asc) == 0)
        {
            st->track = t;
            st->asc = asc;
            break;
        }
    }
    if (st->track < 0) return OPEN_NO_AUDIO_TRACK;

    unsigned long rate = 0;
    unsigned char channels = 0;
    if (NeAACDecInit2(st->decoder.Get(), config.data(), config.size(), &rate, &channels) < 0)
        return OPEN_NOT_WAVE;
    // The format describes what the decoder delivers: FAAD2 turns mono into stereo (for
    // parametric stereo) and does not double the rate of implicitly signalled SBR.
    if (rate == 0 || (channels & 3) == 0 || (channels & 3) == 3) return OPEN_NOT_WAVE;
    st->channels = channels & 3;
    format_ = MakeWaveFormat(static_cast<int>(st->channels), static_cast<int>(rate), 16);

    st->frameCount = st->mp4.NumSamples(st->track);
    st->nextIndex = 0;
    const uint64_t perSample =
        st->asc.sbr_present_flag == 1 ? kFramesPerSbrMp4Sample : kFramesPerMp4Sample;
    st->totalFrames = static_cast<uint32_t>(
        std::min<uint64_t>(st->frameCount * perSample, std::numeric_limits<uint32_t>::max()));
    st->sample.reserve(CMp4BoxReader::kMaxSampleBytes / 16);

    meta_.clear();
    const int items = std::min(st->mp4.MetaCount(), static_cast<int>(kMaxMeta));
    std::string name, value;
    for (int i = 0; i < items; ++i)
    {
        if (!st->mp4.MetaByIndex(i, name, value)) continue;
        meta_.emplace_back(name.substr(0, kMaxMetaText), value.substr(0, kMaxMetaText));
    }

    ring_.Clear();
    decodedLength_ = st->totalFrames;
    sideBitRate_ = kMp4BitRate;
    aacState_ = std::move(st);
    mode_ = MODE_MP4_READ;
    return OPEN_OK;
}

void CAudioFile::AacClose()
{
    // The player's worker may be inside a read; let it finish before the state goes.
    auto lock = TryLockFor(aacMutex_, kCloseLockWait);
    aacState_.reset();
}

uint32_t CAudioFile::AacRead(void* out, uint32_t n, uint32_t itemBytes)
{
    // MP4 reads take the lock as raw ones do: the player's worker reads while the owner
    // seeks, and both touch the sample index and the decoder.
    auto lock = TryLockFor(aacMutex_, kReadLockWait);
    if (!lock) return 0;
    const bool raw = mode_ == MODE_AAC_READ;
    if (!aacState_ || n == 0) return 0;
    AacState& s = *aacState_;

    // Large requests are served in rounds that the ring holds with room for one more frame.
    auto* dst = static_cast<uint8_t*>(out);
    uint64_t remaining = static_cast<uint64_t>(n) * itemBytes;
    uint64_t items = 0;
    while (remaining > 0)
    {
        const uint64_t want = std::min<uint64_t>(remaining, kMaxRoundBytes / itemBytes * itemBytes);
        while (!s.inputEnded && ring_.Used() < want && ring_.Free() >= kMaxDecodedFrameBytes)
        {
            uint32_t pushed = 0;
            while (pushed == 0 && !s.inputEnded)
            {
                if (raw)
                {
                    CAacStreamBuffer& buf = s.buffer;
                    uint32_t consumed = 0;
                    pushed = DecodeInto(s, ring_, buf.MutableData(), buf.Bytes(), consumed);
                    if (consumed == 0)
                    {
                        // Nothing taken: skip to the next possible frame start, or give up
                        // on a stream without frame headers.
                        consumed = s.headerType == kHeaderAdts
                                       ? NextAdtsSync(buf.Data(), buf.Bytes())
                                       : buf.Bytes();
                    }
                    buf.Advance(consumed);
                    buf.Fill();
                    if (buf.Bytes() == 0) s.inputEnded = true;
                }
                else
                {
                    if (s.nextIndex >= s.frameCount ||
                        !s.mp4.ReadSample(s.track, s.nextIndex, s.sample))
                    {
                        s.inputEnded = true;
                        break;
                    }
                    ++s.nextIndex;
                    uint32_t consumed = 0;
                    pushed = DecodeInto(s, ring_, s.sample.data(),
                                        static_cast<uint32_t>(s.sample.size()), consumed);
                }
            }
        }
        const uint32_t available = ring_.Used() / itemBytes * itemBytes;
        const uint32_t pulled =
            ring_.Pull(dst, static_cast<uint32_t>(std::min<uint64_t>(want, available)));
        dst += pulled;
        remaining -= pulled;
        items += pulled / itemBytes;
        if (pulled < want) break; // the stream has ended
    }
    position_ += static_cast<uint32_t>(items);
    if (s.inputEnded && ring_.Used() < itemBytes)
    {
        // Everything decoded has been delivered: the object closes itself.
        aacState_.reset();
        mode_ = MODE_CLOSED;
        dataBytes_ = 0;
    }
    return static_cast<uint32_t>(items);
}

uint32_t CAudioFile::AacReadSamples16(int16_t* buf, uint32_t n)
{
    return AacRead(buf, n, 2);
}
uint32_t CAudioFile::AacReadFrames32(uint32_t* buf, uint32_t n)
{
    return AacRead(buf, n, 4);
}

void CAudioFile::AacSeek(uint32_t frame)
{
    auto lock = TryLockFor(aacMutex_, kSeekLockWait);
    if (!lock || !aacState_) return;
    AacState& s = *aacState_;
    if (s.totalFrames == 0 || frame >= s.totalFrames) return;
    if (mode_ == MODE_MP4_READ)
    {
        s.nextIndex =
            static_cast<uint32_t>(static_cast<double>(frame) / s.totalFrames * s.frameCount);
        s.inputEnded = false;
        position_ = frame;
        return;
    }
    const double ratio = static_cast<double>(frame) / s.totalFrames;
    // Proportional within the audio bytes, so that a large ID3v2 tag does not shift it.
    const uint64_t audioBytes = s.fileSize > s.streamStart ? s.fileSize - s.streamStart : 0;
    uint64_t offset =
        s.streamStart + static_cast<uint64_t>(static_cast<double>(audioBytes) * ratio);
    offset = FindAdtsSyncFrom(s.stream.get(), offset);
    position_ = static_cast<uint32_t>(s.totalFrames * ratio);
    s.buffer.Load(offset);
    s.buffer.Fill();
    s.inputEnded = false;
    NeAACDecPostSeekReset(s.decoder.Get(), -1);
}

CId3Tag CAudioFile::GetMetaTag() const
{
    CId3Tag tag;
    tag.Clear();
    tag.ReadId3v1(path_);
    for (const auto& [name, value] : meta_)
    {
        if (CTokenScanner::ContainsNoCase("artist", name)) tag.SetArtist(value);
        if (CTokenScanner::ContainsNoCase("title", name)) tag.SetTitle(value);
        if (CTokenScanner::ContainsNoCase("album", name)) tag.SetAlbum(value);
        if (CTokenScanner::ContainsNoCase("year", name)) tag.SetYear(value);
        if (CTokenScanner::ContainsNoCase("comm", name)) tag.SetComment(value);
        if (CTokenScanner::ContainsNoCase("track", name)) tag.SetTrack(LeadingNumber(value));
        if (CTokenScanner::ContainsNoCase("genr", name))
        {
            const int genre = CId3Tag::FindGenre(value);
            if (genre >= 0) tag.SetGenre(genre);
        }
    }
    return tag;
}
