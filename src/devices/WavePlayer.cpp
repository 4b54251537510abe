#include "devices/WavePlayer.h"

#include "core/TimedLock.h"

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
// Devices take 8- and 16-bit samples; wider ones are played as 16-bit.
constexpr int kDeviceBits = 16;

// Rounds samples of `width` bytes (little-endian, the value in the top bits) to 16 bits.
void NarrowSamples(const uint8_t* in, int16_t* out, size_t samples, int width)
{
    const int shift = 8 * (width - 2);
    for (size_t i = 0; i < samples; ++i)
    {
        const uint8_t* p = in + i * static_cast<size_t>(width);
        // The sign comes with the top byte.
        int64_t v = p[width - 1] >= 0x80 ? int64_t{p[width - 1]} - 256 : int64_t{p[width - 1]};
        for (int b = width - 2; b >= 0; --b)
            v = v * 256 + p[b];
        const int64_t rounded = (v + (int64_t{1} << (shift - 1))) >> shift;
        out[i] = static_cast<int16_t>(std::min<int64_t>(rounded, INT16_MAX));
    }
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

struct CWavePlayer::Session
{
    Session(const CWavePlayer& owner)
        : displayHook(owner.displayHook_), processingHook(owner.processingHook_),
          frames(owner.frames_), count(owner.count_), messages(owner.messages_),
          backend(owner.backend_)
    {
        file.SetFormat(owner.format_);
        kind = SampleLayoutFor(owner.format_.bitsPerSample, owner.format_.channels);
        bytes = frames * std::max<uint32_t>(1, owner.format_.blockAlign);
        stride = bytes + kBufferSlack;
        play.assign(stride * static_cast<size_t>(count), 0);
        display.assign(stride * static_cast<size_t>(count), 0);
        headers = std::make_unique<WaveHeader[]>(static_cast<size_t>(count));
    }
    // Only a session left to a stuck worker can still have its device here.
    ~Session() { CloseDevice(); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Worker();
    // Closes the file and the device; takes the lock.
    void CloseDevice();
    // Under the lock. 0, kStillPlaying, or a device code (message then holds the text to show).
    int Refill(std::string& message);
    uint32_t ReadInto(uint8_t* buffer);
    void ZeroBuffers();
    void UnprepareAll();
    void CloseFileLocked();
    void ShowMessage(const std::string& message);
    uint8_t* PlayBuffer(int slot) { return play.data() + static_cast<size_t>(slot) * stride; }
    uint8_t* DisplayBuffer(int slot) { return display.data() + static_cast<size_t>(slot) * stride; }

    SampleCallback displayHook;
    SampleCallback processingHook;
    const uint32_t frames;
    const int count;
    IMessageSink* const messages;
    const std::shared_ptr<IAudioBackend> backend; // the device may depend on it

    uint32_t bytes = 0; // B, bytes per buffer
    size_t stride = 0;  // B + slack
    // Files of more than 16 bits: the bytes per sample in the file (0 otherwise), and the
    // frames as read, before they are narrowed into the play buffer.
    int wideBytes = 0;
    int wideChannels = 0;
    std::vector<uint8_t> wide;
    std::vector<uint8_t> play;
    std::vector<uint8_t> display;
    std::unique_ptr<WaveHeader[]> headers;

    std::atomic<State> state{State::Idle};
    std::atomic<SampleLayout> kind{SampleLayout::None};
    std::atomic<int> writeIndex{0};
    std::atomic<int> priming{0};
    std::atomic<int> drain{0};
    std::atomic<uint32_t> lengthSeconds{0};
    std::atomic<uint32_t> fileSeconds{0}; // file position, kept for readers without the lock
    std::atomic<uint32_t> sampleRate{0};

    std::atomic<bool> stop{false};
    std::atomic<bool> suppressed{false};

    CAutoResetEvent event;
    std::timed_mutex lock;
    CAudioFile file;
    std::unique_ptr<IWaveOutDevice> device;
};

const char* ResultText(PlayerStartResult code)
{
    switch (code)
    {
    case START_OK:
        return "playing";
    case START_NO_DEVICE:
        return "no output device";
    case START_NOT_IDLE:
        return "the player is busy, or the file cannot be opened";
    case START_DEVICE_OPEN:
        return "the player still holds the output device";
    case START_BAD_FORMAT:
        return "only mono and stereo files of up to 32 bits are played";
    }
    return "the output device refused to start";
}

CWavePlayer::CWavePlayer(SampleCallback displayHook, SampleCallback processingHook, uint32_t frames,
                         const WaveFormatBlock& format, int buffers, IMessageSink* messages,
                         std::shared_ptr<IAudioBackend> backend)
    : displayHook_(std::move(displayHook)), processingHook_(std::move(processingHook)),
      frames_(std::clamp<uint32_t>(frames, 1, kMaxFrames)),
      count_(std::clamp(buffers, 1, kMaxBuffers)), messages_(messages),
      backend_(backend ? std::move(backend) : CreateAudioBackendFromEnvironment())
{
    // Sized from channels and bits, never from a block align read out of some file.
    format_ = MakeWaveFormat(format.channels, static_cast<int>(format.samplesPerSec),
                             format.bitsPerSample);
    session_ = std::make_shared<Session>(*this);
    current_ = session_.get();
}

CWavePlayer::~CWavePlayer()
{
    Stop();
    Close();
}

void CWavePlayer::SetDisplayHook(SampleCallback hook)
{
    std::lock_guard lock(session_->lock);
    displayHook_ = hook;
    session_->displayHook = std::move(hook);
}

void CWavePlayer::SetProcessingHook(SampleCallback hook)
{
    std::lock_guard lock(session_->lock);
    processingHook_ = hook;
    session_->processingHook = std::move(hook);
}

int CWavePlayer::Start(const std::string& name, uint32_t startSecond)
{
    Session& s = *session_;
    if (s.state != State::Idle) return START_NOT_IDLE;
    if (s.device) return START_DEVICE_OPEN;
    for (int i = 0; i < kClosingWaits && closing_; ++i)
        SleepMs(kClosingWaitMs);
    if (closing_) return START_NOT_IDLE;

    // No worker runs yet, so the file and the buffers are ours without the lock.
    if (int rc = s.file.Open(name, MODE_WAVE_READ); rc != OPEN_OK) return rc;
    const uint32_t length = s.file.GetDurationSeconds();
    s.file.SeekSeconds(startSecond < length ? startSecond : 0);

    // Every failure below closes the file again, so that the player can be started anew.
    auto fail = [&s](int rc)
    {
        s.file.Close();
        return rc;
    };
    for (int ask = 1; backend_->OutputDeviceCount() == 0; ++ask)
    {
        if (ask >= kDeviceAsks) return fail(kNoDevice);
        SleepMs(kDeviceAskWaitMs);
    }
    if (int rc = backend_->OutputCaps(); rc != 0) return fail(rc);

    const WaveFormatBlock f = s.file.GetFormat();
    const int fileSampleBytes = (f.bitsPerSample + 7) / 8;
    s.wideBytes = f.bitsPerSample > kDeviceBits ? fileSampleBytes : 0;
    s.wideChannels = f.channels;
    const PcmFormat pcm{f.channels, static_cast<int>(f.samplesPerSec),
                        s.wideBytes ? kDeviceBits : f.bitsPerSample};
    // The device gets mono or stereo only; a crafted file's channel count must not size the
    // buffers (65535 channels would ask for gigabytes).
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.BlockAlign() <= 0 ||
        pcm.BlockAlign() > kMaxBlockAlign || fileSampleBytes > kMaxBlockAlign / 2)
        return fail(START_BAD_FORMAT);
    // The file decides the layout; a file wider than the format given at construction gets
    // buffers of its own size (this is the owner's thread, not a refill).
    const uint32_t bytes = frames_ * static_cast<uint32_t>(pcm.BlockAlign());
    if (bytes + kBufferSlack > s.stride)
    {
        s.stride = bytes + kBufferSlack;
        s.play.assign(s.stride * static_cast<size_t>(count_), 0);
        s.display.assign(s.stride * static_cast<size_t>(count_), 0);
    }
    s.bytes = bytes;
    if (s.wideBytes)
        s.wide.resize(static_cast<size_t>(frames_) * static_cast<size_t>(f.channels) *
                      static_cast<size_t>(s.wideBytes));
    s.kind = SampleLayoutFor(pcm.bitsPerSample, pcm.channels);
    s.sampleRate = static_cast<uint32_t>(pcm.sampleRate);
    s.lengthSeconds = length;
    s.fileSeconds = s.file.GetPositionSeconds();

    s.event.Reset();
    s.suppressed = false;
    if (int rc = backend_->OpenOutput(pcm, &s.event, s.device); rc != 0)
    {
        s.device.reset();
        return fail(rc);
    }

    s.writeIndex = 0;
    s.priming = -count_;
    s.drain = 0;
    s.ZeroBuffers();
    for (int i = 0; i < count_; ++i)
        s.headers[i].Clear(s.PlayBuffer(i), s.bytes);
    s.state = State::Playing;

    s.device->Restart();
    s.event.Set(); // the worker fills the queue at once
    s.stop = false;
    // The worker holds its own reference, so a session it cannot leave stays alive for it;
    // a worker given up by Close closes that session's device and file when it ends.
    worker_.Start([session = session_](const CWorkerThread::CRun&) { session->Worker(); },
                  [session = session_] { session->CloseDevice(); });
    return START_OK;
}

void CWavePlayer::Session::Worker()
{
    while (!stop)
    {
        if (!event.Wait(kWorkerWaitMs)) continue;
        std::string message;
        {
            std::lock_guard guard(lock);
            for (int i = 0; i < count && !stop; ++i)
            {
                if (Refill(message) == kStillPlaying) break;
            }
        }
        // Shown outside the lock: a message box waits for the user.
        ShowMessage(message);
    }
}

void CWavePlayer::Session::CloseDevice()
{
    std::lock_guard guard(lock);
    CloseFileLocked();
    if (!device) return;
    device->Reset();
    UnprepareAll();
    for (int attempt = 0; device->Close() != 0 && attempt < kCloseRetries; ++attempt)
        SleepMs(kCloseRetryMs);
    device.reset();
}

int CWavePlayer::Session::Refill(std::string& message)
{
    if (suppressed || !device) return 0;
    const int w = writeIndex;
    WaveHeader& h = headers[w];
    if (priming >= 0)
    {
        const int rc = device->Unprepare(h);
        if (rc == kStillPlaying) return kStillPlaying;
        if (rc != 0)
        {
            char text[64];
            std::snprintf(text, sizeof text, "Sound device error # %d", rc);
            message = text;
            CloseFileLocked();
            state = State::Idle;
            return rc;
        }
    }
    if (state == State::Draining)
    {
        if (drain.fetch_sub(1) - 1 < 1) state = State::Idle;
    }

    const SampleLayout k = kind;
    uint8_t* buffer = PlayBuffer(w);
    std::memset(buffer, (k == SampleLayout::Mono8 || k == SampleLayout::Stereo8) ? kSilence8 : 0,
                bytes);
    // A paused player refills only after a seek; it reads the new second then, so that the
    // resume sounds from there at once instead of after a queue of silence.
    const State st = state;
    if (st == State::Playing || (st == State::Paused && file.GetMode() != MODE_CLOSED))
    {
        const uint32_t got = ReadInto(buffer);
        fileSeconds = file.GetPositionSeconds();
        if (got < frames)
        {
            CloseFileLocked();
            drain = count;
            // A paused player stays paused; it drains after the resume.
            State playing = State::Playing;
            state.compare_exchange_strong(playing, State::Draining);
        }
    }
    std::memcpy(DisplayBuffer(w), buffer, bytes);

    int shown;
    if (priming < 0)
    {
        shown = w;
        ++priming;
    }
    else
        shown = (w + 1) % count;

    // A worker that was given up while it hung in a call calls its owner's hooks no more.
    if (displayHook && !stop) displayHook(DisplayBuffer(shown), frames, k);
    if (processingHook && !stop) processingHook(buffer, frames, k);

    h.Clear(buffer, bytes);
    if (device->Prepare(h) == 0) device->Write(h);
    writeIndex = (w + 1) % count;
    return 0;
}

uint32_t CWavePlayer::Session::ReadInto(uint8_t* buffer)
{
    if (wideBytes)
    {
        const uint32_t frameBytes = static_cast<uint32_t>(wideBytes * wideChannels);
        const uint32_t got = file.ReadBytes(wide.data(), frames * frameBytes) / frameBytes;
        NarrowSamples(wide.data(), reinterpret_cast<int16_t*>(buffer),
                      static_cast<size_t>(got) * static_cast<size_t>(wideChannels), wideBytes);
        return got;
    }
    switch (kind.load())
    {
    case SampleLayout::Mono8:
        return file.ReadBytes(buffer, frames);
    case SampleLayout::Stereo8:
        return file.ReadWords(reinterpret_cast<uint16_t*>(buffer), frames);
    case SampleLayout::Mono16:
        return file.ReadSamples16(reinterpret_cast<int16_t*>(buffer), frames);
    case SampleLayout::Stereo16:
        return file.ReadFrames32(reinterpret_cast<uint32_t*>(buffer), frames);
    default:
        return 0; // widths the player does not read end at once and drain silence
    }
}

void CWavePlayer::Session::ZeroBuffers()
{
    std::fill(play.begin(), play.end(), 0);
    std::fill(display.begin(), display.end(), 0);
}

void CWavePlayer::Session::UnprepareAll()
{
    for (int i = 0; i < count; ++i)
        device->Unprepare(headers[i]);
}

void CWavePlayer::Session::CloseFileLocked()
{
    file.Close();
    fileSeconds = 0;
}

void CWavePlayer::Session::ShowMessage(const std::string& message)
{
    if (!message.empty() && messages && !stop) messages->MessageBox(message, kMessageCaption);
}

void CWavePlayer::Stop()
{
    Session& s = *session_;
    std::lock_guard lock(s.lock);
    s.state = State::Idle;
    s.CloseFileLocked();
    if (s.device)
    {
        s.device->Reset();
        s.device->Pause();
        s.ZeroBuffers();
    }
}

void CWavePlayer::Close()
{
    closing_ = true;
    Session& s = *session_;
    s.suppressed = true;
    s.stop = true;
    if (s.device)
    {
        // One time limit for the lock and the worker's end: a worker hanging inside a
        // refill holds the lock.
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kWorkerExitMs);
        const auto left = [&deadline]
        {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        };
        worker_.RequestStop();
        if (auto lock = TryLockFor(s.lock, left()))
        {
            s.device->Reset();
            s.UnprepareAll();
            // The worker is outside its refills now and never reads again.
            s.CloseFileLocked();
        }
        if (!worker_.StopWithin(static_cast<int>(left().count())) && worker_.LeaveBehind())
        {
            // The worker is stuck: it keeps this session and closes the device and the file
            // when it ends. The player forgets them and can be started again.
            retired_.push_back(session_);
            session_ = std::make_shared<Session>(*this);
            current_.store(session_.get(), std::memory_order_release);
        }
        else
        {
            for (int attempt = 0; s.device->Close() != 0 && attempt < kCloseRetries; ++attempt)
                SleepMs(kCloseRetryMs);
            s.device.reset();
        }
    }
    Stop();
    closing_ = false;
}

void CWavePlayer::Pause()
{
    Session& s = *session_;
    if (s.device) s.device->Pause();
    State st = s.state;
    while (st != State::Idle && !s.state.compare_exchange_weak(st, State::Paused))
    {
    }
}

void CWavePlayer::Resume()
{
    Session& s = *session_;
    if (s.device) s.device->Restart();
    State st = State::Paused;
    s.state.compare_exchange_strong(st, State::Playing);
}

void CWavePlayer::Seek(uint32_t second)
{
    Session& s = Current();
    const State st = s.state;
    if (st != State::Playing && st != State::Paused) return;
    std::string message;
    {
        std::lock_guard lock(s.lock);
        if (!s.device) return;
        s.file.SeekSeconds(second);
        s.fileSeconds = s.file.GetPositionSeconds();
        s.device->Reset();
        s.UnprepareAll();
        s.ZeroBuffers();
        s.priming = -count_;
        s.writeIndex = 0;
        if (s.state == State::Playing) s.device->Restart();
        s.Refill(message);
        s.Refill(message);
    }
    s.ShowMessage(message);
}

int CWavePlayer::GetPosition() const
{
    const Session& s = Current();
    const uint32_t rate = s.sampleRate;
    if (rate == 0) return 0;
    const double bufferSeconds = static_cast<double>(frames_) / rate;
    long long position = 0;
    switch (s.state.load())
    {
    case State::Draining:
        position = static_cast<long long>(s.lengthSeconds) -
                   static_cast<long long>(bufferSeconds * s.drain);
        break;
    case State::Playing:
    case State::Paused:
    {
        const int priming = s.priming;
        const int queued = priming < 0 ? count_ - s.writeIndex + priming : count_;
        position =
            static_cast<long long>(s.fileSeconds) - static_cast<long long>(bufferSeconds * queued);
        break;
    }
    case State::Idle:
        return 0;
    }
    // The queue correction can exceed what was read from a short file; a position is never
    // negative.
    return static_cast<int>(std::max(0LL, position));
}

bool CWavePlayer::IsPlaying() const
{
    const State s = Current().state;
    return s == State::Playing || s == State::Draining;
}

bool CWavePlayer::IsPaused() const
{
    return Current().state == State::Paused;
}

CWavePlayer::State CWavePlayer::GetState() const
{
    return Current().state.load(std::memory_order_acquire);
}

SampleLayout CWavePlayer::GetKind() const
{
    return Current().kind.load(std::memory_order_acquire);
}
