/*
 * Exercises CAudioFile's MP3 writing and reading. PCM from sines or a chirp goes through the
 * object's own encoder in WriteMp3, comes back through DecodeAll, and is checked for format, exact
 * length, channel content (by ToneShare) and frame-header modes. Further tests read test data
 * files and files made by the lame command, skip ID3v2 tags, seek, and feed damaged bytes. Files
 * are opened with MODE_WAVE_READ and the object chooses MP3 mode itself. Only one MP3 may be open
 * at a time, as OpenMp3Count tracks, so the tests close or destroy each object before the next MP3
 * open, except where the refusal is being tested.
 */
#include "files/AudioFile.h"
#include "files/Mp3FrameFinder.h"

#include "RunCommand.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr double kLeftHz = 440.0;
constexpr double kRightHz = 1000.0;
constexpr double kAmplitude = 8000.0;
// Fixtures come from the build's test data folder.
const std::string kMonoFixture = std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3";
const std::string kGaplessFixture = std::string(TESSARO_TEST_DATA) + "/mp3_chirp_gapless.mp3";

// Interleaved stereo: 440 Hz on the left, 1 kHz on the right, so a swap or a loss shows.
std::vector<int16_t> StereoSines(uint32_t frames, bool sameOnBoth = false)
{
    // Holds frames × 2 values. With sameOnBoth the right channel copies the left, so both channels
    // are identical.
    std::vector<int16_t> pcm(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
    {
        // An amplitude of 8000 is about a quarter of the 16-bit range.
        pcm[2 * i] = static_cast<int16_t>(kAmplitude * std::sin(2 * kPi * kLeftHz * i / kRate));
        pcm[2 * i + 1] =
            sameOnBoth
                ? pcm[2 * i]
                : static_cast<int16_t>(kAmplitude * std::sin(2 * kPi * kRightHz * i / kRate));
    }
    return pcm;
}

// A rising tone on both channels that never repeats, so a block of it is found in one place.
std::vector<int16_t> StereoChirp(uint32_t frames)
{
    std::vector<int16_t> pcm(frames * 2);
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        // The phase is summed from the current frequency, which rises from 200 Hz to 3200 Hz over
        // the length. The right channel runs at 1.7 times the phase.
        phase += 2 * kPi * (200.0 + 3000.0 * i / frames) / kRate;
        pcm[2 * i] = static_cast<int16_t>(kAmplitude * std::sin(phase));
        pcm[2 * i + 1] = static_cast<int16_t>(kAmplitude * std::sin(1.7 * phase));
    }
    return pcm;
}

// Writes PCM through the object's MP3 encoder: stereo frames for channel codes 2 and 18,
// 16-bit samples for code 1.
int WriteMp3(const std::string& path, int channelCode, const std::vector<int16_t>& pcm,
             int kbps = 128)
{
    // The low two bits of the code give the channel count: 1 gives 1, 2 gives 2, and 18 gives 2.
    const int channels = channelCode & 3;
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(channels, kRate, 16));
    f.SetMp3EncodeSettings(channelCode, kRate, kbps);
    f.SetMp3Quality(5);
    const int rc = f.Open(path, MODE_MP3_WRITE);
    if (rc != 0) return rc;
    constexpr uint32_t kBlock = 4410;
    // For stereo, items are frames and the uint32_t pointer steps one frame per item; for mono,
    // items are samples. Each call takes 4410 items, 0.1 s at 44100 Hz.
    const uint32_t items = static_cast<uint32_t>(pcm.size() / channels);
    for (uint32_t at = 0; at < items; at += kBlock)
    {
        const uint32_t n = std::min(kBlock, items - at);
        const uint32_t done =
            channels == 2 ? f.WriteFrames32(reinterpret_cast<const uint32_t*>(pcm.data()) + at, n)
                          : f.WriteSamples16(pcm.data() + at, n);
        // Results: Open's own code when the open is refused, -100 for a short write, -200 when
        // Close fails, and 0 on success.
        if (done != n) return -100;
    }
    return f.Close() ? 0 : -200;
}

struct Decoded
{
    int rc = -1;
    WaveFormatBlock format;
    uint32_t length = 0;
    uint32_t position = 0;
    Mp3StreamRecord info;
    std::vector<int16_t> pcm; // interleaved stereo from ReadFrames32, or values from ReadSamples16
};

Decoded DecodeAll(const std::string& path, bool samples16 = false)
{
    Decoded d;
    CAudioFile f;
    d.rc = f.Open(path, MODE_WAVE_READ);
    if (d.rc != 0) return d;
    d.format = f.GetFormat();
    d.length = f.GetLength();
    d.info = f.GetMp3Info();
    // 8192 values hold 4096 stereo frames or 8192 single values.
    std::vector<int16_t> buf(8192);
    for (;;)
    {
        const uint32_t n = samples16
                               ? f.ReadSamples16(buf.data(), 8192)
                               : f.ReadFrames32(reinterpret_cast<uint32_t*>(buf.data()), 4096);
        if (n == 0) break;
        // ReadFrames32 counts frames of two values each, while ReadSamples16 counts single values.
        d.pcm.insert(d.pcm.end(), buf.begin(), buf.begin() + n * (samples16 ? 1 : 2));
    }
    // Taken after the last read, so it is where decoding stopped.
    d.position = f.GetPosition();
    return d;
}

std::vector<int16_t> Channel(const std::vector<int16_t>& interleaved, int which)
{
    std::vector<int16_t> out(interleaved.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = interleaved[2 * i + which];
    return out;
}

// Share of a block's energy that lies at one frequency (1 for a pure tone).
double ToneShare(const std::vector<int16_t>& x, size_t start, size_t n, double hz, int rate)
{
    // A single DFT bin at hz. For a pure sine of amplitude A filling the block, |X|² ≈ (A·n/2)²
    // and the energy ≈ A²·n/2, so 2|X|²/(n·energy) ≈ 1. A tone elsewhere gives nearly 0, and a
    // silent block gives 0. start + n must lie inside x.
    const double w = 2 * kPi * hz / rate;
    double re = 0, im = 0, energy = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double v = x[start + i];
        re += v * std::cos(w * i);
        im -= v * std::sin(w * i);
        energy += v * v;
    }
    return energy > 0 ? 2 * (re * re + im * im) / (n * energy) : 0;
}

void SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    CWaveBuilder().Bytes(bytes).Save(path);
}

bool HaveLame()
{
    return std::system("command -v lame >/dev/null 2>&1") == 0;
}

// Channel mode of every frame header, walking from the first frame pair.
std::vector<int> FrameModes(const std::vector<uint8_t>& bytes)
{
    std::vector<int> modes;
    Mp3FramePair pair;
    // The walk starts at the first frame pair found within the first 10240 bytes. It follows each
    // header's frame length until fewer than 4 bytes remain or a header fails to parse; a length
    // of 0 also stops it, since the walk would not advance.
    if (!CMp3FrameFinder::FindInWindow(bytes, 10240, pair)) return modes;
    size_t at = pair.offset;
    Mp3FrameHeader h;
    while (at + 4 <= bytes.size() && CMp3FrameFinder::ParseHeader(&bytes[at], h) &&
           h.frameLength > 0)
    {
        modes.push_back(h.channelMode);
        at += h.frameLength;
    }
    return modes;
}
} // namespace

TEST(Mp3FileTest, OurEncoderRoundTripKeepsChannelsRateAndLength)
{
    CTempDir dir;
    const std::string path = dir.File("round.mp3");
    // Any older content of the file is replaced.
    SaveBytes(path, std::vector<uint8_t>(1 << 20, 0xAB));
    // The 1 MiB of 0xAB written above must be replaced: 2 s at 128 kbps comes to about 32 KB, so a
    // smaller file shows truncation.
    const uint32_t frames = 2 * kRate;
    ASSERT_EQ(WriteMp3(path, 2, StereoSines(frames)), 0);
    EXPECT_LT(std::filesystem::file_size(path), 1u << 20);

    Decoded d = DecodeAll(path);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.format.channels, 2);
    EXPECT_EQ(d.format.samplesPerSec, 44100u);
    EXPECT_EQ(d.format.bitsPerSample, 16);
    EXPECT_EQ(d.format.blockAlign, 4);
    EXPECT_EQ(d.info.stereo, 2);
    // info.bitrate is in kbps, while GetBitRate below gives bits per second.
    EXPECT_EQ(d.info.bitrate, 128);
    // The encoder's tag frame carries the length, delay and padding: exactly what went in
    // comes out.
    const uint32_t decoded = static_cast<uint32_t>(d.pcm.size() / 2);
    EXPECT_EQ(d.length, frames);
    EXPECT_EQ(decoded, frames);
    EXPECT_EQ(d.position, decoded);

    const auto left = Channel(d.pcm, 0), right = Channel(d.pcm, 1);
    // Measured 20000 frames in. The left channel holding under 5% at 1 kHz shows the channels are
    // neither swapped nor mixed.
    EXPECT_GT(ToneShare(left, 20000, 8192, kLeftHz, kRate), 0.95);
    EXPECT_GT(ToneShare(right, 20000, 8192, kRightHz, kRate), 0.95);
    EXPECT_LT(ToneShare(left, 20000, 8192, kRightHz, kRate), 0.05);

    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetMode(), MODE_MP3_READ);
    EXPECT_EQ(f.GetBitRate(), 128000u);
    EXPECT_EQ(f.GetDurationSeconds(), 2u);
}

TEST(Mp3FileTest, WritingCountsPcmBytesAndTakesLargeSampleBlocks)
{
    CTempDir dir;
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(1, kRate, 16));
    f.SetMp3EncodeSettings(1, kRate, 64);
    f.SetMp3Quality(5);
    ASSERT_EQ(f.Open(dir.File("mono.mp3"), MODE_MP3_WRITE), 0);
    EXPECT_EQ(f.GetMode(), MODE_MP3_WRITE);
    // A 96 kHz mono device buffer (24576 samples) is more than one encoder call may take.
    const auto tone = Channel(StereoSines(24576 + 1000), 0);
    EXPECT_EQ(f.WriteSamples16(tone.data(), 1000), 1000u);
    // GetDataBytes counts PCM bytes taken, 2 per mono sample, not the MP3 bytes written.
    EXPECT_EQ(f.GetDataBytes(), 2000u);
    EXPECT_EQ(f.GetPosition(), 1000u);
    // All 24576 samples must be taken in one call.
    EXPECT_EQ(f.WriteSamples16(tone.data() + 1000, 24576), 24576u);
    EXPECT_EQ(f.GetDataBytes(), 2u * (24576 + 1000));
    // Raw bytes are refused by an MP3 writer: 0 are taken.
    EXPECT_EQ(f.WriteBytes(reinterpret_cast<const uint8_t*>(tone.data()), 4), 0u);
    f.Close();
    EXPECT_EQ(f.GetMode(), MODE_CLOSED);
    // Close resets the mode and the byte count and frees the MP3 slot.
    EXPECT_EQ(f.GetDataBytes(), 0u);
    EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);

    const Decoded d = DecodeAll(dir.File("mono.mp3"), true);
    ASSERT_EQ(d.rc, 0);
    // The decoded length must at least reach what was written.
    EXPECT_GE(d.pcm.size(), 24576u + 1000);
    EXPECT_GT(ToneShare(d.pcm, 8000, 8192, kLeftHz, kRate), 0.95);
}

TEST(Mp3FileTest, ChannelCodesSetTheEncoderModes)
{
    struct Row
    {
        const char* name;
        int channelCode;
        int headerMode; // 0 stereo, 1 joint stereo, 3 mono
        int decodedChannels;
    } rows[] = {{"mono", 1, 3, 1}, {"stereo", 2, 0, 2}, {"joint stereo", 18, 1, 2}};
    CTempDir dir;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File(std::string(row.name) + ".mp3");
        // 0.5 s at 44100 Hz is about 19 frames of 1152 samples, more than the 10 required below.
        const auto stereo = StereoSines(kRate / 2);
        ASSERT_EQ(
            WriteMp3(path, row.channelCode, row.channelCode == 1 ? Channel(stereo, 0) : stereo), 0);
        const auto modes = FrameModes(ReadFileBytes(path));
        ASSERT_GT(modes.size(), 10u);
        EXPECT_TRUE(
            std::all_of(modes.begin(), modes.end(), [&](int m) { return m == row.headerMode; }));
        EXPECT_EQ(DecodeAll(path).format.channels, row.decodedChannels);
    }
}

TEST(Mp3FileTest, MonoFileIsDoubledForFramesAndDeliveredOnceForSamples)
{
    // Made by the lame command-line encoder: mono MPEG-2 Layer III, 22050 Hz, 32 kbps.
    const Decoded frames = DecodeAll(kMonoFixture);
    ASSERT_EQ(frames.rc, 0);
    EXPECT_EQ(frames.format.channels, 1);
    EXPECT_EQ(frames.format.samplesPerSec, 22050u);
    EXPECT_EQ(frames.format.blockAlign, 2);
    EXPECT_EQ(frames.info.bitrate, 32);
    EXPECT_EQ(frames.length, 23040u); // 4284 bytes / 208 per 1152 samples, times 1152
    // Without an encoder's tag every decoded sample is handed out, down to the last of the
    // file's 41 frames of 576 samples, which holds the end of the tone.
    ASSERT_EQ(frames.pcm.size(), 2u * 41 * 576);
    const auto left = Channel(frames.pcm, 0);
    // Reading frames from a mono file puts each sample on both channels.
    EXPECT_EQ(left, Channel(frames.pcm, 1));
    EXPECT_GT(ToneShare(left, 8000, 4096, 440, 22050), 0.95);

    const Decoded samples = DecodeAll(kMonoFixture, true);
    ASSERT_EQ(samples.rc, 0);
    // ReadSamples16 gives each mono sample once, equal to the left channel. The final position, 41
    // × 576 = 23616, is past the 23040-frame estimate.
    EXPECT_EQ(samples.pcm, left);
    EXPECT_EQ(samples.position, 41u * 576);
}

TEST(Mp3FileTest, StereoReadSamples16DeliversTheLeftChannel)
{
    CTempDir dir;
    const std::string path = dir.File("stereo.mp3");
    ASSERT_EQ(WriteMp3(path, 2, StereoSines(kRate)), 0);
    const Decoded frames = DecodeAll(path);
    const Decoded samples = DecodeAll(path, true);
    ASSERT_EQ(samples.rc, 0);
    // For stereo, ReadSamples16 gives only the left channel, the same values as the left of
    // ReadFrames32.
    EXPECT_EQ(samples.pcm, Channel(frames.pcm, 0));
}

TEST(Mp3FileTest, DecodesFilesOfTheLameCommandLineEncoder)
{
    if (!HaveLame()) GTEST_SKIP() << "the lame command is not installed";
    CTempDir dir;
    const std::string wav = dir.File("source.wav");
    const auto pcm = StereoSines(5 * kRate);
    std::vector<uint8_t> body(pcm.size() * 2);
    std::memcpy(body.data(), pcm.data(), body.size());
    // The PCM bytes become the data chunk of a 16-bit stereo WAV for lame to encode.
    CWaveBuilder().Header(2, kRate, 16).Chunk("data", body).Save(wav);

    struct Row
    {
        const char* name;
        const char* options;
        bool vbrHeader;
    } rows[] = {{"CBR with tag frame", "-b 128", true},
                {"CBR without tag frame", "-t -b 128", false},
                {"VBR -V 2", "-V 2", true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string mp3 = dir.File("lame.mp3");
        ASSERT_EQ(RunCommand("lame --quiet " + std::string(row.options) + " " + ShellQuote(wav) +
                             " " + ShellQuote(mp3))
                      .exitCode,
                  0);
        const Decoded d = DecodeAll(mp3);
        ASSERT_EQ(d.rc, 0);
        const uint32_t decoded = static_cast<uint32_t>(d.pcm.size() / 2);
        if (row.vbrHeader)
        {
            // With a tag frame, nsamp is set and the length matches the decoded count exactly.
            EXPECT_NE(d.info.nsamp, 0);
            EXPECT_EQ(d.length, decoded);
        }
        else
        {
            // 417 is 144000 × 128 / 44100 = 417.96, cut down. A 250200-byte file, for example,
            // would give 600 frames, or 691200 samples.
            EXPECT_EQ(d.info.nsamp, 0);
            // Estimated from the size: whole 1152-sample frames of 144000 x 128 / 44100 bytes.
            EXPECT_EQ(d.length, std::filesystem::file_size(mp3) / 417 * 1152);
        }
        EXPECT_GE(decoded, 5u * kRate);
        // Checked 100000 frames in, about 2.3 s.
        EXPECT_GT(ToneShare(Channel(d.pcm, 0), 100000, 8192, kLeftHz, kRate), 0.95);
        EXPECT_GT(ToneShare(Channel(d.pcm, 1), 100000, 8192, kRightHz, kRate), 0.95);
    }
}

TEST(Mp3FileTest, EncoderDelayAndPaddingAreLeftOutWhenTheTagGivesThem)
{
    // The fixture's source: 2205 samples of silence, then a rising tone, 22050 samples in all.
    // Its first sound must be where the source has it, not 1105 samples (the encoder's and the
    // decoder's delays) later.
    const Decoded d = DecodeAll(kGaplessFixture, true);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.length, 22050u);
    ASSERT_EQ(d.pcm.size(), 22050u);
    int bestLag = 9999;
    double best = -1;
    // Cross-correlates the decoded samples with the source chirp at lags from -1200 to 1200, wide
    // enough to catch a 1105-sample shift. The sum takes every third sample from 2205 on, where
    // the tone starts, and the best lag must be 0.
    for (int lag = -1200; lag <= 1200; ++lag)
    {
        double sum = 0;
        for (int i = 2205; i < 22050; i += 3)
        {
            const int j = i + lag;
            if (j < 0 || j >= 22050) continue;
            sum += d.pcm[static_cast<size_t>(j)] *
                   std::sin(2 * kPi * (300 + 2000.0 * i / 22050) * i / 44100);
        }
        if (sum > best) best = sum, bestLag = lag;
    }
    EXPECT_EQ(bestLag, 0);

    // Seeking back to the start gives the same samples again.
    CAudioFile f;
    // Two reads of 3000 samples around Seek(0) must match each other and the start of DecodeAll's
    // output.
    ASSERT_EQ(f.Open(kGaplessFixture, MODE_WAVE_READ), 0);
    std::vector<int16_t> first(3000), again(3000);
    ASSERT_EQ(f.ReadSamples16(first.data(), 3000), 3000u);
    f.Seek(0);
    ASSERT_EQ(f.ReadSamples16(again.data(), 3000), 3000u);
    EXPECT_EQ(first, again);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), d.pcm.begin()));
    f.Close(); // one MP3 at a time

    // Files of the lame encoder read exactly as its own decoder gives them back.
    if (!HaveLame()) GTEST_SKIP() << "the lame command is not installed";
    // 57330 and 16979 frames are not multiples of 1152 or 576, so the padding at the end must be
    // cut exactly.
    CTempDir dir;
    struct Row
    {
        const char* name;
        int channels, rate;
        uint32_t frames;
        const char* options;
    } rows[] = {{"stereo CBR 128", 2, 44100, 57330, "-b 128"},
                {"stereo VBR -V 2", 2, 44100, 57330, "-V 2"},
                {"mono 22050 Hz VBR (576-sample frames)", 1, 22050, 16979, "-V 5"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string wav = dir.File("src.wav"), mp3 = dir.File("lame.mp3"),
                          back = dir.File("back.wav");
        std::vector<int16_t> pcm(static_cast<size_t>(row.frames) * row.channels);
        // Sample i belongs to frame i / channels. In stereo, i % 2 gives 200 Hz on the left and
        // 240 Hz on the right.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(9000 * std::sin(2 * kPi * (200.0 + 40.0 * (i % 2)) *
                                                          (i / row.channels) / row.rate));
        std::vector<uint8_t> body(pcm.size() * 2);
        std::memcpy(body.data(), pcm.data(), body.size());
        CWaveBuilder().Header(row.channels, row.rate, 16).Chunk("data", body).Save(wav);
        ASSERT_EQ(RunCommand("lame --quiet " + std::string(row.options) + " " + ShellQuote(wav) +
                             " " + ShellQuote(mp3))
                      .exitCode,
                  0);
        ASSERT_EQ(RunCommand("lame --quiet --decode " + ShellQuote(mp3) + " " + ShellQuote(back))
                      .exitCode,
                  0);

        CAudioFile ref;
        ASSERT_EQ(ref.Open(back, MODE_WAVE_READ), 0);
        const uint32_t refFrames = ref.GetLength();
        std::vector<int16_t> expected(static_cast<size_t>(refFrames) * row.channels);
        // The WAV that lame decoded supplies the expected bytes, and its length must equal the
        // source's.
        ref.ReadBytes(reinterpret_cast<uint8_t*>(expected.data()),
                      static_cast<uint32_t>(expected.size() * 2));
        ref.Close();
        EXPECT_EQ(refFrames, row.frames);

        // Mono is read with ReadSamples16, so both vectors hold one value per sample; stereo is
        // read as frames of two values.
        const Decoded ours = DecodeAll(mp3, row.channels == 1);
        ASSERT_EQ(ours.rc, 0);
        EXPECT_EQ(ours.length, refFrames);
        // Must match the lame decoder's output bit for bit, with no tolerance.
        EXPECT_TRUE(ours.pcm == expected)
            << "sizes " << ours.pcm.size() << " and " << expected.size();
    }
}

// An ID3v2 tag: version, flags, a body of the given bytes, and a footer when the flags ask.
std::vector<uint8_t> Id3v2Tag(uint8_t version, uint8_t flags, const std::vector<uint8_t>& body)
{
    // The header is "ID3", the version, a 0 revision and the flags, then the body size as four
    // 7-bit bytes, highest first. The 300 KB body, 307200 bytes, gives 00 12 60 00.
    std::vector<uint8_t> tag = {'I', 'D', '3', version, 0, flags};
    const auto size = static_cast<uint32_t>(body.size());
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.push_back(static_cast<uint8_t>(size >> shift & 0x7F));
    tag.insert(tag.end(), body.begin(), body.end());
    // Flag 0x10 asks for a footer: "3DI", the same version and flags, then a copy of the four size
    // bytes at offsets 6 to 9.
    if (flags & 0x10)
    {
        tag.insert(tag.end(), {'3', 'D', 'I', version, 0, flags});
        tag.insert(tag.end(), tag.begin() + 6, tag.begin() + 10);
    }
    return tag;
}

// The frequency of a tone from its rising zero crossings (as a player would sound it).
double ToneFrequency(const std::vector<int16_t>& x, int rate)
{
    size_t firstCross = 0, lastCross = 0;
    int crossings = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0 && x[i] >= 0)
        {
            if (crossings == 0) firstCross = i;
            lastCross = i;
            ++crossings;
        }
    }
    // Between the first and last rising crossings lie crossings − 1 periods; 1000 Hz at 44100 Hz
    // gives a period of 44.1 samples. Fewer than two crossings gives 0.
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / (lastCross - firstCross)
                         : 0;
}

TEST(Mp3FileTest, Id3v2TagsAreSkippedAndTheirBytesNeverTakenForFrames)
{
    // A 1 kHz tone, 44.1 kHz stereo: the long tag that lame writes for these four fields holds
    // UTF-16 byte-order marks (FF FE) that read as a 48 kHz Layer I header.
    if (!HaveLame()) GTEST_SKIP() << "the lame command is not installed";
    CTempDir dir;
    const std::string wav = dir.File("song.wav");
    std::vector<int16_t> pcm(3 * kRate * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(9000 * std::sin(2 * kPi * 1000.0 * (i / 2) / kRate));
    std::vector<uint8_t> body(pcm.size() * 2);
    std::memcpy(body.data(), pcm.data(), body.size());
    CWaveBuilder().Header(2, kRate, 16).Chunk("data", body).Save(wav);
    auto lame = [&](const std::string& options, const std::string& out)
    {
        return RunCommand("lame --quiet " + options + " " + ShellQuote(wav) + " " +
                          ShellQuote(dir.File(out)))
            .exitCode;
    };
    const std::string longTag =
        "--tt 'Evening Study' --ta 'Test Band' --tl 'Review Album' --ty 2024";
    // The reference files, with and without the tag frame, carry no ID3v2 tag and must decode to
    // exactly 3 s.
    ASSERT_EQ(lame("", "plain.mp3"), 0);
    ASSERT_EQ(lame("--tt E", "short.mp3"), 0);
    ASSERT_EQ(lame(longTag, "long.mp3"), 0);
    ASSERT_EQ(lame("-t", "plain-notag.mp3"), 0);
    ASSERT_EQ(lame("-t " + longTag, "long-notag.mp3"), 0);
    const Decoded plain = DecodeAll(dir.File("plain.mp3"));
    const Decoded plainNoTagFrame = DecodeAll(dir.File("plain-notag.mp3"));
    ASSERT_EQ(plain.rc, 0);
    ASSERT_EQ(plainNoTagFrame.rc, 0);
    ASSERT_EQ(plain.format.samplesPerSec, 44100u);
    ASSERT_EQ(plain.pcm.size() / 2, 3u * kRate);

    // Tags as other writers leave them, in front of the same frames: a version 2.4 tag with
    // a footer whose body is full of frame headers four in a row, zero padding outside the
    // stated size, then a second tag; and a tag larger than the decoder's own search.
    const auto audio = ReadFileBytes(dir.File("plain.mp3"));
    std::vector<uint8_t> syncBody;
    // Each fake frame is 4 header bytes plus 380 bytes of 0x20, the 384 bytes its header gives, so
    // a scanner would see six well-formed frames in a row.
    const uint8_t header48k[4] = {0xFF, 0xFB, 0x94, 0x40}; // 48 kHz, 128 kbps: 384 bytes
    for (int frame = 0; frame < 6; ++frame)
    {
        syncBody.insert(syncBody.end(), header48k, header48k + 4);
        syncBody.resize(syncBody.size() + 380, 0x20);
    }
    std::vector<uint8_t> crafted = Id3v2Tag(4, 0x10, syncBody);
    // 1000 zero bytes follow the stated end of the first tag, then a second tag whose body starts
    // with FF FE.
    crafted.resize(crafted.size() + 1000, 0);
    const auto second = Id3v2Tag(3, 0, {0xFF, 0xFE, 0x45, 0x00, 0xFF, 0xFB, 0x90, 0x40});
    crafted.insert(crafted.end(), second.begin(), second.end());
    crafted.insert(crafted.end(), audio.begin(), audio.end());
    SaveBytes(dir.File("crafted.mp3"), crafted);
    // The body is 307200 bytes of 0x41.
    std::vector<uint8_t> huge = Id3v2Tag(3, 0, std::vector<uint8_t>(300 * 1024, 0x41));
    huge.insert(huge.end(), audio.begin(), audio.end());
    SaveBytes(dir.File("huge.mp3"), huge);

    struct Row
    {
        const char* name;
        const char* file;
        const Decoded* reference;
    } rows[] = {{"short tag by lame", "short.mp3", &plain},
                {"long tag by lame", "long.mp3", &plain},
                {"long tag, no tag frame", "long-notag.mp3", &plainNoTagFrame},
                {"footer, padding, two tags, sync patterns inside", "crafted.mp3", &plain},
                {"300 KB tag", "huge.mp3", &plain}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const Decoded d = DecodeAll(dir.File(row.file));
        ASSERT_EQ(d.rc, 0);
        EXPECT_EQ(d.format.samplesPerSec, 44100u);
        EXPECT_EQ(d.format.channels, 2);
        // Each file must decode exactly like its reference without ID3v2 tags: the same mode,
        // length and samples.
        EXPECT_EQ(d.info.mode, row.reference->info.mode);
        EXPECT_EQ(d.info.bitrate, 128);
        EXPECT_EQ(d.length, row.reference->length);
        EXPECT_EQ(d.pcm.size(), row.reference->pcm.size());
        // Measured away from the ends, where a file without the encoder's tag frame has its
        // delay and ramp.
        const auto left = Channel(d.pcm, 0);
        // 4410 frames, 0.1 s, are left out at each end.
        EXPECT_NEAR(ToneFrequency({left.begin() + 4410, left.end() - 4410}, kRate), 1000.0, 0.5);
        EXPECT_TRUE(d.pcm == row.reference->pcm);
        // DecodeAll's object is destroyed on return, which frees the MP3 slot.
        EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
    }

    // Through the command line: the format shown and the length a conversion writes.
    const CommandResult info =
        RunCommand(std::string(TESSARO_CLI) + " info " + ShellQuote(dir.File("long.mp3")));
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find("Format: 44.1 kHz/128 kbps"), std::string::npos) << info.output;
    const std::string out = dir.File("out.wav");
    const CommandResult convert =
        RunCommand(std::string(TESSARO_CLI) + " convert " + ShellQuote(dir.File("long.mp3")) + " " +
                   ShellQuote(out) + " '0 2 16 4 44100 5 192'");
    ASSERT_EQ(convert.exitCode, 0) << convert.output;
    CAudioFile converted;
    ASSERT_EQ(converted.Open(out, MODE_WAVE_READ), 0);
    // The converted WAV holds exactly 3 s, 132300 frames.
    EXPECT_EQ(converted.GetLength(), 3u * kRate);
}

TEST(Mp3FileTest, SeeksLandOnFramesAndSkipTheRefillAfterLongJumps)
{
    CTempDir dir;
    const std::string path = dir.File("long.mp3");
    ASSERT_EQ(WriteMp3(path, 2, StereoChirp(10 * kRate)), 0);
    // A straight decode serves as the reference; whole(frame) points at its stereo frame of that
    // number.
    const std::vector<int16_t> reference = DecodeAll(path).pcm;
    const auto whole = [&](size_t frame)
    { return reference.begin() + static_cast<std::ptrdiff_t>(2 * frame); };
    constexpr uint32_t kRead = 2048;
    std::vector<int16_t> got(2 * kRead);
    auto read = [&](CAudioFile& f)
    { return f.ReadFrames32(reinterpret_cast<uint32_t*>(got.data()), kRead); };

    CAudioFile f;
    ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
    const uint32_t total = f.GetLength();
    // Two reads leave the position at 4096 before the first seek.
    ASSERT_EQ(read(f), kRead);
    ASSERT_EQ(read(f), kRead);

    // Frame 0: the next read starts with the file's first frame.
    f.Seek(0);
    EXPECT_EQ(f.GetPosition(), 0u);
    ASSERT_EQ(read(f), kRead);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole(0)));

    // Frame 400 lies in the first MPEG frames' bytes, whose start is known: the read starts
    // exactly there.
    f.Seek(400);
    // The position reports the target exactly.
    EXPECT_EQ(f.GetPosition(), 400u);
    ASSERT_EQ(read(f), kRead);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole(400)));

    // Frame 100000: the decoder starts on a frame boundary near the target, and the 2500
    // frames decoded right after the landing point are thrown away. The decoder itself drops
    // up to two frames whose bit reservoir lies before the landing point.
    f.Seek(100000);
    // 102500 is the target plus the 2500 frames that are thrown away.
    EXPECT_NEAR(f.GetPosition(), 102500.0, 1.0);
    ASSERT_EQ(read(f), kRead);
    size_t match = 0;
    for (size_t start = 0; start + kRead <= reference.size() / 2; ++start)
    {
        if (std::equal(got.begin(), got.end(), whole(start)))
        {
            match = start;
            break;
        }
    }
    // The window runs from 100000 − 2304 + 2500 = 100196 up to 100000 + 2500 + 5760 = 108260. The
    // chirp never repeats, so the first match found is the only one.
    EXPECT_GE(match, 100000u - 2 * 1152 + 2500);
    EXPECT_LE(match, 100000u + 2500 + 5 * 1152);

    // Beyond the end: ignored.
    const uint32_t before = f.GetPosition();
    // total + 1 lies past the end, so the position stays where it was.
    f.Seek(total + 1);
    EXPECT_EQ(f.GetPosition(), before);
}

TEST(Mp3FileTest, SecondMp3OpenIsRefusedUntilTheFirstCloses)
{
    CTempDir dir;
    const std::string path = dir.File("one.mp3");
    // WriteMp3 closes its object, so the slot is free again before each row.
    ASSERT_EQ(WriteMp3(path, 2, StereoSines(kRate / 4)), 0);
    struct Row
    {
        const char* name;
        bool firstWrites;
    } rows[] = {{"while reading", false}, {"while writing", true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CAudioFile first;
        if (row.firstWrites)
        {
            first.SetFormat(MakeWaveFormat(2, kRate, 16));
            first.SetMp3EncodeSettings(2, kRate, 128);
            ASSERT_EQ(first.Open(dir.File("out.mp3"), MODE_MP3_WRITE), 0);
        }
        else
        {
            ASSERT_EQ(first.Open(path, MODE_WAVE_READ), 0);
        }
        // One MP3 is open, whether it is being read or written.
        EXPECT_EQ(CAudioFile::OpenMp3Count(), 1);

        CAudioFile reader, writer;
        // A second read and a second write are both refused with OPEN_MP3_BUSY.
        EXPECT_EQ(reader.Open(path, MODE_WAVE_READ), OPEN_MP3_BUSY);
        writer.SetFormat(MakeWaveFormat(2, kRate, 16));
        writer.SetMp3EncodeSettings(2, kRate, 128);
        EXPECT_EQ(writer.Open(dir.File("other.mp3"), MODE_MP3_WRITE), OPEN_MP3_BUSY);
        EXPECT_EQ(reader.GetMode(), MODE_CLOSED);

        first.Close();
        EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
        // Once the first object closes, the same reader can open.
        EXPECT_EQ(reader.Open(path, MODE_WAVE_READ), 0);
        reader.Close();
    }
}

TEST(Mp3FileTest, ThreadsRacingToOpenNeverHoldTwoMp3s)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> inside{0}, most{0}, opened{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    CAudioFile f;
                    // Opens refused because another thread holds the MP3 are skipped.
                    if (f.Open(kMonoFixture, MODE_WAVE_READ) != 0) continue;
                    // inside counts the threads holding an open MP3. most keeps its largest value
                    // through a compare-exchange loop, which retries until it stores now or sees a
                    // value at least as large.
                    const int now = ++inside;
                    int seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now))
                    {
                    }
                    ++opened;
                    uint32_t buf[64];
                    f.ReadFrames32(buf, 64);
                    // Decremented before Close, so the count drops before the slot is freed. In
                    // the other order, another thread's open could raise the count to 2 without
                    // any real overlap.
                    --inside;
                    f.Close();
                }
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(most.load(), 1);
    // At least one open succeeded, so the test did not pass merely by refusing every open.
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
}

TEST(Mp3FileTest, Mp3InsideRiffWithZeroBitsPerSampleDecodes)
{
    CTempDir dir;
    const std::string mp3 = dir.File("inner.mp3");
    ASSERT_EQ(WriteMp3(mp3, 2, StereoSines(kRate / 2)), 0);
    const Decoded plain = DecodeAll(mp3);

    // Format tag 0x55 (MPEG Layer III), 0 bits per sample, the MP3 stream as the data chunk.
    const std::string wav = dir.File("wrapped.wav");
    // The fmt chunk gives tag 0x55, 2 channels, 44100 Hz, 16000 bytes per second (128 kbps / 8),
    // block align 1 and 0 bits per sample. The RIFF size is left at 0.
    CWaveBuilder()
        .Raw("RIFF")
        .U32(0)
        .Raw("WAVE")
        .Raw("fmt ")
        .U32(16)
        .U16(0x55)
        .U16(2)
        .U32(kRate)
        .U32(16000)
        .U16(1)
        .U16(0)
        .Chunk("data", ReadFileBytes(mp3))
        .Save(wav);
    CAudioFile f;
    ASSERT_EQ(f.Open(wav, MODE_WAVE_READ), 0);
    EXPECT_EQ(f.GetMode(), MODE_MP3_READ);
    // The object reports the decoded 16 bits, not the 0 in the header.
    EXPECT_EQ(f.GetFormat().bitsPerSample, 16);
    f.Close();
    const Decoded wrapped = DecodeAll(wav);
    // The wrapped stream and the bare stream must decode to the same PCM.
    EXPECT_EQ(wrapped.pcm, plain.pcm);
}

TEST(Mp3FileTest, DamagedFilesGiveResultCodesWithoutCrashing)
{
    CTempDir dir;
    const std::string good = dir.File("good.mp3");
    ASSERT_EQ(WriteMp3(good, 2, StereoSines(kRate)), 0);
    const auto bytes = ReadFileBytes(good);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 rng(42);
    std::vector<uint8_t> noise(200000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(rng());
    // 5000 good bytes followed by 200000 random bytes.
    std::vector<uint8_t> goodThenNoise(bytes.begin(), bytes.begin() + 5000);
    goodThenNoise.insert(goodThenNoise.end(), noise.begin(), noise.end());
    std::vector<uint8_t> noSync(300000, 0x00);

    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        int expected;
    } rows[] = {
        {"empty", {}, OPEN_NO_DATA},
        {"three bytes", {0xFF, 0xFB, 0x90}, OPEN_NO_DATA},
        {"no sync in 300 KB", noSync, OPEN_NO_DATA},
        {"first kilobyte", {bytes.begin(), bytes.begin() + 1000}, OPEN_OK},
        {"cut in the middle", {bytes.begin(), bytes.begin() + bytes.size() / 2}, OPEN_OK},
        {"frames then noise", goodThenNoise, OPEN_OK},
        {"noise", noise, OPEN_NO_DATA},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("damaged.mp3");
        SaveBytes(path, row.bytes);
        CAudioFile f;
        const int rc = f.Open(path, MODE_WAVE_READ);
        EXPECT_EQ(rc, row.expected);
        if (rc == 0)
        {
            std::vector<uint32_t> buf(4096);
            uint64_t total = 0;
            // Reads to the end, seeks to half the length and reads to the end again, then seeks to
            // 0; the first read after that must give data.
            for (uint32_t n; (n = f.ReadFrames32(buf.data(), 4096)) > 0;)
                total += n;
            f.Seek(f.GetLength() / 2);
            while (f.ReadFrames32(buf.data(), 4096) > 0)
            {
            }
            f.Seek(0);
            EXPECT_GT(f.ReadFrames32(buf.data(), 16), 0u);
            f.Close();
        }
        // Every row, opened or not, must leave no MP3 open.
        EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
    }

    CAudioFile missing;
    // A missing file gives OPEN_CANNOT_OPEN, and a folder that does not exist gives
    // OPEN_MP3_CANNOT_CREATE; neither keeps the slot.
    EXPECT_EQ(missing.Open(dir.File("absent.mp3"), MODE_WAVE_READ), OPEN_CANNOT_OPEN);
    CAudioFile unwritable;
    unwritable.SetFormat(MakeWaveFormat(2, kRate, 16));
    unwritable.SetMp3EncodeSettings(2, kRate, 128);
    EXPECT_EQ(unwritable.Open(dir.File("no/such/folder.mp3"), MODE_MP3_WRITE),
              OPEN_MP3_CANNOT_CREATE);
    EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
}

TEST(Mp3FileTest, InfoCommandDescribesAnMp3)
{
    CTempDir dir;
    struct Row
    {
        const char* name;
        int channelCode;
        bool sameOnBoth;
        const char* format;
    } rows[] = {
        {"stereo", 2, false, "Format: 44.1 kHz/128 kbps Stereo MP3\n"},
        {"joint stereo with mid/side", 18, true, "Format: 44.1 kHz/128 kbps J-Stereo MP3\n"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string path = dir.File("info.mp3");
        // With sameOnBoth the two channels are identical, which the row name ties to joint stereo
        // with mid/side.
        ASSERT_EQ(WriteMp3(path, row.channelCode, StereoSines(kRate, row.sameOnBoth)), 0);
        const CommandResult r = RunCommand(std::string(TESSARO_CLI) + " info " + ShellQuote(path));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.output.find("Mode: 1004\n"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(row.format), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("BitRate: 128000\n"), std::string::npos) << r.output;
    }
}

// EXPECT_EXIT runs the write in a child process, so the size limit and the ignored signal do not
// reach the test process.
TEST(Mp3FileTest, DiskFillingDuringTheLastFramesMakesTheCloseFail)
{
    CTempDir dir;
    const std::string whole = dir.File("whole.mp3");
    const auto pcm = StereoSines(kRate);
    ASSERT_EQ(WriteMp3(whole, 2, pcm), 0);
    // SIGXFSZ is ignored so that an over-limit write fails with an error instead of ending the
    // process, and the limit is size − 1 bytes. The child exits with −rc / 100: −200 from a failed
    // Close gives 2, −100 from a short write gives 1, and success gives 0, so exit code 2 means
    // only the close failed.
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(whole));
    // A file size limit one byte short of the whole file fails the last write (the encoder's
    // flush), as a disk that fills at the very end does; every earlier write succeeds.
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = size - 1;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::exit(-WriteMp3(dir.File("cut.mp3"), 2, pcm) / 100);
        },
        ::testing::ExitedWithCode(2), "");
}
