#include "cli/CliDevice.h"
#include "cli/CliLivePath.h"
#include "cli/CliUtil.h"
#include "cli/Commands.h"
#include "cli/LiveStop.h"
#include "core/MessageSink.h"
#include "core/TerminalText.h"
#include "core/TimeText.h"
#include "devices/DropoutList.h"
#include "devices/StallWatch.h"
#include "devices/WaveRecorder.h"
#include "files/AudioFile.h"
#include "files/AudioFormat.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr int kCpuSpeedFigure = 1000; // buffers sized as on a fast machine
constexpr int kDefaultQuality = 5;
constexpr double kMaxSeconds = 24.0 * 3600;
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kReport = std::chrono::seconds(1);
constexpr auto kStalled = std::chrono::seconds(10);

constexpr const char* kUsage =
    "record FILE --seconds N [--format \"<seven numbers>\"] [--device NAME] [--append]\n"
    "                          [--record-eq PROFILE.teq] [--invert-left] [--meters]";

int Usage()
{
    return UsageError(kUsage);
}

// Says why a recording in format f cannot be appended to name; true when it can.
bool ReportAppend(const std::string& name, const CAudioFormat& f)
{
    int rc = OPEN_OK;
    switch (CanAppend(name, f, &rc))
    {
    case APPEND_OK:
        return true;
    case APPEND_NOT_WAVE:
        std::fprintf(stderr, "record: only WAVE recordings can be appended to a file\n");
        return false;
    case APPEND_CANNOT_OPEN:
        std::fprintf(stderr, "record: cannot open %s to append (result %d)\n",
                     EscapeForTerminal(name).c_str(), rc);
        return false;
    case APPEND_LAYOUT_DIFFERS:
        break;
    }
    std::fprintf(stderr, "record: %s is not a PCM WAVE file of the recording format %s\n",
                 EscapeForTerminal(name).c_str(), CAudioFormat(f).GetText().c_str());
    return false;
}

// Says each dropout of the take not yet said, as it happens; shown counts those said.
void ReportDropouts(const CWaveRecorder& recorder, size_t& shown)
{
    if (recorder.GetDropoutCount() <= shown) return;
    const std::vector<uint64_t> places = recorder.GetDropouts();
    for (; shown < places.size(); ++shown)
        std::fprintf(stderr, "record: dropout at %s\n",
                     CDropoutList::TimeText(places[shown], recorder.GetSampleRate()).c_str());
    std::fflush(stderr);
}
} // namespace

// Records N seconds from the input device into a new WAVE or MP3 file, or appends to a WAVE file.
int CmdRecord(const CliArgs& args)
{
    auto withValue = CCliLivePath::kValueOptions;
    withValue.insert(withValue.end(), {"--seconds", "--format", "--device"});
    const auto pos = Positionals(args, withValue);
    if (pos.size() != 1 || !HasFlag(args, "--seconds")) return Usage();
    double seconds = 0;
    if (!NumberOption(args, "--seconds", 0.0, kMaxSeconds, seconds, kUsage)) return 2;
    if (seconds <= 0)
    {
        std::fprintf(stderr, "record: --seconds must be more than 0\n");
        return Usage();
    }

    CAudioFormat format;
    if (!FormatOption(args, "--format", format, kUsage)) return 2;
    const bool append = HasFlag(args, "--append");
    const bool mp3 = format.encodeType == CAudioFormat::ENCODE_MP3;
    if (!format.IsRecordable())
    {
        std::fprintf(
            stderr,
            "record: the format must be WAVE of 8, 16, 24 or 32 bits, 16-bit MP3 or FLAC of "
            "8, 16 or 24 bits, mono or stereo, at 1000 to 384000 Hz\n");
        return 2;
    }
    if (append && !ReportAppend(pos[0], format)) return 1;

    std::string error;
    auto backend = CreateAudioBackendFromEnvironment(&error);
    if (!error.empty()) std::fprintf(stderr, "tessaro-cli: %s\n", error.c_str());
    ChooseDeviceOption(*backend, args, false);

    CCliLivePath live;
    if (!live.Setup(args, true, format.sampleRate)) return 1;
    CPrintingMessageSink sink;
    const int channels = format.ChannelCount();
    CWaveRecorder recorder(live.RecordHook(), BufferFramesFor(format.sampleRate, kCpuSpeedFigure),
                           format.channels, format.sampleRate, format.bitsPerSample,
                           channels * format.bitsPerSample / 8, &sink, backend);
    // FLAC's quality is its compression level, of which 0 is one.
    const bool flac = format.encodeType == CAudioFormat::ENCODE_FLAC;
    recorder.SetMp3Parameters(format.encodeType,
                              format.quality > 0 || (flac && format.quality == 0) ? format.quality
                                                                                  : kDefaultQuality,
                              format.kbps);
    if (int rc = recorder.OpenDevice(); rc != 0)
    {
        std::fprintf(stderr, "Error Opening Wave Input Device (result %d)\n", rc);
        return 1;
    }
    if (int rc = append ? recorder.StartAppend(pos[0]) : recorder.StartNewFile(pos[0]); rc != 0)
    {
        std::fprintf(stderr, "Failed to record. (result %d)\n", rc);
        return 1;
    }
    CLiveStop stop;

    const uint32_t startFrames = recorder.GetPositionFrames();
    const auto wanted = static_cast<uint64_t>(seconds * format.sampleRate);
    auto nextReport = std::chrono::steady_clock::now();
    CStallWatch stall(kStalled, nextReport);
    size_t dropoutsShown = 0;
    int rc = 0;
    // A recorder stopped by a write error lets go of its position: compared without wrapping,
    // so that an append (which starts at the old length) still notices.
    while (!stop.Requested() && recorder.GetPositionFrames() < startFrames + wanted)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!recorder.IsRecording())
        {
            std::fprintf(stderr, "record: writing stopped\n");
            rc = 1;
            break;
        }
        if (now >= nextReport)
        {
            std::printf("%s\n", FormatTime(recorder.GetPosition()).c_str());
            std::fflush(stdout);
            nextReport += kReport;
        }
        live.Poll();
        ReportDropouts(recorder, dropoutsShown);
        if (stall.Stalled(recorder.GetBuffersDone(), now))
        {
            std::fprintf(stderr, "record: the input device stopped delivering audio\n");
            rc = 1;
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    double recorded =
        static_cast<double>(recorder.GetPositionFrames() - startFrames) / format.sampleRate;
    // Only a failure stops the recorder before it is told to.
    const bool stoppedByItself = !recorder.IsRecording();
    if (stoppedByItself && rc == 0)
    {
        std::fprintf(stderr, "record: writing stopped\n");
        rc = 1;
    }
    const bool finished = recorder.StopWriting();
    // A recorder stopped by a write error has already let go of its position: what the WAVE
    // file kept is the truth then.
    if (stoppedByItself && !mp3)
    {
        CAudioFile kept;
        if (kept.Open(pos[0], MODE_WAVE_READ) == 0 && kept.GetLength() >= startFrames)
            recorded = static_cast<double>(kept.GetLength() - startFrames) / format.sampleRate;
    }
    recorder.CloseDevice();
    stop.Release();
    // The take is kept whatever was lost; the list beside it says where.
    ReportDropouts(recorder, dropoutsShown);
    if (dropoutsShown > 0)
        std::fprintf(stderr, "record: %zu dropout%s, listed in %s\n", dropoutsShown,
                     dropoutsShown == 1 ? "" : "s",
                     EscapeForTerminal(CDropoutList::PathFor(pos[0])).c_str());
    // An unfinished MP3 lost its end: the disk message said so and no length is claimed. A WAVE
    // file keeps what reached it, and that much is reported.
    if (!finished && mp3) return 1;
    std::printf("Recorded %.2f seconds to %s\n", recorded, EscapeForTerminal(pos[0]).c_str());
    return finished ? rc : 1;
}
