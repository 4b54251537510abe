/*
 * Implements an audio backend on PortAudio: it counts and lists devices, keeps a chosen output and
 * input device by name, and opens one-direction streams wrapped as wave-out and wave-in devices.
 * Each open stream and the backend's scan hold their own CPaSession, a library reference, and
 * every set-up or stream call runs under the one mutex from PaMutex. The engine fills or empties a
 * COutputQueue or CInputQueue through Prepare, Write and AddBuffer, while the sound-card callback
 * only moves bytes between that queue and the stream. Input timestamps are watched for gaps, which
 * are reported as losses, and probing is kept quiet unless debug output is asked for.
 */
#include "devices/PortAudioBackend.h"

#include "devices/BufferQueue.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// How long Reset lets the callback hand back the queued buffers before it aborts the stream and
// empties the queue itself.
constexpr int kResetWaitMs = 1000;
// Jitter of the device clock between two input buffers that is not yet a gap.
constexpr double kClockSlackSeconds = 0.005;
// Counts and caps reuse a scan younger than this; ListDevices always rescans.
constexpr auto kRescanInterval = std::chrono::seconds(1);

// PortAudio's set-up and stream calls are not thread-safe; engines may call from several threads.
std::mutex& PaMutex()
{
    // Constructed on first use, so streams and the backend share it whatever the order of static
    // initialisation.
    static std::mutex m;
    return m;
}

// Read on each call: a set, non-empty value other than "0" turns debug output on, so "1" enables
// it while "0" or "" keep probing quiet.
bool Verbose()
{
    const char* v = std::getenv("TESSARO_AUDIO_DEBUG");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Installed as ALSA's error handler, it drops every message.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Sends the process's stderr to /dev/null while probing: JACK and ALSA plug-ins print a wall
// of text when there is no card or server, which means nothing to the user.
class CQuietStderr
{
public:
    // In debug mode nothing is redirected and saved_ stays -1, so the destructor does nothing. The
    // flush sends text already buffered to the real stderr first. If open fails, stderr is left as
    // it was and the saved copy is restored harmlessly later.
    CQuietStderr()
    {
        if (Verbose()) return;
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~CQuietStderr()
    {
        // Text written while quiet is flushed into /dev/null before the saved descriptor is put
        // back and its copy closed.
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    CQuietStderr(const CQuietStderr&) = delete;
    CQuietStderr& operator=(const CQuietStderr&) = delete;

private:
    int saved_ = -1;
};

} // namespace

// One reference on the PortAudio library (it counts them itself). Call with PaMutex held.
class CPaSession
{
public:
    CPaSession()
    {
        // The handler is installed before Pa_Initialize, which probes the cards, and is left in
        // place afterwards.
        if (!Verbose()) snd_lib_error_set_handler(QuietAlsaError);
        CQuietStderr quiet;
        ok_ = Pa_Initialize() == paNoError;
    }
    ~CPaSession()
    {
        // Only a successful Pa_Initialize is balanced by Pa_Terminate, so the library's count
        // stays even.
        if (ok_) Pa_Terminate();
    }
    CPaSession(const CPaSession&) = delete;
    CPaSession& operator=(const CPaSession&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_ = false;
};

namespace
{
// Any PortAudio error not listed, host errors included, becomes kNoDriver.
int ToWaveCode(PaError e)
{
    switch (e)
    {
    case paNoError:
        return wavecode::kOk;
    case paInvalidDevice:
    case paDeviceUnavailable:
        return wavecode::kAllocated;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
        return wavecode::kBadFormat;
    case paInsufficientMemory:
        return wavecode::kNoMem;
    default:
        return wavecode::kNoDriver;
    }
}

// The device of that name offering the direction, else the default. Call with PaMutex held
// and the library up. A device that went since it was chosen gives way to the default here
// without a word: the choice was reported when it was made.
PaDeviceIndex DeviceFor(bool output, const std::string& name)
{
    // An empty name skips the search. A device of that name without channels in the wanted
    // direction is passed over, so with duplicate names the first one offering the direction wins.
    // With no match the result is the default, which may itself be paNoDevice.
    if (!name.empty())
    {
        const int n = Pa_GetDeviceCount();
        for (int i = 0; i < n; ++i)
        {
            const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
            if (d && d->name && name == d->name &&
                (output ? d->maxOutputChannels : d->maxInputChannels) > 0)
                return i;
        }
    }
    return output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
}

// Returns false for any other width and leaves f unchanged; 8-bit is the only unsigned format.
bool SampleFormatFor(int bits, PaSampleFormat& f)
{
    switch (bits)
    {
    case 8:
        f = paUInt8;
        return true;
    case 16:
        f = paInt16;
        return true;
    case 24:
        f = paInt24;
        return true;
    case 32:
        f = paInt32;
        return true;
    default:
        return false;
    }
}

// An open PortAudio stream in one direction; owns the stream and a library reference.
template <typename Queue> class CPaStream
{
public:
    CPaStream(const PcmFormat& f, CAutoResetEvent* event, std::string device)
        : format_(f), device_(std::move(device)), queue_(event)
    {
    }
    ~CPaStream() { CloseStream(); }
    CPaStream(const CPaStream&) = delete;
    CPaStream& operator=(const CPaStream&) = delete;

    // The library reference is taken before anything else; after a later failure it stays held
    // until the destructor's CloseStream releases it. The stream is started at once, so an output
    // stream plays silence from its empty queue until buffers are written.
    int Open(bool output)
    {
        std::lock_guard lock(PaMutex());
        session_ = std::make_unique<CPaSession>();
        if (!session_->Ok()) return wavecode::kNoDriver;
        PaStreamParameters p{};
        p.device = DeviceFor(output, device_);
        if (p.device == paNoDevice) return wavecode::kBadDeviceId;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(p.device);
        if (info == nullptr) return wavecode::kBadDeviceId;
        p.channelCount = format_.channels;
        if (!SampleFormatFor(format_.bitsPerSample, p.sampleFormat)) return wavecode::kBadFormat;
        // The default high latency is used, trading delay for fewer dropouts.
        p.suggestedLatency =
            output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
        CQuietStderr quiet;
        // The unused direction gets nullptr; frames per buffer are left to the host, so the
        // callback's buffer size may vary. this is the callback's user data, so the object must
        // not move while the stream exists.
        PaError e = Pa_OpenStream(&stream_, output ? nullptr : &p, output ? &p : nullptr,
                                  format_.sampleRate, paFramesPerBufferUnspecified, paNoFlag,
                                  &CPaStream::Callback, this);
        if (e != paNoError)
        {
            stream_ = nullptr;
            return ToWaveCode(e);
        }
        e = Pa_StartStream(stream_);
        if (e != paNoError)
        {
            // A stream that opened but would not start is closed, so stream_ is only kept for a
            // running stream.
            Pa_CloseStream(stream_);
            stream_ = nullptr;
            return ToWaveCode(e);
        }
        return wavecode::kOk;
    }

    // Asks the callback to hand back every buffer; when it does not run any more (a lost
    // device), stops the stream so that the queue can be emptied here.
    int Reset()
    {
        // When the callback does not return the buffers in time, the stream is aborted so nothing
        // touches the queue while ResetDirect empties it on this thread, then restarted. Both
        // paths report kOk.
        if (queue_.RequestReset(kResetWaitMs)) return wavecode::kOk;
        std::lock_guard lock(PaMutex());
        if (stream_) Pa_AbortStream(stream_);
        queue_.ResetDirect();
        if (stream_) Pa_StartStream(stream_);
        return wavecode::kOk;
    }

    int Close()
    {
        // Close is refused while buffers are queued; with none left, drain lets the host play out
        // what it already holds.
        if (queue_.HasQueued()) return wavecode::kStillPlaying;
        CloseStream(true);
        return wavecode::kOk;
    }

    Queue& GetQueue() { return queue_; }

private:
    // drain: let the host play what it already holds (the end of a file) before closing.
    void CloseStream(bool drain = false)
    {
        std::lock_guard lock(PaMutex());
        if (stream_)
        {
            // A failed Pa_StopStream falls back to an abort, so the stream is always stopped
            // before it is closed.
            if (!drain || Pa_StopStream(stream_) != paNoError) Pa_AbortStream(stream_);
            Pa_CloseStream(stream_);
            stream_ = nullptr;
        }
        // The library reference is released only after the stream is closed.
        session_.reset();
    }

    // Sound-card thread: moves samples through the queue, nothing else.
    static int Callback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags status,
                        void* user)
    {
        auto* self = static_cast<CPaStream*>(user);
        // For example, 512 frames of 16-bit stereo, block align 4, give 2048 bytes.
        const auto bytes =
            static_cast<uint32_t>(frames) * static_cast<uint32_t>(self->format_.BlockAlign());
        if constexpr (std::is_same_v<Queue, COutputQueue>)
        {
            (void)input;
            auto* out = static_cast<uint8_t*>(output);
            const uint32_t got = self->queue_.Pull(out, bytes);
            // Pull may return fewer bytes than asked (queue empty or paused); the rest is silence,
            // 0x80 being the midpoint of unsigned 8-bit and 0 of the signed formats. If 1500 of
            // 2048 bytes arrive, 548 bytes of silence follow.
            std::memset(out + got, self->format_.bitsPerSample == 8 ? 0x80 : 0, bytes - got);
        }
        else
        {
            (void)output;
            // An overflow is noted as a loss of unknown length (0 frames); a call without input
            // still reaches the queue as an empty push.
            if (status & paInputOverflow) self->queue_.NoteLoss(0);
            if (time) self->WatchClock(time->inputBufferAdcTime, frames);
            if (input)
                self->queue_.Capture(static_cast<const uint8_t*>(input), bytes);
            else
                self->queue_.Push(nullptr, 0);
        }
        return paContinue;
    }

    // Sound-card thread: a buffer that starts well after the previous one ended on the
    // device's own clock came back late, and the input between them is gone.
    void WatchClock(double adcTime, unsigned long frames)
    {
        // A zero time means no timestamp, and the first buffer only records. At 48000 Hz, a
        // 480-frame buffer at 1.000 s expects the next at 1.010 s with slack max(0.005, 0.005);
        // one at 1.020 s is 0.010 s late, so 480 frames are noted lost.
        if (lastAdcTime_ > 0 && adcTime > 0)
        {
            const double expected =
                lastAdcTime_ + static_cast<double>(lastFrames_) / format_.sampleRate;
            const double slack = std::max(
                kClockSlackSeconds, 0.5 * static_cast<double>(lastFrames_) / format_.sampleRate);
            if (adcTime - expected > slack)
                queue_.NoteLoss(static_cast<uint64_t>((adcTime - expected) * format_.sampleRate));
        }
        lastAdcTime_ = adcTime;
        lastFrames_ = frames;
    }

    PcmFormat format_;
    std::string device_;
    Queue queue_;
    double lastAdcTime_ = 0; // sound-card thread only
    unsigned long lastFrames_ = 0;
    std::unique_ptr<CPaSession> session_;
    PaStream* stream_ = nullptr;
};

class CPaOutDevice : public IWaveOutDevice
{
public:
    CPaOutDevice(const PcmFormat& f, CAutoResetEvent* e, const std::string& name)
        : stream_(f, e, name)
    {
    }
    int Open() { return stream_.Open(true); }
    int Prepare(WaveHeader& h) override { return stream_.GetQueue().Prepare(h); }
    int Unprepare(WaveHeader& h) override { return stream_.GetQueue().Unprepare(h); }
    int Write(WaveHeader& h) override { return stream_.GetQueue().Write(h); }
    // The stream keeps running while paused and plays silence, so pause and restart are instant.
    int Pause() override
    {
        stream_.GetQueue().SetPaused(true);
        return wavecode::kOk;
    }
    int Restart() override
    {
        stream_.GetQueue().SetPaused(false);
        return wavecode::kOk;
    }
    int Reset() override { return stream_.Reset(); }
    int Close() override { return stream_.Close(); }

private:
    CPaStream<COutputQueue> stream_;
};

class CPaInDevice : public IWaveInDevice
{
public:
    CPaInDevice(const PcmFormat& f, CAutoResetEvent* e, const std::string& name)
        : stream_(f, e, name)
    {
    }
    int Open() { return stream_.Open(false); }
    int Prepare(WaveHeader& h) override { return stream_.GetQueue().Prepare(h); }
    int Unprepare(WaveHeader& h) override { return stream_.GetQueue().Unprepare(h); }
    int AddBuffer(WaveHeader& h) override { return stream_.GetQueue().AddBuffer(h); }
    bool TakeDropout(uint64_t upTo, InputDropout& dropout) override
    {
        return stream_.GetQueue().TakeDropout(upTo, dropout);
    }
    int Start() override
    {
        stream_.GetQueue().SetStarted(true);
        return wavecode::kOk;
    }
    int Stop() override
    {
        stream_.GetQueue().SetStarted(false);
        return wavecode::kOk;
    }
    int Reset() override
    {
        // Capture is stopped as in Stop before the buffers are handed back; Start must be called
        // again afterwards.
        stream_.GetQueue().SetStarted(false);
        return stream_.Reset();
    }
    int Close() override { return stream_.Close(); }

private:
    CPaStream<CInputQueue> stream_;
};
} // namespace

CPortAudioBackend::CPortAudioBackend() = default;

CPortAudioBackend::~CPortAudioBackend()
{
    // Dropping the session may call Pa_Terminate, so it happens under the mutex.
    std::lock_guard lock(PaMutex());
    session_.reset();
}

void CPortAudioBackend::Rescan(bool now)
{
    if (!now && haveScan_ && std::chrono::steady_clock::now() - scanned_ < kRescanInterval) return;
    std::lock_guard lock(PaMutex());
    // Dropping our reference first lets the library start afresh and see new devices.
    session_.reset();
    session_ = std::make_unique<CPaSession>();
    // Counts are zeroed first so a failed initialisation reports no devices.
    outputs_ = inputs_ = 0;
    if (session_->Ok())
    {
        const int n = Pa_GetDeviceCount();
        for (int i = 0; i < n; ++i)
        {
            const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
            if (d && d->maxOutputChannels > 0) ++outputs_;
            if (d && d->maxInputChannels > 0) ++inputs_;
        }
    }
    scanned_ = std::chrono::steady_clock::now();
    haveScan_ = true;
}

int CPortAudioBackend::OutputDeviceCount()
{
    Rescan();
    return outputs_;
}

int CPortAudioBackend::InputDeviceCount()
{
    Rescan();
    return inputs_;
}

int CPortAudioBackend::OutputCaps()
{
    Rescan();
    std::lock_guard lock(PaMutex());
    // Rescan always leaves session_ set; a failed library gives kNoDriver and a missing default
    // device kBadDeviceId.
    if (!session_->Ok()) return wavecode::kNoDriver;
    return Pa_GetDefaultOutputDevice() == paNoDevice ? wavecode::kBadDeviceId : wavecode::kOk;
}

int CPortAudioBackend::InputCaps()
{
    Rescan();
    std::lock_guard lock(PaMutex());
    if (!session_->Ok()) return wavecode::kNoDriver;
    return Pa_GetDefaultInputDevice() == paNoDevice ? wavecode::kBadDeviceId : wavecode::kOk;
}

int CPortAudioBackend::OpenOutput(const PcmFormat& format, CAutoResetEvent* event,
                                  std::unique_ptr<IWaveOutDevice>& device)
{
    // The device name chosen at this moment is used. On failure device is left untouched and the
    // half-opened object is destroyed; on success the event is signalled once.
    auto d = std::make_unique<CPaOutDevice>(format, event, outputName_);
    if (int rc = d->Open(); rc != 0) return rc;
    if (event) event->Set();
    device = std::move(d);
    return wavecode::kOk;
}

int CPortAudioBackend::OpenInput(const PcmFormat& format, CAutoResetEvent* event,
                                 std::unique_ptr<IWaveInDevice>& device)
{
    auto d = std::make_unique<CPaInDevice>(format, event, inputName_);
    if (int rc = d->Open(); rc != 0) return rc;
    if (event) event->Set();
    device = std::move(d);
    return wavecode::kOk;
}

std::vector<AudioDeviceInfo> CPortAudioBackend::ListDevices()
{
    Rescan(true); // a device plugged in a moment ago must show
    std::lock_guard lock(PaMutex());
    std::vector<AudioDeviceInfo> list;
    if (!session_->Ok()) return list;
    const PaDeviceIndex defaultOut = Pa_GetDefaultOutputDevice();
    const PaDeviceIndex defaultIn = Pa_GetDefaultInputDevice();
    const int n = Pa_GetDeviceCount();
    for (int i = 0; i < n; ++i)
    {
        const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
        // Nameless devices and those without channels in either direction are left out.
        if (!d || !d->name || (d->maxOutputChannels <= 0 && d->maxInputChannels <= 0)) continue;
        AudioDeviceInfo info;
        info.name = d->name;
        info.outputChannels = d->maxOutputChannels;
        info.inputChannels = d->maxInputChannels;
        info.defaultRate = d->defaultSampleRate;
        info.defaultOutput = i == defaultOut;
        info.defaultInput = i == defaultIn;
        list.push_back(std::move(info));
    }
    // The defaults first, in the library's order otherwise.
    std::stable_sort(list.begin(), list.end(),
                     [](const AudioDeviceInfo& a, const AudioDeviceInfo& b)
                     {
                         // Default output ranks 0, default input 1, others 2; a device that is
                         // default for both ranks 0, and the stable sort keeps the library's order
                         // within a rank.
                         const int ra = a.defaultOutput ? 0 : a.defaultInput ? 1 : 2;
                         const int rb = b.defaultOutput ? 0 : b.defaultInput ? 1 : 2;
                         return ra < rb;
                     });
    return list;
}

namespace
{
bool Offers(const std::vector<AudioDeviceInfo>& list, const std::string& name, bool output)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const AudioDeviceInfo& d) {
                           return d.name == name &&
                                  (output ? d.outputChannels : d.inputChannels) > 0;
                       });
}
} // namespace

bool CPortAudioBackend::ChooseOutputDevice(const std::string& name)
{
    // An empty name, meaning the default device, is always accepted. An unknown name rescans,
    // falls back to the default and returns false.
    const bool there = name.empty() || Offers(ListDevices(), name, true);
    outputName_ = there ? name : std::string();
    return there;
}

bool CPortAudioBackend::ChooseInputDevice(const std::string& name)
{
    const bool there = name.empty() || Offers(ListDevices(), name, false);
    inputName_ = there ? name : std::string();
    return there;
}
