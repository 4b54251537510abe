/*
 * Converts one audio file into a WAVE, MP3 or FLAC output and reports each outcome as a numbered
 * code that GetErrorText turns into text. Convert opens the input and reads its tag, then records
 * its layout in inputFormat. When the sample rate must change, it resamples, either straight into
 * the output or into a temporary WAVE file that then becomes the input. It then checks the two
 * layouts and writes through a CSafeOutput beside the target, using StraightCopy for wide lossless
 * samples and CopyLoop for everything else, and commits only a whole result. CJobScope points job_
 * at the caller's callbacks for the length of each Convert or Resample, so the progress, status
 * and error helpers reach them; outside a job those helpers do nothing.
 */
#include "convert/FileConverter.h"

#include "convert/Resampler.h"
#include "convert/WorkFile.h"
#include "core/MessageSink.h"
#include "core/SafeOutput.h"
#include "core/SampleLayout.h"
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{
// Filled in at the status step of Convert, whose 664-byte buffer truncates longer paths rather
// than overflowing.
constexpr const char* kStatusFormat = "Converting:\r\nInput File: %s\r\nOutput File: %s";
constexpr const char* kResolutionMessage =
    "Sorry, resolutions higher than 16 bits\r\nare not yet supported.\r\n"
    "Please look for a newer version on the Tessaro web site.";
constexpr double kResampleCutoff = 0.45;
// Kept in ascending order, which NearestMp3Rate relies on.
constexpr int kMp3Rates[] = {8000, 11025, 22050, 44100, 48000};

// Copy-loop blocks: one pass never overflows the output block.
constexpr size_t kInputBlockBytes = 16000;
// Each pass reads at most 15984 bytes, which fits the 16000-byte input block. The worst growth is
// 8-bit mono into 16-bit stereo: 15984 frames of 4 bytes each make 63936 bytes, still under this
// output size.
constexpr size_t kOutputBlockBytes = 96016;
// All three counts come to 15984 bytes: 3996 frames of 4 bytes, or 7992 words of 2 bytes, or that
// many single bytes.
constexpr uint32_t kStereoFramesPerPass = 3996;
constexpr uint32_t kWordsPerPass = 7992;
constexpr uint32_t kBytesPerPass = 15984;

// File resampling reads this many resampler blocks per file access.
constexpr int kResampleChunkFrames = 32768;

// Any filesystem error counts as "not the same", so an output that does not exist yet compares as
// a different file.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// A packed 16-bit stereo frame holds the left sample in its low half and the right sample in its
// high half.
int16_t Left16(uint32_t frame)
{
    return static_cast<int16_t>(frame & 0xFFFF);
}
int16_t Right16(uint32_t frame)
{
    return static_cast<int16_t>(frame >> 16);
}
// Each half is masked before packing, so a negative sample cannot spill into the other channel.
// For example, left -1 and right 0 pack to 0x0000FFFF.
uint32_t Frame32(int left, int right)
{
    return (static_cast<uint32_t>(left) & 0xFFFF) | (static_cast<uint32_t>(right) & 0xFFFF) << 16;
}
// Packs two unsigned 8-bit samples into one word, with left in the low byte.
uint16_t Word8(int left, int right)
{
    return static_cast<uint16_t>((static_cast<unsigned>(left) & 0xFF) |
                                 (static_cast<unsigned>(right) & 0xFF) << 8);
}
} // namespace

// Each text begins with its code as two digits; any code outside 0 to 11 gets the generic text.
std::string CFileConverter::GetErrorText(int code)
{
    switch (code)
    {
    case 0:
        return "00 Success";
    case 1:
        return "01 Couldn't open input file.";
    case 2:
        return "02 Both files may not be MP3s.";
    case 3:
        return "03 Sorry, resolutions higher than 16 bits not yet supported.";
    case 4:
        return "04 Unable to open output file.";
    case 5:
        return "05 Failed to allocate memory buffer for conversion.";
    case 6:
        return "06 Interpolation only supported for 16-bit samples.";
    case 7:
        return "07 Interpolation only supported for mono or stereo (one or two channels of audio.";
    case 8:
        return "08 Unknown output format.";
    case 9:
        return "09 This ratio of sampling rates is not supported.";
    case 10:
        return "10 Writing the output file failed.";
    case 11:
        return "11 Conversion cancelled.";
    default:
        return "Unknown error code.";
    }
}

// Returns the largest table rate that does not exceed rate, or the smallest one when rate is below
// them all. For example, 32000 gives 22050, 96000 gives 48000 and 6000 gives 8000.
int CFileConverter::NearestMp3Rate(int rate)
{
    int best = kMp3Rates[0];
    for (int r : kMp3Rates)
        if (r <= rate) best = r;
    return best;
}

// job_ is null outside Convert and Resample, so a call there reports nothing.
void CFileConverter::ReportProgress(uint64_t done, uint64_t total)
{
    if (job_) job_->ProgressOf(done, total);
}

void CFileConverter::ShowConversionError(const std::string& text)
{
    if (job_) job_->ErrorDialog(text, kErrorCaption, kErrorSeconds);
}

void CFileConverter::ShowIfShowing(const std::string& text)
{
    // Used for messages the caller may silence; ShowConversionError always goes to the job.
    if (showMessages) ShowConversionError(text);
}

void CFileConverter::ShowStatus(const std::string& text)
{
    if (job_) job_->Status(text);
}

// Only MP3 read mode is recorded as MP3; every other reader counts as WAVE here. totalFrames_
// feeds the progress of the copy loops.
void CFileConverter::FillInputFormat(const CAudioFile& file)
{
    const WaveFormatBlock f = file.GetFormat();
    inputFormat.channels = f.channels;
    inputFormat.bitsPerSample = f.bitsPerSample;
    inputFormat.blockAlign = f.blockAlign;
    inputFormat.sampleRate = static_cast<int>(f.samplesPerSec);
    inputFormat.encodeType =
        file.GetMode() == MODE_MP3_READ ? CAudioFormat::ENCODE_MP3 : CAudioFormat::ENCODE_WAVE;
    totalFrames_ = file.GetLength();
}

namespace
{
// Points the converter at the record of the job under way, and back when it ends (a
// conversion runs a resampling inside it).
class CJobScope
{
public:
    // The destructor puts back the earlier pointer on every return path, so a Resample nested in
    // Convert hands job_ back to Convert's job.
    CJobScope(const JobCallbacks*& slot, const JobCallbacks& job) : slot_(slot), before_(slot)
    {
        slot_ = &job;
    }
    ~CJobScope() { slot_ = before_; }
    CJobScope(const CJobScope&) = delete;
    CJobScope& operator=(const CJobScope&) = delete;

private:
    const JobCallbacks*& slot_;
    const JobCallbacks* before_;
};
} // namespace

// Interpolate and Decimate differ only in the verb shown in the status line.
int CFileConverter::Interpolate(const std::string& input, const std::string& output, double rate,
                                const JobCallbacks& job)
{
    return Resample(input, output, rate, "Interpolating", job);
}

int CFileConverter::Decimate(const std::string& input, const std::string& output, double rate,
                             const JobCallbacks& job)
{
    return Resample(input, output, rate, "Decimating", job);
}

// Checks run before anything is written: open, channels, rate, ratio and bits. An equal rate
// returns CONVERT_OK at once and writes no output. Input is read in chunks, cut into whole
// resampler blocks, converted back to samples of the input's width and appended to the output
// after every chunk.
int CFileConverter::Resample(const std::string& input, const std::string& output, double rate,
                             const char* verb, const JobCallbacks& job)
{
    const CJobScope scope(job_, job);
    CAudioFile in;
    in.SetOwnMp3State(ownMp3State);
    if (in.Open(input, MODE_WAVE_READ) != 0) return CONVERT_CANT_OPEN_INPUT;
    const WaveFormatBlock format = in.GetFormat();
    {
        char text[128];
        std::snprintf(text, sizeof text, "%s from %.2lf to %.2lf kHz", verb,
                      format.samplesPerSec * 0.001, rate * 0.001);
        ReportProgress(0, 1);
        ShowStatus(text);
    }
    const int channels = format.channels;
    if (channels != 1 && channels != 2) return CONVERT_RESAMPLE_CHANNELS;
    // A rate that is no number or no positive int has no ratio to the input's.
    if (!(rate >= 1.0 && rate < 2147483648.0)) return CONVERT_RATIO;
    const int newRate = static_cast<int>(rate);
    if (newRate == static_cast<int>(format.samplesPerSec)) return CONVERT_OK;
    int l = 1, m = 1;
    // A false result from FindResampleFactors means the two rates have no usable ratio.
    if (!FindResampleFactors(static_cast<int>(format.samplesPerSec), newRate, l, m))
        return CONVERT_RATIO;
    const int bits = format.bitsPerSample;
    // Checked before the output exists, so a refused input leaves nothing behind.
    if (bits != 8 && bits != 16) return CONVERT_RESAMPLE_BITS;
    // Writing over the input while reading it is refused and reported as an output that can't be
    // opened.
    if (SameFile(input, output)) return CONVERT_CANT_OPEN_OUTPUT;

    std::unique_ptr<CResampler> left, right;
    std::vector<double> inL, inR;
    std::vector<uint8_t> raw, cooked;
    int b = 0, chunk = 0;
    try
    {
        left = std::make_unique<CResampler>(l, m, kResampleCutoff);
        if (channels == 2) right = std::make_unique<CResampler>(l, m, kResampleCutoff);
        b = left->GetBlockLength();
        // A whole number of blocks and at least one. For example, b = 1000 gives 32000 frames,
        // while b = 40000 gives a single block of 40000.
        chunk = std::max(1, kResampleChunkFrames / b) * b;
        const int perBlockOut = left->GetOutputRoom();
        inL.resize(static_cast<size_t>(b));
        inR.resize(static_cast<size_t>(b));
        // Filled with whole frames of the checked channels and bits, whatever the header says.
        raw.resize(static_cast<size_t>(chunk) * channels * (bits / 8));
        // A read of one chunk completes at most chunk / b blocks, with what was left over
        // from the read before; one more gives room to spare.
        cooked.resize(static_cast<size_t>(chunk / b + 1) * perBlockOut * channels * (bits / 8));
    }
    catch (const std::bad_alloc&)
    {
        // Nothing has been created yet, so a failed allocation leaves no file behind.
        return CONVERT_NO_MEMORY;
    }

    // Written beside the target and put in place only when whole.
    CSafeOutput target(output);
    CAudioFile out;
    out.SetOwnMp3State(ownMp3State);
    // The format must be set before Open, which writes the header with it.
    out.SetFormat(MakeWaveFormat(channels, newRate, bits));
    if (!target.IsValid() || out.Open(target.Path(), MODE_WAVE_WRITE) != 0)
        return CONVERT_CANT_OPEN_OUTPUT;

    // The length only drives the progress bar: it is an estimate for MP3 and 0 for a bare
    // AAC stream, so the data is resampled until the reader has no more.
    const uint32_t total = in.GetLength();
    // Counts input frames read; it is only used for progress.
    uint64_t processed = 0;
    bool writeFailed = false;
    bool cancelled = false;
    const bool stereo = channels == 2;
    const size_t outFrameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
    size_t produced = 0; // output frames waiting in cooked
    int pending = 0;     // input frames gathered in inL/inR towards the next whole block

    // Runs one block through the resamplers and appends the result to cooked.
    auto processBlock = [&](int n)
    {
        // Both resamplers are built alike and fed the same count, so the right one's count stands
        // for both channels.
        int count = left->Process(inL.data(), n);
        if (stereo) count = right->Process(inR.data(), n);
        const double* yl = left->GetOutput();
        const double* yr = stereo ? right->GetOutput() : nullptr;
        uint8_t* dst = cooked.data() + produced * outFrameBytes;
        for (int i = 0; i < count; ++i)
        {
            // Samples are written interleaved, left first, in the input's width; out-of-range
            // values are clamped by the saturating helpers.
            if (bits == 16)
            {
                const int16_t sl = SaturatedSample16(yl[i]);
                std::memcpy(dst, &sl, 2);
                dst += 2;
                if (stereo)
                {
                    const int16_t sr = SaturatedSample16(yr[i]);
                    std::memcpy(dst, &sr, 2);
                    dst += 2;
                }
            }
            else
            {
                *dst++ = SaturatedSample8(yl[i]);
                if (stereo) *dst++ = SaturatedSample8(yr[i]);
            }
        }
        produced += static_cast<size_t>(count);
    };
    // produced is reset before the write, so the next block starts at the front of cooked whatever
    // the outcome. A short write returns false.
    auto flush = [&]() -> bool
    {
        if (produced == 0) return true;
        const uint32_t items = static_cast<uint32_t>(produced);
        produced = 0;
        uint32_t written = 0;
        if (bits == 16)
            written =
                stereo ? out.WriteFrames32(reinterpret_cast<const uint32_t*>(cooked.data()), items)
                       : out.WriteSamples16(reinterpret_cast<const int16_t*>(cooked.data()), items);
        else
            written = stereo
                          ? out.WriteWords(reinterpret_cast<const uint16_t*>(cooked.data()), items)
                          : out.WriteBytes(cooked.data(), items);
        return written == items;
    };

    while (total != 1)
    {
        // Cancellation is checked once per chunk, so a stop takes effect within one read.
        if (Cancelled())
        {
            cancelled = true;
            break;
        }
        // The progress maximum is total - 1, or 0 when the length is unknown.
        ReportProgress(processed, total > 0 ? total - 1u : 0u);
        uint32_t got = 0;
        const uint32_t want = static_cast<uint32_t>(chunk);
        // The read call matches the layout that flush uses for writing, so each sample keeps its
        // packing.
        if (bits == 16)
            got = stereo ? in.ReadFrames32(reinterpret_cast<uint32_t*>(raw.data()), want)
                         : in.ReadSamples16(reinterpret_cast<int16_t*>(raw.data()), want);
        else
            got = stereo ? in.ReadWords(reinterpret_cast<uint16_t*>(raw.data()), want)
                         : in.ReadBytes(raw.data(), want);
        // A read of nothing is the end of the input. The partial block still pending is run
        // through first, so the tail of the input is not lost.
        if (got == 0)
        {
            // Only the stream's last call may hand the resampler less than a block.
            if (pending > 0) processBlock(pending);
            pending = 0;
            writeFailed = !flush();
            break;
        }
        // Decoders may deliver less than asked in mid-stream; the resampler still gets
        // whole blocks, and what is left over waits for the next read.
        for (uint32_t f = 0; f < got; ++f)
        {
            const size_t i = static_cast<size_t>(pending);
            if (bits == 16)
            {
                if (stereo)
                {
                    uint32_t frame;
                    std::memcpy(&frame, raw.data() + 4 * static_cast<size_t>(f), 4);
                    inL[i] = Left16(frame);
                    inR[i] = Right16(frame);
                }
                else
                {
                    int16_t s;
                    std::memcpy(&s, raw.data() + 2 * static_cast<size_t>(f), 2);
                    inL[i] = s;
                }
            }
            else if (stereo)
            {
                // Unsigned 8-bit samples are centred on zero, so byte 200 becomes 72.0.
                inL[i] = raw[2 * static_cast<size_t>(f)] - 128.0;
                inR[i] = raw[2 * static_cast<size_t>(f) + 1] - 128.0;
            }
            else
            {
                inL[i] = raw[f] - 128.0;
            }
            if (++pending == b)
            {
                processBlock(b);
                pending = 0;
            }
        }
        processed += got;
        // Flushing after each chunk keeps cooked within the size computed above.
        if (!flush())
        {
            writeFailed = true;
            break;
        }
    }
    in.Close();
    // Closing finishes the header and sizes, and that can fail after every write succeeded.
    if (!out.Close()) writeFailed = true;
    // A cut-off file must not pass for a whole one: the target stays as it was.
    if (cancelled) return CONVERT_CANCELLED;
    // Commit runs only when everything before it succeeded.
    if (writeFailed || !target.Commit()) return CONVERT_WRITE_FAILED;
    return CONVERT_OK;
}

int CFileConverter::Convert(const JobCallbacks& job)
{
    const CJobScope scope(job_, job);
    // Cleared on every call, so a tag from the previous file is never written into this one.
    tag_.Clear();
    tagFound_ = false;
    CAudioFile in;
    in.SetOwnMp3State(ownMp3State);
    if (in.Open(inputName, MODE_WAVE_READ) != 0)
    {
        ShowIfShowing("Couldn't open input file:\r\n" + inputName);
        return CONVERT_CANT_OPEN_INPUT;
    }
    const int inMode = in.GetMode();
    if (inMode == MODE_MP3_READ || inMode == MODE_AAC_READ)
    {
        // MP3 and AAC inputs take an ID3v1 tag read by path; a zero result means one was found.
        tagFound_ = tag_.ReadId3v1(inputName) == 0;
    }
    else if (in.GetMetaCount() > 0) // MP4 items, Vorbis comments
    {
        tag_ = *LoadFileTag(inputName, &in);
        tagFound_ = true;
    }
    FillInputFormat(in);

    const bool outMp3 = outputFormat.encodeType == CAudioFormat::ENCODE_MP3;
    const bool outWave = outputFormat.encodeType == CAudioFormat::ENCODE_WAVE;
    const bool outFlac = outputFormat.encodeType == CAudioFormat::ENCODE_FLAC;
    // An MP3 is encoded at the nearest MP3 rate, so that is the rate the samples must have.
    const int targetRate =
        outMp3 ? NearestMp3Rate(outputFormat.sampleRate) : outputFormat.sampleRate;
    std::optional<CWorkFile> work;
    if (inputFormat.sampleRate != targetRate)
    {
        // The input is closed here because the resampler opens the file by name itself.
        in.Close();
        if (!outWave && !outMp3 && !outFlac)
        {
            ShowConversionError(GetErrorText(CONVERT_UNKNOWN_OUTPUT));
            return CONVERT_UNKNOWN_OUTPUT;
        }
        const bool up = inputFormat.sampleRate < targetRate;
        // A WAVE output that keeps the input's channels and bits is resampled straight into
        // place; otherwise the copy loop below still has to convert the samples.
        const bool direct = outWave && outputFormat.ChannelCount() == inputFormat.channels &&
                            outputFormat.bitsPerSample == inputFormat.bitsPerSample;
        // Resampling writes the finished output by itself, so the copy loop and its checks are
        // skipped.
        if (direct)
        {
            const int rc = up ? Interpolate(inputName, outputName, targetRate, job)
                              : Decimate(inputName, outputName, targetRate, job);
            if (rc != CONVERT_OK) ShowConversionError(GetErrorText(rc));
            return rc;
        }
        // work lives until Convert returns, so the temporary file stays readable through the copy
        // below.
        work.emplace(".wav");
        if (!work->IsValid())
        {
            ShowIfShowing("Couldn't open temporary\r\ninput file:\r\n" + work->Path());
            return CONVERT_CANT_OPEN_INPUT;
        }
        const int rc = up ? Interpolate(inputName, work->Path(), targetRate, job)
                          : Decimate(inputName, work->Path(), targetRate, job);
        if (rc != CONVERT_OK)
        {
            work.reset();
            ShowConversionError(GetErrorText(rc));
            return rc;
        }
        if (in.Open(work->Path(), MODE_WAVE_READ) != 0)
        {
            ShowIfShowing("Couldn't open temporary\r\ninput file:\r\n" + work->Path());
            return CONVERT_CANT_OPEN_INPUT;
        }
        // The layout is read again, so inputFormat now carries the new rate and totalFrames_ the
        // resampled length.
        FillInputFormat(in);
    }

    {
        char text[2 * 300 + 64];
        std::snprintf(text, sizeof text, kStatusFormat, inputName.c_str(), outputName.c_str());
        ShowStatus(text);
    }
    // Checked after any resampling, so an MP3 input asked for as MP3 at another rate is still
    // refused.
    if (outMp3 && inputFormat.encodeType == CAudioFormat::ENCODE_MP3)
    {
        ShowIfShowing("Both files may not be in \r\nMP3 format!");
        return CONVERT_BOTH_MP3;
    }
    ReportProgress(0, 1);

    const int outChannels = outputFormat.ChannelCount();
    // Samples wider than the copy loop takes pass through unchanged into a lossless output of
    // the same layout (24-bit WAVE to FLAC and back).
    const bool straight = (outWave || outFlac) && outChannels == inputFormat.channels &&
                          outputFormat.bitsPerSample == inputFormat.bitsPerSample &&
                          outputFormat.sampleRate == inputFormat.sampleRate &&
                          (!outFlac || outputFormat.bitsPerSample == 24) &&
                          inputFormat.bitsPerSample > 16;
    // Outside the straight path, the copy loop takes only 8- or 16-bit input and at most 16-bit
    // output. For example, 24-bit WAVE to 16-bit WAVE differs in bits, so it is not straight, and
    // the 24-bit input ends here.
    if (!straight && (outputFormat.bitsPerSample > 16 ||
                      (inputFormat.bitsPerSample != 8 && inputFormat.bitsPerSample != 16)))
    {
        ShowConversionError(kResolutionMessage);
        return CONVERT_RESOLUTION;
    }
    if (inputFormat.channels != 1 && inputFormat.channels != 2)
    {
        ShowConversionError(GetErrorText(CONVERT_RESAMPLE_CHANNELS));
        return CONVERT_RESAMPLE_CHANNELS;
    }
    if ((!outWave && !outMp3 && !outFlac) || outChannels < 1 || outChannels > 2 ||
        ((outWave || outFlac) && !straight && outputFormat.bitsPerSample != 8 &&
         outputFormat.bitsPerSample != 16))
    {
        ShowConversionError(GetErrorText(CONVERT_UNKNOWN_OUTPUT));
        return CONVERT_UNKNOWN_OUTPUT;
    }

    CAudioFile out;
    out.SetOwnMp3State(ownMp3State);
    int openResult = -1;
    std::optional<CSafeOutput> target;
    // When the output names the input, target stays empty, openResult stays -1 and the output is
    // refused. Every later use of target comes after a successful open.
    if (!SameFile(inputName, outputName)) target.emplace(outputName);
    if (target && target->IsValid())
    {
        if (outMp3)
        {
            // Forcing 16 bits keeps CopyLoop from choosing 8-bit output for an MP3 encode.
            outputFormat.bitsPerSample = 16;
            const int rate = NearestMp3Rate(outputFormat.sampleRate);
            out.SetFormat(MakeWaveFormat(outChannels, rate, 16));
            out.SetMp3EncodeSettings(outputFormat.channels, rate, outputFormat.kbps);
            out.SetMp3Quality(outputFormat.quality);
            openResult = out.Open(target->Path(), MODE_MP3_WRITE);
        }
        else if (outFlac)
        {
            out.SetFormat(
                MakeWaveFormat(outChannels, outputFormat.sampleRate, outputFormat.bitsPerSample));
            out.SetFlacLevel(outputFormat.quality);
            openResult = out.Open(target->Path(), MODE_FLAC_WRITE);
        }
        else
        {
            out.SetFormat(
                MakeWaveFormat(outChannels, outputFormat.sampleRate, outputFormat.bitsPerSample));
            openResult = out.Open(target->Path(), MODE_WAVE_WRITE);
        }
    }
    if (openResult != 0)
    {
        in.Close();
        ShowIfShowing("Unable to open output file.");
        return CONVERT_CANT_OPEN_OUTPUT;
    }

    // StraightCopy copies bytes unchanged; CopyLoop converts channels and bits.
    int rc = straight ? StraightCopy(in, out) : CopyLoop(in, out);
    in.Close();
    // Finishing the output (the encoder's last frames, the sizes) can fail as well.
    if (!out.Close() && rc == CONVERT_OK) rc = CONVERT_WRITE_FAILED;
    // The tag is written into the temporary file, so it arrives together with the commit. Only MP3
    // outputs get a tag.
    if (rc == CONVERT_OK && outMp3 && tagFound_ && tag_.WriteId3v1(target->Path()) != 0)
        rc = CONVERT_WRITE_FAILED;
    if (rc == CONVERT_OK && !target->Commit()) rc = CONVERT_WRITE_FAILED;
    // On every failure the temporary output goes and the target stays as it was.
    if (rc == CONVERT_NO_MEMORY) ShowIfShowing("Failed to allocate memory buffer for conversion.");
    if (rc == CONVERT_WRITE_FAILED) ShowIfShowing("Unable to write output file:\r\n" + outputName);
    return rc;
}

// Copies whole frames of bytes unchanged until the reader returns nothing. The block is the
// largest multiple of the frame size within 16000 bytes, so 24-bit stereo with a 6-byte frame gets
// 15996 bytes. A zero block alignment would give no frame size and is refused.
int CFileConverter::StraightCopy(CAudioFile& in, CAudioFile& out)
{
    const uint32_t frameBytes = in.GetFormat().blockAlign;
    if (frameBytes == 0) return CONVERT_UNKNOWN_OUTPUT;
    std::vector<uint8_t> block;
    try
    {
        block.resize(kInputBlockBytes / frameBytes * frameBytes);
    }
    catch (const std::bad_alloc&)
    {
        return CONVERT_NO_MEMORY;
    }
    const uint64_t total = totalFrames_;
    uint64_t count = 0;
    for (;;)
    {
        if (Cancelled()) return CONVERT_CANCELLED;
        const uint32_t got = in.ReadBytes(block.data(), static_cast<uint32_t>(block.size()));
        if (got == 0) return CONVERT_OK;
        if (out.WriteBytes(block.data(), got) != got) return CONVERT_WRITE_FAILED;
        count += got / frameBytes;
        // Clamped because the length may be an estimate, so the bar never passes its end.
        ReportProgress(std::min(count, total), total);
    }
}

// Reads the input in passes of one of four layouts (stereo or mono, 16 or 8 bits), converts each
// frame to the output's channels and bits, and writes the same number of frames back. One pair of
// buffers serves every layout through differently typed pointers, and every row writes one output
// item per input frame.
int CFileConverter::CopyLoop(CAudioFile& in, CAudioFile& out)
{
    std::vector<uint32_t> inBlock, outBlock;
    try
    {
        inBlock.resize(kInputBlockBytes / 4);
        outBlock.resize(kOutputBlockBytes / 4);
    }
    catch (const std::bad_alloc&)
    {
        return CONVERT_NO_MEMORY;
    }
    auto* in8 = reinterpret_cast<uint8_t*>(inBlock.data());
    auto* in16 = reinterpret_cast<uint16_t*>(inBlock.data());
    auto* inS16 = reinterpret_cast<int16_t*>(inBlock.data());
    auto* in32 = inBlock.data();
    auto* out8 = reinterpret_cast<uint8_t*>(outBlock.data());
    auto* out16 = reinterpret_cast<uint16_t*>(outBlock.data());
    auto* outS16 = reinterpret_cast<int16_t*>(outBlock.data());
    auto* out32 = outBlock.data();

    // The mask keeps the count within 0 to 3; Convert has already limited both counts to 1 or 2.
    const int inCh = inputFormat.channels & 3;
    const int outCh = outputFormat.channels & 3;
    const bool in16Bit = inputFormat.bitsPerSample == 16;
    const bool out8Bit = outputFormat.bitsPerSample == 8;
    const uint64_t total = totalFrames_;
    uint64_t count = 0;
    for (;;)
    {
        if (Cancelled()) return CONVERT_CANCELLED;
        // Items asked and read this pass; every row's items are frames.
        uint32_t asked = 0, got = 0, written = 0, toWrite = 0;
        if (inCh == 2 && in16Bit)
        {
            asked = kStereoFramesPerPass;
            got = in.ReadFrames32(in32, asked);
            for (uint32_t i = 0; i < got; ++i)
            {
                const int l = Left16(in32[i]), r = Left16(in32[i] >> 16);
                if (outCh == 1)
                {
                    if (out8Bit)
                        out8[i] = static_cast<uint8_t>((l + r) / 512 + 128);
                    else
                        outS16[i] = static_cast<int16_t>((l + r) / 2);
                }
                else if (out8Bit)
                {
                    // Dividing by 256 and adding 128 maps -32768 to 0 and 32767 to 255.
                    out16[i] = Word8(l / 256 + 128, r / 256 + 128);
                }
                else
                {
                    out32[i] = in32[i];
                }
            }
        }
        else if (inCh == 2)
        {
            asked = kWordsPerPass;
            got = in.ReadWords(in16, asked);
            for (uint32_t i = 0; i < got; ++i)
            {
                // a is the left byte and b the right byte, matching the packing of Word8.
                const int a = in16[i] & 0xFF, b = in16[i] >> 8;
                if (outCh == 1)
                {
                    if (out8Bit)
                        out8[i] = static_cast<uint8_t>((a + b - 256) / 2 + 128);
                    else
                        outS16[i] = static_cast<int16_t>((a + b - 256) * 128);
                }
                else if (out8Bit)
                {
                    out16[i] = in16[i];
                }
                else
                {
                    // Each unsigned 8-bit sample becomes signed 16-bit as (x - 128) * 256, so 255
                    // becomes 32512.
                    out32[i] = Frame32((a - 128) * 256, (b - 128) * 256);
                }
            }
        }
        else if (in16Bit)
        {
            asked = kWordsPerPass;
            got = in.ReadSamples16(inS16, asked);
            for (uint32_t i = 0; i < got; ++i)
            {
                const int s = inS16[i];
                if (outCh == 1)
                {
                    if (out8Bit)
                        out8[i] = static_cast<uint8_t>(s / 256 + 128);
                    else
                        outS16[i] = static_cast<int16_t>(s);
                }
                else if (out8Bit)
                {
                    // The same 8-bit value fills both channels.
                    out16[i] = Word8(s / 256 + 128, s / 256 + 128);
                }
                else
                {
                    // A mono input fills both channels of a stereo output.
                    out32[i] = Frame32(s, s);
                }
            }
        }
        else
        {
            asked = kBytesPerPass;
            got = in.ReadBytes(in8, asked);
            for (uint32_t i = 0; i < got; ++i)
            {
                const int a = in8[i];
                if (outCh == 1)
                {
                    if (out8Bit)
                        out8[i] = static_cast<uint8_t>(a);
                    else
                        outS16[i] = static_cast<int16_t>((a - 128) * 256);
                }
                else if (out8Bit)
                {
                    out16[i] = Word8(a, a);
                }
                else
                {
                    out32[i] = Frame32((a - 128) * 256, (a - 128) * 256);
                }
            }
        }
        toWrite = got;
        if (toWrite > 0)
        {
            if (outCh == 1)
                written =
                    out8Bit ? out.WriteBytes(out8, toWrite) : out.WriteSamples16(outS16, toWrite);
            else
                written =
                    out8Bit ? out.WriteWords(out16, toWrite) : out.WriteFrames32(out32, toWrite);
            if (written != toWrite) return CONVERT_WRITE_FAILED;
        }
        count += got;
        ReportProgress(count, total);
        // A pass that returns fewer items than asked is taken as the end of the input.
        if (got < asked) break;
    }
    return CONVERT_OK;
}
