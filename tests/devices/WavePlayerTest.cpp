/*
 * Drives CWavePlayer end to end on the file backend and reads what the device played back from
 * out.wav. PlayerRig builds a player with kFrames per buffer and kBuffers in the queue. To play it
 * out, it waits until the player is not playing, closes it and reads the file. The tests cover
 * sample-exact output and drain silence, what the display and processing hooks see, and
 * end-of-play posting. They also cover start seconds, 24-bit sources, refused formats, pause and
 * seek, position, start refusals, device retries, device errors and a Close whose worker is stuck.
 * CHangingBackend sits between player and backend so that the first device's Write blocks until
 * Release.
 */
#include "devices/WavePlayer.h"
#include "DeviceTestUtil.h"
#include "FakeBackends.h"
#include "core/CommandSink.h"
#include "devices/FileBackend.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace
{
constexpr int kRate = 8000;
constexpr uint32_t kFrames = 1024;
constexpr int kBuffers = 8;
// Command code the processing hooks post to a recording sink; the tests only count it.
constexpr int kEndOfPlay = 1024;

// A player on the file backend, its output captured in out.wav.
struct PlayerRig
{
    // The backend's initializer reads out, so this depends on dir and out being declared, and
    // therefore built, before backend.
    explicit PlayerRig(double speed = 20.0)
        : backend(std::make_shared<CFileAudioBackend>(out, "", speed))
    {
    }

    std::unique_ptr<CWavePlayer> Make(SampleCallback display = {}, SampleCallback processing = {},
                                      uint32_t frames = kFrames, int buffers = kBuffers,
                                      int channels = 2, int bits = 16)
    {
        // Every player shares the rig's message sink and backend, and its format always uses
        // kRate.
        return std::make_unique<CWavePlayer>(std::move(display), std::move(processing), frames,
                                             MakeWaveFormat(channels, kRate, bits), buffers,
                                             &messages, backend);
    }
    std::string Source(uint32_t frames)
    {
        // Each call rewrites in.wav: left sample is the frame index and right is its complement,
        // both cut to 16 bits.
        return SaveWave(dir.File("in.wav"), 2, kRate, 16, CountingFrames(frames));
    }
    // Lets the player play out and go idle, closes it and returns what the device played.
    WaveContents PlayOut(CWavePlayer& p)
    {
        // Waiting for idle before Close lets the drain buffers reach the device, and the file is
        // read only after the device is closed.
        EXPECT_TRUE(WaitFor([&] { return !p.IsPlaying(); }));
        p.Close();
        return ReadWave(out);
    }

    CTempDir dir;
    std::string out = dir.File("out.wav");
    std::shared_ptr<IAudioBackend> backend;
    CRecordingMessageSink messages;
};

// Wraps another backend; the first output device it opens hangs in Write until Release, like
// a driver that stopped answering while the worker held the player's lock.
class CHangingBackend : public IAudioBackend
{
public:
    explicit CHangingBackend(std::shared_ptr<IAudioBackend> inner) : inner_(std::move(inner)) {}

    std::atomic<bool> hanging{false};     // a Write is hanging now
    std::atomic<bool> firstClosed{false}; // the hanging device was closed
    void Release()
    {
        // released_ is set under the same mutex the hanging Write waits on, so the wake cannot be
        // missed.
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

    std::string Name() const override { return "hanging " + inner_->Name(); }
    int OutputDeviceCount() override { return inner_->OutputDeviceCount(); }
    int InputDeviceCount() override { return inner_->InputDeviceCount(); }
    int OutputCaps() override { return inner_->OutputCaps(); }
    int InputCaps() override { return inner_->InputCaps(); }
    int OpenOutput(const PcmFormat& f, CAutoResetEvent* e,
                   std::unique_ptr<IWaveOutDevice>& d) override
    {
        std::unique_ptr<IWaveOutDevice> inner;
        const int rc = inner_->OpenOutput(f, e, inner);
        // Only the first device opened hangs, since opened_ is 0 just once; later devices pass
        // every call straight through.
        if (rc == 0) d = std::make_unique<Out>(std::move(inner), *this, opened_++ == 0);
        return rc;
    }
    int OpenInput(const PcmFormat& f, CAutoResetEvent* e,
                  std::unique_ptr<IWaveInDevice>& d) override
    {
        return inner_->OpenInput(f, e, d);
    }

private:
    class Out : public IWaveOutDevice
    {
    public:
        Out(std::unique_ptr<IWaveOutDevice> d, CHangingBackend& owner, bool hangs)
            : d_(std::move(d)), owner_(owner), hangs_(hangs)
        {
        }
        int Prepare(WaveHeader& h) override { return d_->Prepare(h); }
        int Unprepare(WaveHeader& h) override { return d_->Unprepare(h); }
        int Write(WaveHeader& h) override
        {
            if (hangs_)
            {
                // Blocks before passing the header on, so the inner device does not see this
                // buffer until Release; hanging lets the test see when the worker is stuck here.
                std::unique_lock lock(owner_.mutex_);
                owner_.hanging = true;
                owner_.wake_.wait(lock, [this] { return owner_.released_; });
                owner_.hanging = false;
            }
            return d_->Write(h);
        }
        int Pause() override { return d_->Pause(); }
        int Restart() override { return d_->Restart(); }
        int Reset() override { return d_->Reset(); }
        int Close() override
        {
            const int rc = d_->Close();
            // Only a successful Close of the hanging device counts, which tells the test that the
            // stuck worker got out and closed what it held.
            if (rc == 0 && hangs_) owner_.firstClosed = true;
            return rc;
        }

    private:
        std::unique_ptr<IWaveOutDevice> d_;
        CHangingBackend& owner_;
        bool hangs_;
    };

    std::shared_ptr<IAudioBackend> inner_;
    std::atomic<int> opened_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
};

// Frames [from, end) of d hold zero samples only.
bool SilentFrom(const std::vector<uint8_t>& d, size_t from)
{
    // Four bytes per stereo 16-bit frame, so frame from starts at byte from * 4.
    for (size_t i = from * 4; i < d.size(); ++i)
        if (d[i] != 0) return false;
    return true;
}
} // namespace

TEST(WavePlayerTest, PlaysAFileSampleExactFollowedByTheDrainSilence)
{
    PlayerRig rig;
    const uint32_t frames = 20000; // not a whole number of buffers
    auto p = rig.Make();
    ASSERT_EQ(p->Start(rig.Source(frames), 0), 0);
    EXPECT_EQ(p->GetKind(), SampleLayout::Stereo16);
    const WaveContents w = rig.PlayOut(*p);
    // 20000 frames fill 19 buffers plus 544 frames of a twentieth, so at least 20 * 1024 = 20480
    // frames must come out, with the rest of the last buffer as zeros.
    ASSERT_GE(w.data.size() / 4, (frames + kFrames - 1) / kFrames * kFrames)
        << "all data and the short buffer";
    for (uint32_t i = 0; i < frames; ++i)
    {
        // Left is the frame index cut to 16 bits, and right is its complement.
        ASSERT_EQ(Left(w.data, i), static_cast<uint16_t>(i)) << i;
        ASSERT_EQ(Right(w.data, i), static_cast<uint16_t>(~i)) << i;
    }
    EXPECT_TRUE(SilentFrom(w.data, frames));
    // Clean playback posts no message at all.
    EXPECT_TRUE(rig.messages.Entries().empty());
}

TEST(WavePlayerTest, HooksGetTheSoundingCopyAndTheBufferAboutToBeQueued)
{
    PlayerRig rig;
    // A queue of 4 buffers, fewer than kBuffers, so the change in what the display sees shows
    // after 4 buffers.
    constexpr int kN = 4;
    constexpr uint32_t kSourceBuffers = 16;
    struct Seen
    {
        uint16_t left, right;
        uint32_t frames;
        SampleLayout kind;
    };
    std::vector<Seen> display, processing;
    auto onDisplay = [&](uint8_t* b, uint32_t n, SampleLayout k) {
        display.push_back({Left({b, b + 4}, 0), Right({b, b + 4}, 0), n, k});
    };
    auto onProcessing = [&](uint8_t* b, uint32_t n, SampleLayout k)
    {
        processing.push_back({Left({b, b + 4}, 0), Right({b, b + 4}, 0), n, k});
        // The hook writes into the buffer itself, which is why its change is expected in what the
        // device plays.
        for (uint32_t i = 0; i < n; ++i)
            b[i * 4 + 2] = 0x34, b[i * 4 + 3] = 0x12; // right := 0x1234
    };
    auto p = rig.Make(onDisplay, onProcessing, kFrames, kN);
    ASSERT_EQ(p->Start(rig.Source(kSourceBuffers * kFrames), 0), 0);
    const WaveContents w = rig.PlayOut(*p);

    // Drain buffers add hook calls past the 16 source buffers, so only at least 16 is required.
    ASSERT_GE(processing.size(), kSourceBuffers);
    ASSERT_EQ(display.size(), processing.size());
    for (uint32_t k = 0; k < kSourceBuffers; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_EQ(processing[k].left, k * kFrames) << "the buffer about to be queued";
        // While the queue fills, the display sees each buffer as it is read; then the one that
        // sounds now, read N - 1 refills earlier.
        const uint32_t shown = k < kN ? k : k - kN + 1;
        // For example, k = 5 with N = 4 gives shown = 2, so the first left sample is 2048.
        EXPECT_EQ(display[k].left, shown * kFrames);
        EXPECT_EQ(display[k].right, static_cast<uint16_t>(~(shown * kFrames)))
            << "unprocessed copy";
        EXPECT_EQ(display[k].frames, kFrames);
        EXPECT_EQ(display[k].kind, SampleLayout::Stereo16);
        EXPECT_EQ(processing[k].kind, SampleLayout::Stereo16);
    }
    // What the processing hook changed is what was heard.
    for (size_t i = 0; i < w.data.size() / 4; ++i)
    {
        // Drain buffers pass through the processing hook too, so even the silent tail carries
        // 0x1234 on the right; left is checked only inside the source.
        ASSERT_EQ(Right(w.data, i), 0x1234) << i;
        if (i < kSourceBuffers * kFrames)
        {
            ASSERT_EQ(Left(w.data, i), static_cast<uint16_t>(i)) << i;
        }
    }
}

TEST(WavePlayerTest, FileShorterThanOneBufferDrainsAndThenEndOfPlayIsPosted)
{
    PlayerRig rig;
    CRecordingCommandSink commands;
    CWavePlayer* player = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> firstPostAt{-1};
    auto onProcessing = [&](uint8_t*, uint32_t, SampleLayout)
    {
        const int call = calls++;
        // player is set before Start, so the hook can ask whether playback has gone idle.
        if (!player->IsPlaying())
        {
            int none = -1;
            // The compare-exchange keeps only the index of the first idle call; later calls leave
            // it as it is.
            firstPostAt.compare_exchange_strong(none, call);
            commands.PostCommand(kEndOfPlay, 0);
        }
    };
    auto p = rig.Make({}, onProcessing);
    player = p.get();
    ASSERT_EQ(p->Start(rig.Source(300), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return commands.Count(kEndOfPlay) >= 3; }))
        << "posted again for every buffer";
    // The short buffer, then N drain buffers while still playing; the next refill finds it idle.
    EXPECT_EQ(firstPostAt.load(), kBuffers);
    // 300 frames at 8000 Hz is under a second, so the position stays at second 0.
    EXPECT_EQ(p->GetPosition(), 0);
    const WaveContents w = rig.PlayOut(*p);
    ASSERT_GE(w.data.size() / 4, kFrames);
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(Left(w.data, i), i);
    EXPECT_TRUE(SilentFrom(w.data, 300));
}

TEST(WavePlayerTest, StartSecondAtOrPastTheLengthStartsFromTheBeginning)
{
    struct Row
    {
        const char* name;
        uint32_t second;
        uint16_t firstFrame;
    } rows[] = {{"inside", 1, kRate}, {"at the length", 2, 0}, {"past the length", 7, 0}};
    // The source is 2 s plus 100 frames. Second 1 starts at frame 8000, while seconds 2 and 7
    // count as at or past the length and play from frame 0.
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        PlayerRig rig;
        auto p = rig.Make();
        ASSERT_EQ(p->Start(rig.Source(2 * kRate + 100), r.second), 0);
        const WaveContents w = rig.PlayOut(*p);
        ASSERT_GT(w.data.size(), 4u);
        EXPECT_EQ(Left(w.data, 0), r.firstFrame);
    }
}

TEST(WavePlayerTest, TwentyFourBitFilePlaysAs16Bit)
{
    PlayerRig rig;
    std::vector<SampleLayout> kinds;
    auto p = rig.Make([&](uint8_t*, uint32_t, SampleLayout k) { kinds.push_back(k); }, {}, kFrames,
                      kBuffers, 2, 24);
    // Every sample 0x555555 (left) or 0xAAAAAA (right): the top 16 bits, rounded by the byte
    // below them, are 0x5555 and 0xAAAB.
    std::vector<uint8_t> data;
    // 3000 frames of 6 bytes each: three bytes for the left sample, three for the right.
    for (int i = 0; i < 3000; ++i)
        data.insert(data.end(), {0x55, 0x55, 0x55, 0xAA, 0xAA, 0xAA});
    const std::string file = SaveWave(rig.dir.File("in24.wav"), 2, kRate, 24, data);
    ASSERT_EQ(p->Start(file, 0), 0);
    // The player reports the 16-bit layout it plays, not the file's 24 bits.
    EXPECT_EQ(p->GetKind(), SampleLayout::Stereo16);
    const WaveContents w = rig.PlayOut(*p);
    ASSERT_GE(w.data.size(), 3000u * 4);
    for (size_t i = 0; i < 3000; ++i)
    {
        ASSERT_EQ(Left(w.data, i), 0x5555) << i;
        ASSERT_EQ(Right(w.data, i), 0xAAAB) << i;
    }
    EXPECT_TRUE(SilentFrom(w.data, 3000));
    ASSERT_FALSE(kinds.empty());
    // The display hook is told the converted layout too.
    EXPECT_EQ(kinds.front(), SampleLayout::Stereo16);
}

TEST(WavePlayerTest, FilesWithMoreThanTwoChannelsAreRefusedAsABadFormat)
{
    struct Row
    {
        const char* name;
        int channels;
        int bits;
    };
    // 65535 channels of 8 bits is a consistent header whose frames are 64 KB each.
    const Row rows[] = {{"three channels", 3, 16}, {"65535 channels", 65535, 8}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PlayerRig rig;
        auto p = rig.Make();
        // Bytes per frame are 3 * 2 = 6 in the first row and 65535 in the second; each file holds
        // four frames.
        const uint32_t align =
            static_cast<uint32_t>(row.channels) * static_cast<uint32_t>(row.bits / 8);
        const std::string file = SaveWave(rig.dir.File("wide.wav"), row.channels, kRate, row.bits,
                                          std::vector<uint8_t>(align * 4, 0x55));
        // Refused before anything plays.
        EXPECT_EQ(p->Start(file, 0), START_BAD_FORMAT);
        EXPECT_FALSE(p->IsPlaying());
        // Refused cleanly: the file is free again and a good file still plays.
        ASSERT_EQ(p->Start(rig.Source(100), 0), 0);
        rig.PlayOut(*p);
    }
}

TEST(WavePlayerTest, SeekWhilePausedStaysPausedAndResumesFromTheNewSecond)
{
    // Speed 4 keeps the four-second file playing long enough to pause it part way.
    PlayerRig rig(4.0);
    auto p = rig.Make();
    const uint32_t frames = 4 * kRate;
    ASSERT_EQ(p->Start(rig.Source(frames), 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    p->Pause();
    p->Seek(2);
    EXPECT_TRUE(p->IsPaused());
    EXPECT_FALSE(p->IsPlaying());
    // The output file's size serves as the measure of what has been played so far.
    const size_t heldAt = ReadFileBytes(rig.out).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFileBytes(rig.out).size(), heldAt) << "nothing sounds while paused";
    // After a seek to second 2 while paused, the position reports at least that second.
    EXPECT_GE(p->GetPosition(), 2);
    p->Resume();
    EXPECT_TRUE(p->IsPlaying());
    const WaveContents w = rig.PlayOut(*p);

    // Output: the start of the file up to the pause, then second 2 to the end, then silence.
    size_t j = 0;
    // Counts the frames played before the pause, which still match their index; a pause after 60
    // ms must come before second 2, frame 16000.
    while (j < w.data.size() / 4 && Left(w.data, j) == j)
        ++j;
    ASSERT_LT(j, static_cast<size_t>(2 * kRate));
    // After them, frames 16000 to the end must follow with no gap or repeat.
    for (uint32_t f = 2 * kRate; f < frames; ++f, ++j)
    {
        ASSERT_LT(j, w.data.size() / 4);
        ASSERT_EQ(Left(w.data, j), static_cast<uint16_t>(f)) << j;
    }
    EXPECT_TRUE(SilentFrom(w.data, j));
}

TEST(WavePlayerTest, PositionIsTheFilePositionWhilePrimingAndLagsByTheQueueOnceFull)
{
    // A device that hardly moves keeps the queue full; 4 buffers of half a second each.
    PlayerRig rig(0.001);
    std::atomic<int> refills{0};
    // Half-second buffers of 4000 frames, four deep, so two seconds are queued once the queue is
    // full.
    auto p = rig.Make(
        {}, [&](uint8_t*, uint32_t, SampleLayout) { ++refills; }, kRate / 2, 4);
    ASSERT_EQ(p->Start(rig.Source(10 * kRate), 3), 0);
    EXPECT_GE(p->GetPosition(), 3) << "no queue correction while priming";
    ASSERT_TRUE(WaitFor([&] { return refills >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // After four refills from second 3 the file is at second 5; minus the two seconds queued, the
    // position is 3.
    EXPECT_EQ(p->GetPosition(), 3) << "file at second 5, two seconds queued";

    p->Seek(6);
    ASSERT_TRUE(WaitFor([&] { return refills >= 8; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Four more refills from second 6 put the file at 8, and 8 - 2 gives 6.
    EXPECT_EQ(p->GetPosition(), 6);
    p->Close();
    // A closed player reports position 0.
    EXPECT_EQ(p->GetPosition(), 0);
}

TEST(WavePlayerTest, CloseOnANeverStartedPlayerLeavesItStartable)
{
    PlayerRig rig;
    auto p = rig.Make();
    // Close with nothing open must leave no state that blocks Start.
    p->Close();
    ASSERT_EQ(p->Start(rig.Source(3000), 0), 0);
    const WaveContents w = rig.PlayOut(*p);
    // The last of the 3000 frames is heard, so the whole file played.
    EXPECT_EQ(Left(w.data, 2999), 2999);
}

TEST(WavePlayerTest, StopKeepsTheDeviceUntilClose)
{
    PlayerRig rig(1.0);
    auto p = rig.Make();
    const std::string file = rig.Source(4 * kRate);
    ASSERT_EQ(p->Start(file, 0), 0);
    EXPECT_EQ(p->Start(file, 0), START_NOT_IDLE) << "not idle";
    // Stop ends playback and resets the position but keeps the device, so Start is refused until
    // Close lets go of it.
    p->Stop();
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_EQ(p->GetPosition(), 0);
    EXPECT_EQ(p->Start(file, 0), START_DEVICE_OPEN) << "the device is still open";
    p->Close();
    EXPECT_EQ(p->Start(file, 0), 0);
    p->Close();
}

TEST(WavePlayerTest, NoOutputDeviceFailsAfterTwentyOneAsksAndReleasesTheFile)
{
    PlayerRig rig;
    // There is no device to open, and the faulty wrapper counts every attempt in asks.
    auto faulty = std::make_shared<CFaultyBackend>(std::make_shared<CNoDeviceBackend>());
    CWavePlayer p({}, {}, kFrames, MakeWaveFormat(2, kRate, 16), kBuffers, &rig.messages, faulty);
    const std::string file = rig.Source(1000);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(p.Start(file, 0), START_NO_DEVICE);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(faulty->asks.load(), 21);
    // The 21 attempts spread over at least 1.9 s and end well under 5 s.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(5));
    CAudioFile other;
    EXPECT_EQ(other.Open(file, MODE_WAVE_READ), 0) << "the player let go of the file";
}

TEST(WavePlayerTest, DeviceErrorShowsTheMessageOnceAndEndsPlayback)
{
    PlayerRig rig;
    auto faulty = std::make_shared<CFaultyBackend>(rig.backend);
    // The wrapper makes an Unprepare fail; the player must end playback and report the error
    // through a box message.
    faulty->failUnprepareAt = 3;
    CRecordingCommandSink commands;
    CWavePlayer* player = nullptr;
    auto onProcessing = [&](uint8_t*, uint32_t, SampleLayout)
    {
        // Once the error has ended playback, the hook posts end-of-play, which the test waits for.
        if (!player->IsPlaying()) commands.PostCommand(kEndOfPlay, 0);
    };
    CWavePlayer p({}, onProcessing, kFrames, MakeWaveFormat(2, kRate, 16), kBuffers, &rig.messages,
                  faulty);
    player = &p;
    ASSERT_EQ(p.Start(rig.Source(20 * kFrames), 0), 0);
    ASSERT_TRUE(WaitFor([&] { return commands.Count(kEndOfPlay) > 0; }));
    EXPECT_FALSE(p.IsPlaying());
    p.Close();
    const auto entries = rig.messages.Entries();
    // Exactly one entry: the error is shown once, not again for later buffers.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "box");
    EXPECT_EQ(entries[0].text, "Sound device error # 5");
}

TEST(WavePlayerTest, ClosePastTheWorkerTimeLimitForgetsTheDeviceAndThePlayerStartsAgain)
{
    PlayerRig rig;
    auto hanging =
        std::make_shared<CHangingBackend>(std::make_shared<CFileAudioBackend>("", "", 20.0));
    std::atomic<int> played{0};
    CWavePlayer p(
        {}, [&](uint8_t*, uint32_t, SampleLayout) { ++played; }, kFrames,
        MakeWaveFormat(2, kRate, 16), kBuffers, &rig.messages, hanging);
    const std::string first = rig.Source(4 * kFrames);
    const std::string second =
        SaveWave(rig.dir.File("second.wav"), 2, kRate, 16, CountingFrames(4 * kFrames));
    ASSERT_EQ(p.Start(first, 0), 0);
    // Start has returned while the worker is blocked inside the first device's Write.
    ASSERT_TRUE(WaitFor([&] { return hanging->hanging.load(); }));

    const auto t0 = std::chrono::steady_clock::now();
    p.Close();
    const auto took = std::chrono::steady_clock::now() - t0;
    // Close waits at least 4.9 s and under 9 s for the stuck worker before giving up on it.
    EXPECT_GE(took, std::chrono::milliseconds(4900));
    EXPECT_LT(took, std::chrono::seconds(9));
    EXPECT_FALSE(p.IsPlaying());

    // The stuck worker still holds the first device and file; the player has let go of them.
    const int before = played.load();
    // The second device opened does not hang, so the new session plays while the old worker is
    // still blocked.
    ASSERT_EQ(p.Start(second, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return !p.IsPlaying(); }));
    // The processing hook ran again, so the new session really played.
    EXPECT_GT(played.load(), before);
    p.Close();

    // Once the worker gets out, its session closes what it kept.
    hanging->Release();
    // Once released, the old Write returns and the old session closes the first device.
    EXPECT_TRUE(WaitFor([&] { return hanging->firstClosed.load(); }));
    // The first file opens again, so the old session let it go.
    ASSERT_EQ(p.Start(first, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return !p.IsPlaying(); }));
    p.Close();
    // A timed-out Close reports nothing to the user.
    EXPECT_TRUE(rig.messages.Entries().empty());
}
