// Choosing the sound device by name, against a private PulseAudio server with two more null
// sinks that ALSA (and so PortAudio) offers as devices of their own.
#include "DeviceTestUtil.h"
#include "PrivatePulseServer.h"
#include "ProcessUtil.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace
{
// The sink rate comes from the private server, so the tone file, the extra null sinks and the
// parec captures all use the same rate.
constexpr int kRate = CPrivatePulseServer::kSinkRate;

// Builds 16-bit stereo at 4 bytes per frame with the same sample in both channels: a 997 Hz sine
// of amplitude 12000. One second gives kRate frames and kRate * 4 bytes.
std::vector<uint8_t> Tone(double seconds)
{
    const auto frames = static_cast<size_t>(kRate * seconds);
    std::vector<uint8_t> b(frames * 4);
    for (size_t i = 0; i < frames; ++i)
    {
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 997.0 * i / kRate));
        std::memcpy(&b[i * 4], &v, 2);
        std::memcpy(&b[i * 4 + 2], &v, 2);
    }
    return b;
}

// Samples of 16-bit stereo audio louder than half the tone's amplitude.
size_t LoudFrames(const std::vector<uint8_t>& data)
{
    // Only the first two bytes of each 4-byte frame, the left sample, are read; a frame counts
    // when its magnitude is above 6000, half the tone's 12000.
    size_t n = 0;
    for (size_t i = 0; i + 4 <= data.size(); i += 4)
    {
        int16_t v;
        std::memcpy(&v, &data[i], 2);
        n += std::abs(v) > 6000;
    }
    return n;
}
} // namespace

class DeviceChoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start returns an empty string on success; any other text is the reason, and the test is
        // skipped rather than failed on machines without a usable server.
        const std::string why = server_.Start();
        if (!why.empty()) GTEST_SKIP() << "no private PulseAudio server: " << why;
        for (const char* sink : {"tessaro_a", "tessaro_b"})
            ASSERT_TRUE(
                server_.Pactl({"load-module", "module-null-sink", std::string("sink_name=") + sink,
                               "rate=" + std::to_string(kRate), "channels=2"}));
        // The default sink and source are set to the server's own sink and its monitor, so runs
        // without --device go there and not to the two added sinks.
        ASSERT_TRUE(server_.Pactl({"set-default-sink", CPrivatePulseServer::kSink}));
        ASSERT_TRUE(server_.Pactl(
            {"set-default-source", std::string(CPrivatePulseServer::kSink) + ".monitor"}));
        // The machine's ALSA set-up routes its default to the server; the user's own file
        // adds one device per sink and one for the second sink's monitor.
        const CTempDir& dir = server_.Dir();
        // The file is written into the server's folder, which becomes HOME at the end of SetUp, so
        // ALSA clients started with env_ read it.
        std::ofstream(dir.File(".asoundrc"))
            << "pcm.tessaro_a { type pulse device \"tessaro_a\" }\n"
               "pcm.tessaro_b { type pulse device \"tessaro_b\" }\n"
               "pcm.tessaro_b_in { type pulse device \"tessaro_b.monitor\" }\n";
        env_ = server_.ClientEnv();
        env_["HOME"] = dir.Path();
    }

    // Plays one second of tone with these extra arguments while every sink is captured;
    // returns the loud frames each sink got and the program's output.
    std::map<std::string, size_t> PlayAndCapture(const std::vector<std::string>& extra,
                                                 RunResult& run)
    {
        // The tone lasts one second; every sink's monitor is captured to its own raw file.
        const CTempDir& dir = server_.Dir();
        const std::string tone = SaveWave(dir.File("tone.wav"), 2, kRate, 16, Tone(1.0));
        const std::vector<std::string> sinks = {CPrivatePulseServer::kSink, "tessaro_a",
                                                "tessaro_b"};
        std::vector<std::unique_ptr<CChildProcess>> capture;
        for (const auto& sink : sinks)
        {
            capture.push_back(std::make_unique<CChildProcess>());
            EXPECT_TRUE(capture.back()->Start({"parec", "--raw", "--device=" + sink + ".monitor",
                                               "--format=s16le", "--rate=" + std::to_string(kRate),
                                               "--channels=2"},
                                              env_, dir.File(sink + ".raw")));
        }
        // The pause lets the captures connect before playback begins, so the start of the tone is
        // not missed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> argv = {TESSARO_CLI, "play", tone};
        argv.insert(argv.end(), extra.begin(), extra.end());
        run = RunCommand(argv, env_, dir.File("play.log"), 30);
        // The second pause lets the end of the tone reach the captures before they are stopped.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::map<std::string, size_t> loud;
        for (size_t i = 0; i < sinks.size(); ++i)
        {
            // SIGINT stops each parec before its raw file is read and counted.
            capture[i]->Stop(SIGINT);
            loud[sinks[i]] = LoudFrames(ReadFileBytes(dir.File(sinks[i] + ".raw")));
        }
        return loud;
    }

    // The server owns the temporary folder that every file here is written to.
    CPrivatePulseServer server_;
    // Client environment of the private server, plus HOME; every child process runs with it.
    CChildProcess::Env env_;
};

TEST_F(DeviceChoiceTest, DevicesListsTheOffersWithTheDefaultFirst)
{
    const RunResult r =
        RunCommand({TESSARO_CLI, "devices"}, env_, server_.Dir().File("devices.log"), 60);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t outputs = r.output.find("Output devices (* = default):\n");
    const size_t inputs = r.output.find("Input devices (* = default):\n");
    ASSERT_NE(outputs, std::string::npos) << r.output;
    ASSERT_NE(inputs, std::string::npos) << r.output;
    // The output section runs from its heading to the input heading, which relies on the outputs
    // being printed first.
    const std::string outputPart = r.output.substr(outputs, inputs - outputs);
    const std::string inputPart = r.output.substr(inputs);
    // The default device comes first, marked.
    EXPECT_EQ(outputPart.substr(outputPart.find('\n') + 1, 2), "* ") << r.output;
    // ALSA's pulse plug-in offers every device both ways, with up to 32 channels.
    for (const char* name : {"tessaro_a", "tessaro_b"})
        EXPECT_NE(outputPart.find(std::string("  ") + name + "  (32 channels, 44100 Hz)\n"),
                  std::string::npos)
            << r.output;
    // The input-only device from .asoundrc is listed among the inputs.
    EXPECT_NE(inputPart.find("  tessaro_b_in  (32 channels, 44100 Hz)\n"), std::string::npos)
        << r.output;
}

TEST_F(DeviceChoiceTest, PlayGoesToTheChosenDeviceOrSaysOnceThatItIsGone)
{
    // Each row gives the extra arguments, the sink that must hear the tone, and the warning
    // expected once on the program's output.
    struct Row
    {
        const char* name;
        std::vector<std::string> extra;
        std::string heard;   // the sink that gets the tone
        std::string message; // on standard error, once; "" for none
    } rows[] = {
        {"default", {}, CPrivatePulseServer::kSink, ""},
        {"chosen by name", {"--device", "tessaro_b"}, "tessaro_b", ""},
        {"gone",
         {"--device", "unplugged card"},
         CPrivatePulseServer::kSink,
         "The output device \"unplugged card\" is not available; the default device is used "
         "instead."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        RunResult run;
        const auto loud = PlayAndCapture(row.extra, run);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        for (const auto& [sink, frames] : loud)
        {
            // The hearing sink must get more than half a second of loud frames from the one-second
            // tone, and every other sink none at all.
            if (sink == row.heard)
                EXPECT_GT(frames, static_cast<size_t>(kRate / 2)) << sink << "\n" << run.output;
            else
                EXPECT_EQ(frames, 0u) << sink;
        }
        // A message is printed exactly once: found once, and not found again after that position.
        const size_t said = row.message.empty() ? std::string::npos : run.output.find(row.message);
        if (row.message.empty())
            EXPECT_EQ(run.output.find("is not available"), std::string::npos) << run.output;
        else
        {
            ASSERT_NE(said, std::string::npos) << run.output;
            EXPECT_EQ(run.output.find(row.message, said + 1), std::string::npos) << run.output;
        }
    }
}

// paplay plays an 8-second tone into tessaro_b for the whole loop. Recording from tessaro_b_in,
// its monitor as defined in .asoundrc, must hear more than a second of it out of 1.5 s, while the
// default input, the main sink's monitor, hears none.
TEST_F(DeviceChoiceTest, RecordTakesFromTheChosenInput)
{
    const CTempDir& dir = server_.Dir();
    const std::string tone = SaveWave(dir.File("tone.wav"), 2, kRate, 16, Tone(8.0));
    CChildProcess paplay;
    ASSERT_TRUE(paplay.Start({"paplay", "--device=tessaro_b", tone}, env_, dir.File("paplay.log")));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    struct Row
    {
        const char* name;
        const char* device;
        bool loud;
    } rows[] = {{"the second sink's monitor", "tessaro_b_in", true},
                {"the default input hears nothing of it", "", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::string take = dir.File("take.wav");
        std::remove(take.c_str());
        std::vector<std::string> argv = {
            TESSARO_CLI, "record", take, "--seconds", "1.5", "--format", "0 2 16 4 44100 5 192"};
        // An empty device string means the --device option is left out.
        if (*row.device) argv.insert(argv.end(), {"--device", row.device});
        const RunResult r = RunCommand(argv, env_, dir.File("record.log"), 30);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const WaveContents w = ReadWave(take);
        if (row.loud)
            EXPECT_GT(LoudFrames(w.data), static_cast<size_t>(kRate)) << r.output;
        else
            EXPECT_EQ(LoudFrames(w.data), 0u) << r.output;
    }
    // paplay is stopped once both rows have recorded.
    paplay.Stop(SIGTERM);
}
