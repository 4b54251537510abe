#pragma once
#include "core/AutoResetEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The device layer the two audio engines stand on: an output and an input device with a
// queue of caller-owned buffers, a done flag per buffer and a completion event, the way the
// engines expect a sound card to behave. Backends (PortAudio, file, null) are chosen in one
// place, CreateAudioBackend.

// Result codes, numbered like the classic waveform API so that messages keep their numbers.
namespace wavecode
{
constexpr int kOk = 0;
constexpr int kError = 1;
constexpr int kBadDeviceId = 2;
constexpr int kAllocated = 4;
constexpr int kInvalidHandle = 5;
constexpr int kNoDriver = 6;
constexpr int kNoMem = 7;
constexpr int kBadFormat = 32;
constexpr int kStillPlaying = 33; // the buffer has not come back yet
constexpr int kUnprepared = 34;
} // namespace wavecode

// Buffer header flags.
constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

// One caller-owned buffer as it travels through a device queue. The flags are atomic because
// the device's own thread marks a buffer done while the engine looks at it.
struct WaveHeader
{
    uint8_t* data = nullptr;
    uint32_t bufferLength = 0;
    std::atomic<uint32_t> bytesRecorded{0};
    std::atomic<uint32_t> flags{0};

    // Engine thread, device not holding the buffer: forget everything but nothing is freed.
    void Clear(uint8_t* buffer, uint32_t length)
    {
        data = buffer;
        bufferLength = length;
        bytesRecorded.store(0, std::memory_order_relaxed);
        flags.store(0, std::memory_order_relaxed);
    }
};

// Plain interleaved PCM: 8-bit unsigned or 16/24/32-bit signed little-endian.
struct PcmFormat
{
    int channels = 2;
    int sampleRate = 44100;
    int bitsPerSample = 16;
    int BlockAlign() const { return channels * bitsPerSample / 8; }
    int BytesPerSecond() const { return sampleRate * BlockAlign(); }
};

// One open output device. All methods: engine threads, never block long unless stated.
class IWaveOutDevice
{
public:
    virtual ~IWaveOutDevice() = default;
    virtual int Prepare(WaveHeader& h) = 0;
    // kStillPlaying while the device still holds the buffer.
    virtual int Unprepare(WaveHeader& h) = 0;
    // Queues a prepared buffer; the device sets WHDR_DONE and signals the event when it has played.
    virtual int Write(WaveHeader& h) = 0;
    virtual int Pause() = 0;
    virtual int Restart() = 0;
    // Returns every queued buffer at once (marked done, event signalled). May block briefly.
    virtual int Reset() = 0;
    // Fails with kStillPlaying while buffers are queued; may be retried.
    virtual int Close() = 0;
};

// Input the device lost: where in the stream of bytes it captured (the count of bytes it had
// put into buffers when the loss happened) and how many frames went missing (0 when unknown).
struct InputDropout
{
    uint64_t atByte = 0;
    uint64_t lostFrames = 0;
};

// One open input device.
class IWaveInDevice
{
public:
    virtual ~IWaveInDevice() = default;
    virtual int Prepare(WaveHeader& h) = 0;
    virtual int Unprepare(WaveHeader& h) = 0;
    // Queues an empty prepared buffer; the device fills it, sets bytesRecorded and WHDR_DONE.
    virtual int AddBuffer(WaveHeader& h) = 0;
    virtual int Start() = 0;
    virtual int Stop() = 0;
    // Returns every queued buffer at once, the one being filled with what it holds.
    virtual int Reset() = 0;
    virtual int Close() = 0;
    // Engine thread: the oldest input loss not yet taken at or before byte upTo of the bytes
    // the device captured; false when none. Devices that cannot lose input have none.
    virtual bool TakeDropout(uint64_t upTo, InputDropout& dropout)
    {
        (void)upTo;
        (void)dropout;
        return false;
    }
};

// One device a sound system offers, as a user picks it: by its name.
struct AudioDeviceInfo
{
    std::string name;
    int outputChannels = 0;
    int inputChannels = 0;
    double defaultRate = 0;
    bool defaultOutput = false;
    bool defaultInput = false;
};

// A sound system: counts and lists devices and opens the chosen one (the default unless a
// device was chosen by name). Main thread; opening may block.
class IAudioBackend
{
public:
    virtual ~IAudioBackend() = default;
    // The devices offered now, the default output first and the default input next. Main
    // thread; may block while the system is probed. Systems without named devices list none.
    virtual std::vector<AudioDeviceInfo> ListDevices() { return {}; }
    // The device the following opens use, by name ("" = the default). False when no device of
    // that name offers the direction now: the default is then used. Main thread.
    virtual bool ChooseOutputDevice(const std::string& name) { return name.empty(); }
    virtual bool ChooseInputDevice(const std::string& name) { return name.empty(); }
    virtual std::string Name() const = 0;
    virtual int OutputDeviceCount() = 0;
    virtual int InputDeviceCount() = 0;
    // The capability query of the default device: 0 when it can be used.
    virtual int OutputCaps() = 0;
    virtual int InputCaps() = 0;
    // The event is signalled once when the device opens and whenever a buffer is done; it must
    // outlive the device.
    virtual int OpenOutput(const PcmFormat& format, CAutoResetEvent* event,
                           std::unique_ptr<IWaveOutDevice>& device) = 0;
    virtual int OpenInput(const PcmFormat& format, CAutoResetEvent* event,
                          std::unique_ptr<IWaveInDevice>& device) = 0;
};

// "portaudio", "null", "null:speed=N", "file:out=PATH,in=PATH,speed=N". An unknown text gives
// a backend without devices, and error (when given) says why.
std::shared_ptr<IAudioBackend> CreateAudioBackend(const std::string& text,
                                                  std::string* error = nullptr);
// The line that says a chosen device is not there ("output" or "input").
std::string DeviceFallbackText(const std::string& direction, const std::string& name);
// The backend named by TESSARO_AUDIO, PortAudio when it is unset or empty.
std::shared_ptr<IAudioBackend> CreateAudioBackendFromEnvironment(std::string* error = nullptr);
