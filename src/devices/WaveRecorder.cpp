#include "devices/WaveRecorder.h"

#include "core/TerminalText.h"
#include "devices/DropoutList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
constexpr int kFirstWaitMs = 5000;
constexpr int kWorkerWaitMs = 100;
constexpr int kBuffersPerWake = 2;
constexpr uint32_t kOpenBuffers = 3;
constexpr int kOpenChecks = 100;
constexpr int kOpenCheckMs = 50;
constexpr int kWorkerExitMs = 5000;
constexpr int kCloseRetries = 20;
constexpr int kCloseRetryMs = 200;
constexpr uint32_t kMaxFrames = 1u << 20;
constexpr const char* kDiskError = "Recorder stopped: Disk Error";
constexpr const char* kMessageCaption = "Tessaro";

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

AppendCheck CanAppend(const std::string& name, const CAudioFormat& f, int* openResult)
{
    if (f.encodeType != CAudioFormat::ENCODE_WAVE) return APPEND_NOT_WAVE;
    CAudioFile probe;
    const int rc = probe.Open(name, MODE_WAVE_READ);
    if (openResult) *openResult = rc;
    if (rc != OPEN_OK) return APPEND_CANNOT_OPEN;
    const WaveFormatBlock b = probe.GetFormat();
    if (probe.GetMode() != MODE_WAVE_READ || b.formatTag != 1 || b.channels != f.ChannelCount() ||
        static_cast<int>(b.samplesPerSec) != f.sampleRate || b.bitsPerSample != f.bitsPerSample)
        return APPEND_LAYOUT_DIFFERS;
    return APPEND_OK;
}

CWaveRecorder::CWaveRecorder(SampleCallback recordHook, uint32_t frames, int channels,
                             int sampleRate, int bitsPerSample, int blockAlign,
                             IMessageSink* messages, std::shared_ptr<IAudioBackend> backend)
    : recordHook_(std::move(recordHook)), frames_(std::clamp<uint32_t>(frames, 1, kMaxFrames)),
      channelCode_(channels), deviceFormat_{channels & 3, sampleRate, bitsPerSample},
      kind_(SampleLayoutFor(bitsPerSample, channels & 3)), messages_(messages),
      backend_(backend ? std::move(backend) : CreateAudioBackendFromEnvironment())
{
    (void)blockAlign; // the device's block align follows from channels and bits
    file_.SetFormat(MakeWaveFormat(deviceFormat_.channels, sampleRate, bitsPerSample));
    bytes_ = frames_ * static_cast<uint32_t>(std::max(1, deviceFormat_.BlockAlign()));
    stride_ = bytes_ + kBufferSlack;
    buffers_.assign(stride_ * 2, 0);
}

CWaveRecorder::~CWaveRecorder()
{
    StopWriting();
    CloseDevice();
    // A worker that outlived its time limit still uses this object: wait for it.
    worker_.Stop();
}

void CWaveRecorder::SetRecordHook(SampleCallback hook)
{
    std::lock_guard lock(lock_);
    recordHook_ = std::move(hook);
}

void CWaveRecorder::SetDropoutHook(std::function<void()> hook)
{
    std::lock_guard lock(lock_);
    dropoutHook_ = std::move(hook);
}

std::vector<uint64_t> CWaveRecorder::GetDropouts() const
{
    std::lock_guard lock(dropLock_);
    return dropouts_;
}

void CWaveRecorder::SetMp3Parameters(int encodeType, int quality, int kbps)
{
    mp3_ = encodeType == CAudioFormat::ENCODE_MP3;
    flac_ = encodeType == CAudioFormat::ENCODE_FLAC;
    mp3Quality_ = quality;
    mp3Kbps_ = kbps;
}

int CWaveRecorder::OpenDevice()
{
    if (closing_ || deviceOpen_ || backend_->InputDeviceCount() == 0) return kNoDevice;
    if (int rc = backend_->InputCaps(); rc != 0) return rc;

    // A worker kept by a close that timed out gets its time once more; one that is still
    // stuck keeps the old device, and a second device is not opened beside it.
    if (!StopWorker()) return kNoDevice;
    event_.Reset();
    handlerOff_ = false;
    buffersDone_ = 0;
    worker_.Start([this](const CWorkerThread::CRun& run) { Worker(run); });

    int rc = 0;
    {
        // Held so that the worker cannot handle a buffer before both are queued.
        std::lock_guard lock(lock_);
        std::unique_ptr<IWaveInDevice> device;
        rc = backend_->OpenInput(deviceFormat_, &event_, device);
        if (rc == 0)
        {
            device_ = std::move(device);
            current_ = 0;
            consumed_ = 0;
            for (int i = 0; i < 2 && rc == 0; ++i)
            {
                headers_[i].Clear(Buffer(i), bytes_);
                rc = device_->Prepare(headers_[i]);
                if (rc == 0 && headers_[i].flags.load() != WHDR_PREPARED) rc = wavecode::kError;
            }
            for (int i = 0; i < 2 && rc == 0; ++i)
                rc = device_->AddBuffer(headers_[i]);
            if (rc == 0) rc = device_->Start();
            if (rc != 0)
            {
                device_->Reset();
                device_->Close();
                device_.reset();
            }
        }
        if (rc == 0) deviceOpen_ = true;
    }
    if (rc != 0)
    {
        // Nothing is left running after a failed open.
        handlerOff_ = true;
        StopWorker();
        return rc;
    }

    for (int i = 0; i < kOpenChecks && buffersDone_ < kOpenBuffers; ++i)
        SleepMs(kOpenCheckMs);
    return 0;
}

void CWaveRecorder::Worker(const CWorkerThread::CRun& run)
{
    event_.Wait(kFirstWaitMs); // the device announces itself when it opens
    while (!run.StopRequested())
    {
        const bool signalled = event_.Wait(kWorkerWaitMs);
        std::string message;
        {
            std::lock_guard lock(lock_);
            // A wait that timed out still takes a finished buffer: the device's open
            // announcement and its first buffers can fold into one signal of the auto-reset
            // event, and a buffer never handled is never queued again to signal once more.
            const bool done =
                signalled || (device_ && (headers_[current_].flags.load() & WHDR_DONE) != 0);
            for (int i = 0; done && i < kBuffersPerWake && !run.StopRequested(); ++i)
            {
                if (HandleBuffer(message) == wavecode::kStillPlaying) break;
            }
        }
        // Outside the lock: a message box waits for the user.
        if (!message.empty() && messages_) messages_->MessageBox(message, kMessageCaption);
    }
}

int CWaveRecorder::HandleBuffer(std::string& message)
{
    if (handlerOff_ || !device_) return 0;
    WaveHeader& h = headers_[current_];
    const int rc = device_->Unprepare(h);
    if (rc == wavecode::kStillPlaying) return rc;
    if (rc != 0)
    {
        StopWritingLocked();
        return rc;
    }
    uint8_t* buffer = Buffer(current_);
    if (recordHook_) recordHook_(buffer, frames_, kind_);

    const uint32_t bytes = h.bytesRecorded.load();
    bool taken = false;
    if (state_ == State::Recording)
    {
        // Only what was captured: a buffer handed back by a reset is partly stale.
        const uint32_t captured = bytes / static_cast<uint32_t>(deviceFormat_.BlockAlign());
        const uint32_t written = WriteFrames(buffer, captured);
        if (written < captured)
        {
            StopWritingLocked();
            message = kDiskError;
        }
        else
        {
            taken = true;
            fileSeconds_ = file_.GetPositionSeconds();
            fileFrames_ = file_.GetPosition();
            // Keep the WAVE header no more than a second behind the data, so that a recording
            // cut off by a crash or power loss stays readable up to its last second.
            framesSinceSizeUpdate_ += written;
            if (file_.GetMode() == MODE_WAVE_WRITE &&
                framesSinceSizeUpdate_ + frames_ >= static_cast<uint32_t>(deviceFormat_.sampleRate))
            {
                file_.UpdateWaveSizes();
                framesSinceSizeUpdate_ = 0;
            }
        }
    }
    TakeDropouts(bytes, taken);

    h.Clear(buffer, bytes_);
    if (device_->Prepare(h) == 0) device_->AddBuffer(h);
    current_ ^= 1;
    ++buffersDone_;
    return 0;
}

uint32_t CWaveRecorder::WriteFrames(const uint8_t* buffer, uint32_t frames)
{
    if (frames == 0) return 0;
    switch (kind_)
    {
    case SampleLayout::Mono8:
        return file_.WriteBytes(buffer, frames);
    case SampleLayout::Stereo8:
        return file_.WriteWords(reinterpret_cast<const uint16_t*>(buffer), frames);
    case SampleLayout::Mono16:
        return file_.WriteSamples16(reinterpret_cast<const int16_t*>(buffer), frames);
    case SampleLayout::Stereo16:
        return file_.WriteFrames32(reinterpret_cast<const uint32_t*>(buffer), frames);
    default:
    {
        // Wider samples go to the file as they are.
        const auto align = static_cast<uint32_t>(deviceFormat_.BlockAlign());
        return file_.WriteBytes(buffer, frames * align) / align;
    }
    }
}

void CWaveRecorder::TakeDropouts(uint32_t bytes, bool written)
{
    consumed_ += bytes;
    const auto align = static_cast<uint64_t>(std::max(1, deviceFormat_.BlockAlign()));
    const uint64_t end = fileFrames_;
    bool any = false;
    InputDropout d;
    while (device_->TakeDropout(consumed_, d))
    {
        // A loss while nothing was written (monitoring, a pause) is no place in the take.
        if (!written) continue;
        const uint64_t back = (consumed_ - d.atByte) / align;
        std::lock_guard lock(dropLock_);
        dropouts_.push_back(end > back ? end - back : 0);
        ++dropoutCount_;
        any = true;
    }
    if (any && dropoutHook_) dropoutHook_();
}

int CWaveRecorder::FinishOpenFile(int rc, const std::string& name, bool append)
{
    if (rc != 0) return rc;
    {
        std::lock_guard lock(dropLock_);
        dropouts_.clear();
        dropoutCount_ = 0;
    }
    takeName_ = name;
    takeAppends_ = append;
    // A list beside the file belonged to the take this one replaces.
    if (!append) CDropoutList::RemoveStale(name);
    fileSeconds_ = file_.GetPositionSeconds();
    fileFrames_ = file_.GetPosition();
    framesSinceSizeUpdate_ = 0;
    state_ = State::Recording;
    return 0;
}

int CWaveRecorder::StartNewFile(const std::string& name)
{
    if (state_ != State::Idle) return 1;
    if (!deviceOpen_) return 2;
    // The worker touches the file only while Recording, so it is ours here.
    file_.SetFormat(MakeWaveFormat(deviceFormat_.channels, deviceFormat_.sampleRate,
                                   deviceFormat_.bitsPerSample));
    if (mp3_)
    {
        file_.SetMp3EncodeSettings(channelCode_, deviceFormat_.sampleRate, mp3Kbps_);
        file_.SetMp3Quality(mp3Quality_);
        return FinishOpenFile(file_.Open(name, MODE_MP3_WRITE), name, false);
    }
    if (flac_)
    {
        // The encoder writes each block as it fills, so a take cut off by a crash stays
        // playable up to its last block.
        file_.SetFlacLevel(mp3Quality_);
        return FinishOpenFile(file_.Open(name, MODE_FLAC_WRITE), name, false);
    }
    return FinishOpenFile(file_.Open(name, MODE_WAVE_WRITE), name, false);
}

int CWaveRecorder::StartAppend(const std::string& name)
{
    if (state_ != State::Idle) return 1;
    if (!deviceOpen_) return 2;
    return FinishOpenFile(file_.Open(name, MODE_WAVE_MODIFY), name, true);
}

void CWaveRecorder::Pause()
{
    // Paused first, so that the buffers the reset hands back are not written.
    State s = state_;
    while (s != State::Idle && !state_.compare_exchange_weak(s, State::Paused))
    {
    }
    if (device_ && deviceOpen_)
    {
        device_->Stop();
        device_->Reset();
    }
}

void CWaveRecorder::Resume()
{
    if (device_ && deviceOpen_) device_->Start();
    State s = State::Paused;
    state_.compare_exchange_strong(s, State::Recording);
}

bool CWaveRecorder::StopWriting()
{
    bool finished = true;
    {
        std::lock_guard lock(lock_);
        if (state_ != State::Idle) finished = StopWritingLocked();
    }
    // A recording whose end could not be written is reported like any other disk failure.
    if (!finished && messages_) messages_->MessageBox(kDiskError, kMessageCaption);
    return finished;
}

bool CWaveRecorder::StopWritingLocked()
{
    state_ = State::Idle;
    // Finishes the file: exact WAVE sizes, or the encoder's last frames and its tag frame.
    const bool finished = file_.Close();
    fileSeconds_ = 0;
    fileFrames_ = 0;
    const std::vector<uint64_t> dropouts = GetDropouts();
    if (!dropouts.empty() &&
        !CDropoutList::Write(takeName_, dropouts, deviceFormat_.sampleRate, takeAppends_))
        std::fprintf(stderr, "tessaro: could not write %s\n",
                     EscapeForTerminal(CDropoutList::PathFor(takeName_)).c_str());
    return finished;
}

bool CWaveRecorder::StopWorker()
{
    return worker_.StopWithin(kWorkerExitMs);
}

void CWaveRecorder::CloseDevice()
{
    closing_ = true;
    if (state_ != State::Idle) StopWriting();
    if (deviceOpen_)
    {
        handlerOff_ = true;
        StopWorker();
        std::lock_guard lock(lock_);
        device_->Stop();
        device_->Reset();
        device_->Unprepare(headers_[0]);
        device_->Unprepare(headers_[1]);
        for (int attempt = 0; device_->Close() != 0 && attempt < kCloseRetries; ++attempt)
            SleepMs(kCloseRetryMs);
        // A worker past its time limit still runs: the device then lives until destruction.
        if (!worker_.IsRunning()) device_.reset();
        deviceOpen_ = false;
    }
    closing_ = false;
}
