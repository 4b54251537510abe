/*
 * Helpers for effect tests that write WAVE files through CAudioFile from a function of frame and
 * channel, and read them back as interleaved doubles. They also measure a tone's frequency, a
 * channel's RMS level and the span where a channel is sounding. Only 8-bit unsigned and 16-bit
 * little-endian samples are handled.
 */
#pragma once
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Writes a WAVE file whose sample (frame, channel) is given as a value in -1..1.
inline bool WriteSignal(const std::string& path, int channels, int rate, int bits, uint32_t frames,
                        const std::function<double(uint32_t, int)>& value)
{
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(channels, rate, bits));
    // Open returns 0 on success; any other value gives up before anything is written.
    if (f.Open(path, MODE_WAVE_WRITE) != 0) return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(frames) * channels * (bits / 8));
    for (uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const double v = value(i, c);
            // 8-bit samples are unsigned around 128, so 1.0 becomes 255 and -1.0 becomes 1.
            if (bits == 8)
                bytes.push_back(static_cast<uint8_t>(128 + static_cast<int>(std::lround(v * 127))));
            else
            {
                // 16-bit samples are stored low byte first. For example, 0.5 gives lround(16383.5)
                // = 16384, stored as 0x00, 0x40.
                const auto s = static_cast<int16_t>(std::lround(v * 32767));
                bytes.push_back(static_cast<uint8_t>(s & 0xFF));
                bytes.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            }
        }
    const uint32_t written = f.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    f.Close();
    // Succeeds only when every byte was accepted.
    return written == bytes.size();
}

inline bool WriteTone(const std::string& path, int channels, int rate, int bits, uint32_t frames,
                      double hz, double amplitude = 0.5)
{
    // Every channel gets the same sine, with a default amplitude of half scale.
    return WriteSignal(path, channels, rate, bits, frames,
                       [&](uint32_t i, int)
                       { return amplitude * std::sin(2 * M_PI * hz * i / rate); });
}

// All samples of a WAVE file as values in -1..1, channels interleaved.
struct Signal
{
    int channels = 0;
    int rate = 0;
    int bits = 0;
    uint32_t frames = 0;
    std::vector<double> samples;
    double At(uint32_t frame, int channel) const
    {
        // Samples are interleaved, so frame f of channel c sits at f * channels + c.
        return samples[static_cast<size_t>(frame) * channels + channel];
    }
};

inline Signal ReadSignal(const std::string& path)
{
    Signal s;
    CAudioFile f;
    // A file that cannot be opened yields a Signal with no channels, frames or samples.
    if (f.Open(path, MODE_WAVE_READ) != 0) return s;
    const WaveFormatBlock fmt = f.GetFormat();
    s.channels = fmt.channels;
    s.rate = static_cast<int>(fmt.samplesPerSec);
    s.bits = fmt.bitsPerSample;
    s.frames = f.GetLength();
    std::vector<uint8_t> bytes(static_cast<size_t>(s.frames) * fmt.blockAlign);
    const uint32_t got = f.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The buffer is cut to the bytes actually read, so a short file gives fewer samples than
    // frames * channels.
    bytes.resize(got);
    if (s.bits == 8)
        for (uint8_t b : bytes)
            s.samples.push_back((b - 128) / 128.0);
    else
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            s.samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8) / 32768.0);
    return s;
}

// Frequency of a steady tone from its zero crossings between two frames.
inline double ToneFrequency(const Signal& s, int channel, uint32_t from, uint32_t to)
{
    int crossings = 0;
    uint32_t first = 0, last = 0;
    // Only rising crossings are counted, from below zero to zero or above.
    for (uint32_t i = from + 1; i < to; ++i)
    {
        const double a = s.At(i - 1, channel), b = s.At(i, channel);
        if (a < 0 && b >= 0)
        {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // Whole cycles between the first and last crossing, divided by their length in seconds. For
    // example, 11 crossings spanning 441 frames at 44100 Hz give 10 * 44100 / 441 = 1000 Hz.
    return (crossings - 1) * static_cast<double>(s.rate) / (last - first);
}

// RMS level of one channel over [from, to), in dB below full scale.
inline double LevelDb(const Signal& s, int channel, uint32_t from, uint32_t to)
{
    double sum = 0;
    for (uint32_t i = from; i < to; ++i)
        sum += s.At(i, channel) * s.At(i, channel);
    // 10·log10 of the mean square is the RMS level in dB. The max calls keep an empty range from
    // dividing by zero and make silence read -300 dB.
    return 10 * std::log10(std::max(sum / std::max<uint32_t>(to - from, 1), 1e-30));
}

// First frame and the frame after the last whose sample reaches a tenth of the channel's peak.
inline std::pair<double, double> SoundingSpan(const Signal& s, int channel)
{
    double peak = 0;
    for (uint32_t i = 0; i < s.frames; ++i)
        peak = std::max(peak, std::fabs(s.At(i, channel)));
    // For a silent channel the peak is 0, neither loop moves, and the span covers the whole file.
    uint32_t on = 0, off = s.frames;
    while (on < s.frames && std::fabs(s.At(on, channel)) < 0.1 * peak)
        ++on;
    while (off > on && std::fabs(s.At(off - 1, channel)) < 0.1 * peak)
        --off;
    return {on, off};
}
