#include "devices/WavePlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kWorkerWaitMs = 100;
constexpr int kClosingWaits = 10;
constexpr int kClosingWaitMs = 100;
constexpr int kDeviceAsks = 21;
constexpr int kDeviceAskWaitMs = 100;
constexpr int kWorkerExitMs = 5000;
constexpr int kCloseRetries = 20;
constexpr int kCloseRetryMs = 200;
constexpr uint32_t kMaxFrames = 1u << 20;
// Two channels of at most 32 bits: the widest frame a device is asked to take.
constexpr int kMaxBlockAlign = 8;
// Silence of the unsigned 8-bit kinds as this player writes it: 127, one step below the
// midpoint, which nobody can hear.
constexpr uint8_t kSilence8 = 0x7F;
constexpr const char* kMessageCaption = "Tessaro";

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

CWavePlayer::CWavePlayer(SampleCallback displayHook, SampleCallback processingHook, uint32_t frames,
                         const WaveFormatBlock& format, int buffers, IMessageSink* messages,
                         std::shared_ptr<IAudioBackend> backend)
    : displayHook_(std::move(displayHook)), processingHook_(std::move(processingHook)),
      frames_(std::clamp<uint32_t>(frames, 1, kMaxFrames)), count_(std::clamp(buffers, 1, kMaxBuffers)),
      messages_(messages), backend_(backend ? std::move(backend) : CreateAudioBackendFromEnvironment())
{
    // Sized from channels and bits, never from a block align read out of some file.
    format_ = MakeWaveFormat(format.channels, static_cast<int>(format.samplesPerSec), format.bitsPerSample);
    file_.SetFormat(format_);
    kind_ = SampleKindFor(format_.bitsPerSample, format_.channels);
    bytes_ = frames_ * std::max<uint32_t>(1, format_.blockAlign);
    stride_ = bytes_ + kBufferSlack;
    play_.assign(stride_ * static_cast<size_t>(count_), 0);
    display_.assign(stride_ * static_cast<size_t>(count_), 0);
    headers_ = std::make_unique<WaveHeader[]>(static_cast<size_t>(count_));
}

CWavePlayer::~CWavePlayer()
{
    Stop();
    Close();
    // A worker that outlived Close's time limit still uses this object: wait for it.
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void CWavePlayer::SetDisplayHook(SampleCallback hook)
{
    std::lock_guard lock(lock_);
    displayHook_ = std::move(hook);
}

void CWavePlayer::SetProcessingHook(SampleCallback hook)
{
    std::lock_guard lock(lock_);
    processingHook_ = std::move(hook);
}

int CWavePlayer::Start(const std::string& name, uint32_t startSecond)
{
    if (state_ != State::Idle) return 1;
    if (device_) return 2;
    for (int i = 0; i < kClosingWaits && closing_; ++i) SleepMs(kClosingWaitMs);
    if (closing_) return 1;

    // No worker runs yet, so the file and the buffers are ours without the lock.
    if (int rc = file_.Open(name, MODE_WAVE_READ); rc != 0) return rc;
    const uint32_t length = file_.GetDurationSeconds();
    file_.SeekSeconds(startSecond < length ? startSecond : 0);

    // Every failure below closes the file again, so that the player can be started anew.
    auto fail = [this](int rc) {
        file_.Close();
        return rc;
    };
    for (int ask = 1; backend_->OutputDeviceCount() == 0; ++ask)
    {
        if (ask >= kDeviceAsks) return fail(kNoDevice);
        SleepMs(kDeviceAskWaitMs);
    }
    if (int rc = backend_->OutputCaps(); rc != 0) return fail(rc);

    const WaveFormatBlock f = file_.GetFormat();
    const PcmFormat pcm{f.channels, static_cast<int>(f.samplesPerSec), f.bitsPerSample};
    // The device gets mono or stereo only; a crafted file's channel count must not size the
    // buffers (65535 channels would ask for gigabytes).
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.BlockAlign() <= 0 || pcm.BlockAlign() > kMaxBlockAlign)
        return fail(wavecode::kBadFormat);
    // The file decides the layout; a file wider than the format given at construction gets
    // buffers of its own size (this is the owner's thread, not a refill).
    const uint32_t bytes = frames_ * static_cast<uint32_t>(pcm.BlockAlign());
    if (bytes + kBufferSlack > stride_)
    {
        stride_ = bytes + kBufferSlack;
        play_.assign(stride_ * static_cast<size_t>(count_), 0);
        display_.assign(stride_ * static_cast<size_t>(count_), 0);
    }
    bytes_ = bytes;
    kind_ = SampleKindFor(pcm.bitsPerSample, pcm.channels);
    sampleRate_ = static_cast<uint32_t>(pcm.sampleRate);
    lengthSeconds_ = length;
    fileSeconds_ = file_.GetPositionSeconds();

    event_.Reset();
    suppressed_ = false;
    if (int rc = backend_->OpenOutput(pcm, &event_, device_); rc != 0)
    {
        device_.reset();
        return fail(rc);
    }

    writeIndex_ = 0;
    priming_ = -count_;
    drain_ = 0;
    ZeroBuffers();
    for (int i = 0; i < count_; ++i) headers_[i].Clear(PlayBuffer(i), bytes_);
    state_ = State::Playing;

    device_->Restart();
    event_.Set(); // the worker fills the queue at once
    stop_ = false;
    workerDone_ = false;
    workerExit_.Reset();
    worker_ = std::thread([this] { Worker(); });
    return 0;
}

void CWavePlayer::Worker()
{
    while (!stop_)
    {
        if (!event_.Wait(kWorkerWaitMs)) continue;
        std::string message;
        {
            std::lock_guard lock(lock_);
            for (int i = 0; i < count_ && !stop_; ++i)
            {
                if (Refill(message) == kStillPlaying) break;
            }
        }
        // Shown outside the lock: a message box waits for the user.
        ShowMessage(message);
    }
    workerDone_ = true;
    workerExit_.Set();
}

int CWavePlayer::Refill(std::string& message)
{
    if (suppressed_ || !device_) return 0;
    const int w = writeIndex_;
    WaveHeader& h = headers_[w];
    if (priming_ >= 0)
    {
        const int rc = device_->Unprepare(h);
        if (rc == kStillPlaying) return kStillPlaying;
        if (rc != 0)
        {
            char text[64];
            std::snprintf(text, sizeof text, "MMSYSTEM Error # %d", rc);
            message = text;
            CloseFileLocked();
            state_ = State::Idle;
            return rc;
        }
    }
    if (state_ == State::Draining)
    {
        if (drain_.fetch_sub(1) - 1 < 1) state_ = State::Idle;
    }

    const SampleKind kind = kind_;
    uint8_t* play = PlayBuffer(w);
    std::memset(play, (kind == Mono8 || kind == Stereo8) ? kSilence8 : 0, bytes_);
    // A paused player refills only after a seek; it reads the new second then, so that the
    // resume sounds from there at once instead of after a queue of silence.
    const State s = state_;
    if (s == State::Playing || (s == State::Paused && file_.GetMode() != MODE_CLOSED))
    {
        const uint32_t got = ReadInto(play);
        fileSeconds_ = file_.GetPositionSeconds();
        if (got < frames_)
        {
            CloseFileLocked();
            drain_ = count_;
            // A paused player stays paused; it drains after the resume.
            State playing = State::Playing;
            state_.compare_exchange_strong(playing, State::Draining);
        }
    }
    std::memcpy(DisplayBuffer(w), play, bytes_);

    int shown;
    if (priming_ < 0)
    {
        shown = w;
        ++priming_;
    }
    else
        shown = (w + 1) % count_;

    if (displayHook_) displayHook_(DisplayBuffer(shown), frames_, kind);
    if (processingHook_) processingHook_(play, frames_, kind);

    h.Clear(play, bytes_);
    if (device_->Prepare(h) == 0) device_->Write(h);
    writeIndex_ = (w + 1) % count_;
    return 0;
}

uint32_t CWavePlayer::ReadInto(uint8_t* buffer)
{
    switch (kind_.load())
    {
    case Mono8:
        return file_.ReadBytes(buffer, frames_);
    case Stereo8:
        return file_.ReadWords(reinterpret_cast<uint16_t*>(buffer), frames_);
    case Mono16:
        return file_.ReadSamples16(reinterpret_cast<int16_t*>(buffer), frames_);
    case Stereo16:
        return file_.ReadFrames32(reinterpret_cast<uint32_t*>(buffer), frames_);
    default:
        return 0; // widths the player does not read end at once and drain silence
    }
}

void CWavePlayer::ZeroBuffers()
{
    std::fill(play_.begin(), play_.end(), 0);
    std::fill(display_.begin(), display_.end(), 0);
}

void CWavePlayer::UnprepareAll()
{
    for (int i = 0; i < count_; ++i) device_->Unprepare(headers_[i]);
}

void CWavePlayer::CloseFileLocked()
{
    file_.Close();
    fileSeconds_ = 0;
}

void CWavePlayer::ShowMessage(const std::string& message)
{
    if (!message.empty() && messages_) messages_->MessageBox(message, kMessageCaption);
}

void CWavePlayer::Stop()
{
    std::lock_guard lock(lock_);
    state_ = State::Idle;
    CloseFileLocked();
    if (device_)
    {
        device_->Reset();
        device_->Pause();
        ZeroBuffers();
    }
}

void CWavePlayer::Close()
{
    closing_ = true;
    suppressed_ = true;
    stop_ = true;
    if (device_)
    {
        {
            std::lock_guard lock(lock_);
            device_->Reset();
            UnprepareAll();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWorkerExitMs);
        while (!workerDone_ && std::chrono::steady_clock::now() < deadline) workerExit_.Wait(kWorkerWaitMs);
        const bool joined = workerDone_ && worker_.joinable();
        if (joined) worker_.join();
        for (int attempt = 0; device_->Close() != 0 && attempt < kCloseRetries; ++attempt) SleepMs(kCloseRetryMs);
        // A worker past its time limit may still touch the device: then it lives until destruction.
        if (joined || !worker_.joinable()) device_.reset();
    }
    Stop();
    closing_ = false;
}

void CWavePlayer::Pause()
{
    if (device_) device_->Pause();
    State s = state_;
    while (s != State::Idle && !state_.compare_exchange_weak(s, State::Paused)) {}
}

void CWavePlayer::Resume()
{
    if (device_) device_->Restart();
    State s = State::Paused;
    state_.compare_exchange_strong(s, State::Playing);
}

void CWavePlayer::Seek(uint32_t second)
{
    const State s = state_;
    if (s != State::Playing && s != State::Paused) return;
    std::string message;
    {
        std::lock_guard lock(lock_);
        if (!device_) return;
        file_.SeekSeconds(second);
        fileSeconds_ = file_.GetPositionSeconds();
        device_->Reset();
        UnprepareAll();
        ZeroBuffers();
        priming_ = -count_;
        writeIndex_ = 0;
        if (state_ == State::Playing) device_->Restart();
        Refill(message);
        Refill(message);
    }
    ShowMessage(message);
}

int CWavePlayer::GetPosition() const
{
    const uint32_t rate = sampleRate_;
    if (rate == 0) return 0;
    const double bufferSeconds = static_cast<double>(frames_) / rate;
    long long position = 0;
    switch (state_.load())
    {
    case State::Draining:
        position = static_cast<long long>(lengthSeconds_) - static_cast<long long>(bufferSeconds * drain_);
        break;
    case State::Playing:
    case State::Paused:
    {
        const int priming = priming_;
        const int queued = priming < 0 ? count_ - writeIndex_ + priming : count_;
        position = static_cast<long long>(fileSeconds_) - static_cast<long long>(bufferSeconds * queued);
        break;
    }
    case State::Idle:
        return 0;
    }
    // The queue correction can exceed what was read from a short file; a position is never negative.
    return static_cast<int>(std::max(0LL, position));
}

bool CWavePlayer::IsPlaying() const
{
    const State s = state_;
    return s == State::Playing || s == State::Draining;
}

bool CWavePlayer::IsPaused() const { return state_ == State::Paused; }
