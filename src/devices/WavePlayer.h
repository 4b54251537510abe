#pragma once
#include "core/MessageSink.h"
#include "core/WorkerThread.h"
#include "devices/SampleCallback.h"
#include "devices/WaveDevice.h"
#include "files/AudioFile.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Results of CWavePlayer::Start. Besides these, the file's open results (OpenResult) and
// the device's codes (wavecode) pass through unchanged, so 1 may also mean that the file
// cannot be opened; the numbers are fixed.
enum PlayerStartResult : int
{
    START_NO_DEVICE = -1, // no output device
    START_OK = 0,
    START_NOT_IDLE = 1,                      // playing already, or still closing
    START_DEVICE_OPEN = 2,                   // the player still holds an open device
    START_BAD_FORMAT = wavecode::kBadFormat, // not mono or stereo, or too wide for the device
};

// One line for a Start result, for messages and logs.
const char* ResultText(PlayerStartResult code);

// Streams one audio file to the output device through a ring of N buffers. A worker thread,
// woken by the device's buffer-done event, refills each buffer as it comes back and hands it
// to two hooks: the display hook gets a copy of the samples sounding now, the processing hook
// the buffer about to be queued, to change in place. One player serves one playback.
class CWavePlayer
{
public:
    static constexpr int kMaxBuffers = 32;
    static constexpr uint32_t kBufferSlack = 128; // bytes beyond each buffer, as allocated
    static constexpr int kStillPlaying = wavecode::kStillPlaying;
    static constexpr int kNoDevice = START_NO_DEVICE;

    enum class State
    {
        Idle,
        Playing,
        Paused,
        Draining
    };

    // frames: F, frames per buffer (BufferFramesFor); buffers: N, cut to 1..32. messages may be
    // null (worker errors are then dropped); backend null means the one TESSARO_AUDIO names.
    CWavePlayer(SampleCallback displayHook, SampleCallback processingHook, uint32_t frames,
                const WaveFormatBlock& format, int buffers, IMessageSink* messages = nullptr,
                std::shared_ptr<IAudioBackend> backend = nullptr);
    ~CWavePlayer();
    CWavePlayer(const CWavePlayer&) = delete;
    CWavePlayer& operator=(const CWavePlayer&) = delete;

    // Owner's thread, not from a hook (they take the lock the hooks run under).
    void SetDisplayHook(SampleCallback hook);
    void SetProcessingHook(SampleCallback hook);

    // Owner's thread; may block up to about 3 s while waiting for a device. A PlayerStartResult,
    // the file's open code or the device's code.
    int Start(const std::string& name, uint32_t startSecond);
    // Owner's thread; takes the lock. Idle, file closed, device kept open and paused.
    void Stop();
    // Owner's thread, never from a hook; may block up to about 9 s with a stuck driver.
    void Close();
    // Owner's thread, never blocks.
    void Pause();
    void Resume();
    // Owner's or a remote client's thread; takes the lock. Only while Playing or Paused.
    void Seek(uint32_t second);

    // Any thread, hooks included; never blocks.
    int GetPosition() const;
    bool IsPlaying() const;
    bool IsPaused() const;
    State GetState() const;
    SampleLayout GetKind() const;
    uint32_t GetFrames() const { return frames_; }
    int GetBufferCount() const { return count_; }

private:
    // Everything one worker touches: its device, file, buffers, lock and flags. A worker that
    // outlives Close's time limit keeps its session (and with it the device and the file)
    // until it ends; the player goes on with a fresh one.
    struct Session;

    Session& Current() const { return *current_.load(std::memory_order_acquire); }

    SampleCallback displayHook_;
    SampleCallback processingHook_;
    const uint32_t frames_;
    const int count_;
    WaveFormatBlock format_;
    IMessageSink* messages_;
    std::shared_ptr<IAudioBackend> backend_;

    std::atomic<bool> closing_{false};
    std::shared_ptr<Session> session_;       // owner's thread only
    std::atomic<Session*> current_{nullptr}; // session_, for every thread
    std::vector<std::shared_ptr<Session>>
        retired_; // left to stuck workers; kept so readers stay valid
    CWorkerThread worker_;
};
