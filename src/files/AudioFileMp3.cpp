// MP3 side of CAudioFile: decoding through LAME's decoder (hip), encoding through its encoder.
#include "files/AudioFile.h"

#include "core/RegularFile.h"
#include "files/Id3Tag.h"
#include "files/Mp3FrameFinder.h"

#include <lame/lame.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kHeaderBlockBytes = 2048;
constexpr int kMaxHeaderBlocks = 101;
// How far past the tags the first frame may lie: as far as the decoder itself would look.
constexpr uint64_t kOpenSearchOffsets = uint64_t{kHeaderBlockBytes} * kMaxHeaderBlocks;
constexpr uint32_t kVbrSeekSearchOffsets = 10240;
constexpr uint32_t kSeekSearchSlack = 16;
constexpr uint64_t kFrameBytesFactor = 144000; // MPEG-1 Layer III bytes per kbps and Hz
constexpr uint64_t kSamplesPerFrame = 1152;
constexpr uint32_t kFallbackChunkBytes = 2048;   // when the stream gives no usable bit rate
constexpr uint32_t kFramesFreeThreshold = 4608;  // one 1152-sample frame as stereo pairs
constexpr uint32_t kSamplesFreeThreshold = 2304; // one 1152-sample frame as 16-bit values
constexpr uint32_t kNoDiscardSeekLimit = 500;
constexpr uint32_t kSeekDiscardFrames = 2500;
constexpr int kEncoderOutputBytes = 31999;
constexpr uint32_t kMaxWriteSamples16 = 16383; // per encoder call: 1.25 n + 7200 fits 31999
// LAME needs up to 1.25 n + 7200 output bytes for n frames; 8192 frames stay within 31999.
constexpr uint32_t kEncodeSliceFrames = 8192;
constexpr int kChannelCodeJointFlag = 16;
constexpr uint32_t kMaxFrameSamples = 1152; // per channel in one MPEG audio frame
// The decoder keeps every byte it could not sync on and scans them all again with each new
// chunk, so a long stretch of garbage would cost quadratic time. After this much input
// without a decoded frame it starts afresh (more than five of the longest frames).
constexpr uint32_t kDecoderIdleResetBytes = 16384;
// The decoder's synthesis puts a sample out this many samples after it went into the encoder
// (on top of the encoder's own delay, which the encoder's tag states).
constexpr uint32_t kDecoderDelay = 529;
constexpr uint64_t kNoLimit = UINT64_MAX;

// LAME's decoder keeps global state in its old interface; the program allows one MP3 at a
// time. A player's worker and a batch converter may race to open one, so the slot is taken
// with one atomic step.
std::atomic<int> gOpenMp3{0};

bool AcquireMp3Slot()
{
    int expected = 0;
    return gOpenMp3.compare_exchange_strong(expected, 1);
}

void ReleaseMp3Slot()
{
    gOpenMp3.fetch_sub(1);
}

// Setting up a decoder or an encoder fills tables the library shares between all of them;
// files with their own MP3 state may be opened on several threads at once.
std::mutex& Mp3SetupLock()
{
    static std::mutex lock;
    return lock;
}

void Silent(const char*, va_list) {}

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
struct DecoderCloser
{
    void operator()(hip_global_flags* h) const { hip_decode_exit(h); }
};
struct EncoderCloser
{
    void operator()(lame_global_flags* l) const { lame_close(l); }
};

// LAME's own tag frame (Xing/Info with the sample count) over the placeholder frame it wrote
// first, after an ID3v2 tag when there is one. Done here rather than by lame_mp3_tags_fid,
// which reports nothing, so that a failed write is seen.
bool WriteLameTagFrame(lame_global_flags* enc, int fd, std::vector<uint8_t>& buffer)
{
    if (!lame_get_bWriteVbrTag(enc)) return true;
    const size_t size = lame_get_lametag_frame(enc, buffer.data(), buffer.size());
    if (size == 0) return true; // nothing to write for this stream
    if (size > buffer.size()) return false;
    off_t at = 0;
    uint8_t head[10];
    if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
        std::memcmp(head, "ID3", 3) == 0)
        at = 10 + ((head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 |
                   (head[9] & 0x7F));
    for (size_t done = 0; done < size;)
    {
        const ssize_t w =
            ::pwrite(fd, buffer.data() + done, size - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

uint32_t ClampU32(uint64_t v)
{
    return static_cast<uint32_t>(std::min<uint64_t>(v, std::numeric_limits<uint32_t>::max()));
}
int32_t ClampI32(uint64_t v)
{
    return static_cast<int32_t>(std::min<uint64_t>(v, std::numeric_limits<int32_t>::max()));
}
} // namespace

struct Mp3State
{
    std::unique_ptr<FILE, FileCloser> stream;
    std::unique_ptr<hip_global_flags, DecoderCloser> decoder;
    std::unique_ptr<lame_global_flags, EncoderCloser> encoder;
    CMp3FrameFinder finder;
    bool holdsSlot = false;

    // Reading.
    uint64_t fileSize = 0;
    uint32_t frameBytes = 0; // from the first frame's bit rate; 0 when unknown
    uint32_t chunkBytes = 0; // input fed per decode step
    int effectiveKbps = 0;
    int channels = 0;
    bool framesPending = false; // the decoder may hold further complete frames
    uint32_t idleBytes = 0;     // fed since the last decoded frame
    std::array<int16_t, 2 * kMaxFrameSamples> interleaved{}; // one frame, ready for the ring
    // Gapless reading, when the encoder's tag gives its delay and padding: decoded samples
    // still to drop before the first encoded one, and frames still to hand out before the
    // padding begins (kNoLimit without a tag).
    bool gapless = false;
    uint64_t leadSamples = 0;      // decoder and encoder delay together
    uint64_t audioStart = 0;       // the first frame, after any ID3v2 tags
    uint64_t firstAudioOffset = 0; // the frame after the tag frame
    uint64_t discard = 0;
    uint64_t remaining = kNoLimit;

    // Writing.
    uint64_t samplesIn = 0; // per channel, handed to the encoder

    // A fresh decoder: used at open and after every seek, so no partial frame of the old
    // position is glued to the new one.
    bool ResetDecoder()
    {
        decoder.reset();
        framesPending = false;
        idleBytes = 0;
        {
            const std::lock_guard setup(Mp3SetupLock());
            decoder.reset(hip_decode_init());
        }
        if (!decoder) return false;
        hip_set_errorf(decoder.get(), Silent);
        hip_set_debugf(decoder.get(), Silent);
        hip_set_msgf(decoder.get(), Silent);
        return true;
    }

    void Release()
    {
        stream.reset();
        decoder.reset();
        encoder.reset();
        framesPending = false;
        samplesIn = 0;
        gapless = false;
        discard = 0;
        remaining = kNoLimit;
        if (holdsSlot)
        {
            holdsSlot = false;
            ReleaseMp3Slot();
        }
    }
};
void Mp3StateDeleter::operator()(Mp3State* s) const
{
    if (s) s->Release();
    delete s;
}

namespace
{
// Decodes at most one MPEG frame into the ring: first a frame the decoder already holds,
// else the next chunk of input. Returns false at the end of the input. One frame at a time
// keeps the output within the work buffers and lets the caller stop before the ring is full.
bool DecodeStep(Mp3State& s, CDecodeRing& ring, int16_t* left, int16_t* right, uint8_t* input,
                bool leftOnly)
{
    int k = 0;
    if (s.framesPending)
    {
        k = hip_decode1(s.decoder.get(), input, 0, left, right);
        s.framesPending = k > 0;
    }
    if (k <= 0)
    {
        const size_t got = std::fread(input, 1, s.chunkBytes, s.stream.get());
        if (got == 0)
        {
            // At the end of the input the decoder may still hold the last frame: it answers 0
            // once before handing it out.
            k = hip_decode1(s.decoder.get(), input, 0, left, right);
            s.framesPending = k > 0;
            if (k <= 0) return false;
        }
        else
        {
            k = hip_decode1(s.decoder.get(), input, got, left, right);
            s.framesPending = k > 0;
            if (k > 0)
                s.idleBytes = 0;
            else if ((s.idleBytes += static_cast<uint32_t>(got)) >= kDecoderIdleResetBytes &&
                     !s.ResetDecoder())
                return false;
        }
    }
    if (k > 0 && s.discard > 0)
    {
        // The delays in front of the first encoded sample.
        const auto drop = static_cast<int>(std::min<uint64_t>(s.discard, static_cast<uint64_t>(k)));
        s.discard -= static_cast<uint64_t>(drop);
        k -= drop;
        left += drop;
        right += drop;
    }
    if (k > 0)
    {
        const auto samples = static_cast<uint32_t>(k);
        if (leftOnly)
        {
            ring.PushBytes(left, samples * 2);
        }
        else if (samples <= kMaxFrameSamples)
        {
            // Interleaved here in one pass, then copied into the ring as one block.
            const int16_t* r = s.channels == 1 ? left : right;
            int16_t* out = s.interleaved.data();
            for (uint32_t i = 0; i < samples; ++i)
            {
                out[2 * i] = left[i];
                out[2 * i + 1] = r[i];
            }
            ring.PushBytes(out, samples * 4);
        }
        else
        {
            ring.PushFrames(left, s.channels == 1 ? nullptr : right, samples);
        }
    }
    return true;
}
} // namespace

int CAudioFile::OpenMp3Count()
{
    return gOpenMp3.load();
}

Mp3StreamRecord CAudioFile::GetMp3Info() const
{
    Mp3StreamRecord r = mp3_;
    if (mode_ == MODE_MP3_READ && mp3State_) r.bitrate = mp3State_->effectiveKbps;
    return r;
}

// ---- reading ----

int CAudioFile::Mp3OpenRead()
{
    if (mode_ != MODE_CLOSED) return OPEN_ALREADY_OPEN;
    if (!mp3State_) mp3State_.reset(new Mp3State);
    Mp3State& s = *mp3State_;
    if (!ownMp3State_)
    {
        if (!AcquireMp3Slot()) return OPEN_MP3_BUSY;
        s.holdsSlot = true;
    }
    auto fail = [&s](int code)
    {
        s.Release();
        return code;
    };

    if (const int fd = OpenRegularFile(path_, O_RDONLY); fd >= 0)
    {
        s.stream.reset(::fdopen(fd, "rb"));
        if (!s.stream) ::close(fd);
    }
    if (!s.stream) return fail(OPEN_CANNOT_OPEN);
    if (!s.ResetDecoder()) return fail(OPEN_DECODER_FAILED);
    FILE* f = s.stream.get();

    // The audio begins after the ID3v2 tags, at the first frame that the frames after it
    // confirm. The decoder is fed from there only: left to itself it takes any two bytes of
    // a tag or of another format that look like a header for the first frame.
    CMp3FrameFinder::SkipId3v2Tags(f);
    if (!s.finder.FindFrames(f, kOpenSearchOffsets, stream_)) return fail(OPEN_NO_DATA);
    const Mp3FramePair& first = s.finder.Result();
    s.audioStart = first.offset;

    // The decoder reads the stream record from the first frame (and a VBR header there).
    mp3_.header_parsed = 0;
    mp3_.samplerate = 0;
    mp3_.bitrate = 0;
    mp3_.nsamp = 0;
    mp3_.totalframes = 0;
    mp3_.framesize = 0;
    mp3data_struct md{};
    int encDelay = -1, encPadding = -1;
    bool parsed = false;
    for (int block = 0; block < kMaxHeaderBlocks && !parsed; ++block)
    {
        const size_t got = std::fread(stream_.data(), 1, kHeaderBlockBytes, f);
        if (got == 0) break;
        hip_decode1_headersB(s.decoder.get(), stream_.data(), got, left_.data(), right_.data(), &md,
                             &encDelay, &encPadding);
        parsed = md.header_parsed != 0;
        // After a VBR header frame the decoder stops and waits for the next call, even when
        // the block holds the next frame; without this a file shorter than a block is refused.
        if (!parsed)
        {
            hip_decode1_headersB(s.decoder.get(), stream_.data(), 0, left_.data(), right_.data(),
                                 &md, &encDelay, &encPadding);
            parsed = md.header_parsed != 0;
        }
    }
    if (!parsed || md.stereo < 1 || md.stereo > 2 || md.samplerate <= 0) return fail(OPEN_NO_DATA);

    mp3_.header_parsed = md.header_parsed;
    mp3_.stereo = md.stereo;
    mp3_.samplerate = md.samplerate;
    mp3_.bitrate = md.bitrate;
    mp3_.mode = md.mode;
    mp3_.mode_ext = md.mode_ext;
    mp3_.framesize = md.framesize;
    mp3_.nsamp = ClampI32(md.nsamp);
    mp3_.totalframes = md.totalframes;
    mp3_.framenum = md.framenum;

    format_ = MakeWaveFormat(md.stereo, md.samplerate, 16);
    s.channels = md.stereo;
    const uint64_t rate = static_cast<uint64_t>(md.samplerate);
    s.frameBytes =
        md.bitrate > 0 ? ClampU32(static_cast<uint64_t>(md.bitrate) * kFrameBytesFactor / rate) : 0;
    // Chunks never exceed the stream buffer, and a stream without a usable bit rate is still
    // read in steps of a fixed size rather than zero bytes at a time.
    s.chunkBytes = std::clamp<uint32_t>(s.frameBytes ? s.frameBytes : kFallbackChunkBytes, 1,
                                        static_cast<uint32_t>(stream_.size()));

    struct stat st
    {
    };
    if (::fstat(::fileno(f), &st) != 0) return fail(OPEN_CANNOT_OPEN);
    s.fileSize = static_cast<uint64_t>(st.st_size);
    // The frames end before an ID3v1 tag; its bytes are no audio to estimate a length from.
    uint64_t audioEnd = s.fileSize;
    if (char tag[3]; audioEnd >= s.audioStart + CId3Tag::kBlockSize &&
                     ::pread(::fileno(f), tag, sizeof tag,
                             static_cast<off_t>(audioEnd - CId3Tag::kBlockSize)) == 3 &&
                     std::memcmp(tag, "TAG", 3) == 0)
        audioEnd -= CId3Tag::kBlockSize;

    s.effectiveKbps = first.kbps;
    s.firstAudioOffset = first.offset + first.byteLength;

    const uint64_t bytesPerFrame =
        static_cast<uint64_t>(std::max(s.effectiveKbps, 0)) * kFrameBytesFactor / rate;
    const uint64_t audioBytes = audioEnd - std::min(audioEnd, s.audioStart);
    const uint64_t estimate = bytesPerFrame ? audioBytes / bytesPerFrame * kSamplesPerFrame : 0;
    decodedLength_ = md.nsamp != 0 ? ClampU32(md.nsamp) : ClampU32(estimate);
    // An encoder's tag with its delay and padding: the file holds exactly the samples that
    // were encoded, and reads start and end with them, as other decoders do.
    s.gapless =
        md.nsamp != 0 && encDelay >= 0 && encPadding >= 0 &&
        md.nsamp > static_cast<unsigned long>(encDelay) + static_cast<unsigned long>(encPadding);
    if (s.gapless)
    {
        s.leadSamples = static_cast<uint64_t>(encDelay) + kDecoderDelay;
        decodedLength_ = ClampU32(md.nsamp - static_cast<unsigned long>(encDelay) -
                                  static_cast<unsigned long>(encPadding));
    }
    dataBytes_ = ClampU32(estimate * format_.blockAlign);
    sideBitRate_ = ClampU32(static_cast<uint64_t>(std::max(s.effectiveKbps, 0)) * 1000);

    std::clearerr(f);
    ::fseeko(f, static_cast<off_t>(s.audioStart), SEEK_SET);
    if (!s.ResetDecoder()) return fail(OPEN_DECODER_FAILED);
    s.discard = s.gapless ? s.leadSamples : 0;
    s.remaining = s.gapless ? decodedLength_ : kNoLimit;
    ring_.Clear();
    position_ = 0;
    mode_ = MODE_MP3_READ;
    return OPEN_OK;
}

namespace
{
// Decodes until the ring holds n items of itemSize bytes (or the stream ends) and hands out
// whole items. Mono streams fill both halves of each frame; leftOnly keeps one channel.
uint32_t ReadItems(Mp3State& s, CDecodeRing& ring, int16_t* left, int16_t* right, uint8_t* stream,
                   void* buf, uint32_t n, uint32_t itemSize, uint32_t freeThreshold, bool leftOnly)
{
    // Nothing of the encoder's padding is handed out.
    n = static_cast<uint32_t>(std::min<uint64_t>(n, s.remaining));
    const uint32_t want = std::min<uint32_t>(n, (CDecodeRing::kSize - 1) / itemSize) * itemSize;
    while (ring.Used() < want && ring.Free() > freeThreshold &&
           DecodeStep(s, ring, left, right, stream, leftOnly))
    {
    }
    const uint32_t used = ring.Used();
    const uint32_t take = std::min(want, used - used % itemSize);
    const uint32_t items = take ? ring.Pull(buf, take) / itemSize : 0;
    if (s.remaining != kNoLimit) s.remaining -= items;
    return items;
}
} // namespace

uint32_t CAudioFile::Mp3ReadFrames32(uint32_t* buf, uint32_t n)
{
    if (mode_ != MODE_MP3_READ || !mp3State_ || !mp3State_->decoder || n == 0) return 0;
    const uint32_t frames = ReadItems(*mp3State_, ring_, left_.data(), right_.data(),
                                      stream_.data(), buf, n, 4, kFramesFreeThreshold, false);
    position_ += frames;
    return frames;
}

uint32_t CAudioFile::Mp3ReadSamples16(int16_t* buf, uint32_t n)
{
    if (mode_ != MODE_MP3_READ || !mp3State_ || !mp3State_->decoder || n == 0) return 0;
    const uint32_t samples = ReadItems(*mp3State_, ring_, left_.data(), right_.data(),
                                       stream_.data(), buf, n, 2, kSamplesFreeThreshold, true);
    position_ += samples;
    return samples;
}

void CAudioFile::Mp3Seek(uint32_t frame)
{
    if (!mp3State_ || !mp3State_->stream) return;
    Mp3State& s = *mp3State_;
    const uint32_t total = decodedLength_;
    if (frame > total) return;
    FILE* f = s.stream.get();
    std::clearerr(f);

    // From the start of the file, dropping the delays and then `skip` frames: exact.
    auto fromStart = [&](uint32_t skip)
    {
        std::clearerr(f);
        ::fseeko(f, static_cast<off_t>(s.audioStart), SEEK_SET);
        ring_.Clear();
        s.ResetDecoder();
        s.discard = s.gapless ? s.leadSamples + skip : 0;
        s.remaining = s.gapless ? total - skip : kNoLimit;
        position_ = s.gapless ? skip : 0;
    };
    if (frame == 0)
    {
        fromStart(0);
        return;
    }

    const double ratio = static_cast<double>(frame) / total;
    const uint64_t audioBytes = s.fileSize - std::min(s.fileSize, s.audioStart);
    auto offset = static_cast<uint64_t>(static_cast<double>(audioBytes) * ratio);
    if (s.frameBytes != 0) offset -= offset % s.frameBytes;
    offset += s.audioStart;
    position_ = static_cast<uint32_t>(static_cast<double>(total) * ratio);

    ::fseeko(f, static_cast<off_t>(offset), SEEK_SET);
    const uint32_t search =
        mp3_.nsamp != 0 ? kVbrSeekSearchOffsets : s.frameBytes + kSeekSearchSlack;
    if (!s.finder.FindFrames(f, search, stream_))
    {
        // No frame pair near the target: start from the computed offset anyway and let the
        // decoder find its own way, rather than jumping back to the start of the file.
        std::clearerr(f);
        ::fseeko(f, static_cast<off_t>(offset), SEEK_SET);
    }
    else if (s.gapless && s.finder.Result().offset <= s.firstAudioOffset)
    {
        // Landed on the first frames: their start is known, so the target is reached exactly.
        fromStart(frame);
        return;
    }
    ring_.Clear();
    if (!s.ResetDecoder()) return;
    // The landing is a frame boundary near the estimate; the padding still ends the stream
    // where the estimate says the remaining frames end.
    s.discard = 0;
    s.remaining = s.gapless ? total - position_ : kNoLimit;
    if (frame > kNoDiscardSeekLimit)
    {
        // The first frames after a jump lack their bit reservoir and sound broken.
        uint32_t scrap[256];
        for (uint32_t left = kSeekDiscardFrames; left > 0;)
        {
            const uint32_t got = Mp3ReadFrames32(scrap, std::min<uint32_t>(left, 256));
            if (got == 0) break;
            left -= got;
        }
        ring_.Clear();
    }
}

// ---- writing ----

int CAudioFile::Mp3OpenWrite()
{
    if (mode_ != MODE_CLOSED) return OPEN_CANNOT_OPEN;
    if (!mp3State_) mp3State_.reset(new Mp3State);
    Mp3State& s = *mp3State_;
    if (!ownMp3State_)
    {
        if (!AcquireMp3Slot()) return OPEN_MP3_BUSY;
        s.holdsSlot = true;
    }
    auto fail = [&s](int code)
    {
        s.Release();
        return code;
    };
    if (mp3_.header_parsed < 0) return fail(OPEN_MP3_BAD_SETTINGS);

    // The encoder is set up before the file is touched, so settings it rejects leave an
    // existing file as it was.
    std::unique_lock setup(Mp3SetupLock());
    s.encoder.reset(lame_init());
    if (!s.encoder) return fail(OPEN_MP3_SETTINGS_REFUSED);
    lame_global_flags* enc = s.encoder.get();
    lame_set_errorf(enc, Silent);
    lame_set_debugf(enc, Silent);
    lame_set_msgf(enc, Silent);
    const int channelCode = mp3_.stereo;
    lame_set_num_channels(enc, channelCode & 3);
    if (channelCode == 2)
        lame_set_mode(enc, STEREO);
    else if (channelCode == 1)
        lame_set_mode(enc, MONO);
    lame_set_in_samplerate(enc, mp3_.samplerate);
    lame_set_brate(enc, mp3_.bitrate);
    lame_set_quality(enc, mp3Quality_);
    if (channelCode > kChannelCodeJointFlag) lame_set_mode(enc, JOINT_STEREO);
    if (lame_init_params(enc) < 0) return fail(OPEN_MP3_SETTINGS_REFUSED);
    setup.unlock();

    // Not O_TRUNC before the lock: a file another object holds must not be emptied.
    const int fd = OpenLockedFile(O_RDWR | O_CREAT);
    if (fd < 0) return fail(OPEN_MP3_CANNOT_CREATE);
    FILE* f = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!f)
    {
        ::close(fd);
        return fail(OPEN_MP3_CANNOT_CREATE);
    }
    s.stream.reset(f);
    s.samplesIn = 0;
    dataBytes_ = 0;
    mode_ = MODE_MP3_WRITE;
    return OPEN_OK;
}

namespace
{
// Encodes n items in slices the output buffer can always hold and appends the MP3 bytes.
// Returns the items whose output reached the file; a full disk or an encoder error ends early.
template <typename EncodeSlice>
uint32_t EncodeInSlices(Mp3State& s, uint8_t* out, uint32_t n, uint32_t sliceItems,
                        uint32_t pcmBytesPerItem, uint32_t& dataBytes, EncodeSlice encode)
{
    uint32_t written = 0;
    while (written < n)
    {
        const uint32_t slice = std::min(n - written, sliceItems);
        const int bytes = encode(written, slice);
        if (bytes < 0) break;
        dataBytes += slice * pcmBytesPerItem;
        s.samplesIn += slice;
        if (bytes > 0 && std::fwrite(out, 1, static_cast<size_t>(bytes), s.stream.get()) !=
                             static_cast<size_t>(bytes))
            break;
        written += slice;
    }
    return written;
}
} // namespace

uint32_t CAudioFile::Mp3WriteFrames32(const uint32_t* buf, uint32_t n)
{
    if (mode_ != MODE_MP3_WRITE || !mp3State_ || !mp3State_->encoder) return 0;
    lame_global_flags* enc = mp3State_->encoder.get();
    uint8_t* out = stream_.data();
    return EncodeInSlices(*mp3State_, out, n, kEncodeSliceFrames, 4, dataBytes_,
                          [&](uint32_t at, uint32_t count)
                          {
                              // LAME takes the samples as non-const but only reads them.
                              auto* pcm = reinterpret_cast<short*>(const_cast<uint32_t*>(buf + at));
                              return lame_encode_buffer_interleaved(
                                  enc, pcm, static_cast<int>(count), out, kEncoderOutputBytes);
                          });
}

uint32_t CAudioFile::Mp3WriteSamples16(const int16_t* buf, uint32_t n)
{
    if (mode_ != MODE_MP3_WRITE || !mp3State_ || !mp3State_->encoder) return 0;
    lame_global_flags* enc = mp3State_->encoder.get();
    uint8_t* out = stream_.data();
    // Larger blocks are taken in slices rather than refused: a mono recording above 48 kHz
    // hands over device buffers of more than 16383 samples.
    return EncodeInSlices(*mp3State_, out, n, kMaxWriteSamples16, 2, dataBytes_,
                          [&](uint32_t at, uint32_t count)
                          {
                              return lame_encode_buffer(enc, buf + at, buf + at,
                                                        static_cast<int>(count), out,
                                                        kEncoderOutputBytes);
                          });
}

bool CAudioFile::Mp3Close()
{
    if (!mp3State_) return true;
    Mp3State& s = *mp3State_;
    bool ok = true;
    if (mode_ == MODE_MP3_WRITE && s.encoder && s.stream)
    {
        lame_global_flags* enc = s.encoder.get();
        FILE* f = s.stream.get();
        // Every step to the end is checked: a disk that fills during the last frames, the
        // flush or the tag frame leaves a file that only looks complete.
        const int bytes = lame_encode_flush(enc, stream_.data(), kEncoderOutputBytes);
        if (bytes < 0 || (bytes > 0 && std::fwrite(stream_.data(), 1, static_cast<size_t>(bytes),
                                                   f) != static_cast<size_t>(bytes)))
            ok = false;
        // The sample count per channel (not the byte count) is what the tag frame describes.
        lame_set_num_samples(enc, static_cast<unsigned long>(s.samplesIn));
        if (std::fflush(f) != 0) ok = false;
        if (ok && !WriteLameTagFrame(enc, ::fileno(f), stream_)) ok = false;
        if (std::fclose(s.stream.release()) != 0) ok = false;
    }
    s.Release();
    dataBytes_ = 0;
    return ok;
}
