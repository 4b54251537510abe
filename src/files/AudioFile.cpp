/*
 * Opens, reads, writes and closes audio files behind one object whose mode_ picks the path for
 * every call. WAVE data is read and written directly with pread and pwrite at an atomic byte
 * offset, while MP3, AAC, MP4, FLAC, Vorbis and Opus calls are handed to the Mp3, Aac and Snd
 * members. OpenRead sniffs a file's first bytes and its extension to choose a reader. OpenModify
 * reopens a WAVE file for appending and keeps the chunks behind its data in memory; the size
 * updates and Close write them back after the grown data. WAVE files are held under an exclusive
 * flock while open.
 */
#include "files/AudioFile.h"

#include "core/PathUtil.h"
#include "core/RegularFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <utility>

namespace
{
struct StandardFormat
{
    int rate;
    int bits;
    int channels;
};
// A format code is an index into this table, so code 0 is 44100 Hz 16-bit stereo; SetFormatCode
// reads the table and GetFormatCode searches it.
constexpr StandardFormat kStandardFormats[14] = {
    {44100, 16, 2}, {44100, 16, 1}, {22050, 16, 2}, {22050, 16, 1}, {11025, 16, 2},
    {11025, 16, 1}, {11025, 8, 2},  {11025, 8, 1},  {8000, 16, 2},  {8000, 16, 1},
    {8000, 8, 2},   {8000, 8, 1},   {22050, 8, 1},  {22050, 8, 2}};
// Returned by GetFormatCode for any format without an entry in the table.
constexpr int kOtherFormatCode = 31;
// Sample codings of the format chunk. Extensible blocks name theirs in the first two bytes
// of a sub-format identifier, 24 bytes into the block's extension.
constexpr uint16_t kCodingPcm = 1;
constexpr uint16_t kCodingFloat = 3;
constexpr uint16_t kCodingExtensible = 0xFFFE;
constexpr uint32_t kExtensibleBlockBytes = 40;
constexpr uint64_t kSubFormatOffset = 20 + 24; // in the file: the block starts at byte 20
constexpr int kFloatBits = 32;
constexpr int kMaxSkippedChunks = 21;
// The size of the header CreateWave writes: RIFF, size and WAVE (12 bytes), a 24-byte fmt chunk
// and the data chunk's 8-byte header.
constexpr uint64_t kCanonicalHeader = 44;
// Chunks after the data are held in memory while a file is modified; beyond this the file
// is refused rather than the chunks dropped.
constexpr uint64_t kMaxTailBytes = 64ull << 20;
// Up to this size the chunks after the data are written again with every size update, so
// that a recording cut off by a crash keeps them too; larger ones only when the file closes.
constexpr size_t kTailRewriteOnUpdate = 1u << 20;

// Compares n characters ignoring ASCII case; neither string needs a terminator within those n
// bytes.
bool SameNoCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Little-endian; the top byte is widened before its shift so it never shifts into the sign bit of
// int.
uint32_t Le32(const uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8 & 0xFF;
    p[2] = v >> 16 & 0xFF;
    p[3] = v >> 24 & 0xFF;
}

// Turns the whole 32-bit float samples among n bytes read from the data (the first of them
// at byte `at` of the data) into 32-bit integers in place; full scale is 1.0, beyond it the
// value is clipped, and what is not a number becomes 0.
void FloatsToIntegers(uint8_t* p, uint64_t n, uint64_t at)
{
    // 2^31: 1.0 maps to the top of the 32-bit range, and the upper clamp keeps +1.0 at 2147483647
    // while -1.0 reaches -2147483648.
    constexpr double kFullScale = 2147483648.0;
    // Starts at the first sample boundary: with at = 6, (4 − 2) % 4 = 2 skips the two trailing
    // bytes of a sample begun in an earlier read, and a last sample cut short is left as read.
    for (uint64_t i = (4 - at % 4) % 4; i + 4 <= n; i += 4)
    {
        uint32_t bits = Le32(p + i);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        const double scaled =
            std::isnan(v) ? 0.0 : std::clamp(v * kFullScale, -kFullScale, kFullScale - 1);
        PutLe32(p + i, static_cast<uint32_t>(static_cast<int32_t>(scaled)));
    }
}

// Loops until all n bytes arrive and retries on EINTR; end of file or any other error returns
// false, possibly with part of buf filled.
bool ReadExact(int fd, void* buf, size_t n, uint64_t offset)
{
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0)
    {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += static_cast<uint64_t>(r);
    }
    return true;
}

// The write twin of ReadExact: it retries on EINTR and fails on a zero or negative count.
bool WriteExact(int fd, const void* buf, size_t n, uint64_t offset)
{
    const auto* p = static_cast<const uint8_t*>(buf);
    while (n > 0)
    {
        ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
    return true;
}
} // namespace

// Readable text for each OpenResult; any value outside the switch gives the fallback text.
const char* ResultText(OpenResult code)
{
    switch (code)
    {
    case OPEN_OK:
        return "opened";
    case OPEN_BAD_MODE:
        return "not a mode a file can be opened in";
    case OPEN_CANNOT_OPEN:
        return "the file cannot be opened or created";
    case OPEN_NO_AUDIO_TRACK:
        return "no AAC audio track, or encoder settings that cannot be used";
    case OPEN_NOT_WAVE:
        return "not a WAVE file, or the decoder cannot start on it";
    case OPEN_NO_FORMAT_CHUNK:
        return "no usable format chunk, or format the encoder refuses";
    case OPEN_NO_DATA:
        return "no audio data found";
    case OPEN_ALREADY_OPEN:
        return "the file object is already open";
    case OPEN_DECODER_FAILED:
        return "the MP3 decoder failed to start";
    case OPEN_MP3_BUSY:
        return "another MP3 file is open in this program";
    }
    return "unknown open result";
}

// Always a 16-byte PCM block. Example: 2 channels of 16 bits give an align of 4, and 44100 × 4 =
// 176400 bytes per second.
WaveFormatBlock MakeWaveFormat(int channels, int sampleRate, int bitsPerSample)
{
    WaveFormatBlock b;
    b.chunkLength = 16;
    b.formatTag = 1;
    b.channels = static_cast<uint16_t>(channels);
    b.samplesPerSec = static_cast<uint32_t>(sampleRate);
    b.bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    b.blockAlign = static_cast<uint16_t>(((channels & 3) * bitsPerSample) / 8);
    b.avgBytesPerSec = b.samplesPerSec * b.blockAlign;
    return b;
}

CAudioFile::CAudioFile()
    : left_(kChannelBufferSamples), right_(kChannelBufferSamples), stream_(kStreamBufferBytes)
{
}

// Closing here finishes a WAVE being written, so its sizes and kept chunks still reach the file.
CAudioFile::~CAudioFile()
{
    Close();
}

// Only channels, rate and bits are taken; the coding tag, align and byte rate are rebuilt as PCM
// from them.
void CAudioFile::SetFormat(const WaveFormatBlock& block)
{
    format_ =
        MakeWaveFormat(block.channels, static_cast<int>(block.samplesPerSec), block.bitsPerSample);
}

// Codes outside 1..13 fall back to code 0, 44100 Hz 16-bit stereo.
void CAudioFile::SetFormatCode(int code)
{
    if (code < 1 || code > 13) code = 0;
    const auto& f = kStandardFormats[code];
    format_ = MakeWaveFormat(f.channels, f.rate, f.bits);
}

// Classifies the rate, then derives bits and channels from the block align, then searches the
// table. Example: 22050 Hz with align 2 and one channel is 16-bit mono, code 3; rates between
// 10800 and 11200 count as 11025, and those between 7900 and 8100 as 8000.
int CAudioFile::GetFormatCode() const
{
    const uint32_t rate = format_.samplesPerSec;
    int rateClass; // 0: 44100, 1: 22050, 2: 11025, 3: 8000
    if (rate == 44100)
        rateClass = 0;
    else if (rate == 22050)
        rateClass = 1;
    else if (rate > 10800 && rate < 11200)
        rateClass = 2;
    else if (rate > 7900 && rate < 8100)
        rateClass = 3;
    else
        return kOtherFormatCode;

    int bits, channels;
    switch (format_.blockAlign)
    {
    case 4:
        bits = 16, channels = 2;
        break;
    case 2:
        if (format_.channels == 1)
            bits = 16, channels = 1;
        else if (format_.channels == 2)
            bits = 8, channels = 2;
        else
            return kOtherFormatCode;
        break;
    case 1:
        bits = 8, channels = 1;
        break;
    default:
        return kOtherFormatCode;
    }
    // The channel field must agree with what the align implied; align 4 with four channels, for
    // example, falls out here.
    if ((format_.channels & 3) != channels) return kOtherFormatCode;
    static constexpr int kRates[4] = {44100, 22050, 11025, 8000};
    for (int code = 0; code < 14; ++code)
    {
        const auto& f = kStandardFormats[code];
        if (f.rate == kRates[rateClass] && f.bits == bits && f.channels == channels) return code;
    }
    return kOtherFormatCode; // 8-bit at 44100 Hz
}

// For WAVE the rate is computed, e.g. align 4 at 44100 Hz gives 1,411,200 bit/s; the decoded
// formats report sideBitRate_, and other modes give 0.
uint32_t CAudioFile::GetBitRate() const
{
    switch (mode_)
    {
    case MODE_WAVE_READ:
        return static_cast<uint32_t>(format_.blockAlign) * format_.samplesPerSec * 8;
    case MODE_MP3_READ:
    case MODE_AAC_READ:
    case MODE_MP4_READ:
    case MODE_FLAC_READ:
    case MODE_VORBIS_READ:
    case MODE_OPUS_READ:
        return sideBitRate_;
    default:
        return 0;
    }
}

uint32_t CAudioFile::GetDataBytes() const
{
    switch (mode_)
    {
    case MODE_WAVE_READ:
    case MODE_WAVE_WRITE:
    case MODE_MP3_READ:
    case MODE_MP3_WRITE:
    case MODE_FLAC_WRITE:
        return dataBytes_;
    default:
        return 0;
    }
}

// In frames: decoded formats report decodedLength_, and the WAVE modes divide the data bytes by
// the align, guarded against a zero align.
uint32_t CAudioFile::GetLength() const
{
    switch (mode_)
    {
    case MODE_CLOSED:
        return 0;
    case MODE_MP3_READ:
    case MODE_AAC_READ:
    case MODE_MP4_READ:
    case MODE_FLAC_READ:
    case MODE_VORBIS_READ:
    case MODE_OPUS_READ:
        return decodedLength_;
    default:
        return format_.blockAlign ? dataBytes_ / format_.blockAlign : 0;
    }
}

// WAVE reading derives the frame from the byte offset within the data, WAVE writing keeps
// frameIndex_, and MP3 and FLAC writing report how much has been written.
uint32_t CAudioFile::GetPosition() const
{
    switch (mode_)
    {
    case MODE_WAVE_READ:
        return format_.blockAlign
                   ? static_cast<uint32_t>((offset_.load() - dataStart_) / format_.blockAlign)
                   : 0;
    case MODE_WAVE_WRITE:
        return frameIndex_;
    case MODE_MP3_READ:
    case MODE_AAC_READ:
    case MODE_MP4_READ:
    case MODE_FLAC_READ:
    case MODE_VORBIS_READ:
    case MODE_OPUS_READ:
        return position_.load();
    case MODE_MP3_WRITE:
    case MODE_FLAC_WRITE:
        return format_.blockAlign ? dataBytes_ / format_.blockAlign : 0;
    default:
        return 0;
    }
}

// Whole seconds, rounded down; GetDuration gives the fraction.
uint32_t CAudioFile::GetDurationSeconds() const
{
    return format_.samplesPerSec ? GetLength() / format_.samplesPerSec : 0;
}

double CAudioFile::GetDuration() const
{
    if (mode_ == MODE_CLOSED || format_.samplesPerSec == 0) return 0.0;
    return static_cast<double>(GetLength()) / format_.samplesPerSec;
}

uint32_t CAudioFile::GetPositionSeconds() const
{
    return format_.samplesPerSec ? GetPosition() / format_.samplesPerSec : 0;
}

// Reading may seek to the very end (a frame equal to the length), but writing only to an existing
// frame, so a write seek can overwrite yet never leave a gap; out-of-range frames are ignored.
void CAudioFile::Seek(uint32_t frame)
{
    switch (mode_)
    {
    case MODE_WAVE_READ:
        if (frame > GetLength()) return;
        offset_ = dataStart_ + static_cast<uint64_t>(frame) * format_.blockAlign;
        break;
    case MODE_WAVE_WRITE:
        if (frame >= GetLength()) return;
        frameIndex_ = frame;
        offset_ = dataStart_ + static_cast<uint64_t>(frame) * format_.blockAlign;
        break;
    case MODE_MP3_READ:
        Mp3Seek(frame);
        break;
    case MODE_AAC_READ:
    case MODE_MP4_READ:
        AacSeek(frame);
        break;
    case MODE_FLAC_READ:
    case MODE_VORBIS_READ:
    case MODE_OPUS_READ:
        SndSeek(frame);
        break;
    default:
        break;
    }
}

// The frame is clamped to 0..4294967295 before the cast, since a negative or too large double
// cannot be converted to uint32_t.
void CAudioFile::SeekSeconds(double seconds)
{
    double frame = format_.samplesPerSec * seconds;
    if (frame < 0) frame = 0;
    if (frame > 4294967295.0) frame = 4294967295.0;
    Seek(static_cast<uint32_t>(frame));
}

// ---- opening and closing ----

int CAudioFile::Open(const std::string& name, int mode)
{
    // WAVE reading, creating and modifying, MP3 writing and FLAC writing are the accepted modes;
    // other read formats are reached through the sniffing in OpenRead.
    switch (mode)
    {
    case MODE_WAVE_READ:
        if (mode_ != MODE_CLOSED) return OPEN_ALREADY_OPEN;
        SetName(name);
        return OpenRead();
    case MODE_WAVE_WRITE:
        SetName(name);
        return CreateWave();
    case MODE_WAVE_MODIFY:
        return OpenModify(name);
    case MODE_MP3_WRITE:
        if (mode_ != MODE_CLOSED) return OPEN_CANNOT_OPEN;
        SetName(name);
        if (!ownMp3State_ && OpenMp3Count() != 0) return OPEN_MP3_BUSY;
        return Mp3OpenWrite();
    case MODE_FLAC_WRITE:
        if (mode_ != MODE_CLOSED) return OPEN_CANNOT_OPEN;
        SetName(name);
        return FlacOpenWrite();
    default:
        return OPEN_BAD_MODE;
    }
}

// path_ keeps the full name for opening; name_ is cut to kMaxName.
void CAudioFile::SetName(const std::string& name)
{
    // Files are always opened by the whole path; a cut one could name a different file.
    path_ = name;
    name_ = name.substr(0, kMaxName);
}

// LOCK_NB makes a held file fail at once instead of waiting, and the descriptor is closed on
// failure.
int CAudioFile::OpenLockedFile(int flags)
{
    int fd = OpenRegularFile(path_, flags);
    if (fd < 0) return -1;
    // No sharing: a file that another object has open cannot be opened again.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

int CAudioFile::OpenRead()
{
    meta_.clear();
    std::string ext = PathExtension(path_);
    for (auto& c : ext)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // Checked before anything reads: a FIFO or device must not block the sniff below.
    char head[16] = {};
    {
        CFileHandle f(OpenRegularFile(path_, O_RDONLY));
        if (!f.IsOpen()) return OPEN_CANNOT_OPEN;
        size_t got = 0;
        // Reads up to 16 bytes, retrying on EINTR; a short file leaves the rest of head zero, so
        // it matches no signature.
        while (got < sizeof head)
        {
            const ssize_t r = ::read(f.Get(), head + got, sizeof head - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
    }

    // Known by their signature before any other reader could mistake a stray sync pattern
    // in their data for audio of its own.
    if (std::memcmp(head, "fLaC", 4) == 0) return SndOpen(true);
    if (std::memcmp(head, "OggS", 4) == 0) return SndOpen(false);

    // Four characters including the dot, so ".WAVE" counts as .WAV and ".MP3X" as .MP3.
    const std::string ext4 = ext.substr(0, 4);
    if (ext4 != ".WAV" && ext4 != ".MP3")
    {
        // An MP4 file opens with its ftyp box, named 4 bytes in after the box size; only brands
        // starting with m are taken here.
        if (SameNoCase(head + 4, "ftypm", 5)) return Mp4Open();
        if (!SameNoCase(head, "RIFF", 4))
        {
            // A failing AAC open falls through to the WAVE reader, which may still take the file
            // as MP3.
            if (AacOpen() == 0) return OPEN_OK;
        }
    }
    return OpenWaveRead();
}

int CAudioFile::OpenWaveRead()
{
    floatSamples_ = false;
    int fd = OpenLockedFile(O_RDONLY);
    if (fd < 0) return OPEN_CANNOT_OPEN;
    file_.Reset(fd);

    struct stat st
    {
    };
    ::fstat(fd, &st);
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);

    // The descriptor, and with it the lock, is dropped before the MP3 reader opens the file; MP3
    // is refused with OPEN_MP3_BUSY while OpenMp3Count is not zero, unless ownMp3State_ is set.
    auto tryMp3 = [this]() -> int
    {
        file_.Reset();
        if (!ownMp3State_ && OpenMp3Count() != 0) return OPEN_MP3_BUSY;
        return Mp3OpenRead();
    };

    uint8_t hdr[12];
    if (!ReadExact(fd, hdr, 4, 0) || !SameNoCase(reinterpret_cast<char*>(hdr), "RIFF", 4))
        return tryMp3();
    // Bytes 4..11 hold the RIFF size and then WAVE, at hdr + 4.
    if (!ReadExact(fd, hdr, 8, 4) || std::memcmp(hdr + 4, "WAVE", 4) != 0)
    {
        file_.Reset();
        return OPEN_NOT_WAVE;
    }
    uint8_t block[20];
    // The fmt chunk must be the first chunk, at byte 12; its 4-byte length and 16-byte body are
    // read into block from byte 16.
    if (!ReadExact(fd, hdr, 4, 12) || std::memcmp(hdr, "fmt ", 4) != 0 ||
        !ReadExact(fd, block, sizeof block, 16))
    {
        file_.Reset();
        return OPEN_NO_FORMAT_CHUNK;
    }
    WaveFormatBlock f;
    std::memcpy(&f, block, sizeof f);
    if (f.bitsPerSample < 8) return tryMp3(); // compressed payload such as MP3 in RIFF
    // Integer samples are read as they are; 32-bit floats are turned into 32-bit integers
    // as they are read. Any other coding (64-bit floats, A-law, ADPCM...) would be taken for
    // integers and sound as noise, so it is refused.
    uint16_t coding = f.formatTag;
    if (coding == kCodingExtensible)
    {
        uint8_t sub[2];
        // A block too short to hold the sub-format, or a failed read, gives coding 0, which is
        // refused below.
        coding = f.chunkLength >= kExtensibleBlockBytes && ReadExact(fd, sub, 2, kSubFormatOffset)
                     ? static_cast<uint16_t>(sub[0] | sub[1] << 8)
                     : 0;
    }
    floatSamples_ = coding == kCodingFloat && f.bitsPerSample == kFloatBits;
    if (coding != kCodingPcm && !floatSamples_)
    {
        file_.Reset();
        return OPEN_NO_FORMAT_CHUNK;
    }
    // Described as what the readers deliver.
    f.formatTag = kCodingPcm;
    // Every length computation divides by the block align, and readers size their buffers
    // from channels and bits but step through the file by the align: the two must agree.
    const uint32_t frameBytes = static_cast<uint32_t>(f.channels) * ((f.bitsPerSample + 7u) / 8u);
    if (f.channels == 0 || f.chunkLength < 16 || f.blockAlign != frameBytes)
    {
        file_.Reset();
        return OPEN_NO_FORMAT_CHUNK;
    }
    format_ = f;

    // Chunks start at even offsets: a 16-byte fmt body puts the next chunk at 36, and a 17- or
    // 18-byte one at 38.
    uint64_t pos = 20 + static_cast<uint64_t>(f.chunkLength) + (f.chunkLength & 1);
    // Up to 21 other chunks may precede the data; a 22nd non-data chunk, or a header that cannot
    // be read, ends the search with OPEN_NO_DATA.
    for (int skipped = 0;; ++skipped)
    {
        if (!ReadExact(fd, hdr, 8, pos))
        {
            file_.Reset();
            return OPEN_NO_DATA;
        }
        const uint32_t size = Le32(hdr + 4);
        pos += 8;
        if (std::memcmp(hdr, "data", 4) == 0)
        {
            dataStart_ = pos;
            // A size that runs past the end of the file is cut to what is there.
            const uint64_t available = fileSize > pos ? fileSize - pos : 0;
            // Example: a header claiming 2,000,000 bytes in a 1,000,044-byte file with data at 44
            // gives 1,000,000.
            dataBytes_ = static_cast<uint32_t>(std::min<uint64_t>(size, available));
            offset_ = dataStart_;
            mode_ = MODE_WAVE_READ;
            return OPEN_OK;
        }
        if (skipped == kMaxSkippedChunks)
        {
            file_.Reset();
            return OPEN_NO_DATA;
        }
        pos += size + (size & 1);
    }
}

// Writes a 44-byte header with zero sizes whose format block is format_ as set beforehand by
// SetFormat or SetFormatCode.
int CAudioFile::CreateWave()
{
    // Not O_TRUNC: a file that another object holds must not be emptied before the lock fails.
    int fd = OpenLockedFile(O_RDWR | O_CREAT);
    if (fd < 0) return OPEN_CANNOT_OPEN;
    file_.Reset(fd);
    uint8_t header[kCanonicalHeader];
    std::memcpy(header, "RIFF", 4);
    PutLe32(header + 4, 0);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    std::memcpy(header + 16, &format_, sizeof format_);
    std::memcpy(header + 36, "data", 4);
    PutLe32(header + 40, 0);
    // The file is emptied only once the lock is held, then the header goes in at offset 0.
    if (::ftruncate(fd, 0) != 0 || !WriteExact(fd, header, sizeof header, 0))
    {
        file_.Reset();
        return OPEN_CANNOT_OPEN;
    }
    // Writing continues at byte 44; the size fields are filled in by UpdateWaveSizes and
    // FinishWave.
    dataStart_ = kCanonicalHeader;
    dataBytes_ = 0;
    frameIndex_ = 0;
    offset_ = dataStart_;
    tail_.clear();
    mode_ = MODE_WAVE_WRITE;
    return OPEN_OK;
}

// Opens through OpenRead first to check the file and find its data, then drops that descriptor and
// reopens read-write, because a second flock on the same file fails while the first descriptor
// still holds it.
int CAudioFile::OpenModify(const std::string& name)
{
    if (mode_ != MODE_CLOSED) return OPEN_CANNOT_OPEN;
    SetName(name);
    int rc = OpenRead();
    if (rc != 0) return rc;
    if (mode_ != MODE_WAVE_READ)
    {
        Close();
        return OPEN_NOT_WAVE;
    }
    if (floatSamples_)
    {
        // Integers written into float data would be noise.
        Close();
        return OPEN_NO_FORMAT_CHUNK;
    }
    const uint64_t start = dataStart_;
    const uint32_t bytes = dataBytes_;
    const WaveFormatBlock f = format_;
    file_.Reset();
    mode_ = MODE_CLOSED;
    int fd = OpenLockedFile(O_RDWR);
    if (fd < 0)
    {
        dataBytes_ = 0;
        return OPEN_CANNOT_OPEN;
    }
    file_.Reset(fd);

    // Whatever follows the data (after its pad byte) is kept and moved behind the data's
    // new end when the file is finished.
    tail_.clear();
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
    {
        file_.Reset();
        return OPEN_CANNOT_OPEN;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint64_t tailStart = start + bytes;
    if (bytes & 1)
    {
        // A writer that left out the pad byte put the next chunk's name right here.
        uint8_t id[4];
        // Four printable ASCII bytes at the unpadded end are taken as a chunk name, so no pad byte
        // is skipped.
        const bool named = tailStart + 8 <= fileSize && ReadExact(fd, id, 4, tailStart) &&
                           std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
        if (!named) ++tailStart;
    }
    if (tailStart < fileSize)
    {
        if (fileSize - tailStart > kMaxTailBytes)
        {
            file_.Reset();
            return OPEN_NOT_WAVE;
        }
        // The tail is read whole into memory; a failed read drops it and fails the open.
        tail_.resize(static_cast<size_t>(fileSize - tailStart));
        if (!ReadExact(fd, tail_.data(), tail_.size(), tailStart))
        {
            tail_.clear();
            file_.Reset();
            return OPEN_CANNOT_OPEN;
        }
    }
    format_ = f;
    dataStart_ = start;
    dataBytes_ = bytes;
    // Writing resumes after the existing data: frameIndex_ and offset_ both point past the last
    // frame.
    frameIndex_ = bytes / f.blockAlign;
    offset_ = dataStart_ + dataBytes_;
    mode_ = MODE_WAVE_WRITE;
    return OPEN_OK;
}

// Writes the pad byte when the data length is odd, then the kept chunks, then truncates so the
// file ends at the last kept byte. Example: 1001 data bytes from 44 put the pad at 1045 and the
// tail from 1046.
bool CAudioFile::WriteTail()
{
    // The data chunk is padded to an even length, then the kept chunks follow.
    const uint64_t dataEnd = dataStart_ + dataBytes_;
    const uint64_t at = dataEnd + (dataBytes_ & 1);
    bool ok = true;
    if (dataBytes_ & 1)
    {
        const uint8_t pad = 0;
        ok = WriteExact(file_.Get(), &pad, 1, dataEnd);
    }
    ok = ok && WriteExact(file_.Get(), tail_.data(), tail_.size(), at);
    ok = ok && ::ftruncate(file_.Get(), static_cast<off_t>(at + tail_.size())) == 0;
    return ok;
}

bool CAudioFile::UpdateWaveSizes()
{
    // Whether the tail is rewritten depends on its size: up to 1 MiB it goes out with every
    // update.
    return UpdateWaveSizes(tail_.size() <= kTailRewriteOnUpdate);
}

bool CAudioFile::UpdateWaveSizes(bool withTail)
{
    // Needs at least 8 bytes before the data, since the data size lives at dataStart_ − 4 and the
    // RIFF size at byte 4.
    if (mode_ != MODE_WAVE_WRITE || !file_.IsOpen() || dataStart_ < 8) return false;
    bool ok = true;
    uint64_t end = dataStart_ + dataBytes_;
    if (!tail_.empty() && withTail)
    {
        ok = WriteTail();
        // The RIFF size covers the kept chunks only when they were just written; otherwise it ends
        // with the data.
        end += (dataBytes_ & 1) + tail_.size();
    }
    uint8_t size[4];
    PutLe32(size, dataBytes_);
    // The write stands before && ok so it runs even after an earlier failure.
    ok = WriteExact(file_.Get(), size, 4, dataStart_ - 4) && ok;
    // The RIFF size is the file's end minus 8, clamped to 32 bits. Example: 44 + 1001 data bytes +
    // 1 pad + 30 kept bytes end at 1076, giving 1068.
    PutLe32(size, static_cast<uint32_t>(std::min<uint64_t>(end - 8, 0xFFFFFFFFu)));
    ok = WriteExact(file_.Get(), size, 4, 4) && ok;
    return ok;
}

// Always writes the tail, then releases it and the descriptor; the result is false if either the
// sizes or the reset failed.
bool CAudioFile::FinishWave()
{
    const bool sized = UpdateWaveSizes(true);
    tail_.clear();
    return file_.Reset() && sized;
}

// Whatever the outcome, the object is left closed with no data bytes.
bool CAudioFile::Close()
{
    bool ok = true;
    switch (mode_)
    {
    case MODE_WAVE_WRITE:
        ok = FinishWave();
        break;
    case MODE_WAVE_READ:
        file_.Reset();
        break;
    case MODE_MP3_READ:
    case MODE_MP3_WRITE:
        ok = Mp3Close();
        break;
    case MODE_AAC_READ:
    case MODE_MP4_READ:
        AacClose();
        break;
    case MODE_FLAC_READ:
    case MODE_VORBIS_READ:
    case MODE_OPUS_READ:
    case MODE_FLAC_WRITE:
        ok = SndClose();
        break;
    default:
        break;
    }
    mode_ = MODE_CLOSED;
    dataBytes_ = 0;
    return ok;
}

// ---- raw WAVE reading and writing ----

uint32_t CAudioFile::RawRead(void* buf, uint32_t n, uint32_t itemSize)
{
    // Modes that IsSndReadMode accepts are handed to SndRead whole.
    if (IsSndReadMode(mode_)) return SndRead(buf, n, itemSize);
    // WAVE reads work in both the reading and the writing mode, and only within the data chunk.
    if ((mode_ != MODE_WAVE_READ && mode_ != MODE_WAVE_WRITE) || n == 0) return 0;
    const uint64_t offset = offset_.load();
    const uint64_t end = dataStart_ + dataBytes_;
    if (offset >= end) return 0;
    // Example: 100 items of 4 bytes with 250 bytes left read 250 bytes and return 62 items.
    uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(n) * itemSize, end - offset);
    auto* p = static_cast<uint8_t*>(buf);
    uint64_t got = 0;
    while (got < want)
    {
        ssize_t r = ::pread(file_.Get(), p + got, want - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<uint64_t>(r);
    }
    // The offset advances by every byte read, even those of a partial last item.
    offset_ = offset + got;
    // The conversion is given the data-relative position, so it finds sample boundaries even after
    // an odd-sized read.
    if (floatSamples_ && mode_ == MODE_WAVE_READ) FloatsToIntegers(p, got, offset - dataStart_);
    return static_cast<uint32_t>(got / itemSize);
}

uint32_t CAudioFile::RawWrite(const void* buf, uint32_t n, uint32_t itemSize)
{
    if (mode_ == MODE_FLAC_WRITE) return SndWrite(buf, n, itemSize);
    if (mode_ != MODE_WAVE_WRITE || n == 0) return 0;
    const uint64_t offset = offset_.load();
    // The RIFF size field is 32 bits: past 4 GiB a write stops short, like a full disk,
    // rather than wrapping the sizes and leaving a file no reader can trust.
    const uint64_t limit = 0xFFFFFFFFull + 8;
    const uint64_t room = offset < limit ? (limit - offset) / itemSize : 0;
    const uint64_t want = std::min<uint64_t>(n, room) * itemSize;
    if (want == 0) return 0;
    const auto* p = static_cast<const uint8_t*>(buf);
    uint64_t done = 0;
    while (done < want)
    {
        ssize_t w = ::pwrite(file_.Get(), p + done, want - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<uint64_t>(w);
    }
    const uint32_t items = static_cast<uint32_t>(done / itemSize);
    // Only whole items count: a torn last item is overwritten by the next write.
    offset_ = offset + static_cast<uint64_t>(items) * itemSize;
    // This is the length before the write; the data grows only when the position passes it, so
    // rewriting earlier frames after a Seek leaves the length as it was.
    const uint32_t length = GetLength();
    frameIndex_ += items;
    if (frameIndex_ >= length) dataBytes_ = frameIndex_ * itemSize;
    return items;
}

uint32_t CAudioFile::ReadBytes(uint8_t* buf, uint32_t n)
{
    return RawRead(buf, n, 1);
}
uint32_t CAudioFile::ReadWords(uint16_t* buf, uint32_t n)
{
    return RawRead(buf, n, 2);
}
uint32_t CAudioFile::ReadWord(uint16_t* buf)
{
    return RawRead(buf, 1, 2);
}

// MP3, AAC and MP4 take their 16-bit samples from their own readers; every other mode reads raw
// 2-byte items.
uint32_t CAudioFile::ReadSamples16(int16_t* buf, uint32_t n)
{
    switch (mode_)
    {
    case MODE_MP3_READ:
        return Mp3ReadSamples16(buf, n);
    case MODE_AAC_READ:
    case MODE_MP4_READ:
        return AacReadSamples16(buf, n);
    default:
        return RawRead(buf, n, 2);
    }
}

uint32_t CAudioFile::ReadFrames32(uint32_t* buf, uint32_t n)
{
    switch (mode_)
    {
    case MODE_MP3_READ:
        return Mp3ReadFrames32(buf, n);
    case MODE_AAC_READ:
    case MODE_MP4_READ:
        return AacReadFrames32(buf, n);
    default:
        return RawRead(buf, n, 4);
    }
}

// Only MP3 has its own single-frame path here; other modes read one raw 4-byte item.
uint32_t CAudioFile::ReadFrame32(uint32_t* buf)
{
    if (mode_ == MODE_MP3_READ) return Mp3ReadFrames32(buf, 1);
    return RawRead(buf, 1, 4);
}

// MP3 writing goes to the encoder; every other mode goes through RawWrite, which also hands FLAC
// writing on.
uint32_t CAudioFile::WriteFrames32(const uint32_t* buf, uint32_t n)
{
    if (mode_ == MODE_MP3_WRITE) return Mp3WriteFrames32(buf, n);
    return RawWrite(buf, n, 4);
}

uint32_t CAudioFile::WriteSamples16(const int16_t* buf, uint32_t n)
{
    if (mode_ == MODE_MP3_WRITE) return Mp3WriteSamples16(buf, n);
    return RawWrite(buf, n, 2);
}

uint32_t CAudioFile::WriteWords(const uint16_t* buf, uint32_t n)
{
    return RawWrite(buf, n, 2);
}
uint32_t CAudioFile::WriteBytes(const uint8_t* buf, uint32_t n)
{
    return RawWrite(buf, n, 1);
}

uint32_t CAudioFile::WriteFrame32(uint32_t frame)
{
    if (mode_ == MODE_MP3_WRITE) return Mp3WriteFrames32(&frame, 1);
    return RawWrite(&frame, 1, 4);
}

uint32_t CAudioFile::WriteWord(const uint16_t* item)
{
    return RawWrite(item, 1, 2);
}
uint32_t CAudioFile::WriteSample16(int16_t value)
{
    return RawWrite(&value, 1, 2);
}
uint32_t CAudioFile::WriteByte(uint8_t value)
{
    return RawWrite(&value, 1, 1);
}

// ---- MP3 settings shared with the MP3 side ----

void CAudioFile::SetMp3EncodeSettings(int channelCode, int rate, int kbps)
{
    mp3_.stereo = channelCode;
    mp3_.samplerate = rate;
    mp3_.bitrate = kbps;
    mp3_.header_parsed = 0;
}

void CAudioFile::SetMp3Quality(int quality)
{
    mp3Quality_ = quality;
    mp3_.mode = quality;
}

// Starts from base and overwrites what the open file knows: its WAVE block, kbps from bits per
// second (1,411,200 gives 1411), and an encode type chosen by mode.
CAudioFormat FormatOfOpenFile(const CAudioFile& file, CAudioFormat base)
{
    CAudioFormat format = std::move(base);
    const WaveFormatBlock f = file.GetFormat();
    format.channels = f.channels;
    format.bitsPerSample = f.bitsPerSample;
    format.blockAlign = f.blockAlign;
    format.sampleRate = static_cast<int>(f.samplesPerSec);
    format.kbps = static_cast<int>(file.GetBitRate() / 1000);
    switch (file.GetMode())
    {
    case MODE_MP3_READ:
    {
        format.encodeType = CAudioFormat::ENCODE_MP3;
        const Mp3StreamRecord info = file.GetMp3Info();
        // Joint stereo with mid/side on and intensity off.
        if (info.stereo == 2 && info.mode == 1 && info.mode_ext == 2) format.channels = 18;
        format.quality = 0;
        break;
    }
    case MODE_AAC_READ:
        format.encodeType = CAudioFormat::ENCODE_AAC;
        break;
    case MODE_MP4_READ:
        format.encodeType = CAudioFormat::ENCODE_MP4;
        break;
    case MODE_FLAC_READ:
        format.encodeType = CAudioFormat::ENCODE_FLAC;
        break;
    case MODE_VORBIS_READ:
        format.encodeType = CAudioFormat::ENCODE_VORBIS;
        break;
    case MODE_OPUS_READ:
        format.encodeType = CAudioFormat::ENCODE_OPUS;
        break;
    default:
        format.encodeType = CAudioFormat::ENCODE_WAVE;
        break;
    }
    // The text and description are rebuilt only after every field is set, so they show the final
    // values.
    format.UpdateText();
    format.UpdateDescription();
    return format;
}
