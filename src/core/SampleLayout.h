#pragma once
#include <cstdint>

// The four sample layouts the engines process, numbered as the per-buffer hooks number them.
enum class SampleLayout : int
{
    None = 0,     // a width or channel count the engines do not read (24 or 32 bits, ...)
    Mono8 = 1,    // 8-bit unsigned mono, 128 is silence
    Stereo8 = 2,  // 8-bit unsigned, left byte first
    Mono16 = 3,   // 16-bit signed little-endian mono
    Stereo16 = 4, // 16-bit signed, left sample first
};

constexpr bool IsEightBit(SampleLayout layout)
{
    return layout == SampleLayout::Mono8 || layout == SampleLayout::Stereo8;
}

constexpr int ChannelsOf(SampleLayout layout)
{
    switch (layout)
    {
    case SampleLayout::Mono8:
    case SampleLayout::Mono16:
        return 1;
    case SampleLayout::Stereo8:
    case SampleLayout::Stereo16:
        return 2;
    default:
        return 0;
    }
}

// Bytes of one frame; 0 for None.
constexpr uint32_t BytesPerFrame(SampleLayout layout)
{
    return static_cast<uint32_t>(ChannelsOf(layout) * (IsEightBit(layout) ? 1 : 2));
}

// A computed signal value back to a sample, the one way every engine does it: truncated
// toward zero and held at the ends of the range instead of wrapping (a value beyond it is a
// clipped peak, not noise). A NaN gives the lowest sample. 16-bit values are in sample units
// (full scale 32768); written without branches so that the loops around it vectorise.
inline int16_t SaturatedSample16(double v)
{
    v = v > -32768.0 ? v : -32768.0;
    v = v < 32767.0 ? v : 32767.0;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// 8-bit: v is centred on 0 (full scale 128) and truncated after the offset of 128 is added.
inline uint8_t SaturatedSample8(double v)
{
    double t = v + 128.0;
    t = t > 0.0 ? t : 0.0;
    t = t < 255.0 ? t : 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(t));
}
