/*
 * Passes caller-owned WaveHeader buffers between an engine thread and an audio thread through a
 * fixed ring of slots indexed by free-running head_ and tail_ counters. The engine prepares and
 * enqueues headers. The audio thread copies through the front buffer in Pull or Push, marks it
 * done, pops it and signals event_. A reset is a request counter bumped by RequestReset and served
 * at the start of the next Pull or Push, which hands every queued buffer back. Input also records
 * each run of lost input as one dropout event in a second ring read by TakeDropout.
 */
#include "devices/BufferQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

int CBufferQueueBase::Prepare(WaveHeader& h)
{
    // A header without data or length is refused, and Enqueue then refuses it as unprepared.
    if (h.data == nullptr || h.bufferLength == 0) return wavecode::kError;
    h.flags.fetch_or(WHDR_PREPARED, std::memory_order_acq_rel);
    return wavecode::kOk;
}

int CBufferQueueBase::Unprepare(WaveHeader& h)
{
    const uint32_t f = h.flags.load(std::memory_order_acquire);
    // A queued header keeps its prepared flag until the audio thread has returned it.
    if (f & WHDR_INQUEUE) return wavecode::kStillPlaying;
    h.flags.fetch_and(~WHDR_PREPARED, std::memory_order_acq_rel);
    return wavecode::kOk;
}

bool CBufferQueueBase::HasQueued() const
{
    return head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_acquire);
}

int CBufferQueueBase::Enqueue(WaveHeader& h)
{
    const uint32_t f = h.flags.load(std::memory_order_acquire);
    if (!(f & WHDR_PREPARED)) return wavecode::kUnprepared;
    if (f & WHDR_INQUEUE) return wavecode::kStillPlaying;
    const uint32_t tail = tail_.load(std::memory_order_relaxed);
    // Unsigned subtraction gives the queued count even after the counters wrap; at kCapacity the
    // ring is full.
    if (tail - head_.load(std::memory_order_acquire) >= kCapacity) return wavecode::kNoMem;
    h.bytesRecorded.store(0, std::memory_order_relaxed);
    // The header and slot are written before tail_, whose release store makes both visible to the
    // audio thread once it sees the new tail.
    h.flags.store((f & ~WHDR_DONE) | WHDR_INQUEUE, std::memory_order_release);
    slots_[tail % kCapacity] = &h;
    tail_.store(tail + 1, std::memory_order_release);
    return wavecode::kOk;
}

bool CBufferQueueBase::RequestReset(int milliseconds)
{
    // want is this call's ticket, and it is served once resetDone_ reaches it.
    const uint32_t want = resetRequest_.fetch_add(1, std::memory_order_acq_rel) + 1;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The signed difference stays right across counter wrap. The wait polls each millisecond and
    // returns false at the deadline.
    while (static_cast<int32_t>(resetDone_.load(std::memory_order_acquire) - want) < 0)
    {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void CBufferQueueBase::ResetDirect()
{
    // Runs the reset on the calling thread and marks every request so far as served, so a waiting
    // RequestReset returns.
    ReturnAll(offset_);
    resetDone_.store(resetRequest_.load(std::memory_order_acquire), std::memory_order_release);
}

void CBufferQueueBase::ServeReset()
{
    const uint32_t request = resetRequest_.load(std::memory_order_acquire);
    // With nothing pending, the common case costs two loads.
    if (request == resetDone_.load(std::memory_order_relaxed)) return;
    ReturnAll(offset_);
    resetDone_.store(request, std::memory_order_release);
}

void CBufferQueueBase::ReturnAll(uint32_t frontBytes)
{
    bool any = false;
    for (WaveHeader* h = Front(); h != nullptr; h = Front())
    {
        // Only the front buffer gets offset_, the bytes already moved through it; every later
        // buffer gets 0.
        h->bytesRecorded.store(frontBytes, std::memory_order_relaxed);
        frontBytes = 0;
        PopFront();
        any = true;
    }
    offset_ = 0;
    // The event fires only when some buffer came back.
    if (any && event_) event_->Set();
}

WaveHeader* CBufferQueueBase::Front() const
{
    const uint32_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return slots_[head % kCapacity];
}

void CBufferQueueBase::PopFront()
{
    const uint32_t head = head_.load(std::memory_order_relaxed);
    WaveHeader* h = slots_[head % kCapacity];
    head_.store(head + 1, std::memory_order_release);
    // Last: once the engine sees the buffer done it may refill and queue it again.
    const uint32_t f = h->flags.load(std::memory_order_relaxed);
    h->flags.store((f & ~WHDR_INQUEUE) | WHDR_DONE, std::memory_order_release);
}

uint32_t COutputQueue::Pull(uint8_t* out, uint32_t bytes)
{
    ServeReset();
    // A paused queue reads nothing and keeps its position, though a pending reset is still served
    // first.
    if (paused_.load(std::memory_order_acquire)) return 0;
    uint32_t copied = 0;
    bool finished = false;
    while (copied < bytes)
    {
        WaveHeader* h = Front();
        if (h == nullptr) break;
        // Example: 1000 bytes are wanted and the front buffer is 600 long at offset 400. 200 bytes
        // are copied, it pops, and the next buffer supplies up to the remaining 800.
        const uint32_t n = std::min(h->bufferLength - offset_, bytes - copied);
        std::memcpy(out + copied, h->data + offset_, n);
        copied += n;
        offset_ += n;
        if (offset_ >= h->bufferLength)
        {
            offset_ = 0;
            PopFront();
            finished = true;
        }
    }
    // One signal per call, however many buffers finished.
    if (finished && event_) event_->Set();
    return copied;
}

uint32_t CInputQueue::Push(const uint8_t* in, uint32_t bytes)
{
    ServeReset();
    // A stopped queue takes nothing, and Capture then counts no loss.
    if (!started_.load(std::memory_order_acquire)) return 0;
    uint32_t used = 0;
    bool finished = false;
    while (used < bytes)
    {
        WaveHeader* h = Front();
        if (h == nullptr) break; // nobody to take the input: it is lost, as on a real card
        const uint32_t n = std::min(h->bufferLength - offset_, bytes - used);
        std::memcpy(h->data + offset_, in + used, n);
        used += n;
        offset_ += n;
        if (offset_ >= h->bufferLength)
        {
            // Only full buffers are marked here; a partly filled front buffer gets its count
            // through a reset.
            h->bytesRecorded.store(h->bufferLength, std::memory_order_relaxed);
            offset_ = 0;
            PopFront();
            finished = true;
        }
    }
    if (used > 0)
    {
        // captured_ counts every byte delivered, the position that dropout events refer to; taking
        // any input ends a loss run.
        captured_ += used;
        losing_ = false;
    }
    if (finished && event_) event_->Set();
    return used;
}

uint32_t CInputQueue::Capture(const uint8_t* in, uint32_t bytes)
{
    const uint32_t used = Push(in, bytes);
    // A stopped device throws its input away on purpose: that is no loss.
    if (used < bytes && IsStarted()) NoteLoss(0);
    return used;
}

void CInputQueue::NoteLoss(uint64_t frames)
{
    // Only the first loss of a run counts; the flag is cleared by the next Push that takes bytes.
    if (losing_) return;
    losing_ = true;
    dropouts_.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t tail = eventTail_.load(std::memory_order_relaxed);
    // A full list keeps the count right; only the place of this one is not kept.
    if (tail - eventHead_.load(std::memory_order_acquire) >= kDropoutSlots) return;
    // The event is written before eventTail_ publishes it to TakeDropout.
    events_[tail % kDropoutSlots] = {captured_, frames};
    eventTail_.store(tail + 1, std::memory_order_release);
}

bool CInputQueue::TakeDropout(uint64_t upTo, InputDropout& dropout)
{
    const uint32_t head = eventHead_.load(std::memory_order_relaxed);
    if (head == eventTail_.load(std::memory_order_acquire)) return false;
    const InputDropout& next = events_[head % kDropoutSlots];
    // Events are handed out in order, and only once the reader has reached their byte position.
    if (next.atByte > upTo) return false;
    dropout = next;
    eventHead_.store(head + 1, std::memory_order_release);
    return true;
}
