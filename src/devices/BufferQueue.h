#pragma once
#include "core/AutoResetEvent.h"
#include "devices/WaveDevice.h"

#include <array>
#include <atomic>
#include <cstdint>

// The buffer queue shared by every backend. The engine queues headers; the device side (a
// sound-card callback or a clock thread) moves samples through them. The two sides meet only
// through atomics: a single-producer single-consumer ring of header pointers, the header
// flags, and request/acknowledge counters for reset. The device side never locks or allocates.
class CBufferQueueBase
{
public:
    static constexpr uint32_t kCapacity = 64;

    explicit CBufferQueueBase(CAutoResetEvent* event) : event_(event) {}
    CBufferQueueBase(const CBufferQueueBase&) = delete;
    CBufferQueueBase& operator=(const CBufferQueueBase&) = delete;

    // Engine thread.
    int Prepare(WaveHeader& h);
    int Unprepare(WaveHeader& h);
    bool HasQueued() const;
    // Engine thread; asks the device side to hand back every buffer and waits up to
    // milliseconds for it. False when the device side did not answer (it is not running).
    bool RequestReset(int milliseconds);
    // Engine thread, only while the device side is known not to run.
    void ResetDirect();

protected:
    // Engine thread, under the engine's own serialisation.
    int Enqueue(WaveHeader& h);
    // Device side: honours a pending reset request.
    void ServeReset();
    // Device side: returns every queued buffer, the front one with filled bytes recorded.
    void ReturnAll(uint32_t frontBytes);
    WaveHeader* Front() const;
    void PopFront();

    CAutoResetEvent* event_;
    std::array<WaveHeader*, kCapacity> slots_{};
    std::atomic<uint32_t> head_{0}; // advanced by the device side
    std::atomic<uint32_t> tail_{0}; // advanced by the engine
    uint32_t offset_ = 0;           // bytes done in the front buffer; device side only
    std::atomic<uint32_t> resetRequest_{0};
    std::atomic<uint32_t> resetDone_{0};
};

// Output: the device side pulls queued samples.
class COutputQueue : public CBufferQueueBase
{
public:
    using CBufferQueueBase::CBufferQueueBase;
    // Engine thread.
    int Write(WaveHeader& h) { return Enqueue(h); }
    void SetPaused(bool paused) { paused_.store(paused, std::memory_order_release); }
    bool IsPaused() const { return paused_.load(std::memory_order_acquire); }
    // Device side: copies up to bytes queued bytes to out, finishing buffers on the way, and
    // returns how many it copied (0 while paused or empty). The caller pads the rest.
    uint32_t Pull(uint8_t* out, uint32_t bytes);

private:
    std::atomic<bool> paused_{false};
};

// Input: the device side pushes captured samples into queued buffers.
class CInputQueue : public CBufferQueueBase
{
public:
    static constexpr uint32_t kDropoutSlots = 256;

    using CBufferQueueBase::CBufferQueueBase;
    // Engine thread.
    int AddBuffer(WaveHeader& h) { return Enqueue(h); }
    void SetStarted(bool started) { started_.store(started, std::memory_order_release); }
    bool IsStarted() const { return started_.load(std::memory_order_acquire); }
    // Device side: stores captured bytes and returns how many found a buffer; the rest is
    // held back by a file source.
    uint32_t Push(const uint8_t* in, uint32_t bytes);
    // Device side, for a sound card (input waits for nobody): Push, and what found no buffer
    // is lost and noted as a dropout.
    uint32_t Capture(const uint8_t* in, uint32_t bytes);
    // Device side: the input lost frames before the next captured byte (an overflow the
    // driver reported, a gap in the device clock). Losses in a row make one dropout.
    void NoteLoss(uint64_t frames);
    // Engine thread: the oldest dropout not yet taken that happened at or before byte upTo of
    // what was captured; false when there is none.
    bool TakeDropout(uint64_t upTo, InputDropout& dropout);
    // Any thread: dropouts noted so far (also those the event list had no room for).
    uint32_t DropoutCount() const { return dropouts_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> started_{false};
    // Device side: bytes stored into buffers so far; whether the last thing that happened
    // was a loss (so that one long overflow counts once).
    uint64_t captured_ = 0;
    bool losing_ = false;
    std::atomic<uint32_t> dropouts_{0};
    // Single-producer single-consumer list of dropouts for the engine.
    std::array<InputDropout, kDropoutSlots> events_{};
    std::atomic<uint32_t> eventHead_{0};
    std::atomic<uint32_t> eventTail_{0};
};
