/*
 * Tests for CFileConverter, which converts one input file into an output format. A plain copy loop
 * handles channel and width changes, Decimate and Interpolate handle rate changes, MP3 output is
 * encoded, and a rate change that also needs other changes goes through a work file in TMPDIR. The
 * fixture points TMPDIR at a private folder, builds engines from format text and gives each run a
 * JobCallbacks whose sink records shown messages. Cases check result codes and texts, exact
 * samples, progress and status calls, refusals, failed writes under a file size limit,
 * cancellation, ID3 tags, and compressed inputs resampling exactly like their decoded WAVE.
 */
#include "convert/FileConverter.h"
#include "../files/AacFixtures.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "core/MessageSink.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <vector>

namespace
{
// Interleaved sample values in the given width written as a PCM WAVE file.
void WriteWave(const std::string& path, int channels, int rate, int bits,
               const std::vector<int>& samples)
{
    SaveWave(path, channels, rate, bits, SampleBytes(bits, samples));
}

struct WaveContent
{
    WaveFormatBlock format;
    std::vector<int> samples; // 8-bit unsigned or 16-bit signed values
};

// Reads a WAVE back through CAudioFile and turns its data into sample values: bytes as they are
// for 8-bit, otherwise pairs joined little-endian into signed 16-bit, dropping a trailing odd
// byte. The vector is cut to the bytes actually read.
WaveContent ReadWave(const std::string& path)
{
    WaveContent c;
    CAudioFile f;
    EXPECT_EQ(f.Open(path, MODE_WAVE_READ), 0) << path;
    c.format = f.GetFormat();
    std::vector<uint8_t> bytes(f.GetDataBytes());
    bytes.resize(f.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size())));
    if (c.format.bitsPerSample == 8)
        for (uint8_t b : bytes)
            c.samples.push_back(b);
    else
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            c.samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    return c;
}

// Interleaved sine samples with the same value in every channel of a frame, truncated toward zero
// to int.
std::vector<int> Sine(int frames, int channels, double freq, int rate, double amplitude)
{
    std::vector<int> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<int>(amplitude * std::sin(2 * M_PI * freq * i / rate)));
    return s;
}

// Points TMPDIR at a private folder so that work files can be counted.
class FileConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keeps any TMPDIR set before the test so TearDown can restore it; an unset or empty one
        // is unset again.
        if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
        ::setenv("TMPDIR", tmp_.Path().c_str(), 1);
        job_.sink = &sink_;
    }
    void TearDown() override
    {
        if (oldTmp_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    int WorkFilesLeft() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp_.Path()))
            if (e.path().filename().string().rfind("tessaro-work-", 0) == 0) ++n;
        return n;
    }
    // Builds an engine whose outputFormat is parsed from text; "0 1 8 1 44100 5 128", for example,
    // gives 8-bit mono WAVE at 44100, as the copy-loop checks of channels and bits confirm.
    // showMessages keeps its default.
    CFileConverter Engine(const std::string& in, const std::string& out, const char* format)
    {
        CFileConverter e;
        e.inputName = in;
        e.outputName = out;
        e.outputFormat.ScanText(format);
        return e;
    }

    CTempDir dir_;
    CTempDir tmp_;
    std::string oldTmp_;
    CRecordingMessageSink sink_;
    // The record of the fixture's runs: their messages go to sink_.
    JobCallbacks job_;
};
} // namespace

// Each result code maps to its two-digit number and text; 12 and negative codes give the fallback
// text.
TEST(ConvertTextTest, ResultCodesHaveTheirTexts)
{
    const std::pair<int, const char*> rows[] = {
        {0, "00 Success"},
        {1, "01 Couldn't open input file."},
        {2, "02 Both files may not be MP3s."},
        {3, "03 Sorry, resolutions higher than 16 bits not yet supported."},
        {4, "04 Unable to open output file."},
        {5, "05 Failed to allocate memory buffer for conversion."},
        {6, "06 Interpolation only supported for 16-bit samples."},
        {7, "07 Interpolation only supported for mono or stereo (one or two channels of audio."},
        {8, "08 Unknown output format."},
        {9, "09 This ratio of sampling rates is not supported."},
        {10, "10 Writing the output file failed."},
        {11, "11 Conversion cancelled."},
        {12, "Unknown error code."},
        {-1, "Unknown error code."},
    };
    for (const auto& [code, text] : rows)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(CFileConverter::GetErrorText(code), text);
    }
}

// NearestMp3Rate picks the largest of 8000, 11025, 22050, 44100 and 48000 not above the rate, and
// 8000 for anything below that: 32000 gives 22050, 96000 gives 48000, 0 gives 8000.
TEST(ConvertTextTest, NearestMp3RateIsTheLargestNotAbove)
{
    const std::pair<int, int> rows[] = {{8000, 8000},   {11025, 11025}, {22050, 22050},
                                        {44100, 44100}, {48000, 48000}, {0, 8000},
                                        {11024, 8000},  {16000, 11025}, {32000, 22050},
                                        {44099, 22050}, {47999, 44100}, {96000, 48000}};
    for (const auto& [rate, want] : rows)
    {
        SCOPED_TRACE(rate);
        EXPECT_EQ(CFileConverter::NearestMp3Rate(rate), want);
    }
}

// Every pairing of mono or stereo in and out with 8 or 16 bits, rate unchanged, checked sample by
// sample. Stereo to mono averages the pair; 16 to 8 bits divides by 256 toward zero and adds 128,
// so (1000+3000)/2 = 2000 gives 7+128 = 135 and -300 gives 127. 8 to 16 bits subtracts 128 and
// multiplies by 256, so 10 gives -30208. An 8-bit pair is widened before averaging: (0, 255) gives
// (-32768+32512)/2 = -128.
TEST_F(FileConverterTest, CopyLoopConvertsChannelsAndWidths)
{
    struct Row
    {
        const char* name;
        int inChannels, inBits;
        std::vector<int> in;
        const char* format;
        std::vector<int> out;
    };
    const std::vector<int> stereo16 = {1000,  3000, -32768, -32768, 32767,
                                       32767, -300, 100,    255,    -257};
    const std::vector<int> stereo8 = {0, 255, 128, 128, 255, 255, 10, 20};
    const std::vector<int> mono16 = {1000, -32768, 32767, -300, 255};
    const std::vector<int> mono8 = {0, 128, 255, 10};
    const Row rows[] = {
        {"2->1 16 to 8", 2, 16, stereo16, "0 1 8 1 44100 5 128", {135, 0, 255, 128, 128}},
        {"2->1 16 to 16", 2, 16, stereo16, "0 1 16 2 44100 5 128", {2000, -32768, 32767, -100, -1}},
        {"2->1 8 to 8", 2, 8, stereo8, "0 1 8 1 44100 5 128", {128, 128, 255, 15}},
        {"2->1 8 to 16", 2, 8, stereo8, "0 1 16 2 44100 5 128", {-128, 0, 32512, -28928}},
        {"1->1 16 to 8", 1, 16, mono16, "0 1 8 1 44100 5 128", {131, 0, 255, 127, 128}},
        {"1->1 16 to 16", 1, 16, mono16, "0 1 16 2 44100 5 128", mono16},
        {"1->1 8 to 8", 1, 8, mono8, "0 1 8 1 44100 5 128", mono8},
        {"1->1 8 to 16", 1, 8, mono8, "0 1 16 2 44100 5 128", {-32768, 0, 32512, -30208}},
        {"2->2 16 to 8",
         2,
         16,
         stereo16,
         "0 2 8 2 44100 5 128",
         {131, 139, 0, 0, 255, 255, 127, 128, 128, 127}},
        {"2->2 16 to 16", 2, 16, stereo16, "0 2 16 4 44100 5 128", stereo16},
        {"2->2 8 to 8", 2, 8, stereo8, "0 2 8 2 44100 5 128", stereo8},
        {"2->2 8 to 16",
         2,
         8,
         stereo8,
         "0 2 16 4 44100 5 128",
         {-32768, 32512, 0, 0, 32512, 32512, -30208, -27648}},
        // A mono input fills both channels of a stereo output.
        {"1->2 16 to 8",
         1,
         16,
         mono16,
         "0 2 8 2 44100 5 128",
         {131, 131, 0, 0, 255, 255, 127, 127, 128, 128}},
        {"1->2 16 to 16",
         1,
         16,
         mono16,
         "0 2 16 4 44100 5 128",
         {1000, 1000, -32768, -32768, 32767, 32767, -300, -300, 255, 255}},
        {"1->2 8 to 8", 1, 8, mono8, "0 2 8 2 44100 5 128", {0, 0, 128, 128, 255, 255, 10, 10}},
        {"1->2 8 to 16",
         1,
         8,
         mono8,
         "0 2 16 4 44100 5 128",
         {-32768, -32768, 0, 0, 32512, 32512, -30208, -30208}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav");
        WriteWave(in, row.inChannels, 44100, row.inBits, row.in);
        auto engine = Engine(in, out, row.format);
        ASSERT_EQ(engine.Convert(job_), 0);
        const auto got = ReadWave(out);
        EXPECT_EQ(got.format.channels, engine.outputFormat.ChannelCount());
        EXPECT_EQ(got.format.bitsPerSample, engine.outputFormat.bitsPerSample);
        EXPECT_EQ(got.format.samplesPerSec, 44100u);
        EXPECT_EQ(got.samples, row.out);
        // GetTotalFrames counts input frames, the samples divided by the input channels.
        EXPECT_EQ(engine.GetTotalFrames(), row.in.size() / static_cast<size_t>(row.inChannels));
    }
    // Successful conversions put nothing in the sink.
    EXPECT_TRUE(sink_.Entries().empty());
}

// With showMessages on, status gets one text naming both files, and progress gets 0 and then one
// value per pass in thousandths: 3996 of 9000 frames gives 444, and the last pass gives 1000.
// Samples i and -i make any lost or doubled frame show in the comparison.
TEST_F(FileConverterTest, CopyLoopKeepsEveryFrameAcrossPasses)
{
    // 9000 frames: two full passes of 3996 and a short one.
    std::vector<int> in;
    for (int i = 0; i < 9000; ++i)
    {
        in.push_back(i);
        in.push_back(-i);
    }
    WriteWave(dir_.File("in.wav"), 2, 22050, 16, in);
    auto engine = Engine(dir_.File("in.wav"), dir_.File("out.wav"), "0 2 16 4 22050 5 128");
    std::vector<int> positions;
    engine.showMessages = true;
    // A copy of job_, so the extra callbacks stay out of the fixture's record.
    JobCallbacks job = job_;
    job.progress = [&](int p) { positions.push_back(p); };
    std::string status;
    job.status = [&](const std::string& s) { status = s; };
    ASSERT_EQ(engine.Convert(job), 0);
    EXPECT_EQ(ReadWave(dir_.File("out.wav")).samples, in);
    EXPECT_EQ(status, "Converting:\r\nInput File: " + dir_.File("in.wav") +
                          "\r\nOutput File: " + dir_.File("out.wav"));
    ASSERT_EQ(positions.size(), 4u); // the reset to 0 and one per pass
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions[1], 3996 * 1000 / 9000);
    EXPECT_EQ(positions.back(), 1000);
}

// A missing input returns 1 and creates no output; its message, captioned File Conversion Error
// and lasting 2 seconds, reaches the sink only when showMessages is set. Each pass uses its own
// sink and JobCallbacks.
TEST_F(FileConverterTest, UnreadableInputGivesOneAndItsMessageOnlyWhenShowing)
{
    for (bool showing : {true, false})
    {
        SCOPED_TRACE(showing);
        CRecordingMessageSink sink;
        CFileConverter engine;
        JobCallbacks job;
        job.sink = &sink;
        engine.inputName = dir_.File("missing.wav");
        engine.outputName = dir_.File("out.wav");
        engine.showMessages = showing;
        EXPECT_EQ(engine.Convert(job), 1);
        const auto entries = sink.Entries();
        if (showing)
        {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].text, "Couldn't open input file:\r\n" + dir_.File("missing.wav"));
            EXPECT_EQ(entries[0].caption, "File Conversion Error");
            EXPECT_EQ(entries[0].seconds, 2);
        }
        else
        {
            EXPECT_TRUE(entries.empty());
        }
        EXPECT_FALSE(std::filesystem::exists(dir_.File("out.wav")));
    }
}

// Formats or inputs the converter refuses: each returns its code, leaves neither output nor work
// file, and shows exactly one message although showMessages stays off. Only the start of the text
// is compared. 24-bit input with a rate change gives 06 rather than 03, both when the rate change
// writes the output directly and when it would go through a work file.
TEST_F(FileConverterTest, RefusalsLeaveNoFilesAndAlwaysShowTheirText)
{
    struct Row
    {
        const char* name;
        int channels, rate, bits;
        const char* format;
        int result;
        const char* message; // shown although the engine is not showing messages
    };
    const Row rows[] = {
        {"24-bit output", 2, 44100, 16, "0 2 24 6 44100 5 128", 3,
         "Sorry, resolutions higher than 16 bits"},
        {"24-bit input", 2, 44100, 24, "0 2 16 4 44100 5 128", 3,
         "Sorry, resolutions higher than 16 bits"},
        {"24-bit input with a rate change", 2, 44100, 24, "0 2 24 6 22050 5 128", 6,
         "06 Interpolation only"},
        {"24-bit input via the work file", 2, 44100, 24, "0 1 16 2 22050 5 128", 6,
         "06 Interpolation only"},
        {"44100 to 48000", 2, 44100, 16, "0 2 16 4 48000 5 128", 9, "09 This ratio"},
        {"48000 to 44100 as MP3", 2, 48000, 16, "1 2 16 4 44100 5 128", 9, "09 This ratio"},
        {"11025 to 8000", 1, 11025, 16, "0 1 16 2 8000 5 128", 9, "09 This ratio"},
        {"AAC output", 2, 44100, 16, "2 2 16 4 44100 5 128", 8, "08 Unknown output format."},
        {"AAC output with a rate change", 2, 44100, 16, "2 2 16 4 22050 5 128", 8,
         "08 Unknown output format."},
        {"three output channels", 2, 44100, 16, "0 3 16 6 44100 5 128", 8,
         "08 Unknown output format."},
        {"six input channels", 6, 44100, 16, "0 2 16 4 44100 5 128", 7,
         "07 Interpolation only supported for mono"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav");
        // 600 frames of silence; only the format matters here.
        WriteWave(in, row.channels, row.rate, row.bits, std::vector<int>(600 * row.channels, 0));
        CFileConverter engine;
        JobCallbacks job;
        job.sink = &sink;
        engine.inputName = in;
        engine.outputName = out;
        engine.outputFormat.ScanText(row.format);
        EXPECT_EQ(engine.Convert(job), row.result);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(WorkFilesLeft(), 0);
        const auto entries = sink.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].text.rfind(row.message, 0), 0u) << entries[0].text;
        EXPECT_EQ(entries[0].caption, "File Conversion Error");
    }
}

// Output equal to input returns 4 for both a copy and a rate change, and the input's bytes are
// unchanged afterwards.
TEST_F(FileConverterTest, SameInputAndOutputIsRefusedAndTheInputKept)
{
    const std::string in = dir_.File("in.wav");
    WriteWave(in, 2, 44100, 16, {1, 2, 3, 4});
    const auto before = ReadFileBytes(in);
    auto same = Engine(in, in, "0 1 16 2 44100 5 128");
    EXPECT_EQ(same.Convert(job_), 4);
    auto resampled = Engine(in, in, "0 2 16 4 22050 5 128");
    EXPECT_EQ(resampled.Convert(job_), 4);
    EXPECT_EQ(ReadFileBytes(in), before);
}

// 44100 to 22050 with the same channels and bits is written straight into the output, with no work
// file. 4410 frames hold 28 blocks of 156, which is 4368 frames; the 42 frames left over give no
// output.
TEST_F(FileConverterTest, RateChangeIntoWaveWritesTheOutputDirectly)
{
    const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav");
    WriteWave(in, 2, 44100, 16, Sine(4410, 2, 1000, 44100, 8000));
    auto engine = Engine(in, out, "0 2 16 4 22050 5 128");
    ASSERT_EQ(engine.Convert(job_), 0);
    const auto got = ReadWave(out);
    EXPECT_EQ(got.format.samplesPerSec, 22050u);
    EXPECT_EQ(got.format.channels, 2);
    // Whole blocks of 156 frames only: 28 blocks of 78 output frames.
    EXPECT_EQ(got.samples.size(), 2u * 28 * 78);
    EXPECT_EQ(WorkFilesLeft(), 0);
}

// 22050 stereo 16-bit to 44100 mono 8-bit needs a rate change and a format change, so it passes
// through a work file that must be gone afterwards. Two status texts are given, the first naming
// the rates in kHz with two decimals.
TEST_F(FileConverterTest, RateChangeWithOtherChannelsAndBitsGoesThroughAWorkFile)
{
    const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav");
    WriteWave(in, 2, 22050, 16, Sine(2205, 2, 500, 22050, 8000));
    auto engine = Engine(in, out, "0 1 8 1 44100 5 128");
    engine.showMessages = true;
    std::vector<std::string> status;
    JobCallbacks job = job_;
    job.status = [&](const std::string& s) { status.push_back(s); };
    ASSERT_EQ(engine.Convert(job), 0);
    const auto got = ReadWave(out);
    EXPECT_EQ(got.format.samplesPerSec, 44100u);
    EXPECT_EQ(got.format.channels, 1);
    EXPECT_EQ(got.format.bitsPerSample, 8);
    EXPECT_GT(got.samples.size(), 4000u);
    EXPECT_EQ(WorkFilesLeft(), 0);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "Interpolating from 22.05 to 44.10 kHz");
    EXPECT_TRUE(sink_.Entries().empty());
}

// Interpolate and Decimate return 0 and write nothing when the target equals the input rate,
// 44100.7 counting as 44100 here. A zero or NaN target returns 9 and a missing input 1.
TEST_F(FileConverterTest, ResamplingToTheSameRateCreatesNoFile)
{
    const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav");
    WriteWave(in, 1, 44100, 16, std::vector<int>(1000, 5));
    CFileConverter engine;
    EXPECT_EQ(engine.Interpolate(in, out, 44100.7, job_), 0);
    EXPECT_EQ(engine.Decimate(in, out, 44100, job_), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(engine.Decimate(in, out, 0, job_), 9);
    EXPECT_EQ(engine.Decimate(in, out, std::nan(""), job_), 9);
    EXPECT_EQ(engine.Interpolate(dir_.File("missing.wav"), out, 22050, job_), 1);
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(FileConverterTest, SineKeepsFrequencyAndAmplitudeThroughHalvingAndDoubling)
{
    // 1 kHz at 10000 for one second, down to 22050 and back up, in 16-bit mono and 8-bit
    // stereo (the 8-bit signal at a hundredth of the level).
    struct Row
    {
        const char* name;
        int channels, bits;
        double amplitude, tolerance;
    };
    const Row rows[] = {{"16-bit mono", 1, 16, 10000.0, 0.01}, {"8-bit stereo", 2, 8, 100.0, 0.03}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string in = dir_.File("in.wav"), half = dir_.File("half.wav"),
                          back = dir_.File("back.wav");
        auto samples = Sine(44100, row.channels, 1000, 44100, row.amplitude);
        // 8-bit samples are unsigned around 128, so the sine is offset here and 128 is subtracted
        // again when measuring.
        if (row.bits == 8)
            for (int& s : samples)
                s += 128;
        WriteWave(in, row.channels, 44100, row.bits, samples);
        CFileConverter engine;
        ASSERT_EQ(engine.Decimate(in, half, 22050, job_), 0);
        ASSERT_EQ(engine.Interpolate(half, back, 44100, job_), 0);
        const auto got = ReadWave(back);
        ASSERT_EQ(got.format.samplesPerSec, 44100u);
        ASSERT_EQ(got.format.channels, row.channels);
        ASSERT_EQ(got.format.bitsPerSample, row.bits);
        const size_t frames = got.samples.size() / static_cast<size_t>(row.channels);
        ASSERT_GT(frames, 40000u);
        for (int c = 0; c < row.channels; ++c)
        {
            // Skip the filters' rise; measure over whole periods.
            const size_t from = 2000, to = from + 441 * 80;
            double energy = 0.0;
            int crossings = 0;
            double prev = 0.0;
            for (size_t i = from; i < to; ++i)
            {
                double v =
                    got.samples[i * static_cast<size_t>(row.channels) + static_cast<size_t>(c)];
                if (row.bits == 8) v -= 128.0;
                energy += v * v;
                if (i > from && ((prev < 0) != (v < 0))) ++crossings;
                prev = v;
            }
            // sqrt(2 * mean square) is the peak of a sine. 441 * 80 = 35280 samples at 44100 are
            // 0.8 s, 800 periods of 1 kHz with two sign changes each.
            const double amplitude = std::sqrt(2.0 * energy / static_cast<double>(to - from));
            EXPECT_NEAR(amplitude, row.amplitude, row.amplitude * row.tolerance);
            EXPECT_NEAR(crossings, 2 * 800, 2); // 800 periods of 44.1 samples
        }
    }
}

TEST_F(FileConverterTest, OutOfRangeFilterValuesSaturate)
{
    // Full-scale square waves overshoot after filtering; the samples must clip, not wrap.
    std::vector<int> square;
    // Full-scale square wave with 50-sample halves, at 22050 and then doubled in rate.
    for (int i = 0; i < 22050; ++i)
        square.push_back((i / 50) % 2 ? -32768 : 32767);
    const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav");
    WriteWave(in, 1, 22050, 16, square);
    CFileConverter engine;
    ASSERT_EQ(engine.Interpolate(in, out, 44100, job_), 0);
    const auto got = ReadWave(out);
    int clipped = 0;
    for (size_t i = 1; i < got.samples.size(); ++i)
    {
        // A wrapped value would jump across the whole range between neighbours.
        ASSERT_LT(std::abs(got.samples[i] - got.samples[i - 1]), 40000) << i;
        // Some samples must sit exactly at the limits, showing that clipping happened.
        clipped += got.samples[i] == 32767 || got.samples[i] == -32768;
    }
    EXPECT_GT(clipped, 0);
}

// Each run happens in a child process under EXPECT_EXIT. The child ignores SIGXFSZ, so an
// oversized write fails with an error instead of killing it, and the child exits with the
// converter's result. 100000 stereo 16-bit frames are 400000 bytes, past the 65536 limit, so both
// runs must return 10 and remove their partial output.
TEST_F(FileConverterTest, FailedWritesRemoveTheOutputAndReportTen)
{
    const std::string in = dir_.File("in.wav"), out = dir_.File("out.wav"),
                      resampled = dir_.File("r.wav");
    WriteWave(in, 2, 44100, 16, Sine(100000, 2, 440, 44100, 5000));
    // The file size limit makes writes past 64 KiB fail, as on a full disk.
    auto limited = [](auto run)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::exit(run());
    };
    EXPECT_EXIT(limited([&] { return Engine(in, out, "0 2 16 4 44100 5 128").Convert(job_); }),
                ::testing::ExitedWithCode(10), "");
    // The limit applies only in the child, so the parent can still check that the output is gone.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EXIT(limited([&] { return CFileConverter().Decimate(in, resampled, 22050, job_); }),
                ::testing::ExitedWithCode(10), "");
    EXPECT_FALSE(std::filesystem::exists(resampled));
}

// An MP3 output whose writes fail near the end must return CONVERT_WRITE_FAILED and leave the
// previous out.mp3 byte for byte. A successful run gives the full size and shows the 128-byte TAG
// block at its end. A limit one byte short fails inside the tag, and one 129 bytes short fails
// before it, in the last audio frames; no .tessaro-part- file may remain.
TEST_F(FileConverterTest, AnMp3CutOffInItsLastBytesIsAFailureAndTheOldFileStays)
{
    // A tagged AAC input at the output's rate: no work file, and the tag ends the MP3.
    const std::string in = dir_.File("in.aac"), out = dir_.File("out.mp3");
    std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/aac_tone.aac", in);
    CId3Tag tag;
    tag.SetTitle("Kept Title");
    ASSERT_EQ(tag.WriteId3v1(in), 0);
    ASSERT_EQ(Engine(in, out, "1 2 16 4 44100 5 128").Convert(job_), 0);
    const auto whole = ReadFileBytes(out);
    ASSERT_TRUE(std::equal(whole.end() - 128, whole.end() - 125, "TAG"));
    const std::vector<uint8_t> old(1000, 0x5A);
    struct Row
    {
        const char* name;
        size_t limit; // file size limit: writes past it fail as on a full disk
    };
    const Row rows[] = {{"the tag", whole.size() - 1}, {"the last frames", whole.size() - 129}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from the same old content in out.mp3, which the failed run must not
        // touch.
        SaveBytes(out, old);
        EXPECT_EXIT(
            {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit;
                limit.rlim_cur = limit.rlim_max = row.limit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                std::exit(Engine(in, out, "1 2 16 4 44100 5 128").Convert(job_));
            },
            ::testing::ExitedWithCode(CONVERT_WRITE_FAILED), "");
        EXPECT_EQ(ReadFileBytes(out), old);
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            EXPECT_EQ(e.path().filename().string().find(".tessaro-part-"), std::string::npos);
    }
}

// stop is already true when Convert starts, so each path (WAVE copy, MP3 at the same rate, WAVE
// rate change, MP3 rate change) must return CONVERT_CANCELLED with no output and no work file.
TEST_F(FileConverterTest, CancelledConversionsLeaveNoOutput)
{
    const std::string in = dir_.File("in.wav");
    WriteWave(in, 2, 44100, 16, Sine(50000, 2, 440, 44100, 5000));
    const std::atomic<bool> stop{true};
    for (const char* format : {"0 1 16 2 44100 5 128", "1 2 16 4 44100 5 128",
                               "0 2 16 4 22050 5 128", "1 2 16 4 22050 5 128"})
    {
        SCOPED_TRACE(format);
        const std::string out = dir_.File(format[0] == '1' ? "out.mp3" : "out.wav");
        auto engine = Engine(in, out, format);
        JobCallbacks job = job_;
        job.cancel = &stop;
        EXPECT_EQ(engine.Convert(job), CONVERT_CANCELLED);
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_EQ(WorkFilesLeft(), 0);
    }
}

// An MP3 made from a WAVE carries no tag; once an ID3v1 tag is written into it, it serves as the
// input. MP3 output at the same rate is refused with 2 and one message; with a rate change the MP3
// output is allowed and carries the tag, while WAVE outputs never end with one. Each row also
// checks the output's rate and channels against the format and that its length exceeds 10000.
TEST_F(FileConverterTest, Mp3OutputsCarryTheInputTagAndWaveOutputsDoNot)
{
    const std::string wav = dir_.File("in.wav"), mp3 = dir_.File("in.mp3");
    WriteWave(wav, 2, 44100, 16, Sine(44100, 2, 440, 44100, 8000));
    auto encode = Engine(wav, mp3, "1 2 16 4 44100 5 128");
    ASSERT_EQ(encode.Convert(job_), 0);
    EXPECT_FALSE(encode.TagFound());
    {
        CAudioFile check;
        // Opening with MODE_WAVE_READ still detects the MP3, as GetMode shows.
        ASSERT_EQ(check.Open(mp3, MODE_WAVE_READ), 0);
        EXPECT_EQ(check.GetMode(), MODE_MP3_READ);
        EXPECT_EQ(check.GetFormat().samplesPerSec, 44100u);
    }
    CId3Tag tag;
    tag.SetArtist("Some Artist");
    tag.SetTitle("A Title");
    ASSERT_EQ(tag.WriteId3v1(mp3), 0);

    struct Row
    {
        const char* name;
        const char* format;
        int result;
        bool tagged;
    };
    const Row rows[] = {
        {"MP3 at the same rate", "1 2 16 4 44100 5 128", 2, false},
        {"MP3 at half the rate", "1 2 16 4 22050 5 64", 0, true},
        {"MP3 mono at half the rate", "1 1 16 2 22050 5 64", 0, true},
        {"WAVE", "0 2 16 4 44100 5 128", 0, false},
        {"WAVE at half the rate", "0 1 8 1 22050 5 128", 0, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string out = dir_.File(row.format[0] == '1' ? "out.mp3" : "out.wav");
        std::filesystem::remove(out);
        CRecordingMessageSink sink;
        CFileConverter engine;
        JobCallbacks job;
        job.sink = &sink;
        engine.inputName = mp3;
        engine.outputName = out;
        engine.outputFormat.ScanText(row.format);
        engine.showMessages = true;
        EXPECT_EQ(engine.Convert(job), row.result);
        EXPECT_TRUE(engine.TagFound());
        EXPECT_EQ(WorkFilesLeft(), 0);
        if (row.result == 2)
        {
            EXPECT_EQ(CFileConverter::GetErrorText(2), "02 Both files may not be MP3s.");
            ASSERT_EQ(sink.Texts().size(), 1u);
            EXPECT_EQ(sink.Texts()[0], "Both files may not be in \r\nMP3 format!");
            EXPECT_FALSE(std::filesystem::exists(out));
            continue;
        }
        EXPECT_TRUE(sink.Entries().empty());
        const auto bytes = ReadFileBytes(out);
        ASSERT_GT(bytes.size(), 128u);
        // An ID3v1 tag is the last 128 bytes of the file and starts with TAG.
        const bool hasTag = std::equal(bytes.end() - 128, bytes.end() - 125, "TAG");
        EXPECT_EQ(hasTag, row.tagged);
        if (row.tagged)
        {
            CId3Tag back;
            ASSERT_EQ(back.ReadId3v1(out), 0);
            EXPECT_EQ(back.GetArtist(), "Some Artist");
            EXPECT_EQ(back.GetTitle(), "A Title");
        }
        CAudioFile check;
        ASSERT_EQ(check.Open(out, MODE_WAVE_READ), 0);
        EXPECT_EQ(check.GetFormat().samplesPerSec, engine.outputFormat.sampleRate);
        EXPECT_EQ(check.GetFormat().channels, engine.outputFormat.ChannelCount());
        EXPECT_GT(check.GetLength(), 10000u);
    }
}

TEST_F(FileConverterTest, Mp3SamplesAreResampledToTheRateTheEncoderIsGiven)
{
    // 32000 is encoded at the nearest MP3 rate, 22050: the samples must be at 22050 too, or
    // the MP3 would play slow.
    const std::string wav = dir_.File("in.wav"), mp3 = dir_.File("out.mp3");
    WriteWave(wav, 2, 44100, 16, Sine(44100, 2, 440, 44100, 8000));
    auto engine = Engine(wav, mp3, "1 2 16 4 32000 5 64");
    ASSERT_EQ(engine.Convert(job_), 0);
    EXPECT_EQ(WorkFilesLeft(), 0);
    CAudioFile check;
    ASSERT_EQ(check.Open(mp3, MODE_WAVE_READ), 0);
    EXPECT_EQ(check.GetFormat().samplesPerSec, 22050u);
    // A duration near one second shows that the samples were converted to 22050, not only
    // relabelled.
    EXPECT_NEAR(check.GetDuration(), 1.0, 0.1);
}

TEST_F(FileConverterTest, CompressedInputsResampleLikeTheirDecodedWave)
{
    // Decoders deliver fewer frames than asked in mid-stream (an MP3 read of a whole chunk
    // stops when the ring is nearly full), and a bare AAC stream has no length. Either way
    // the rate change must give exactly what decoding first and then converting gives.
    const std::string wav44 = dir_.File("src44.wav"), wav22 = dir_.File("src22.wav");
    WriteWave(wav44, 2, 44100, 16, Sine(3 * 44100, 2, 441.7, 44100, 9000));
    WriteWave(wav22, 2, 22050, 16, Sine(3 * 22050, 2, 441.7, 22050, 9000));
    const std::string mp3At44 = dir_.File("at44.mp3"), mp3At22 = dir_.File("at22.mp3");
    ASSERT_EQ(Engine(wav44, mp3At44, "1 2 16 4 44100 5 128").Convert(job_), 0);
    ASSERT_EQ(Engine(wav22, mp3At22, "1 2 16 4 22050 5 64").Convert(job_), 0);
    const std::string bareAac = dir_.File("bare.aac");
    // The ADTS-stripped copy of the fixture serves as the bare AAC input.
    SaveBytes(bareAac, StripAdts(LoadBytes(DataFile("aac_tone.aac"))));

    struct Row
    {
        const char* name;
        std::string input;
        const char* decoded; // the input decoded at its own rate
        const char* target;
    };
    const Row rows[] = {
        {"stereo MP3 halved", mp3At44, "0 2 16 4 44100 5 128", "0 2 16 4 22050 5 128"},
        {"stereo MP3 doubled", mp3At22, "0 2 16 4 22050 5 128", "0 2 16 4 44100 5 128"},
        {"bare AAC halved", bareAac, "0 2 16 4 44100 5 128", "0 2 16 4 22050 5 128"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string decoded = dir_.File("decoded.wav"), viaWave = dir_.File("via_wave.wav"),
                          direct = dir_.File("direct.wav");
        // Three runs: decode at the input's own rate, convert that WAVE to the target, and convert
        // the input straight to the target. The last two must match sample for sample.
        ASSERT_EQ(Engine(row.input, decoded, row.decoded).Convert(job_), 0);
        ASSERT_EQ(Engine(decoded, viaWave, row.target).Convert(job_), 0);
        ASSERT_EQ(Engine(row.input, direct, row.target).Convert(job_), 0);
        const auto want = ReadWave(viaWave);
        const auto got = ReadWave(direct);
        // Over 20000 stereo frames, so the comparison covers a real stretch of audio rather than a
        // near-empty file.
        ASSERT_GT(want.samples.size(), 2u * 20000);
        EXPECT_EQ(got.samples.size(), want.samples.size());
        EXPECT_TRUE(got.samples == want.samples);
    }
}
