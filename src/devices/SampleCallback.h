#pragma once
#include "core/SampleLayout.h"

#include <cstdint>
#include <functional>

// The layout of a device buffer: 8 bits give SampleLayout::Mono8/SampleLayout::Stereo8, 16 bits
// SampleLayout::Mono16/SampleLayout::Stereo16 (one channel, or more taken as stereo); any other
// width gives None.
SampleLayout SampleLayoutFor(int bitsPerSample, int channels);

// A per-buffer hook: (first byte of the buffer, frames in it, layout). Runs on an engine's
// worker thread with the engine's lock held, so it must not call the engine's Close.
using SampleCallback = std::function<void(uint8_t* buffer, uint32_t frames, SampleLayout layout)>;

// Frames per device buffer from the sample rate and the CPU speed figure: larger buffers for
// higher rates, and half as large again on a slow machine (figure below 200).
uint32_t BufferFramesFor(int sampleRate, int cpuSpeedFigure);
