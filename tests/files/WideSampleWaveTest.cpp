// WAVE files of more than 16 bits: 24- and 32-bit integers and 32-bit floats are read as
// integers and played (as 16-bit) by the command line; codings the readers cannot take are
// refused.
#include "files/AudioFile.h"

#include "CliRunner.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 8000;

// A tone off the analysis bins with its third harmonic, in -1..1.
double Tone(uint32_t i, int channel)
{
    // t is in seconds at 8000 frames per second.
    const double t = static_cast<double>(i) / kRate;
    // Neither frequency lies on an analysis bin, and the two channels differ so that a swap would
    // show.
    const double f = channel == 0 ? 1000.3 : 617.9;
    // The peak stays below 0.5, so no coding clips the tone.
    return 0.45 * std::sin(2 * kPi * f * t) + 0.05 * std::sin(2 * kPi * 3 * f * t);
}

enum class Coding
{
    Int24,
    Int32,
    Float32,
    ExtensibleFloat32,
};

// Stereo WAVE of the given frames of Tone in one of the wide codings.
std::vector<uint8_t> WideWave(Coding coding, uint32_t frames,
                              const std::function<double(uint32_t, int)>& value = Tone)
{
    // Bytes per sample on disk: 3 for 24-bit data, 4 for everything else.
    const int bytes = coding == Coding::Int24 ? 3 : 4;
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double v = value(i, c);
            uint32_t word;
            if (coding == Coding::Float32 || coding == Coding::ExtensibleFloat32)
            {
                // The float's bit pattern is stored unchanged.
                const auto f = static_cast<float>(v);
                std::memcpy(&word, &f, 4);
            }
            else
            {
                // Full scale is 2^23 or 2^31, so for 24-bit data 0.5 becomes 4194304.
                const double scale = coding == Coding::Int24 ? 8388608.0 : 2147483648.0;
                word = static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * scale)));
            }
            // Low byte first; a 24-bit sample keeps the low three bytes of the word.
            for (int b = 0; b < bytes; ++b)
                data.push_back(static_cast<uint8_t>(word >> (8 * b)));
        }
    CWaveBuilder w;
    const uint16_t align = static_cast<uint16_t>(2 * bytes);
    w.Raw("RIFF").U32(0).Raw("WAVE").Raw("fmt ");
    if (coding == Coding::ExtensibleFloat32)
    {
        // 40-byte block: the extension names the float sub-format.
        w.U32(40).U16(0xFFFE).U16(2).U32(kRate).U32(kRate * align).U16(align).U16(32);
        w.U16(22).U16(32).U32(3).U16(3).U16(0).U32(0x00100000).U32(0xAA000080).U32(0x719B3800);
    }
    else
    {
        // WAVE format tag 3 is IEEE float and 1 is integer PCM.
        const uint16_t tag = coding == Coding::Float32 ? 3 : 1;
        w.U32(16)
            .U16(tag)
            .U16(2)
            .U32(kRate)
            .U32(kRate * align)
            .U16(align)
            .U16(static_cast<uint16_t>(8 * bytes));
    }
    return w.Chunk("data", data).Data();
}

// Reads the i-th 32-bit word of the buffer in host byte order.
int32_t Le32At(const std::vector<uint8_t>& bytes, size_t i)
{
    int32_t v;
    std::memcpy(&v, &bytes[4 * i], 4);
    return v;
}
} // namespace

TEST(WideSampleWaveTest, FloatSamplesAreReadAsIntegersAndOtherCodingsRefused)
{
    CTempDir dir;
    const double values[] = {0.5, -1.0, 1.5, -7.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
    // Floats scale by 2^31: 0.5 gives 1 << 30, -1.0 gives INT32_MIN, 1.5 and -7.0 clip to the
    // limits, and NaN gives 0.
    const int32_t expected[] = {1 << 30, INT32_MIN, INT32_MAX, INT32_MIN, 0, 0};
    for (const Coding coding : {Coding::Float32, Coding::ExtensibleFloat32})
    {
        SCOPED_TRACE(coding == Coding::Float32 ? "format tag 3" : "extensible, float sub-format");
        const std::string path = dir.File("float.wav");
        CWaveBuilder()
            .Bytes(WideWave(coding, 3, [&](uint32_t i, int c) { return values[2 * i + c]; }))
            .Save(path);
        CAudioFile f;
        ASSERT_EQ(f.Open(path, MODE_WAVE_READ), 0);
        EXPECT_EQ(f.GetFormat().bitsPerSample, 32);
        EXPECT_EQ(f.GetFormat().formatTag, 1);
        // Six values across two channels make three frames.
        EXPECT_EQ(f.GetLength(), 3u);
        std::vector<uint8_t> bytes(24);
        // Read in odd pieces: a sample cut by a read boundary is converted once, whole.
        ASSERT_EQ(f.ReadBytes(bytes.data(), 10), 10u);
        ASSERT_EQ(f.ReadBytes(bytes.data() + 10, 14), 14u);
        // After seeking to frame 1, the two frames read hold values 2..5, which is why the check
        // starts at index 2.
        f.Seek(1);
        std::vector<uint8_t> again(16);
        ASSERT_EQ(f.ReadFrames32(reinterpret_cast<uint32_t*>(again.data()), 2), 2u);
        f.Close();
        for (size_t i = 2; i < 6; ++i)
            EXPECT_EQ(Le32At(again, i - 2), expected[i]) << i;
        EXPECT_EQ(Le32At(bytes, 0), expected[0]);
        EXPECT_EQ(Le32At(bytes, 1), expected[1]);

        // Writing integers into float data would spoil it: modifying is refused.
        const auto before = ReadFileBytes(path);
        CAudioFile m;
        // The file is refused with this result code and its bytes are left unchanged.
        EXPECT_EQ(m.Open(path, MODE_WAVE_MODIFY), OPEN_NO_FORMAT_CHUNK);
        EXPECT_EQ(ReadFileBytes(path), before);
    }

    // A float file of sox reads as sox itself turns it into 32-bit integers.
    if (RunCommand("command -v sox >/dev/null").exitCode == 0)
    {
        const std::string made = dir.File("sox-float.wav"), ints = dir.File("sox-int.wav");
        ASSERT_EQ(RunCommand("sox -D -n -r 44100 -c 2 -e floating-point -b 32 " + ShellQuote(made) +
                             " synth 0.5 sine 997 sine 3001 gain -2")
                      .exitCode,
                  0);
        ASSERT_EQ(RunCommand("sox -D " + ShellQuote(made) + " -e signed -b 32 " + ShellQuote(ints))
                      .exitCode,
                  0);
        CAudioFile ours, theirs;
        ASSERT_EQ(ours.Open(made, MODE_WAVE_READ), 0);
        ASSERT_EQ(theirs.Open(ints, MODE_WAVE_READ), 0);
        ASSERT_EQ(ours.GetLength(), theirs.GetLength());
        // Eight bytes per stereo frame of 32-bit samples.
        std::vector<uint8_t> a(ours.GetLength() * 8), b(a.size());
        ASSERT_EQ(ours.ReadBytes(a.data(), static_cast<uint32_t>(a.size())), a.size());
        ASSERT_EQ(theirs.ReadBytes(b.data(), static_cast<uint32_t>(b.size())), b.size());
        int64_t worst = 0;
        for (size_t i = 0; i < a.size() / 4; ++i)
            worst = std::max<int64_t>(worst, std::llabs(int64_t{Le32At(a, i)} - Le32At(b, i)));
        EXPECT_LE(worst, 256); // below the float's own 24-bit resolution
    }

    struct Row
    {
        const char* name;
        uint16_t tag;
        uint16_t bits;
    } refused[] = {{"64-bit float", 3, 64}, {"A-law", 6, 8}, {"IMA ADPCM", 0x11, 8}};
    for (const auto& row : refused)
    {
        SCOPED_TRACE(row.name);
        // One channel, so a frame is a single sample of row.bits bits.
        const uint16_t align = static_cast<uint16_t>(row.bits / 8);
        const std::string path = dir.File("other.wav");
        CWaveBuilder()
            .Raw("RIFF")
            .U32(0)
            .Raw("WAVE")
            .Raw("fmt ")
            .U32(16)
            .U16(row.tag)
            .U16(1)
            .U32(kRate)
            .U32(kRate * align)
            .U16(align)
            .U16(row.bits)
            .Chunk("data", std::vector<uint8_t>(64, 0x55))
            .Save(path);
        CAudioFile f;
        EXPECT_EQ(f.Open(path, MODE_WAVE_READ), OPEN_NO_FORMAT_CHUNK);
        const CliResult info = RunCli({"info", path});
        EXPECT_EQ(info.exitCode, 1) << info.Printed();
        EXPECT_TRUE(Contains(info.out, "Open failed: 4")) << info.Printed();
    }
}

TEST(WideSampleWaveTest, PlayTurnsWideSamplesInto16BitSound)
{
    CTempDir dir;
    // 16123 frames: just over two seconds at 8000 Hz.
    constexpr uint32_t kFrames = 2 * kRate + 123;
    const struct Row
    {
        const char* name;
        Coding coding;
    } rows[] = {{"24-bit integers", Coding::Int24},
                {"32-bit integers", Coding::Int32},
                {"32-bit float", Coding::Float32}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string in = dir.File("wide.wav"), out = dir.File("played.wav");
        CWaveBuilder().Bytes(WideWave(row.coding, kFrames)).Save(in);
        CliOptions options;
        options.timeoutSeconds = 60;
        // Points the audio device, configured through this environment variable, at the out file
        // so the played sound can be read back.
        options.env["TESSARO_AUDIO"] = "file:out=" + out + ",speed=8";
        const CliResult r = RunCli({"play", in}, options);
        ASSERT_FALSE(r.timedOut);
        ASSERT_EQ(r.exitCode, 0) << r.Printed();
        EXPECT_TRUE(Contains(r.out, "Played")) << r.Printed();

        // The device got 16-bit stereo at the file's rate: every sample within one step of
        // the tone, so level, frequency and alignment are all the file's.
        CAudioFile played;
        ASSERT_EQ(played.Open(out, MODE_WAVE_READ), 0);
        EXPECT_EQ(played.GetFormat().bitsPerSample, 16);
        EXPECT_EQ(played.GetFormat().channels, 2);
        EXPECT_EQ(played.GetFormat().samplesPerSec, static_cast<uint32_t>(kRate));
        ASSERT_GE(played.GetLength(), kFrames);
        std::vector<int16_t> pcm(static_cast<size_t>(kFrames) * 2);
        ASSERT_EQ(played.ReadFrames32(reinterpret_cast<uint32_t*>(pcm.data()), kFrames), kFrames);
        int worst = 0;
        for (uint32_t i = 0; i < kFrames; ++i)
            for (int c = 0; c < 2; ++c)
                worst =
                    std::max(worst, std::abs(pcm[2 * i + c] -
                                             static_cast<int>(std::lround(Tone(i, c) * 32768))));
        EXPECT_LE(worst, 1);
    }
}
