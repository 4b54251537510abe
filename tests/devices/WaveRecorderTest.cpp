/*
 * Tests CWaveRecorder against fake audio backends: a file-backed input that loops a source of
 * counting frames at a speed multiple, an input that fills buffers instantly, one with no device,
 * and one that fails on request. Most tests build a RecorderRig, open the device, start, pause or
 * stop writing, then read the take back and check that its frames continue the source in order.
 * Checks on CDropoutList text, CAudioFormat recordability, CanAppend and CStallWatch sit beside
 * them. The disk-full cases lower RLIMIT_FSIZE and ignore SIGXFSZ, so writes past the limit fail
 * instead of ending the process.
 */
#include "devices/WaveRecorder.h"
#include "DeviceTestUtil.h"
#include "FakeBackends.h"
#include "devices/BufferQueue.h"
#include "devices/DropoutList.h"
#include "devices/FileBackend.h"
#include "devices/StallWatch.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

namespace
{
// Sample rate of every rig source and recorder; position checks in frames are multiples of it.
constexpr int kRate = 8000;
// Frames per buffer handed to the recorder; WAVE takes are expected to hold a whole number of
// these.
constexpr uint32_t kFrames = 1024;
// Length of the looping source, so left-channel values wrap modulo 5000.
constexpr uint32_t kSourceFrames = 5000;
// The only message text the disk-error tests accept from the sink.
constexpr const char* kDiskError = "Recorder stopped: Disk Error";

// A recorder whose input is a looping source file of counting frames.
struct RecorderRig
{
    // The speed is handed to CFileAudioBackend with the source path; at the default 20 a take
    // gains seconds of frames in a fraction of the time.
    explicit RecorderRig(double speed = 20.0)
        : source(SaveWave(dir.File("source.wav"), 2, kRate, 16, CountingFrames(kSourceFrames))),
          backend(std::make_shared<CFileAudioBackend>("", source, speed))
    {
    }
    // An empty backend argument falls back to the rig's own, so tests override it only when they
    // need a special input.
    std::unique_ptr<CWaveRecorder> Make(SampleCallback hook = {},
                                        std::shared_ptr<IAudioBackend> b = nullptr)
    {
        return std::make_unique<CWaveRecorder>(std::move(hook), kFrames, 2, kRate, 16, 4, &messages,
                                               b ? b : backend);
    }

    // Declared first on purpose: members are built in declaration order, and source and out both
    // call dir.File, so dir must exist before them, as source must before backend.
    CTempDir dir;
    std::string source;
    std::string out = dir.File("take.wav");
    std::shared_ptr<IAudioBackend> backend;
    CRecordingMessageSink messages;
};

// Frames [from, to) of d continue the source where frame `from` is, wrapping at its end.
::testing::AssertionResult ContinuesSource(const std::vector<uint8_t>& d, size_t from, size_t to)
{
    // An empty or reversed range passes trivially, so callers may hand in a start at the very end.
    if (to <= from) return ::testing::AssertionSuccess();
    // The first frame fixes the starting count; every later frame must follow from it.
    const uint16_t first = Left(d, from);
    for (size_t i = from; i < to; ++i)
    {
        // Example: first = 4998, from = 10; frame 12 must hold (4998 + 2) % 5000 = 0, the wrap
        // back to the source's start.
        const auto want = static_cast<uint16_t>((first + (i - from)) % kSourceFrames);
        // The right channel must be the bitwise complement of the left, which ties the two
        // channels of a frame together.
        if (Left(d, i) != want || Right(d, i) != static_cast<uint16_t>(~want))
            return ::testing::AssertionFailure()
                   << "frame " << i << " holds " << Left(d, i) << ", want " << want;
    }
    return ::testing::AssertionSuccess();
}

// An input that fills every buffer the moment it is queued and signals once per fill. Its
// opening is not announced apart: the first signal stands for the opening and for both first
// buffers at once, as when a real device's announcement and first buffers come together.
class CInstantInputBackend : public IAudioBackend
{
public:
    std::string Name() const override { return "instant input"; }
    int OutputDeviceCount() override { return 0; }
    int InputDeviceCount() override { return 1; }
    int OutputCaps() override { return 0; }
    int InputCaps() override { return 0; }
    int OpenOutput(const PcmFormat&, CAutoResetEvent*, std::unique_ptr<IWaveOutDevice>&) override
    {
        // This backend offers no output, so any output open is refused.
        return wavecode::kBadDeviceId;
    }
    int OpenInput(const PcmFormat&, CAutoResetEvent* event,
                  std::unique_ptr<IWaveInDevice>& device) override
    {
        // The event is handed to the queue, which signals it each time a push completes buffers.
        device = std::make_unique<In>(event);
        return wavecode::kOk;
    }

private:
    class In : public IWaveInDevice
    {
    public:
        explicit In(CAutoResetEvent* event) : queue_(event) {}
        int Prepare(WaveHeader& h) override { return queue_.Prepare(h); }
        int Unprepare(WaveHeader& h) override { return queue_.Unprepare(h); }
        int AddBuffer(WaveHeader& h) override
        {
            // queued_ counts bytes of buffers handed in but not yet filled.
            const int rc = queue_.AddBuffer(h);
            queued_ += h.bufferLength;
            // Before Start the bytes only pile up, so buffers queued at opening all complete
            // together in the first fill.
            if (queue_.IsStarted()) Fill();
            return rc;
        }
        int Start() override
        {
            queue_.SetStarted(true);
            // The fill here covers every buffer queued before the start, which gives the single
            // combined signal the class comment describes.
            Fill();
            return wavecode::kOk;
        }
        int Stop() override
        {
            queue_.SetStarted(false);
            return wavecode::kOk;
        }
        int Reset() override
        {
            // Reset drops the queue directly and forgets the pending byte count, so a later fill
            // pushes nothing stale.
            queue_.SetStarted(false);
            queue_.ResetDirect();
            queued_ = 0;
            return wavecode::kOk;
        }
        int Close() override { return wavecode::kOk; }

    private:
        // Everything queued in one push: one signal.
        void Fill()
        {
            // The bytes are zeros; only the completion and its signal matter to the tests using
            // this input.
            std::vector<uint8_t> bytes(queued_, 0);
            // Push reports how many bytes it took, and only those leave the pending count.
            queued_ -= queue_.Push(bytes.data(), queued_);
        }
        CInputQueue queue_;
        uint32_t queued_ = 0;
    };
};

// Every frame is some source frame (left and right belong together).
bool AllSourceFrames(const std::vector<uint8_t>& d, size_t frames)
{
    // Unlike ContinuesSource this ignores order: each frame only has to be a valid source frame
    // with its complement on the right.
    for (size_t i = 0; i < frames; ++i)
        if (Left(d, i) >= kSourceFrames || Right(d, i) != static_cast<uint16_t>(~Left(d, i)))
            return false;
    return true;
}
} // namespace

// Opening must not return until at least three buffers have passed the hook, and it writes no file
// while only monitoring.
TEST(WaveRecorderTest, OpenReturnsAfterThreeBuffersAndMonitorsWithoutAFile)
{
    RecorderRig rig;
    std::atomic<int> hooks{0};
    auto r = rig.Make(
        [&](uint8_t*, uint32_t n, SampleLayout k)
        {
            EXPECT_EQ(n, kFrames);
            EXPECT_EQ(k, SampleLayout::Stereo16);
            ++hooks;
        });
    // Zero means opened; the hook checks that each call gets a full buffer in the 16-bit stereo
    // layout.
    ASSERT_EQ(r->OpenDevice(), 0);
    EXPECT_GE(r->GetBuffersDone(), 3u);
    EXPECT_GE(hooks.load(), 3);
    EXPECT_FALSE(r->IsRecording());
    // A second open while already open is refused with kNoDevice instead of reopening.
    EXPECT_EQ(r->OpenDevice(), CWaveRecorder::kNoDevice) << "already open";
    // 2 channels times 16 bits is 4 bytes a frame, so 8000 frames a second give 32000 bytes.
    EXPECT_EQ(r->GetBytesPerSecond(), kRate * 4);
    r->CloseDevice();
    // The count is taken after closing, so any hook call in the following 50 ms would mean the
    // worker outlived CloseDevice.
    const int after = hooks;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(hooks.load(), after);
    EXPECT_TRUE(rig.messages.Entries().empty());
}

TEST(WaveRecorderTest, BuffersThatFinishWithTheOpeningAnnouncementAreStillTaken)
{
    RecorderRig rig;
    // The instant input completes its first buffers with its only opening signal, so a recorder
    // that waits for another signal would never see them.
    auto r = rig.Make({}, std::make_shared<CInstantInputBackend>());
    ASSERT_EQ(r->OpenDevice(), 0);
    // Without a look at the buffers after a quiet wait, the worker would wait for a signal
    // that no device sends again, and nothing would be recorded.
    EXPECT_GE(r->GetBuffersDone(), 3u);
    r->CloseDevice();
}

TEST(WaveRecorderTest, RecordingANewWaveFileReproducesTheSourceAndMonitoringGoesOn)
{
    RecorderRig rig;
    std::atomic<int> hooks{0};
    auto r = rig.Make([&](uint8_t*, uint32_t, SampleLayout) { ++hooks; });
    // The values given here must have no effect on the WAVE take checked below.
    r->SetMp3Parameters(0, 2, 320); // a WAVE format ignores the MP3 settings
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    EXPECT_TRUE(r->IsRecording());
    // GetPosition counts whole seconds here, matching the check below of at least 2 * kRate
    // frames.
    ASSERT_TRUE(WaitFor([&] { return r->GetPosition() >= 2; }));
    r->StopWriting();
    EXPECT_FALSE(r->IsRecording());
    const int atStop = hooks;
    // After StopWriting the hook must keep firing, because the device stays open for monitoring.
    ASSERT_TRUE(WaitFor([&] { return hooks > atStop + 2; })) << "the input is still monitored";
    r->CloseDevice();

    const WaveContents w = ReadWave(rig.out);
    const size_t frames = w.data.size() / 4;
    EXPECT_EQ(w.dataSize, w.data.size());
    // A 44-byte header puts 36 bytes besides the data inside the RIFF chunk size.
    EXPECT_EQ(w.riffSize, w.data.size() + 36);
    EXPECT_GE(frames, 2u * kRate);
    // The take grows only by whole buffers, never by part of one.
    EXPECT_EQ(frames % kFrames, 0u);
    EXPECT_TRUE(ContinuesSource(w.data, 0, frames));
}

TEST(WaveRecorderTest, TheFileReceivesTheBufferAsTheHookLeftIt)
{
    RecorderRig rig;
    auto r = rig.Make(
        [](uint8_t* b, uint32_t n, SampleLayout)
        {
            // Each frame is 4 bytes; bytes 2 and 3 are the right channel, so every right sample
            // becomes 0x4321 in little-endian order.
            for (uint32_t i = 0; i < n; ++i)
                b[i * 4 + 2] = 0x21, b[i * 4 + 3] = 0x43;
        });
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    ASSERT_TRUE(WaitFor([&] { return r->GetPosition() >= 1; }));
    // The take is not stopped first, so this checks that closing the device also completes the
    // file's header.
    r->CloseDevice(); // also finishes the file
    const WaveContents w = ReadWave(rig.out);
    ASSERT_GE(w.data.size(), kFrames * 4u);
    EXPECT_EQ(w.dataSize, w.data.size());
    for (size_t i = 0; i < w.data.size() / 4; ++i)
        ASSERT_EQ(Right(w.data, i), 0x4321) << i;
}

TEST(WaveRecorderTest, AppendKeepsTheOldAudioAndAddsTheNew)
{
    RecorderRig rig;
    // 1000 frames of old audio whose bytes follow a 7-step pattern, unlike any source frame.
    std::vector<uint8_t> old(1000 * 4);
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<uint8_t>(0xA0 + i % 7);
    CAudioFile seed;
    seed.SetFormat(MakeWaveFormat(2, kRate, 16));
    // The seed take is written through CAudioFile with the same layout the recorder uses, so
    // appending is allowed.
    ASSERT_EQ(seed.Open(rig.out, MODE_WAVE_WRITE), 0);
    ASSERT_EQ(seed.WriteBytes(old.data(), static_cast<uint32_t>(old.size())), old.size());
    seed.Close();

    auto r = rig.Make();
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartAppend(rig.out), 0);
    ASSERT_TRUE(WaitFor([&] { return r->GetPosition() >= 1; }));
    r->StopWriting();
    r->CloseDevice();

    const WaveContents w = ReadWave(rig.out);
    const size_t frames = w.data.size() / 4;
    EXPECT_EQ(w.dataSize, w.data.size());
    // More than one full buffer must follow the 1000 old frames for the continuation check to mean
    // anything.
    ASSERT_GT(frames, 1000u + kFrames);
    // The old bytes must sit unchanged at the start of the data.
    EXPECT_TRUE(std::equal(old.begin(), old.end(), w.data.begin()));
    // The new audio begins exactly at frame 1000 and follows the source from there.
    EXPECT_TRUE(ContinuesSource(w.data, 1000, frames));
}

TEST(WaveRecorderTest, PauseStopsTheFileAndTheHookAndResumeContinuesTheSameFile)
{
    RecorderRig rig;
    std::atomic<int> hooks{0};
    auto r = rig.Make([&](uint8_t*, uint32_t, SampleLayout) { ++hooks; });
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    ASSERT_TRUE(WaitFor([&] { return r->GetPosition() >= 1; }));
    // While paused the recorder is neither recording nor feeding the hook, yet it keeps the file
    // open for Resume.
    r->Pause();
    EXPECT_TRUE(r->IsPaused());
    EXPECT_FALSE(r->IsRecording());
    std::this_thread::sleep_for(
        std::chrono::milliseconds(100)); // the handed-back buffers pass the hook
    // Both counts are taken only after the grace period, so the 150 ms that follow must show no
    // change at all.
    const int hooksPaused = hooks;
    const size_t bytesPaused = ReadFileBytes(rig.out).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(hooks.load(), hooksPaused);
    EXPECT_EQ(ReadFileBytes(rig.out).size(), bytesPaused);

    r->Resume();
    EXPECT_TRUE(r->IsRecording());
    // Two buffers are 2 * 1024 * 4 = 8192 bytes, so the same file must grow past that after
    // Resume.
    ASSERT_TRUE(
        WaitFor([&] { return ReadFileBytes(rig.out).size() > bytesPaused + 2 * kFrames * 4; }));
    r->StopWriting();
    r->CloseDevice();
    const WaveContents w = ReadWave(rig.out);
    EXPECT_EQ(w.dataSize, w.data.size());
    // Buffers held while paused must not reach the file as stale or broken frames.
    EXPECT_TRUE(AllSourceFrames(w.data, w.data.size() / 4)) << "nothing stale was written";
}

namespace
{
// Places in d where the counting source jumps, and how far (frames skipped).
std::vector<std::pair<size_t, uint32_t>> SourceJumps(const std::vector<uint8_t>& d)
{
    // Each entry is the frame index where the jump lands, paired with the number of source frames
    // skipped.
    std::vector<std::pair<size_t, uint32_t>> jumps;
    for (size_t i = 1; i < d.size() / 4; ++i)
    {
        // Example: a frame holding 4999 followed by one holding 1500 gives (1500 + 5000 - 4999) %
        // 5000 = 1501.
        const uint32_t step = (Left(d, i) + kSourceFrames - Left(d, i - 1)) % kSourceFrames;
        // A step of 1 is normal; 1501 records a skip of 1500, and a repeated frame (step 0)
        // records 4999.
        if (step != 1) jumps.emplace_back(i, (step + kSourceFrames - 1) % kSourceFrames);
    }
    return jumps;
}
} // namespace

TEST(WaveRecorderTest, InputTheDeviceLostIsPlacedInTheTakeAndListedBesideIt)
{
    RecorderRig rig;
    auto backend = std::make_shared<CFileAudioBackend>("", rig.source, 20.0);
    // 1500 frames dropped at 3 s of input; a 100 ms stall at 4.5 s loses 100 ms at 20 times
    // the speed (16000 frames, a jump of 1000 in the 5000-frame source). Both well after the
    // take begins, however slowly the opening goes.
    backend->SetInputFaults({{3.0, 0, 1500}, {4.5, 100, 0}});
    std::atomic<int> told{0};
    auto r = rig.Make({}, backend);
    r->SetDropoutHook([&] { ++told; });
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    // Six seconds of frames is 48000, well past both faults.
    ASSERT_TRUE(WaitFor([&] { return r->GetPositionFrames() >= 6 * kRate; }));
    // The dropped frames and the stall each count once.
    EXPECT_EQ(r->GetDropoutCount(), 2u);
    // The dropout hook must have run, though the test does not require once per dropout.
    EXPECT_GE(told.load(), 1);
    r->StopWriting();

    const WaveContents w = ReadWave(rig.out);
    const auto jumps = SourceJumps(w.data);
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_EQ(jumps[0].second, 1500u);
    EXPECT_EQ(jumps[1].second, 1000u);
    // GetDropouts gives frame indices within the take, which must equal where the jumps land in
    // the file.
    const std::vector<uint64_t> places = r->GetDropouts();
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], jumps[0].first);
    EXPECT_EQ(places[1], jumps[1].first);
    // The list lives beside the take under its name plus ".dropouts.txt", one TimeText line per
    // place.
    const std::string list = rig.dir.File("take.wav.dropouts.txt");
    const std::string expected = CDropoutList::TimeText(places[0], kRate) + "\n" +
                                 CDropoutList::TimeText(places[1], kRate) + "\n";
    const std::vector<uint8_t> bytes = ReadFileBytes(list);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // A clean take appended to it leaves the list as it was; a new take over the file takes
    // the list away with the old audio.
    ASSERT_EQ(r->StartAppend(rig.out), 0);
    // Positions after an append count from the file's start, so this waits for one second past the
    // old audio's length.
    ASSERT_TRUE(WaitFor([&] { return r->GetPositionFrames() >= w.data.size() / 4 + kRate; }));
    r->StopWriting();
    // The dropout count belongs to the current take, so the clean append reports none.
    EXPECT_EQ(r->GetDropoutCount(), 0u);
    EXPECT_EQ(ReadFileBytes(list), bytes);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    // StartNewFile removes the old list at once, and closing the device must not bring it back.
    EXPECT_FALSE(std::filesystem::exists(list));
    r->CloseDevice();
    EXPECT_FALSE(std::filesystem::exists(list));
}

TEST(DropoutListTest, PlacesReadAsHoursMinutesSecondsAndMilliseconds)
{
    // Each row pairs a frame index and rate with the text TimeText must give.
    struct Row
    {
        const char* name;
        uint64_t frame;
        int rate;
        const char* text;
    } rows[] = {
        {"start", 0, 44100, "00:00:00.000"},
        {"milliseconds round down", 44099, 44100, "00:00:00.999"},
        {"minutes", 8000 * 754 + 1000, 8000, "00:12:34.125"},
        {"past an hour", 48000ull * 3600 * 25 + 24, 48000, "25:00:00.000"},
        {"no rate", 5, 0, "00:00:00.000"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CDropoutList::TimeText(row.frame, row.rate), row.text);
    }
}

TEST(DropoutListTest, AnAppendedTakeAddsItsPlacesAfterTheOldOnes)
{
    CTempDir dir;
    const std::string take = dir.File("take.wav");
    // The last argument chooses appending; false starts a new list.
    ASSERT_TRUE(CDropoutList::Write(take, {8000}, 8000, false));
    // Appending adds the two new places after the first: 16000 and 24000 frames at 8000 Hz are 2 s
    // and 3 s.
    ASSERT_TRUE(CDropoutList::Write(take, {16000, 24000}, 8000, true));
    const std::vector<uint8_t> bytes = ReadFileBytes(take + ".dropouts.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "00:00:01.000\n00:00:02.000\n00:00:03.000\n");
    // Nothing half-written is left beside it.
    size_t files = 0;
    // The take itself was never created, so the one file found must be the list, with no temporary
    // left from writing it.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST(WaveRecorderTest, FullDiskStopsWritingOnceAndLeavesAFinishedFile)
{
    RecorderRig rig;
    // 44 + 3 * 1024 * 4 + 1000 = 13332 bytes: a header, three full buffers and part of a fourth.
    constexpr rlim_t kLimit = 44 + 3 * kFrames * 4 + 1000; // room for three and a bit buffers
    struct rlimit saved
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    auto r = rig.Make();
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    // The first message marks the moment writing stopped; the pause after it lets any second
    // message arrive.
    const bool stopped = WaitFor([&] { return !rig.messages.Entries().empty(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Only writing stops; the device stays open and monitoring.
    EXPECT_TRUE(r->IsDeviceOpen()) << "the device keeps running";
    EXPECT_FALSE(r->IsRecording());
    r->StopWriting();
    r->CloseDevice();
    // The limit and handler are put back before the assertions below, so a failing check cannot
    // leave them in force.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    ASSERT_TRUE(stopped);
    const auto entries = rig.messages.Entries();
    // Exactly one message box: the disk error is reported once, not once per failed buffer.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "box");
    EXPECT_EQ(entries[0].text, kDiskError);
    const WaveContents w = ReadWave(rig.out);
    // No data can lie past the limit, so at most 13332 - 44 = 13288 bytes.
    EXPECT_LE(w.data.size(), kLimit - 44);
    // The header's data size is rounded down to whole 4-byte frames, even if a partial frame
    // reached the disk.
    EXPECT_EQ(w.dataSize, w.data.size() / 4 * 4) << "the header covers every whole frame written";
    // The three buffers that fit must all be present, followed by at most part of the fourth.
    EXPECT_GE(w.dataSize, 3 * kFrames * 4);
    EXPECT_TRUE(ContinuesSource(w.data, 0, w.dataSize / 4));
}

TEST(WaveRecorderTest, StartRefusalsAndTheFileErrorCode)
{
    RecorderRig rig;
    auto r = rig.Make();
    // 2 means no device is open; the same code comes back for both kinds of start.
    EXPECT_EQ(r->StartNewFile(rig.out), 2) << "no device open";
    EXPECT_EQ(r->StartAppend(rig.out), 2);
    ASSERT_EQ(r->OpenDevice(), 0);
    // A path in folders that do not exist fails to open, and the recorder stays idle.
    EXPECT_NE(r->StartNewFile(rig.dir.File("no/such/folder/x.wav")), 0);
    EXPECT_FALSE(r->IsRecording());
    EXPECT_NE(r->StartAppend(rig.dir.File("missing.wav")), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    // 1 means a take is already being written.
    EXPECT_EQ(r->StartNewFile(rig.out), 1) << "already recording";
    r->CloseDevice();
    // Closing the device also ends the take.
    EXPECT_FALSE(r->IsRecording());
}

TEST(WaveRecorderTest, NoInputDeviceFailsAtOnce)
{
    RecorderRig rig;
    auto r = rig.Make({}, std::make_shared<CNoDeviceBackend>());
    const auto t0 = std::chrono::steady_clock::now();
    // A backend with no input device must fail straight away instead of waiting for buffers that
    // never come.
    EXPECT_EQ(r->OpenDevice(), CWaveRecorder::kNoDevice);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
    EXPECT_FALSE(r->IsDeviceOpen());
    EXPECT_EQ(r->StartNewFile(rig.out), 2);
}

TEST(WaveRecorderTest, AnUnprepareErrorStopsWritingSilently)
{
    RecorderRig rig;
    auto faulty = std::make_shared<CFaultyBackend>(rig.backend);
    auto r = rig.Make({}, faulty);
    ASSERT_EQ(r->OpenDevice(), 0);
    ASSERT_EQ(r->StartNewFile(rig.out), 0);
    // The failure is set three unprepares past the current count, so it strikes during the take
    // after some buffers are written.
    faulty->failUnprepareAt = faulty->unprepares + 3;
    ASSERT_TRUE(WaitFor([&] { return !r->IsRecording(); }));
    r->CloseDevice();
    // This error ends the take without any message to the user.
    EXPECT_TRUE(rig.messages.Entries().empty());
    const WaveContents w = ReadWave(rig.out);
    // The file is still completed: its header matches the data and the audio has no gaps.
    EXPECT_EQ(w.dataSize, w.data.size());
    EXPECT_TRUE(ContinuesSource(w.data, 0, w.data.size() / 4));
}

TEST(WaveRecorderTest, Mp3RecordingUsesTheParametersGivenBeforeTheStart)
{
    CTempDir dir;
    constexpr int kMp3Rate = 44100;
    const std::string source =
        SaveWave(dir.File("s.wav"), 2, kMp3Rate, 16, CountingFrames(kSourceFrames));
    auto backend = std::make_shared<CFileAudioBackend>("", source, 20.0);
    CRecordingMessageSink messages;
    CWaveRecorder r({}, 4096, 18, kMp3Rate, 16, 4, &messages, backend);
    // The parameters must be set before StartNewFile; the bit rate 128 is checked on the file read
    // back.
    r.SetMp3Parameters(1, 5, 128);
    ASSERT_EQ(r.OpenDevice(), 0);
    const std::string out = dir.File("take.mp3");
    const int rc = r.StartNewFile(out);
    // A nonzero open result means this build cannot write MP3, and the test is skipped rather than
    // failed.
    if (rc != 0)
        GTEST_SKIP() << "MP3 writing is not available in this build (open returned " << rc << ")";
    ASSERT_TRUE(WaitFor([&] { return r.GetPosition() >= 2; }));
    r.StopWriting();
    r.CloseDevice();

    CAudioFile back;
    // Opening in WAVE read mode must detect the MP3 and switch to MP3 reading.
    ASSERT_EQ(back.Open(out, MODE_WAVE_READ), 0);
    EXPECT_EQ(back.GetMode(), MODE_MP3_READ);
    EXPECT_EQ(back.GetFormat().samplesPerSec, static_cast<uint32_t>(kMp3Rate));
    EXPECT_EQ(back.GetFormat().channels, 2);
    EXPECT_GE(back.GetDurationSeconds(), 1u);
    EXPECT_NEAR(back.GetBitRate() / 1000.0, 128, 1);
    EXPECT_TRUE(messages.Entries().empty());
}

TEST(WaveRecorderTest, Mp3WhoseEndCannotBeWrittenIsReportedAsADiskError)
{
    CTempDir dir;
    constexpr int kMp3Rate = 44100;
    const std::string source =
        SaveWave(dir.File("s.wav"), 2, kMp3Rate, 16, CountingFrames(kSourceFrames));
    auto backend = std::make_shared<CFileAudioBackend>("", source, 20.0);
    CRecordingMessageSink messages;
    CWaveRecorder r({}, 4096, 2, kMp3Rate, 16, 4, &messages, backend);
    r.SetMp3Parameters(1, 5, 128);
    ASSERT_EQ(r.OpenDevice(), 0);
    const std::string out = dir.File("take.mp3");
    if (r.StartNewFile(out) != 0) GTEST_SKIP() << "MP3 writing is not available in this build";
    ASSERT_TRUE(WaitFor([&] { return r.GetPosition() >= 1; }));
    // Pausing and waiting lets every buffer reach the encoder before the limit is set.
    r.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The disk fills now: what the encoder still holds (its last frames) cannot be written.
    struct rlimit saved
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // The limit leaves one byte past the current size, so writing what the encoder still holds at
    // stop fails.
    limited.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(out)) + 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // StopWriting reports false when the end of the file cannot be written.
    const bool finished = r.StopWriting();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    r.CloseDevice();

    EXPECT_FALSE(finished);
    const auto entries = messages.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, kDiskError);
    // Even when finishing fails, no MP3 file may stay open.
    EXPECT_EQ(CAudioFile::OpenMp3Count(), 0);
}

TEST(WaveRecorderTest, RecordableFormatsAndWhatMayBeAppendedTo)
{
    struct FormatRow
    {
        const char* name;
        CAudioFormat format;
        bool recordable;
    } formats[] = {
        {"16-bit stereo WAVE", CAudioFormat(0, 2, 16, 4, 44100, 5, 1411), true},
        {"8-bit mono WAVE", CAudioFormat(0, 1, 8, 1, 8000, 5, 64), true},
        {"joint-stereo MP3", CAudioFormat(1, 18, 16, 4, 44100, 5, 128), true},
        {"8-bit MP3", CAudioFormat(1, 2, 8, 2, 44100, 5, 128), false},
        {"24-bit WAVE", CAudioFormat(0, 2, 24, 6, 44100, 5, 0), true},
        {"12-bit WAVE", CAudioFormat(0, 2, 12, 3, 44100, 5, 0), false},
        {"3 channels", CAudioFormat(0, 3, 16, 6, 44100, 5, 0), false},
        {"AAC", CAudioFormat(2, 2, 16, 4, 44100, 5, 128), false},
        {"rate 0", CAudioFormat(0, 2, 16, 4, 0, 5, 0), false},
        {"rate below the limit", CAudioFormat(0, 2, 16, 4, CAudioFormat::kMinRecordRate - 1, 5, 0),
         false},
        {"rate past the limit", CAudioFormat(0, 2, 16, 4, CAudioFormat::kMaxRecordRate + 1, 5, 0),
         false},
    };
    // Each row names the case its format tests, so a failure points to it through SCOPED_TRACE.
    for (const auto& row : formats)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.format.IsRecordable(), row.recordable);
    }

    CTempDir dir;
    const std::string take = SaveWave(dir.File("take.wav"), 2, kRate, 16, CountingFrames(100));
    const std::string text = dir.File("notes.wav");
    // A file with a .wav name that holds plain text.
    std::ofstream(text) << "note";
    struct AppendRow
    {
        const char* name;
        std::string file;
        CAudioFormat format;
        AppendCheck expected;
        int openResult;
    } appends[] = {
        {"same layout", take, CAudioFormat(0, 2, 16, 4, kRate, 5, 0), APPEND_OK, OPEN_OK},
        {"joint stereo counts as stereo", take, CAudioFormat(0, 18, 16, 4, kRate, 5, 0), APPEND_OK,
         OPEN_OK},
        {"other rate", take, CAudioFormat(0, 2, 16, 4, 2 * kRate, 5, 0), APPEND_LAYOUT_DIFFERS,
         OPEN_OK},
        {"other channels", take, CAudioFormat(0, 1, 16, 2, kRate, 5, 0), APPEND_LAYOUT_DIFFERS,
         OPEN_OK},
        {"other width", take, CAudioFormat(0, 2, 8, 2, kRate, 5, 0), APPEND_LAYOUT_DIFFERS,
         OPEN_OK},
        {"MP3 recording", take, CAudioFormat(1, 2, 16, 4, kRate, 5, 128), APPEND_NOT_WAVE, -2},
        {"missing file", dir.File("absent.wav"), CAudioFormat(0, 2, 16, 4, kRate, 5, 0),
         APPEND_CANNOT_OPEN, OPEN_CANNOT_OPEN},
        {"not audio", text, CAudioFormat(0, 2, 16, 4, kRate, 5, 0), APPEND_CANNOT_OPEN,
         OPEN_NO_DATA},
    };
    for (const auto& row : appends)
    {
        SCOPED_TRACE(row.name);
        // rc starts at -2, so the MP3 row, which expects -2, passes when CanAppend leaves it
        // untouched.
        int rc = -2;
        EXPECT_EQ(CanAppend(row.file, row.format, &rc), row.expected);
        EXPECT_EQ(rc, row.openResult);
    }
}

TEST(StallWatchTest, StalledOnlyAfterTheCounterStoodStillPastTheLimit)
{
    using namespace std::chrono_literals;
    // A default time point is enough: the watch only compares times handed to it.
    const auto t0 = CStallWatch::Clock::time_point{};
    CStallWatch watch(10s, t0);
    // The limit is exclusive: 10 s without progress is not yet a stall.
    EXPECT_FALSE(watch.Stalled(0, t0 + 10s)) << "exactly the limit is not yet a stall";
    EXPECT_TRUE(watch.Stalled(0, t0 + 11s));
    // A new counter value at 12 s restarts the clock, so 21 s is only 9 s later and 23 s is 11 s
    // later.
    EXPECT_FALSE(watch.Stalled(3, t0 + 12s)) << "progress restarts the clock";
    EXPECT_FALSE(watch.Stalled(3, t0 + 21s));
    EXPECT_TRUE(watch.Stalled(3, t0 + 23s));
}
