/*
 * Maps a sample width and channel count to a buffer layout, and sizes device buffers in frames
 * from the sample rate and a CPU speed figure.
 */
#include "devices/SampleCallback.h"

SampleLayout SampleLayoutFor(int bitsPerSample, int channels)
{
    if (bitsPerSample == 8) return channels == 1 ? SampleLayout::Mono8 : SampleLayout::Stereo8;
    if (bitsPerSample == 16) return channels == 1 ? SampleLayout::Mono16 : SampleLayout::Stereo16;
    return SampleLayout::None;
}

uint32_t BufferFramesFor(int sampleRate, int cpuSpeedFigure)
{
    constexpr int kFastMachine = 200;
    const uint32_t m = cpuSpeedFigure >= kFastMachine ? 2 : 3;
    // For example, 44100 Hz with figure 150 gives m = 3 and falls to the 4096 step: 12288 frames.
    if (sampleRate > 48000) return m * 8192;
    if (sampleRate > 22050) return m * 4096;
    if (sampleRate > 11025) return m * 2048;
    return m * 1024;
}
