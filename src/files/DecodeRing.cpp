/*
 * Copies bytes into and out of the fixed ring in at most two memcpy pieces, split at the buffer
 * end. Every push checks free space before writing anything, so it is stored whole or not at all;
 * only Pull and Clear move read_.
 */
#include "DecodeRing.h"

#include <algorithm>
#include <cstring>

bool CDecodeRing::PushBytes(const void* src, uint32_t n)
{
    if (n == 0 || n >= kSize || n > Free()) return false;
    const auto* p = static_cast<const uint8_t*>(src);
    // first is the part that fits before the buffer end, and the second copy (possibly 0 bytes)
    // wraps to index 0. E.g. write_ 131060, n 20: 8 bytes go at the end and 12 at the start.
    uint32_t first = std::min(n, kSize - write_);
    std::memcpy(data_.data() + write_, p, first);
    std::memcpy(data_.data(), p + first, n - first);
    write_ = (write_ + n) % kSize;
    return true;
}

uint32_t CDecodeRing::PushFrames(const int16_t* left, const int16_t* right, uint32_t n)
{
    if (n == 0 || 4ull * n > 131064 || 4 * n > Free()) return 0;
    if (!right) right = left;
    for (uint32_t i = 0; i < n; ++i)
    {
        int16_t pair[2] = {left[i], right[i]};
        // A single 4-byte pair may itself straddle the end, so it is split the same way.
        uint32_t first = std::min<uint32_t>(4, kSize - write_);
        std::memcpy(data_.data() + write_, pair, first);
        std::memcpy(data_.data(), reinterpret_cast<uint8_t*>(pair) + first, 4 - first);
        write_ = (write_ + 4) % kSize;
    }
    return n;
}

uint32_t CDecodeRing::PushWords32(const uint32_t* pairs, uint32_t n)
{
    if (n == 0 || 4ull * n > 131064 || 4 * n > Free()) return 0;
    return PushBytes(pairs, 4 * n) ? n : 0;
}

uint32_t CDecodeRing::Pull(void* dst, uint32_t n)
{
    uint32_t used = Used();
    if (used == 0 || n == 0 || n > kSize - 1) return 0;
    n = std::min(n, used);
    auto* p = static_cast<uint8_t*>(dst);
    uint32_t first = std::min(n, kSize - read_);
    std::memcpy(p, data_.data() + read_, first);
    std::memcpy(p + first, data_.data(), n - first);
    read_ = (read_ + n) % kSize;
    return n;
}
