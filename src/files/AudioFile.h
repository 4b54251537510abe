#pragma once
#include "core/FileHandle.h"
#include "files/AudioFormat.h"
#include "files/DecodeRing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

constexpr int MODE_CLOSED = 0;
constexpr int MODE_WAVE_READ = 1000;
constexpr int MODE_WAVE_WRITE = 1001;
constexpr int MODE_WAVE_MODIFY = 1002; // only an argument of Open
constexpr int MODE_MP3_READ = 1004;
constexpr int MODE_MP3_WRITE = 1005;
constexpr int MODE_MP4_READ = 1007;
constexpr int MODE_AAC_READ = 1008;
// FLAC, Ogg Vorbis and Ogg Opus, decoded through libsndfile.
constexpr int MODE_FLAC_READ = 1009;
constexpr int MODE_VORBIS_READ = 1010;
constexpr int MODE_OPUS_READ = 1011;
constexpr int MODE_FLAC_WRITE = 1012;

// The read modes of the libsndfile side.
constexpr bool IsSndReadMode(int mode)
{
    return mode == MODE_FLAC_READ || mode == MODE_VORBIS_READ || mode == MODE_OPUS_READ;
}

// Results of CAudioFile::Open. The numbers are fixed: callers of old, saved files and the
// remote replies carry them. A code means slightly different things for reading, modifying
// and creating; the comment gives the reading sense first.
enum OpenResult : int
{
    OPEN_BAD_MODE = -1,       // not a mode Open takes
    OPEN_OK = 0,              // opened or created
    OPEN_CANNOT_OPEN = 1,     // missing, unreadable, in use, cannot be created; object open (write)
    OPEN_NO_AUDIO_TRACK = 2,  // MP4 without AAC track; AAC buffer; MP3 encoder settings invalid
    OPEN_NOT_WAVE = 3,        // RIFF without "WAVE"; decoder init failed; MP3 cannot be created
    OPEN_NO_FORMAT_CHUNK = 4, // no (usable) "fmt " chunk; MP3 encoder rejected the settings
    OPEN_NO_DATA = 5,         // no "data" chunk in the first 22 chunks; no MP3 frame header
    OPEN_ALREADY_OPEN = 6,    // the object is already open
    OPEN_DECODER_FAILED = 7,  // the MP3 decoder failed to initialize
    OPEN_MP3_BUSY = 8,        // another MP3 file is open in the process

    // The same numbers as creating an MP3 file reports them.
    OPEN_MP3_BAD_SETTINGS = 2,     // first settings field below 0
    OPEN_MP3_CANNOT_CREATE = 3,    // the file cannot be created
    OPEN_MP3_SETTINGS_REFUSED = 4, // the encoder rejected the settings
};

// One line for an Open result, for messages and logs ("another MP3 file is open", ...).
const char* ResultText(OpenResult code);

// The "fmt " chunk length followed by the 16-byte PCM format block, in file order.
struct WaveFormatBlock
{
    uint32_t chunkLength = 16;
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
};
static_assert(sizeof(WaveFormatBlock) == 20);

// A PCM format block with the derived fields filled in.
WaveFormatBlock MakeWaveFormat(int channels, int sampleRate, int bitsPerSample);

class CAudioFile;
// The format the main window shows for an open file: encode type from the mode, channels
// (18 for joint-stereo MP3 with mid/side), bits, block align, rate and bit rate from the
// file; quality 0 for MP3, else base's. Both texts are up to date.
CAudioFormat FormatOfOpenFile(const CAudioFile& file, CAudioFormat base = CAudioFormat());

// Ten 32-bit fields in the order of LAME's mp3data_struct. While writing MP3 the first five
// hold the encoder settings: 0, channel code, rate, kbps, quality.
struct Mp3StreamRecord
{
    int32_t header_parsed = 0;
    int32_t stereo = 0;
    int32_t samplerate = 0;
    int32_t bitrate = 0;
    int32_t mode = 0;
    int32_t mode_ext = 0;
    int32_t framesize = 0;
    int32_t nsamp = 0;
    int32_t totalframes = 0;
    int32_t framenum = 0;
};

struct Mp3State;
struct Mp3StateDeleter
{
    void operator()(Mp3State* s) const;
};
struct AacState;
struct SndState;
class CId3Tag;
struct SndStateDeleter
{
    void operator()(SndState* s) const;
};
struct AacStateDeleter
{
    void operator()(AacState* s) const;
};

// The one object through which every audio file is read or written, in sample frames.
// Reads WAVE, MP3, AAC (ADTS, ADIF, bare), MP4, FLAC, Ogg Vorbis and Opus; writes WAVE, MP3
// and FLAC. FLAC is delivered at its own 8, 16 or 24 bits, laid out as in a WAVE file;
// Vorbis and Opus as 16-bit samples. One thread at a
// time, except that a player's worker reads while the owner seeks or asks the position.
class CAudioFile
{
public:
    static constexpr uint32_t kChannelBufferSamples = 65552;
    static constexpr uint32_t kStreamBufferBytes = 32016;
    static constexpr size_t kMaxName = 255;
    static constexpr size_t kMaxMeta = 15;

    CAudioFile();
    ~CAudioFile();
    CAudioFile(const CAudioFile&) = delete;
    CAudioFile& operator=(const CAudioFile&) = delete;

    // Result codes: see the table of open results (0 success).
    int Open(const std::string& name, int mode);
    // Finishes and closes the file. False when finishing a file being written failed (the
    // size fields, the encoder's last frames, the tag frame or the close itself): the file
    // on disk is then incomplete. Closing a closed object does nothing and returns true.
    bool Close();
    int GetMode() const { return mode_; }
    // The name last passed to Open, cut to kMaxName characters (files are opened by the
    // whole path, which GetPath returns).
    const std::string& GetName() const { return name_; }
    const std::string& GetPath() const { return path_; }

    WaveFormatBlock GetFormat() const { return format_; }
    // Takes channels, rate and bits and derives the rest.
    void SetFormat(const WaveFormatBlock& block);
    void SetFormatCode(int code);
    int GetFormatCode() const;
    uint32_t GetBitRate() const;

    uint32_t GetDataBytes() const;
    uint32_t GetLength() const;
    uint32_t GetPosition() const;
    uint32_t GetDurationSeconds() const;
    double GetDuration() const;
    uint32_t GetPositionSeconds() const;
    void Seek(uint32_t frame);
    void SeekSeconds(double seconds);

    uint32_t ReadBytes(uint8_t* buf, uint32_t n);
    uint32_t ReadWords(uint16_t* buf, uint32_t n);
    uint32_t ReadSamples16(int16_t* buf, uint32_t n);
    uint32_t ReadFrames32(uint32_t* buf, uint32_t n);
    uint32_t ReadFrame32(uint32_t* buf);
    uint32_t ReadWord(uint16_t* buf);

    uint32_t WriteFrames32(const uint32_t* buf, uint32_t n);
    uint32_t WriteSamples16(const int16_t* buf, uint32_t n);
    uint32_t WriteWords(const uint16_t* buf, uint32_t n);
    uint32_t WriteBytes(const uint8_t* buf, uint32_t n);
    uint32_t WriteFrame32(uint32_t frame);
    uint32_t WriteWord(const uint16_t* item);
    uint32_t WriteSample16(int16_t value);
    uint32_t WriteByte(uint8_t value);

    // Brings the RIFF and data size fields of a WAVE file being written up to date without
    // closing it (and writes the chunks kept from after the data behind its new end), so
    // that a file cut off by a crash stays readable and whole. False on a write error.
    bool UpdateWaveSizes();

    // MP3 side.
    void SetMp3EncodeSettings(int channelCode, int rate, int kbps);
    void SetMp3Quality(int quality);
    Mp3StreamRecord GetMp3Info() const;
    // The number of MP3 files open in this process (at most one, not counting the files below).
    static int OpenMp3Count();
    // Before Open: this file's MP3 decoder or encoder is its own (the batch converter's
    // parallel conversions), so it neither takes the program's one MP3 slot nor waits for it.
    void SetOwnMp3State(bool own) { ownMp3State_ = own; }

    // FLAC side: the compression level, 0 (fastest) to 8 (smallest), before Open.
    void SetFlacLevel(int level) { flacLevel_ = level; }

    // MP4 metadata and the Vorbis comments of FLAC, Vorbis and Opus files (up to 15 items of
    // at most 127 characters).
    int GetMetaCount() const { return static_cast<int>(meta_.size()); }
    const std::vector<std::pair<std::string, std::string>>& GetMetaItems() const { return meta_; }
    // An ID3v1 record from the file's own tag overlaid with the MP4 metadata items.
    CId3Tag GetMetaTag() const;

private:
    int OpenRead();
    int OpenWaveRead(); // steps 3 to 6 of the read open
    int CreateWave();
    int OpenModify(const std::string& name);
    bool FinishWave();
    bool UpdateWaveSizes(bool withTail);
    uint32_t RawRead(void* buf, uint32_t n, uint32_t itemSize);
    uint32_t RawWrite(const void* buf, uint32_t n, uint32_t itemSize);
    int OpenLockedFile(int flags);
    void SetName(const std::string& name);

    // MP3 side (AudioFileMp3.cpp).
    int Mp3OpenRead();
    int Mp3OpenWrite();
    bool Mp3Close();
    uint32_t Mp3ReadFrames32(uint32_t* buf, uint32_t n);
    uint32_t Mp3ReadSamples16(int16_t* buf, uint32_t n);
    void Mp3Seek(uint32_t frame);
    uint32_t Mp3WriteFrames32(const uint32_t* buf, uint32_t n);
    uint32_t Mp3WriteSamples16(const int16_t* buf, uint32_t n);

    // AAC and MP4 side (AudioFileAac.cpp).
    int AacOpen();
    int Mp4Open();
    void AacClose();
    uint32_t AacReadSamples16(int16_t* buf, uint32_t n);
    uint32_t AacReadFrames32(uint32_t* buf, uint32_t n);
    void AacSeek(uint32_t frame);
    uint32_t AacRead(void* out, uint32_t n, uint32_t itemBytes);

    // FLAC, Vorbis and Opus side (AudioFileSnd.cpp).
    int SndOpen(bool flacSignature);
    int FlacOpenWrite();
    bool SndClose();
    uint32_t SndRead(void* out, uint32_t n, uint32_t itemBytes);
    uint32_t SndWrite(const void* in, uint32_t n, uint32_t itemBytes);
    void SndSeek(uint32_t frame);

    std::atomic<int> mode_{MODE_CLOSED}; // a decoder closes the object from the player's worker
    std::string name_;                   // cut to kMaxName
    std::string path_;                   // as given
    WaveFormatBlock format_;

    // WAVE side.
    CFileHandle file_;
    bool floatSamples_ = false; // 32-bit float data, delivered as 32-bit integers
    uint64_t dataStart_ = 0;
    uint32_t dataBytes_ = 0;
    std::atomic<uint64_t> offset_{0}; // the file pointer
    uint32_t frameIndex_ = 0;         // WAVE write
    // Chunks after the data of a file opened for modification (a LIST with the title, say):
    // the data may grow over them, so they are kept here and written again after its end.
    std::vector<uint8_t> tail_;
    bool WriteTail();

    // Decoded formats.
    CDecodeRing ring_;
    std::vector<int16_t> left_;
    std::vector<int16_t> right_;
    std::vector<uint8_t> stream_;
    std::atomic<uint32_t> position_{0}; // frames delivered since the open or the last seek
    uint32_t decodedLength_ = 0;        // frames, as the side reports it
    uint32_t sideBitRate_ = 0;          // bits per second, as GetBitRate reports it
    Mp3StreamRecord mp3_;
    int mp3Quality_ = 5;
    bool ownMp3State_ = false;
    std::timed_mutex aacMutex_;
    std::vector<std::pair<std::string, std::string>> meta_;
    std::unique_ptr<Mp3State, Mp3StateDeleter> mp3State_;
    std::unique_ptr<AacState, AacStateDeleter> aacState_;
    std::timed_mutex sndMutex_;
    int flacLevel_ = 5;
    std::unique_ptr<SndState, SndStateDeleter> sndState_;
};
