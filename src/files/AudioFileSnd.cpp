// FLAC, Ogg Vorbis and Opus side of CAudioFile, through libsndfile: one well-kept library
// reads all three and writes FLAC. Samples are handed over in the byte layout of a WAVE file
// (8-bit unsigned, 16- and 24-bit signed little-endian), so every reader of the program takes
// them as it takes WAVE data.
#include "files/AudioFile.h"

#include "core/TimedLock.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// How long a read waits for sndMutex_ before giving up and delivering nothing. A seek waits a
// quarter of that, and a close waits as long as a read.
constexpr auto kReadLockWait = std::chrono::milliseconds(2000);
constexpr auto kSeekLockWait = std::chrono::milliseconds(500);
constexpr auto kCloseLockWait = std::chrono::milliseconds(2000);
// Frames decoded or encoded in one call into the library.
constexpr sf_count_t kBlockFrames = 4096;
// This is the longest text kept for one metadata entry. Longer values are cut to this many bytes.
constexpr size_t kMaxMetaText = 127;
// flacLevel_ is clamped to 0..8 and handed to the library as a fraction of this value.
constexpr int kMaxFlacLevel = 8;

// The library reads and writes through these, on a descriptor this object owns: so a file is
// opened, locked and closed the way every other file of the program is.
struct FdIo
{
    int fd = -1;
    // The library's current byte offset. It lives here because reads and writes go through pread
    // and pwrite, which never move the descriptor's own offset.
    sf_count_t at = 0;
};

// Reports the file's current size from fstat, or -1 when fstat fails. A -1 also makes any SEEK_END
// seek fail.
sf_count_t IoLength(void* user)
{
    struct stat st
    {
    };
    if (::fstat(static_cast<FdIo*>(user)->fd, &st) != 0) return -1;
    return static_cast<sf_count_t>(st.st_size);
}

// Moves only the stored offset, counted from 0, from the current offset or from the file size. A
// target before byte 0, or a failed size, returns -1 and leaves the offset unchanged. Example: at
// offset 100, SEEK_CUR with -150 fails because -150 < -100. A target past the end is accepted.
sf_count_t IoSeek(sf_count_t offset, int whence, void* user)
{
    auto* io = static_cast<FdIo*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = io->at;
    else if (whence == SEEK_END)
        base = IoLength(user);
    if (base < 0 || offset < -base) return -1;
    io->at = base + offset;
    return io->at;
}

// Loops until count bytes arrive, end of file is reached or an error occurs, and retries calls
// interrupted by a signal. A short count tells the library where the data stopped, and the offset
// advances only by the bytes that arrived.
sf_count_t IoRead(void* out, sf_count_t count, void* user)
{
    auto* io = static_cast<FdIo*>(user);
    auto* p = static_cast<uint8_t*>(out);
    sf_count_t got = 0;
    while (got < count)
    {
        const ssize_t r = ::pread(io->fd, p + got, static_cast<size_t>(count - got),
                                  static_cast<off_t>(io->at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += r;
    }
    io->at += got;
    return got;
}

// Mirrors IoRead: it writes until count bytes are taken or an error occurs, and retries
// interrupted calls. The offset advances only by what was written.
sf_count_t IoWrite(const void* in, sf_count_t count, void* user)
{
    auto* io = static_cast<FdIo*>(user);
    const auto* p = static_cast<const uint8_t*>(in);
    sf_count_t done = 0;
    while (done < count)
    {
        const ssize_t w = ::pwrite(io->fd, p + done, static_cast<size_t>(count - done),
                                   static_cast<off_t>(io->at + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
    }
    io->at += done;
    return done;
}

sf_count_t IoTell(void* user)
{
    return static_cast<FdIo*>(user)->at;
}

// The order follows the library's SF_VIRTUAL_IO fields: length, seek, read, write, tell.
SF_VIRTUAL_IO kFdIo = {IoLength, IoSeek, IoRead, IoWrite, IoTell};

int16_t FloatTo16(float v)
{
    // As the formats' own decoders round: what lies beyond full scale is clipped.
    const double s = std::floor(static_cast<double>(v) * 32768.0 + 0.5);
    // The test is written as "not greater" so that a NaN sample also lands on -32768.
    if (!(s > -32768.0)) return -32768;
    return static_cast<int16_t>(std::min(s, 32767.0));
}
} // namespace

// Holds everything one open FLAC, Vorbis or Opus stream needs, for reading or for writing.
// CAudioFile owns it through sndState_, and reads and seeks take sndMutex_ before touching it.
struct SndState
{
    // io.fd is this same descriptor. The destructor closes snd in its body, which runs before
    // members are destroyed, so the library is done with the descriptor before file goes.
    CFileHandle file;
    FdIo io;
    SNDFILE* snd = nullptr;
    int channels = 0;
    int bits = 16;                // as delivered or taken: 8, 16 or 24
    bool floats = false;          // lossy codings: decoded as floats and rounded here
    uint32_t frameBytes = 0;      // bytes of one frame in the delivered layout
    std::vector<uint8_t> pending; // decoded bytes not yet delivered, or a torn frame to write
    // Read offset into pending. pending is used up once pendingAt reaches its size.
    size_t pendingAt = 0;
    uint32_t seekFrame = 0;      // reading: the frame of the last seek
    uint64_t bytesSinceSeek = 0; // reading: bytes delivered since then
    uint64_t framesWritten = 0;
    bool writeFailed = false;
    // Scratch buffers reused from block to block, so that each block only resizes within the
    // capacity already held.
    std::vector<int16_t> shorts;
    std::vector<int32_t> ints;
    std::vector<float> floatsBuf;

    ~SndState()
    {
        if (snd) sf_close(snd);
    }

    // Decodes the next block into pending; false at the end of the audio.
    bool DecodeBlock()
    {
        pending.clear();
        pendingAt = 0;
        // Each call fetches at most kBlockFrames frames and replaces pending with them, converted
        // to the WAVE layout.
        const size_t samples = static_cast<size_t>(kBlockFrames) * static_cast<size_t>(channels);
        sf_count_t frames = 0;
        if (floats)
        {
            floatsBuf.resize(samples);
            frames = sf_readf_float(snd, floatsBuf.data(), kBlockFrames);
            if (frames <= 0) return false;
            // frameBytes is 2 * channels here, since float streams are always delivered at the
            // default 16 bits.
            pending.resize(static_cast<size_t>(frames) * frameBytes);
            for (size_t i = 0; i < static_cast<size_t>(frames) * channels; ++i)
            {
                const int16_t v = FloatTo16(floatsBuf[i]);
                std::memcpy(pending.data() + 2 * i, &v, 2);
            }
        }
        else if (bits == 24)
        {
            ints.resize(samples);
            frames = sf_readf_int(snd, ints.data(), kBlockFrames);
            if (frames <= 0) return false;
            pending.resize(static_cast<size_t>(frames) * frameBytes);
            for (size_t i = 0; i < static_cast<size_t>(frames) * channels; ++i)
            {
                // The library scales each coding to the full 32-bit range, so an unsigned shift
                // right by 8 leaves the 24 significant bits. Example: -1 at 24 bits arrives as
                // 0xFFFFFF00 and is stored as the bytes FF FF FF.
                const uint32_t v = static_cast<uint32_t>(ints[i]) >> 8;
                pending[3 * i] = static_cast<uint8_t>(v);
                pending[3 * i + 1] = static_cast<uint8_t>(v >> 8);
                pending[3 * i + 2] = static_cast<uint8_t>(v >> 16);
            }
        }
        else
        {
            shorts.resize(samples);
            frames = sf_readf_short(snd, shorts.data(), kBlockFrames);
            if (frames <= 0) return false;
            const size_t n = static_cast<size_t>(frames) * channels;
            pending.resize(static_cast<size_t>(frames) * frameBytes);
            if (bits == 8)
                for (size_t i = 0; i < n; ++i)
                    pending[i] = static_cast<uint8_t>((shorts[i] >> 8) + 128);
            else
                std::memcpy(pending.data(), shorts.data(), n * 2);
        }
        return true;
    }

    // Encodes whole frames of the delivered layout; false when the library refused them.
    bool EncodeFrames(const uint8_t* p, size_t frames)
    {
        // This reverses DecodeBlock's conversions. Example for 8 bits: byte 0 becomes (0 - 128) *
        // 256 = -32768 and byte 255 becomes 32512.
        const size_t n = frames * static_cast<size_t>(channels);
        sf_count_t done = 0;
        if (bits == 24)
        {
            ints.resize(n);
            for (size_t i = 0; i < n; ++i)
            {
                const uint32_t v =
                    p[3 * i] | p[3 * i + 1] << 8 | static_cast<uint32_t>(p[3 * i + 2]) << 16;
                // Shifting left by 8 puts the 24-bit sign bit at bit 31, so the cast yields the
                // sign-extended sample scaled by 256.
                ints[i] = static_cast<int32_t>(v << 8);
            }
            done = sf_writef_int(snd, ints.data(), static_cast<sf_count_t>(frames));
        }
        else
        {
            shorts.resize(n);
            if (bits == 8)
                for (size_t i = 0; i < n; ++i)
                    shorts[i] = static_cast<int16_t>((p[i] - 128) * 256);
            else
                std::memcpy(shorts.data(), p, n * 2);
            done = sf_writef_short(snd, shorts.data(), static_cast<sf_count_t>(frames));
        }
        // framesWritten counts whatever the library accepted, even when it took only part of the
        // frames.
        if (done > 0) framesWritten += static_cast<uint64_t>(done);
        return done == static_cast<sf_count_t>(frames);
    }
};

void SndStateDeleter::operator()(SndState* s) const
{
    delete s;
}

// flacSignature selects which family is accepted. With it the file must decode as FLAC; without it
// the file must be Ogg Vorbis or Ogg Opus. A file whose contents disagree with its signature gets
// OPEN_NO_DATA.
int CAudioFile::SndOpen(bool flacSignature)
{
    if (mode_ != MODE_CLOSED) return OPEN_ALREADY_OPEN;
    // Any early return deletes st, and its destructor closes the stream. sndState_ and mode_ are
    // set only at the very end, so a failed open leaves the object closed.
    std::unique_ptr<SndState, SndStateDeleter> st(new (std::nothrow) SndState);
    if (!st) return OPEN_CANNOT_OPEN;
    const int fd = OpenLockedFile(O_RDONLY);
    if (fd < 0) return OPEN_CANNOT_OPEN;
    st->file.Reset(fd);
    st->io.fd = fd;
    SF_INFO info{};
    st->snd = sf_open_virtual(&kFdIo, SFM_READ, &info, &st->io);
    if (!st->snd) return OPEN_NO_DATA;

    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int coding = info.format & SF_FORMAT_SUBMASK;
    int mode = MODE_CLOSED;
    if (flacSignature && major == SF_FORMAT_FLAC)
        mode = MODE_FLAC_READ;
    else if (!flacSignature && major == SF_FORMAT_OGG && coding == SF_FORMAT_VORBIS)
        mode = MODE_VORBIS_READ;
    else if (!flacSignature && major == SF_FORMAT_OGG && coding == SF_FORMAT_OPUS)
        mode = MODE_OPUS_READ;
    if (mode == MODE_CLOSED) return OPEN_NO_DATA;
    // Only mono and stereo fit the format block the rest of the program works with.
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) return OPEN_NO_FORMAT_CHUNK;

    st->channels = info.channels;
    // FLAC is read as integers at its stored width, while Vorbis and Opus decode to floats and are
    // delivered as 16-bit.
    st->floats = mode != MODE_FLAC_READ;
    if (mode == MODE_FLAC_READ)
        st->bits = coding == SF_FORMAT_PCM_S8 ? 8 : coding == SF_FORMAT_PCM_24 ? 24 : 16;
    // Example: stereo at 24 bits gives 2 * 24 / 8 = 6 bytes a frame.
    st->frameBytes = static_cast<uint32_t>(st->channels * st->bits / 8);
    format_ = MakeWaveFormat(st->channels, info.samplerate, st->bits);

    sf_count_t frames = info.frames;
    if (frames <= 0 || frames >= std::numeric_limits<uint32_t>::max())
    {
        // A FLAC stream whose writer was cut off never had its length filled in: the length
        // is what decodes, counted once here.
        frames = 0;
        std::vector<float> scratch(static_cast<size_t>(kBlockFrames) * info.channels);
        for (sf_count_t got; (got = sf_readf_float(st->snd, scratch.data(), kBlockFrames)) > 0;)
            frames += got;
        // The counting pass leaves the decoder at the end, so the stream must be rewound before
        // reading. A stream that cannot rewind is refused.
        if (sf_seek(st->snd, 0, SEEK_SET) != 0) return OPEN_NO_DATA;
    }
    // A count still outside 1..UINT32_MAX-1 is stored as 0, which SndSeek treats as an unknown
    // length and so places no bound on seeks.
    decodedLength_ = frames > 0 && frames < std::numeric_limits<uint32_t>::max()
                         ? static_cast<uint32_t>(frames)
                         : 0;
    const sf_count_t fileBytes = IoLength(&st->io);
    // Average bit rate over the whole file, tags included: bytes * 8 * rate / frames, capped at
    // UINT32_MAX. Example: 4,000,000 bytes at 44100 Hz lasting 8,820,000 frames gives 160000.
    sideBitRate_ =
        decodedLength_ > 0 && fileBytes > 0
            ? static_cast<uint32_t>(std::min<double>(static_cast<double>(fileBytes) * 8.0 *
                                                         info.samplerate / decodedLength_,
                                                     std::numeric_limits<uint32_t>::max()))
            : 0;

    meta_.clear();
    // Pairs library string ids with the names meta_ stores them under. Absent or empty strings are
    // skipped, and at most kMaxMeta entries are kept.
    static constexpr std::pair<int, const char*> kComments[] = {
        {SF_STR_TITLE, "title"},      {SF_STR_ARTIST, "artist"},   {SF_STR_ALBUM, "album"},
        {SF_STR_DATE, "year"},        {SF_STR_COMMENT, "comment"}, {SF_STR_GENRE, "genre"},
        {SF_STR_TRACKNUMBER, "track"}};
    for (const auto& [id, name] : kComments)
    {
        const char* value = sf_get_string(st->snd, id);
        if (value && *value && meta_.size() < kMaxMeta)
            meta_.emplace_back(name, std::string(value).substr(0, kMaxMetaText));
    }

    position_ = 0;
    sndState_ = std::move(st);
    mode_ = mode;
    return OPEN_OK;
}

// Takes its layout from format_, which must already hold 8, 16 or 24 bits, one or two channels and
// a nonzero rate. frameBytes comes from format_.blockAlign as given, and SndWrite splits frames by
// it.
int CAudioFile::FlacOpenWrite()
{
    if (mode_ != MODE_CLOSED) return OPEN_CANNOT_OPEN;
    const int bits = format_.bitsPerSample;
    const int channels = format_.channels;
    if ((bits != 8 && bits != 16 && bits != 24) || channels < 1 || channels > 2 ||
        format_.samplesPerSec == 0)
        return OPEN_NO_FORMAT_CHUNK;
    std::unique_ptr<SndState, SndStateDeleter> st(new (std::nothrow) SndState);
    if (!st) return OPEN_CANNOT_OPEN;
    // Not O_TRUNC: a file that another object holds must not be emptied before the lock fails.
    const int fd = OpenLockedFile(O_RDWR | O_CREAT);
    // Truncation happens only once the lock is held. Until the descriptor is handed to st, failure
    // paths must close it here by hand.
    if (fd < 0 || ::ftruncate(fd, 0) != 0)
    {
        if (fd >= 0) ::close(fd);
        return OPEN_CANNOT_OPEN;
    }
    st->file.Reset(fd);
    st->io.fd = fd;
    SF_INFO info{};
    info.samplerate = static_cast<int>(format_.samplesPerSec);
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | (bits == 8    ? SF_FORMAT_PCM_S8
                                    : bits == 24 ? SF_FORMAT_PCM_24
                                                 : SF_FORMAT_PCM_16);
    // Refuses a layout the library cannot write as FLAC before the stream is opened.
    if (!sf_format_check(&info)) return OPEN_NO_FORMAT_CHUNK;
    st->snd = sf_open_virtual(&kFdIo, SFM_WRITE, &info, &st->io);
    if (!st->snd) return OPEN_NOT_WAVE;
    // Example: flacLevel_ 5 gives 5 / 8 = 0.625, and values outside 0..8 are clamped first.
    double level = std::clamp(flacLevel_, 0, kMaxFlacLevel) / static_cast<double>(kMaxFlacLevel);
    sf_command(st->snd, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
    st->channels = channels;
    st->bits = bits;
    st->frameBytes = format_.blockAlign;
    dataBytes_ = 0;
    sndState_ = std::move(st);
    mode_ = MODE_FLAC_WRITE;
    return OPEN_OK;
}

// Only a FLAC write makes sf_close's result count, since that call finishes the file. An earlier
// failed write, a failed close of the stream or a failed close of the descriptor all make the
// result false. With no state open, the result is true.
bool CAudioFile::SndClose()
{
    // The player's worker may be inside a read; let it finish before the state goes.
    auto lock = TryLockFor(sndMutex_, kCloseLockWait);
    if (!sndState_) return true;
    SndState& s = *sndState_;
    bool ok = !s.writeFailed;
    if (mode_ == MODE_FLAC_WRITE)
        ok = sf_close(s.snd) == 0 && ok;
    else
        sf_close(s.snd);
    // Cleared so that the SndState destructor does not close the stream a second time.
    s.snd = nullptr;
    ok = s.file.Reset() && ok;
    sndState_.reset();
    return ok;
}

// Fills out with up to n items of itemBytes each, taking bytes from pending and decoding new
// blocks as it empties. It returns the number of whole items. It returns 0 when the lock is not
// had in time, nothing is open for reading, or n is 0.
uint32_t CAudioFile::SndRead(void* out, uint32_t n, uint32_t itemBytes)
{
    auto lock = TryLockFor(sndMutex_, kReadLockWait);
    if (!lock || !sndState_ || !IsSndReadMode(mode_) || n == 0) return 0;
    SndState& s = *sndState_;
    auto* dst = static_cast<uint8_t*>(out);
    const uint64_t want = static_cast<uint64_t>(n) * itemBytes;
    uint64_t got = 0;
    while (got < want)
    {
        if (s.pendingAt >= s.pending.size() && !s.DecodeBlock()) break;
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(want - got, s.pending.size() - s.pendingAt));
        std::memcpy(dst + got, s.pending.data() + s.pendingAt, take);
        s.pendingAt += take;
        got += take;
    }
    // At the end a torn item is not delivered.
    got -= got % itemBytes;
    // position_ is counted from the last seek by bytes delivered. Example: a seek to frame 1000,
    // then 4096 bytes of 16-bit stereo (4 bytes a frame), give 2024.
    s.bytesSinceSeek += got;
    position_ = static_cast<uint32_t>(std::min<uint64_t>(
        s.seekFrame + s.bytesSinceSeek / s.frameBytes, std::numeric_limits<uint32_t>::max()));
    return static_cast<uint32_t>(got / itemBytes);
}

// A seek to exactly decodedLength_ is allowed. On any refusal, pending and position_ stay as they
// were. A successful seek drops pending, because those bytes belong to the old position.
void CAudioFile::SndSeek(uint32_t frame)
{
    auto lock = TryLockFor(sndMutex_, kSeekLockWait);
    if (!lock || !sndState_ || !IsSndReadMode(mode_)) return;
    if (decodedLength_ > 0 && frame > decodedLength_) return;
    SndState& s = *sndState_;
    if (sf_seek(s.snd, frame, SEEK_SET) < 0) return;
    s.pending.clear();
    s.pendingAt = 0;
    s.seekFrame = frame;
    s.bytesSinceSeek = 0;
    position_ = frame;
}

// Accepts any byte count, not only whole frames. Bytes that finish a held torn frame go first,
// then whole frames in blocks of at most kBlockFrames; the rest is held in pending. Example: with
// frameBytes 4, 10 bytes give 2 frames encoded and 2 bytes held. After one failed encode, this and
// every later call return 0.
uint32_t CAudioFile::SndWrite(const void* in, uint32_t n, uint32_t itemBytes)
{
    if (mode_ != MODE_FLAC_WRITE || !sndState_ || n == 0) return 0;
    SndState& s = *sndState_;
    if (s.writeFailed) return 0;
    const auto* p = static_cast<const uint8_t*>(in);
    size_t bytes = static_cast<size_t>(n) * itemBytes;
    // A frame torn between two calls is held until its rest arrives.
    if (!s.pending.empty())
    {
        // Takes only what completes the frame. If fewer bytes came, bytes drops to 0, no whole
        // frame follows, and the frame stays torn.
        const size_t fill = std::min<size_t>(s.frameBytes - s.pending.size(), bytes);
        s.pending.insert(s.pending.end(), p, p + fill);
        p += fill;
        bytes -= fill;
        if (s.pending.size() == s.frameBytes)
        {
            s.writeFailed = !s.EncodeFrames(s.pending.data(), 1);
            s.pending.clear();
        }
    }
    const size_t whole = bytes / s.frameBytes;
    for (size_t done = 0; done < whole && !s.writeFailed;)
    {
        const size_t frames = std::min<size_t>(whole - done, kBlockFrames);
        s.writeFailed = !s.EncodeFrames(p + done * s.frameBytes, frames);
        done += frames;
    }
    if (s.writeFailed) return 0;
    s.pending.insert(s.pending.end(), p + whole * s.frameBytes, p + bytes);
    // Counts only encoded frames, not the torn bytes still held, capped at UINT32_MAX.
    dataBytes_ = static_cast<uint32_t>(
        std::min<uint64_t>(s.framesWritten * s.frameBytes, std::numeric_limits<uint32_t>::max()));
    return n;
}
