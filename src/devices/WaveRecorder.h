#pragma once
#include "core/AutoResetEvent.h"
#include "core/MessageSink.h"
#include "core/WorkerThread.h"
#include "devices/SampleCallback.h"
#include "devices/WaveDevice.h"
#include "files/AudioFile.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Whether a recording in a format may continue an existing file.
enum AppendCheck : int
{
    APPEND_OK = 0,
    APPEND_CANNOT_OPEN = 1,    // the file does not open as audio
    APPEND_LAYOUT_DIFFERS = 2, // not PCM WAVE of the same channels, rate and bits
    APPEND_NOT_WAVE = 3,       // the recording format is not WAVE: only WAVE files grow
};
// Appending only continues a PCM WAVE file of the very same layout; anything else would
// garble it. openResult, when given, gets the file's open result.
AppendCheck CanAppend(const std::string& name, const CAudioFormat& format,
                      int* openResult = nullptr);

// Captures the input device with two buffers in turn. Every captured buffer goes through the
// record hook, whether or not a file is being written, so the input is always monitored;
// recording (a new WAVE or MP3 file, or appending to a WAVE file) is a state on top of that.
class CWaveRecorder
{
public:
    static constexpr uint32_t kBufferSlack = 16;
    static constexpr int kNoDevice = -1;

    enum class State
    {
        Idle,
        Recording,
        Paused
    };

    // channels is the channel code of the recording format (1, 2 or 18 for joint stereo; the
    // device takes its low two bits). messages may be null; backend null means TESSARO_AUDIO's.
    CWaveRecorder(SampleCallback recordHook, uint32_t frames, int channels, int sampleRate,
                  int bitsPerSample, int blockAlign, IMessageSink* messages = nullptr,
                  std::shared_ptr<IAudioBackend> backend = nullptr);
    ~CWaveRecorder();
    CWaveRecorder(const CWaveRecorder&) = delete;
    CWaveRecorder& operator=(const CWaveRecorder&) = delete;

    // Owner's thread, not from the hook.
    void SetRecordHook(SampleCallback hook);
    // Owner's thread. hook runs on the worker each time a dropout of the take was noted; it
    // must not block (a window posts it to its own thread).
    void SetDropoutHook(std::function<void()> hook);
    // Owner's thread. MP3 for the next new file when encodeType is odd; quality and kbps for it.
    void SetMp3Parameters(int encodeType, int quality, int kbps);

    // Owner's thread; blocks until three buffers were handled (at most about 5 s). 0, -1 (no
    // input device, already open, or closing) or the device's code.
    int OpenDevice();
    // Owner's thread. 0, 1 not idle, 2 no device open, else the file's open code.
    int StartNewFile(const std::string& name);
    int StartAppend(const std::string& name);
    // Owner's thread, never blocks long.
    void Pause();
    void Resume();
    // Owner's thread; takes the lock, so a file is never closed in the middle of a write.
    // False when the file could not be finished (the disk filled during its last frames, its
    // sizes or its tag frame); the disk message has then been shown.
    bool StopWriting();
    // Owner's thread, never from the hook; may block up to about 9 s with a stuck driver.
    void CloseDevice();

    // Any thread, never blocks.
    bool IsRecording() const { return state_ == State::Recording; }
    bool IsPaused() const { return state_ == State::Paused; }
    bool IsDeviceOpen() const { return deviceOpen_; }
    // Seconds recorded into the file so far.
    uint32_t GetPosition() const { return fileSeconds_; }
    // The same in frames, for callers that stop after a given length.
    uint32_t GetPositionFrames() const { return fileFrames_; }
    int GetBytesPerSecond() const { return deviceFormat_.BytesPerSecond(); }
    uint32_t GetBuffersDone() const { return buffersDone_; }
    SampleLayout GetKind() const { return kind_; }
    uint32_t GetFrames() const { return frames_; }
    // Any thread, never blocks long. The dropouts of the take being recorded, or of the last
    // one until the next begins: input the device lost (an overflow, a buffer that came back
    // late, a gap in its clock) and buffers that could not be written in time, each as its
    // place in the file in frames.
    std::vector<uint64_t> GetDropouts() const;
    uint32_t GetDropoutCount() const { return dropoutCount_; }
    int GetSampleRate() const { return deviceFormat_.sampleRate; }

private:
    void Worker(const CWorkerThread::CRun& run);
    // Under the lock. 0, kStillPlaying, or another device code; message gets text to show.
    int HandleBuffer(std::string& message);
    uint32_t WriteFrames(const uint8_t* buffer, uint32_t frames);
    bool StopWritingLocked();
    // True once the worker has ended; false when it is still stuck after its time limit.
    bool StopWorker();
    int FinishOpenFile(int rc, const std::string& name, bool append);
    // Under the lock, after buffer bytes of input were handled: places the device's losses
    // up to there in the take (written says whether the buffer went into the file).
    void TakeDropouts(uint32_t bytes, bool written);
    uint8_t* Buffer(int i) { return buffers_.data() + static_cast<size_t>(i) * stride_; }

    SampleCallback recordHook_;
    const uint32_t frames_;
    const int channelCode_;
    PcmFormat deviceFormat_;
    SampleLayout kind_;
    IMessageSink* messages_;
    std::shared_ptr<IAudioBackend> backend_;

    uint32_t bytes_;
    size_t stride_;
    std::vector<uint8_t> buffers_;
    WaveHeader headers_[2];
    int current_ = 0;

    std::atomic<State> state_{State::Idle};
    std::atomic<uint32_t> buffersDone_{0};
    std::atomic<uint32_t> fileSeconds_{0};
    std::atomic<uint32_t> fileFrames_{0};
    std::atomic<bool> deviceOpen_{false};
    bool mp3_ = false;
    bool flac_ = false; // the quality is then the compression level
    int mp3Quality_ = 5;
    int mp3Kbps_ = 128;
    uint32_t framesSinceSizeUpdate_ = 0; // under the lock

    // Dropouts: bytes of device input handled so far (under the lock), the take's file and
    // whether it was appended to, and the places found (under dropLock_).
    uint64_t consumed_ = 0;
    std::string takeName_;
    bool takeAppends_ = false;
    std::function<void()> dropoutHook_;
    mutable std::mutex dropLock_;
    std::vector<uint64_t> dropouts_;
    std::atomic<uint32_t> dropoutCount_{0};

    std::atomic<bool> handlerOff_{false};
    std::atomic<bool> closing_{false};

    CAutoResetEvent event_;
    std::mutex lock_;
    CAudioFile file_;
    std::unique_ptr<IWaveInDevice> device_;
    CWorkerThread worker_;
};
