#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The byte ring that holds decoded 16-bit PCM between a codec and the callers of
// CAudioFile. 131068 usable bytes; equal indexes mean empty. Unlike a plain ring, a push
// that would overwrite unread bytes is refused whole: readers stop decoding when the next
// block would not fit.
class CDecodeRing
{
public:
    static constexpr uint32_t kSize = 131068;

    CDecodeRing() : data_(kSize + 4) {}

    uint32_t Used() const { return write_ >= read_ ? write_ - read_ : write_ + kSize - read_; }
    // Bytes a push may add without reaching unread data.
    uint32_t Free() const { return kSize - 1 - Used(); }
    void Clear() { read_ = write_ = 0; }

    // Appends n raw bytes; ignored when n is 0, n >= kSize or n exceeds the free space.
    bool PushBytes(const void* src, uint32_t n);
    // Appends n frames from two channel arrays (right == nullptr: mono, stored twice).
    // Returns n, or 0 when refused (4n > 131064 or not enough free space).
    uint32_t PushFrames(const int16_t* left, const int16_t* right, uint32_t n);
    // Appends n interleaved stereo 16-bit pairs as they come; returns n or 0 when refused.
    uint32_t PushWords32(const uint32_t* pairs, uint32_t n);
    // Copies min(n, used) bytes out; 0 when empty or n > kSize - 1.
    uint32_t Pull(void* dst, uint32_t n);

private:
    std::vector<uint8_t> data_;
    uint32_t read_ = 0;
    uint32_t write_ = 0;
};
