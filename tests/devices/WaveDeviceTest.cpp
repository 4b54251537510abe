/*
 * Exercises the pieces under the wave devices: the auto-reset event, the buffer-size and
 * sample-layout choices, the text that picks an audio backend, the file backend's output and input
 * devices, and the input queue's dropout bookkeeping. The device tests follow one order each time:
 * open through CFileAudioBackend, Prepare each header carved from one Buffers block, then Write or
 * AddBuffer it. They then wait for WHDR_DONE and Unprepare before Close. A device signals its
 * event on open and on Reset, which is why the tests clear or check it with Wait(0).
 */
#include "devices/WaveDevice.h"
#include "DeviceTestUtil.h"
#include "core/AutoResetEvent.h"
#include "devices/BufferQueue.h"
#include "devices/FileBackend.h"
#include "devices/SampleCallback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

TEST(AutoResetEventTest, ASignalReleasesOneWaitAndThenClears)
{
    CAutoResetEvent e;
    e.Set();
    e.Set(); // two signals before a wait count once
    EXPECT_TRUE(e.Wait(0));
    const auto t0 = std::chrono::steady_clock::now();
    // The single earlier signal was consumed, so this wait must time out; the next check shows it
    // really waited, with 5 ms of slack for the timer.
    EXPECT_FALSE(e.Wait(30));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 25ms);
}

TEST(AutoResetEventTest, ASignalFromAnotherThreadWakesAWaiter)
{
    CAutoResetEvent e;
    std::thread t(
        [&]
        {
            std::this_thread::sleep_for(20ms);
            e.Set();
        });
    // The long limit only guards against a hang; the thread's Set after 20 ms is what ends the
    // wait.
    EXPECT_TRUE(e.Wait(5000));
    t.join();
}

TEST(BufferFramesForTest, GrowsWithRateAndOnSlowMachines)
{
    struct Row
    {
        const char* name;
        int rate;
        int figure;
        uint32_t frames;
    } rows[] = {
        {"8k fast", 8000, 900, 2048},     {"11025 fast", 11025, 200, 2048},
        {"16k fast", 16000, 900, 4096},   {"22050 fast", 22050, 900, 4096},
        {"44100 fast", 44100, 900, 8192}, {"48k fast", 48000, 900, 8192},
        {"96k fast", 96000, 900, 16384},  {"44100 slow", 44100, 199, 12288},
        {"8k slow", 8000, 0, 3072},
    };
    // Rows pair a rate and a figure with the expected frames. At 44100, a figure of 900 gives 8192
    // frames and 199 gives 12288, one and a half times as many, just as 8000 goes from 2048 to
    // 3072. A figure of 200 at 11025 still gives the fast 2048.
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(BufferFramesFor(r.rate, r.figure), r.frames);
    }
}

TEST(SampleKindTest, FollowsBitsAndChannels)
{
    EXPECT_EQ(SampleLayoutFor(8, 1), SampleLayout::Mono8);
    EXPECT_EQ(SampleLayoutFor(8, 2), SampleLayout::Stereo8);
    EXPECT_EQ(SampleLayoutFor(16, 1), SampleLayout::Mono16);
    EXPECT_EQ(SampleLayoutFor(16, 2), SampleLayout::Stereo16);
    // Only 8 or 16 bits in one or two channels have a layout; 24 or 32 bits give None.
    EXPECT_EQ(SampleLayoutFor(24, 2), SampleLayout::None);
    EXPECT_EQ(SampleLayoutFor(32, 1), SampleLayout::None);
}

// Each row is the text, the backend it should name and whether an error is expected. Errors come
// from an unknown key, a zero or non-numeric speed, or a stall without both parts. So do a zero or
// negative count, a file-only option on null, or an unknown backend name.
TEST(AudioBackendTest, EnvironmentTextChoosesTheBackend)
{
    struct Row
    {
        const char* text;
        const char* name;
        bool error;
    } rows[] = {
        {"", "portaudio", false},
        {"portaudio", "portaudio", false},
        {"null", "null", false},
        {"null:speed=4", "null", false},
        {"file:out=/tmp/x.wav,speed=20", "file", false},
        {"file:in=/tmp/i.wav", "file", false},
        {"file:speed=0", "none", true},
        {"file:speed=fast", "none", true},
        {"file:colour=red", "none", true},
        {"null:out=/tmp/x.wav", "none", true},
        {"file:in=/tmp/i.wav,stall=1.5:300,drop=2:4096,stall=3:10", "file", false},
        {"file:stall=1.5", "none", true},
        {"file:stall=1:0", "none", true},
        {"file:drop=x:5", "none", true},
        {"file:drop=1:-5", "none", true},
        {"null:drop=1:5", "none", true},
        {"alsa", "none", true},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        std::string error;
        auto b = CreateAudioBackend(r.text, &error);
        // Every row, failing or not, yields an object; on an error it is named none and offers no
        // output devices.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Name(), r.name);
        EXPECT_EQ(!error.empty(), r.error) << error;
        if (r.error)
        {
            EXPECT_EQ(b->OutputDeviceCount(), 0);
        }
    }
}

namespace
{
struct Buffers
{
    // Lays count headers over one contiguous block, each cleared to its own slice, so the buffers
    // sit back to back and the capture tests can read across buffer ends as one stream. The
    // vectors must not grow after this, or the headers' pointers would go stale.
    explicit Buffers(int count, uint32_t bytes) : storage(count * bytes), headers(count)
    {
        for (int i = 0; i < count; ++i)
            headers[i].Clear(storage.data() + i * bytes, bytes);
    }
    std::vector<uint8_t> storage;
    std::vector<WaveHeader> headers;
};
} // namespace

TEST(FileOutputDeviceTest, QueuedBuffersComeOutInOrderAndReturnDone)
{
    CTempDir dir;
    const std::string out = dir.File("out.wav");
    CFileAudioBackend backend(out, "", 50.0);
    CAutoResetEvent event;
    std::unique_ptr<IWaveOutDevice> dev;
    // One channel of 8 bits at 8000 Hz, so each 400-byte buffer is 400 frames.
    ASSERT_EQ(backend.OpenOutput({1, 8000, 8}, &event, dev), 0);
    EXPECT_TRUE(event.Wait(0)) << "the device announces that it is open";

    Buffers b(3, 400);
    for (int i = 0; i < 3; ++i)
    {
        std::fill_n(b.headers[i].data, 400, static_cast<uint8_t>(10 + i));
        ASSERT_EQ(dev->Prepare(b.headers[i]), 0);
        ASSERT_EQ(dev->Write(b.headers[i]), 0);
    }
    // A header already in the queue is refused rather than queued twice.
    EXPECT_EQ(dev->Write(b.headers[0]), wavecode::kStillPlaying) << "already queued";
    ASSERT_TRUE(WaitFor([&] { return (b.headers[2].flags.load() & WHDR_DONE) != 0; }));
    for (auto& h : b.headers)
    {
        // Each buffer must be marked done and out of the queue before Unprepare succeeds.
        EXPECT_EQ(h.flags.load() & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
        EXPECT_EQ(dev->Unprepare(h), 0);
    }
    EXPECT_EQ(dev->Close(), 0);
    dev.reset();

    const WaveContents w = ReadWave(out);
    ASSERT_EQ(w.data.size(), 1200u);
    // The header's data size is checked after Close and reset, and must match the 1200 bytes
    // written.
    EXPECT_EQ(w.dataSize, 1200u);
    // Buffer i/400 was filled with 10 + i/400; byte 450, for example, lies in the second buffer
    // and must be 11.
    for (size_t i = 0; i < w.data.size(); ++i)
        ASSERT_EQ(w.data[i], 10 + i / 400) << i;
}

TEST(FileOutputDeviceTest, PauseHoldsTheQueueAndResetReturnsEveryBuffer)
{
    // Empty file paths; only the device's queue behaviour is checked here.
    CFileAudioBackend backend("", "", 1.0);
    CAutoResetEvent event;
    std::unique_ptr<IWaveOutDevice> dev;
    ASSERT_EQ(backend.OpenOutput({2, 44100, 16}, &event, dev), 0);
    // Consumes the open signal so that the Wait(0) after Reset shows that Reset itself signalled.
    event.Wait(0);
    ASSERT_EQ(dev->Pause(), 0);
    Buffers b(2, 4096);
    for (auto& h : b.headers)
    {
        dev->Prepare(h);
        dev->Write(h);
    }
    // Gives a running device time to finish buffers; being paused, it must finish none.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(dev->Unprepare(b.headers[0]), wavecode::kStillPlaying) << "paused: nothing plays";
    EXPECT_EQ(dev->Close(), wavecode::kStillPlaying) << "a device holding buffers does not close";

    ASSERT_EQ(dev->Reset(), 0);
    EXPECT_TRUE(event.Wait(0));
    for (auto& h : b.headers)
    {
        EXPECT_TRUE(h.flags.load() & WHDR_DONE);
        EXPECT_EQ(dev->Unprepare(h), 0);
    }
    EXPECT_EQ(dev->Close(), 0);
}

TEST(FileInputDeviceTest, CapturesTheSourceFileLoopingAndIgnoresInputWhileStopped)
{
    CTempDir dir;
    // 300 frames whose left sample is the frame index and whose right is its bitwise complement,
    // as the checks below read them.
    const std::string in = SaveWave(dir.File("in.wav"), 2, 8000, 16, CountingFrames(300));
    CFileAudioBackend backend("", in, 50.0);
    CAutoResetEvent event;
    std::unique_ptr<IWaveInDevice> dev;
    ASSERT_EQ(backend.OpenInput({2, 8000, 16}, &event, dev), 0);
    // Two buffers of 1000 stereo 16-bit frames, 4000 bytes each.
    Buffers b(2, 1000 * 4);
    for (auto& h : b.headers)
    {
        dev->Prepare(h);
        dev->AddBuffer(h);
    }
    std::this_thread::sleep_for(40ms);
    EXPECT_EQ(b.headers[0].flags.load() & WHDR_DONE, 0u) << "not started: nothing captured";
    ASSERT_EQ(dev->Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return (b.headers[1].flags.load() & WHDR_DONE) != 0; }));
    EXPECT_EQ(b.headers[0].bytesRecorded.load(), 4000u);
    // 2000 frames of a 300-frame source: the source from its start, over and over.
    for (size_t i = 0; i < 2000; ++i)
    {
        const std::vector<uint8_t>& d = b.storage;
        // Frames 0 to 1999 span both buffers because storage is one block; frame 650, say, must
        // hold 650 % 300 = 50.
        ASSERT_EQ(Left(d, i), i % 300) << i;
        ASSERT_EQ(Right(d, i), static_cast<uint16_t>(~(i % 300))) << i;
    }
    // Stop and Reset come before Close to hand back the buffers, as the output device's Close
    // refuses while buffers are queued.
    dev->Stop();
    dev->Reset();
    EXPECT_EQ(dev->Close(), 0);
}

TEST(FileInputDeviceTest, ConvertsASourceOfAnotherLayout)
{
    CTempDir dir;
    // Mono 8-bit source: 0x80 is zero, 0xC0 is +64 steps.
    const std::string in =
        SaveWave(dir.File("in.wav"), 1, 8000, 8, std::vector<uint8_t>(100, 0xC0));
    CFileAudioBackend backend("", in, 50.0);
    CAutoResetEvent event;
    std::unique_ptr<IWaveInDevice> dev;
    ASSERT_EQ(backend.OpenInput({2, 8000, 16}, &event, dev), 0);
    Buffers b(1, 50 * 4);
    dev->Prepare(b.headers[0]);
    dev->AddBuffer(b.headers[0]);
    dev->Start();
    ASSERT_TRUE(WaitFor([&] { return (b.headers[0].flags.load() & WHDR_DONE) != 0; }));
    for (size_t i = 0; i < 50; ++i)
    {
        // 0xC0 is 64 steps above the 8-bit zero 0x80; widened to 16 bits that is 64 * 256 = 16384,
        // and the single channel is copied to both sides.
        ASSERT_EQ(Left(b.storage, i), 64 * 256);
        ASSERT_EQ(Right(b.storage, i), 64 * 256);
    }
    dev->Reset();
    EXPECT_EQ(dev->Close(), 0);
}

TEST(InputQueueTest, InputThatFindsNoBufferIsOneDropoutAtItsPlaceUntilInputIsTakenAgain)
{
    // Byte positions count what the buffers took: buffer 0 holds bytes 0 to 7 and buffer 1 starts
    // at byte 8. The first dropout therefore sits at byte 8, and the reported overflow sits at
    // byte 12, after 8 + 4 bytes were taken.
    CInputQueue q(nullptr);
    Buffers b(2, 8);
    const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (auto& h : b.headers)
        ASSERT_EQ(q.Prepare(h), wavecode::kOk);

    // Stopped: input is thrown away on purpose, no loss.
    EXPECT_EQ(q.Capture(in, 8), 0u);
    EXPECT_EQ(q.DropoutCount(), 0u);

    q.SetStarted(true);
    ASSERT_EQ(q.AddBuffer(b.headers[0]), wavecode::kOk);
    EXPECT_EQ(q.Capture(in, 6), 6u);
    // 2 bytes fit, 4 are lost; the next input finds no buffer either: the same dropout.
    EXPECT_EQ(q.Capture(in, 6), 2u);
    // Still no buffer: this loss joins the open dropout, so the count stays at one.
    EXPECT_EQ(q.Capture(in, 6), 0u);
    EXPECT_EQ(q.DropoutCount(), 1u);

    ASSERT_EQ(q.AddBuffer(b.headers[1]), wavecode::kOk);
    EXPECT_EQ(q.Capture(in, 4), 4u);
    q.NoteLoss(100); // an overflow the driver reported
    EXPECT_EQ(q.DropoutCount(), 2u);

    InputDropout d;
    EXPECT_FALSE(q.TakeDropout(7, d)) << "the first happened after byte 8";
    // A dropout is handed over only once the reader has reached its byte position, and each
    // dropout only once.
    ASSERT_TRUE(q.TakeDropout(8, d));
    EXPECT_EQ(d.atByte, 8u);
    EXPECT_FALSE(q.TakeDropout(11, d));
    ASSERT_TRUE(q.TakeDropout(12, d));
    EXPECT_EQ(d.atByte, 12u);
    EXPECT_EQ(d.lostFrames, 100u);
    // Both dropouts were taken, so nothing remains even far past them.
    EXPECT_FALSE(q.TakeDropout(1000, d));
}
