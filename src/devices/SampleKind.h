#pragma once
#include <cstdint>
#include <functional>

// Layout of the samples a hook receives.
enum SampleKind : int
{
    SampleKindNone = 0, // a width the engines do not read (24 or 32 bits)
    Mono8 = 1,          // 8-bit unsigned mono
    Stereo8 = 2,        // 8-bit unsigned, left byte first
    Mono16 = 3,         // 16-bit signed little-endian mono
    Stereo16 = 4,       // 16-bit signed, left sample first
};

// 8 bits give Mono8/Stereo8, 16 bits Mono16/Stereo16 (one channel or more); else none.
SampleKind SampleKindFor(int bitsPerSample, int channels);

// A per-buffer hook: (first byte of the buffer, frames in it, layout). Runs on an engine's
// worker thread with the engine's lock held, so it must not call the engine's Close.
using SampleCallback = std::function<void(uint8_t* buffer, uint32_t frames, SampleKind kind)>;

// Frames per device buffer from the sample rate and the CPU speed figure: larger buffers for
// higher rates, and half as large again on a slow machine (figure below 200).
uint32_t BufferFramesFor(int sampleRate, int cpuSpeedFigure);
