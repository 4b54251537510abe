// The real backend against a real sound server: a private PulseAudio with a null sink, which
// ALSA's default device (and so PortAudio's) reaches through the pulse plug-in.
#include "devices/PortAudioBackend.h"
#include "DeviceTestUtil.h"
#include "PrivatePulseServer.h"
#include "ProcessUtil.h"
#include "SanitizerSlowdown.h"
#include "ScopedEnv.h"
#include "devices/WaveRecorder.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace
{
constexpr int kSinkRate = 44100;
constexpr const char* kSink = CPrivatePulseServer::kSink;
constexpr double kToneHz = 1000.0;
constexpr int16_t kAmplitude = 12000;
constexpr int16_t kLoud = 6000;

// 16-bit stereo tone: silence, then seconds of a sine on both channels.
std::vector<uint8_t> ToneFrames(int rate, double seconds)
{
    const auto frames = static_cast<size_t>(rate * seconds);
    std::vector<uint8_t> b(frames * 4);
    for (size_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<int16_t>(
            kAmplitude * std::sin(2 * M_PI * kToneHz * static_cast<double>(i) / rate));
        std::memcpy(&b[i * 4], &v, 2);
        std::memcpy(&b[i * 4 + 2], &v, 2);
    }
    return b;
}

struct ToneFound
{
    double seconds = 0; // from the first to the last loud sample
    double hz = 0;      // from the zero crossings in between
    bool rightToo = false;
};

// Looks for the tone in interleaved 16-bit stereo audio captured at rate.
ToneFound FindTone(const std::vector<uint8_t>& data, int rate)
{
    ToneFound t;
    const size_t frames = data.size() / 4;
    auto left = [&](size_t i) { return static_cast<int16_t>(Left(data, i)); };
    size_t first = frames, last = 0, loudRight = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        if (std::abs(left(i)) > kLoud)
        {
            first = std::min(first, i);
            last = i;
        }
        if (std::abs(static_cast<int16_t>(Right(data, i))) > kLoud) ++loudRight;
    }
    if (first >= last) return t;
    t.seconds = static_cast<double>(last - first) / rate;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((left(i - 1) < 0) != (left(i) < 0)) ++crossings;
    t.hz = crossings / 2.0 / t.seconds;
    t.rightToo = loudRight > (last - first) / 4;
    return t;
}
} // namespace

// Runs for real wherever a server can start (as root in CI it does); skipped with the reason
// only where it cannot.
class PulseAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = server_.Start();
        if (!why.empty()) GTEST_SKIP() << "no private PulseAudio server: " << why;
    }
    CPrivatePulseServer server_;
};

TEST_F(PulseAudioTest, PlayingThroughPortAudioReachesTheSoundServer)
{
    const CTempDir& dir = server_.Dir();
    // 48 kHz into a 44.1 kHz sink: the server resamples.
    const std::string tone = SaveWave(dir.File("tone.wav"), 2, 48000, 16, ToneFrames(48000, 1.0));
    const std::string capture = dir.File("capture.raw");
    CChildProcess parec;
    ASSERT_TRUE(
        parec.Start({"parec", "--raw", std::string("--device=") + kSink + ".monitor",
                     "--format=s16le", "--rate=" + std::to_string(kSinkRate), "--channels=2"},
                    server_.ClientEnv(), capture));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const RunResult r =
        RunCommand({TESSARO_CLI, "play", tone}, server_.ClientEnv(), dir.File("play.log"), 30);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    parec.Stop(SIGINT);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("End of play"), std::string::npos) << r.output;

    const ToneFound found = FindTone(ReadFileBytes(capture), kSinkRate);
    EXPECT_NEAR(found.seconds, 1.0, 0.1)
        << "captured " << ReadFileBytes(capture).size() << " bytes";
    EXPECT_NEAR(found.hz, kToneHz, 20);
    EXPECT_TRUE(found.rightToo);
}

TEST_F(PulseAudioTest, RecordingThroughPortAudioCapturesTheSoundServer)
{
    const CTempDir& dir = server_.Dir();
    const std::string tone =
        SaveWave(dir.File("tone.wav"), 2, kSinkRate, 16, ToneFrames(kSinkRate, 8.0));
    CChildProcess paplay;
    ASSERT_TRUE(paplay.Start({"paplay", std::string("--device=") + kSink, tone},
                             server_.ClientEnv(), dir.File("paplay.log")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string take = dir.File("take.wav");
    const RunResult r = RunCommand(
        {TESSARO_CLI, "record", take, "--seconds", "1.5", "--format", "0 2 16 4 44100 5 192"},
        server_.ClientEnv(), dir.File("record.log"), 30);
    paplay.Stop(SIGTERM);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const WaveContents w = ReadWave(take);
    EXPECT_EQ(w.dataSize, w.data.size());
    EXPECT_GE(w.data.size(), static_cast<size_t>(1.5 * kSinkRate) * 4);
    const ToneFound found = FindTone(w.data, kSinkRate);
    EXPECT_GT(found.seconds, 1.0);
    EXPECT_NEAR(found.hz, kToneHz, 20);
    EXPECT_TRUE(found.rightToo);
}

// A recorder that takes too long over one buffer leaves the card's input nowhere to go: that
// input is lost, and the loss is a dropout at its place in the take. Run in a child process
// of its own, which ends without the library's shutdown (the pulse plug-in leaks there).
TEST_F(PulseAudioTest, InputTheRecorderCouldNotTakeInTimeIsADropoutInTheTake)
{
    const std::string take = server_.Dir().File("take.wav");
    CScopedEnv env(server_.ClientEnv());
    EXPECT_EXIT(
        {
            std::atomic<int> buffers{0};
            std::atomic<bool> recording{false};
            CWaveRecorder r(
                [&](uint8_t*, uint32_t, SampleLayout)
                {
                    // One slow write, well into the take.
                    if (recording && ++buffers == 8)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                },
                4096, 2, kSinkRate, 16, 4, nullptr, std::make_shared<CPortAudioBackend>());
            if (r.OpenDevice() != 0 || r.StartNewFile(take) != 0) std::_Exit(2);
            recording = true;
            WaitFor([&] { return r.GetPositionFrames() >= 3u * kSinkRate; }, 30);
            const uint32_t length = r.GetPositionFrames();
            r.StopWriting();
            const std::vector<uint64_t> places = r.GetDropouts();
            std::fprintf(stderr, "dropouts %zu, first at %llu of %u\n", places.size(),
                         places.empty() ? 0ull : static_cast<unsigned long long>(places[0]),
                         length);
            // Where the slow buffer ended, give or take the buffer under way at the start.
            const bool placed =
                std::any_of(places.begin(), places.end(),
                            [](uint64_t p) { return p >= 6u * 4096 && p <= 11u * 4096; }) &&
                std::filesystem::exists(take + ".dropouts.txt");
            std::_Exit(placed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without any usable device the real backend fails with the engines' codes, quickly and
// without printing library noise.
TEST(PortAudioBackendTest, WithoutAUsableDeviceStartAndOpenFailWithinSeconds)
{
    CTempDir dir;
    // ALSA's default device goes to PulseAudio, and no server listens there.
    const std::string toAbsentServer = dir.File("pulse-default.conf");
    std::ofstream(toAbsentServer) << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    const std::string tone =
        SaveWave(dir.File("tone.wav"), 2, kSinkRate, 16, ToneFrames(kSinkRate, 0.5));
    struct Row
    {
        const char* name;
        std::optional<std::string> alsaConfig; // nullopt: the machine's own configuration
    };
    std::vector<Row> rows{{"default device routed to an absent server", toAbsentServer}};
    // The machine's own configuration lists nothing only where there is no sound card, as in CI.
    struct stat st
    {
    };
    if (::stat("/dev/snd", &st) != 0) rows.push_back({"no sound card and no server", std::nullopt});
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CChildProcess::Env env{{"TESSARO_AUDIO", "portaudio"},
                                     {"ALSA_CONFIG_PATH", row.alsaConfig},
                                     {"PULSE_SERVER", "unix:" + dir.File("no-server")},
                                     {"JACK_NO_START_SERVER", "1"},
                                     {"JACK_DEFAULT_SERVER", "tessaro-test-no-server"},
                                     {"TESSARO_AUDIO_DEBUG", std::nullopt}};
        const RunResult play =
            RunCommand({TESSARO_CLI, "play", tone}, env, dir.File("play.log"), 30);
        ASSERT_TRUE(play.finished);
        EXPECT_EQ(play.exitCode, 1);
        EXPECT_LT(play.seconds, 8.0 * kSanitizerSlowdown);
        EXPECT_NE(play.output.find("Failure on opening the sound output (playback) device"),
                  std::string::npos)
            << play.output;
        EXPECT_NE(play.output.find("(result -1)"), std::string::npos) << play.output;
        EXPECT_EQ(play.output.find("ALSA lib"), std::string::npos) << play.output;
        EXPECT_EQ(play.output.find("jack"), std::string::npos) << play.output;

        const RunResult rec =
            RunCommand({TESSARO_CLI, "record", dir.File("take.wav"), "--seconds", "1"}, env,
                       dir.File("record.log"), 30);
        ASSERT_TRUE(rec.finished);
        EXPECT_EQ(rec.exitCode, 1);
        EXPECT_LT(rec.seconds, 8.0 * kSanitizerSlowdown);
        EXPECT_NE(rec.output.find("Error Opening Wave Input Device"), std::string::npos)
            << rec.output;
        EXPECT_NE(rec.output.find("(result -1)"), std::string::npos) << rec.output;
        EXPECT_EQ(rec.output.find("ALSA lib"), std::string::npos) << rec.output;
    }
}
