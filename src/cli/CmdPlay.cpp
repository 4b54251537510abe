/*
 * Plays one file through the output device, printing its position once a second until it ends, a
 * stop is requested or the device stalls. The file is first opened only to read its format, which
 * sets the live path's rate and the buffer size. The player then fills each buffer through a
 * callback that counts the refill and passes the buffer to the live path. The main loop polls
 * every 100 ms: it prints the time when due, polls the live path and gives the refill count to the
 * stall watch.
 */
#include "cli/CliDevice.h"
#include "cli/CliLivePath.h"
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "cli/LiveStop.h"
#include "core/MessageSink.h"
#include "core/TerminalText.h"
#include "core/TimeText.h"
#include "devices/StallWatch.h"
#include "devices/WavePlayer.h"
#include "files/AudioFile.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

namespace
{
constexpr int kBuffers = 8;
// The command line does not time the processor; it sizes buffers as on a fast machine.
constexpr int kCpuSpeedFigure = 1000;
constexpr auto kPoll = std::chrono::milliseconds(100);
constexpr auto kReport = std::chrono::seconds(1);
// A device that takes no buffer for this long has stopped; the command gives up.
constexpr auto kStalled = std::chrono::seconds(15);
} // namespace

// Plays a file to the end through the output device, printing the position each second.
int CmdPlay(const CliArgs& args)
{
    auto withValue = CCliLivePath::kValueOptions;
    withValue.insert(withValue.end(), {"--from", "--device"});
    const auto pos = Positionals(args, withValue);
    static const char* usage =
        "play FILE [--from SECONDS] [--device NAME] [--eq PROFILE.teq] [--lr] [--mono] [--meters]";
    if (pos.size() != 1) return UsageError(usage);
    uint32_t start = 0;
    if (!NumberOption(args, "--from", 0u, std::numeric_limits<uint32_t>::max(), start, usage))
        return 2;
    std::string error;
    auto backend = CreateAudioBackendFromEnvironment(&error);
    if (!error.empty()) std::fprintf(stderr, "tessaro-cli: %s\n", error.c_str());
    ChooseDeviceOption(*backend, args, true);

    WaveFormatBlock format;
    {
        CAudioFile probe;
        if (int rc = probe.Open(pos[0], MODE_WAVE_READ); rc != 0)
        {
            std::fprintf(stderr, "play: cannot open %s (result %d)\n",
                         EscapeForTerminal(pos[0]).c_str(), rc);
            std::fprintf(stderr, "play: %s\n", OpenFailureReason(pos[0], rc).c_str());
            return 1;
        }
        format = probe.GetFormat();
    }
    // Only the two low bits of the channel count are kept: 6 becomes 2, 3 stays 3.
    format.channels &= 3;

    CCliLivePath live;
    if (!live.Setup(args, false, static_cast<int>(format.samplesPerSec))) return 1;
    CPrintingMessageSink sink;
    // Atomic because the refill callback raises it while the main loop reads it for the stall
    // check.
    std::atomic<uint64_t> refills{0};
    CWavePlayer player(
        live.PlayDisplayHook(),
        [&](uint8_t* b, uint32_t f, SampleLayout k)
        {
            ++refills;
            live.OnPlayProcess(b, f, k);
        },
        BufferFramesFor(static_cast<int>(format.samplesPerSec), kCpuSpeedFigure), format, kBuffers,
        &sink, backend);
    // The live path is given the player after construction, since the player's hooks refer to the
    // live path.
    live.SetPlayer(&player);
    if (int rc = player.Start(pos[0], start); rc != 0)
    {
        std::fprintf(stderr, "Failure on opening the sound output (playback) device (result %d)\n",
                     rc);
        if (rc == START_BAD_FORMAT)
            std::fprintf(stderr, "play: %s\n", ResultText(START_BAD_FORMAT));
        return 1;
    }
    CLiveStop stop;

    // Starting at now prints the position at once; adding kReport to the schedule, not to the
    // current time, keeps reports a second apart however long each poll took.
    auto nextReport = std::chrono::steady_clock::now();
    // The stall timer starts at the same instant as the first report.
    CStallWatch stall(kStalled, nextReport);
    int rc = 0;
    while ((player.IsPlaying() || player.IsPaused()) && !stop.Requested())
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextReport)
        {
            std::printf("%s\n", FormatTime(player.GetPosition()).c_str());
            std::fflush(stdout);
            nextReport += kReport;
        }
        live.Poll();
        if (stall.Stalled(refills, now))
        {
            std::fprintf(stderr, "play: the output device stopped taking audio\n");
            rc = 1;
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    player.Close();
    // The closing line is printed only when no stall ended the loop; a stall exits 1 with just its
    // error message.
    stop.Release();
    if (rc == 0)
        std::printf("%s\nPlayed %s\n", stop.Requested() ? "Interrupted" : "End of play",
                    EscapeForTerminal(pos[0]).c_str());
    return rc;
}
