// FLAC, Ogg Vorbis and Opus through the command-line tool: info, convert both ways, and a
// FLAC recording cut off by a kill.
#include "CliRunner.h"
#include "ProcessUtil.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// Returns 0 when stat fails, so polling works even before the file has been created.
off_t FileSize(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Looks up each tool through the shell's command -v and stops at the first one missing.
bool HaveTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (RunCommand(std::string("command -v ") + tool + " >/dev/null").exitCode != 0)
            return false;
    return true;
}

void Shell(const std::string& command)
{
    // A failed ASSERT here only returns from Shell. The calling test carries on, with the failure
    // recorded.
    ASSERT_EQ(RunCommand(command).exitCode, 0) << command;
}

// The audio bytes the file object delivers, in the WAVE layout.
std::vector<uint8_t> Samples(const std::string& path, int expectMode = 0)
{
    // Opened in the WAVE read mode whatever the file type, so the bytes come back as decoded PCM.
    // An expectMode of 0 skips the mode check.
    CAudioFile f;
    EXPECT_EQ(f.Open(path, MODE_WAVE_READ), OPEN_OK) << path;
    if (expectMode)
    {
        EXPECT_EQ(f.GetMode(), expectMode) << path;
    }
    std::vector<uint8_t> out, buf(8192);
    // Reads until ReadBytes returns 0.
    while (const uint32_t got = f.ReadBytes(buf.data(), static_cast<uint32_t>(buf.size())))
        out.insert(out.end(), buf.begin(), buf.begin() + got);
    return out;
}

std::string Tone(const CTempDir& dir, const std::string& name, int channels, int bits,
                 int rate = 22050, double seconds = 1.5)
{
    const std::string path = dir.File(name);
    // sox's exit code is not checked here; a missing tone shows up in the later checks. At the
    // defaults, 1.5 s at 22050 Hz is 33075 frames.
    RunCommand("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
               std::to_string(bits) + " " + ShellQuote(path) + " synth " + std::to_string(seconds) +
               " sine 997 sine 2991 gain -6");
    return path;
}
} // namespace

TEST(LosslessFilesCommandTest, InfoNamesTheFormatLengthAndTag)
{
    // The test is skipped rather than failed when any encoder is not installed.
    if (!HaveTools({"sox", "flac", "oggenc", "opusenc"})) GTEST_SKIP() << "encoders missing";
    CTempDir dir;
    const std::string wav = ShellQuote(Tone(dir, "tone.wav", 2, 16, 44100, 3));
    Shell("flac -s -f -T TITLE=Harbour -T ARTIST=Quay -o " + ShellQuote(dir.File("t.flac")) + " " +
          wav);
    Shell("oggenc -Q -t Harbour -a Quay -o " + ShellQuote(dir.File("t.ogg")) + " " + wav);
    Shell("opusenc --quiet --title Harbour --artist Quay " + wav + " " +
          ShellQuote(dir.File("t.opus")));
    const struct
    {
        const char* file;
        std::vector<std::string> lines;
    } rows[] = {
        {"t.flac",
         {"Mode: 1009\n", "Format: 44.1 kHz 16 Bit Stereo FLAC\n", "Text: 4 2 16 4 44100 5 ",
          "Length: 132300 frames, 3 s\n"}},
        {"t.ogg",
         {"Mode: 1010\n", "Format: 44.1 kHz/", " kbps Stereo Vorbis\n", "Text: 5 2 16 4 44100 5 ",
          "Length: 132300 frames, 3 s\n"}},
        {"t.opus",
         {"Mode: 1011\n", "Format: 48.0 kHz/", " kbps Stereo Opus\n", "Text: 6 2 16 4 48000 5 ",
          "Length: 144000 frames, 3 s\n"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        const CliResult r = RunCli({"info", dir.File(row.file)});
        ASSERT_EQ(r.exitCode, 0) << r.Printed();
        for (const std::string& line : row.lines)
            EXPECT_TRUE(Contains(r.out, line)) << line << "\n" << r.Printed();
        EXPECT_TRUE(Contains(r.out, "Tag: Artist: Quay | Title: Harbour | ")) << r.Printed();
    }
}

TEST(LosslessFilesCommandTest, FlacConversionsRoundTripBitExact)
{
    if (!HaveTools({"sox", "flac"})) GTEST_SKIP() << "sox or flac is not installed";
    CTempDir dir;
    const struct
    {
        int bits;
        int channels;
    } rows[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}, {24, 1}, {24, 2}};
    for (const auto& row : rows)
    {
        // Channels, bits, bytes per frame and rate: 24-bit stereo gives "2 24 6 22050".
        const std::string layout = std::to_string(row.channels) + " " + std::to_string(row.bits) +
                                   " " + std::to_string(row.channels * row.bits / 8) + " 22050";
        SCOPED_TRACE(layout);
        const std::string wav = Tone(dir, "in.wav", row.channels, row.bits);
        const std::string flac = dir.File("out.flac");
        const std::string back = dir.File("back.wav");
        CliResult r = RunCli({"convert", wav, flac, "4 " + layout + " 8 0"});
        ASSERT_EQ(r.exitCode, 0) << r.Printed();
        const std::vector<uint8_t> source = Samples(wav);
        // 33075 frames of 24-bit stereo is 33075 * 2 * 24 / 8 = 198450 bytes.
        ASSERT_EQ(source.size(), 33075u * row.channels * row.bits / 8);
        EXPECT_TRUE(Samples(flac, MODE_FLAC_READ) == source);
        // The format's own decoder agrees, and its check of the stream passes.
        Shell("flac -s -t " + ShellQuote(flac));
        Shell("flac -s -d -f -o " + ShellQuote(dir.File("flac.wav")) + " " + ShellQuote(flac));
        EXPECT_TRUE(Samples(dir.File("flac.wav")) == source);
        // Back to WAVE, so the round trip ends where it began and must give the same bytes.
        r = RunCli({"convert", flac, back, "0 " + layout + " 5 0"});
        ASSERT_EQ(r.exitCode, 0) << r.Printed();
        EXPECT_TRUE(Samples(back, MODE_WAVE_READ) == source);
    }
}

TEST(LosslessFilesCommandTest, VorbisAndOpusConvertToWaveAtAnotherRate)
{
    if (!HaveTools({"sox", "oggenc", "opusenc"})) GTEST_SKIP() << "encoders missing";
    CTempDir dir;
    const std::string wav = ShellQuote(Tone(dir, "tone.wav", 2, 16, 44100, 2));
    Shell("oggenc -Q -o " + ShellQuote(dir.File("t.ogg")) + " " + wav);
    Shell("opusenc --quiet " + wav + " " + ShellQuote(dir.File("t.opus")));
    const struct
    {
        const char* file;
        const char* format;
        size_t frames;
    } rows[] = {{"t.ogg", "0 1 16 2 22050 5 0", 44100}, {"t.opus", "0 2 16 4 24000 5 0", 48000}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.file);
        const std::string out = dir.File("out.wav");
        const CliResult r = RunCli({"convert", dir.File(row.file), out, row.format});
        ASSERT_EQ(r.exitCode, 0) << r.Printed();
        CAudioFile f;
        ASSERT_EQ(f.Open(out, MODE_WAVE_READ), OPEN_OK);
        // The resampler ends 30 frames short, as it does for WAVE input.
        EXPECT_NEAR(f.GetLength(), row.frames, 40.0);
    }
}

TEST(LosslessFilesCommandTest, AKilledFlacRecordingStaysPlayableToItsLastSecond)
{
    if (!HaveTools({"flac"})) GTEST_SKIP() << "flac is not installed";
    CTempDir dir;
    constexpr int kRate = 8000;
    // Noise, which the encoder cannot shrink: the file's size tells how much was captured.
    std::vector<uint8_t> input(4 * 5000);
    uint32_t seed = 12345;
    for (auto& b : input)
        b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    const std::string in = SaveWave(dir.File("in.wav"), 2, kRate, 16, input);
    const std::string take = dir.File("take.flac");
    CChildProcess p;
    ASSERT_TRUE(
        p.Start({TESSARO_CLI, "record", take, "--seconds", "1000", "--format", "4 2 16 4 8000 0 0"},
                {{"TESSARO_AUDIO", "file:in=" + in + ",speed=4"}}, dir.File("log")));
    // 5 s of 16-bit stereo at 8 kHz is 160000 bytes.
    constexpr off_t kFiveSeconds = 5 * 4 * kRate;
    bool grew = false;
    // Polls for up to 3000 * 10 ms = 30 s. grew records whether the take passed five seconds.
    for (int i = 0; i < 3000 && !(grew = FileSize(take) > kFiveSeconds); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto before = std::chrono::steady_clock::now();
    p.Stop(SIGKILL);
    ASSERT_EQ(p.Signal(), SIGKILL) << ReadText(dir.File("log"));
    ASSERT_TRUE(grew) << ReadText(dir.File("log"));
    // The kill must take effect within 5 s.
    ASSERT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));

    // Every frame decoded is the one captured, in order from the first on (the input loops;
    // the take starts wherever the device was); at most the last block is missing.
    const std::vector<uint8_t> got = Samples(take, MODE_FLAC_READ);
    // At least 4 s, 128000 bytes, must decode from the killed take.
    ASSERT_GE(got.size(), 4u * 4 * kRate) << ReadText(dir.File("log"));
    // The input is doubled so that a 64-byte window starting near its end can still be matched
    // across the loop.
    std::vector<uint8_t> twice = input;
    twice.insert(twice.end(), input.begin(), input.end());
    size_t first = 0;
    // Steps of 4 bytes keep the search aligned to whole frames.
    while (first < input.size() &&
           !std::equal(got.begin(), got.begin() + 64, twice.begin() + first))
        first += 4;
    ASSERT_LT(first, input.size());
    // From the matched offset on, every byte must follow the looping input, taken modulo its size.
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], input[(first + i) % input.size()]) << i;
    // What a player shows and plays: the length of what is there.
    CAudioFile f;
    ASSERT_EQ(f.Open(take, MODE_WAVE_READ), OPEN_OK);
    // The reported length is the decoded byte count divided by 4 bytes per frame.
    EXPECT_EQ(f.GetLength(), got.size() / 4);
    // The format's own decoder takes it too.
    Shell("flac -s -d -f -o " + ShellQuote(dir.File("take.wav")) + " " + ShellQuote(take));
    EXPECT_TRUE(Samples(dir.File("take.wav")) == got);
}
