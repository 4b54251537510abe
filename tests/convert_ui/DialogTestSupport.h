#pragma once
#include "files/AudioFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Runs the GUI thread's events until done() holds or ms pass; true when it held.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done())
    {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A 16-bit WAVE file: tones (seconds > 0, 437.3 Hz with a harmonic, off the FFT bins) and
// digital silence (seconds < 0).
inline bool WriteTones(const std::string& path, const std::vector<double>& pieces, int rate = 44100,
                       int channels = 2)
{
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(channels, rate, 16));
    if (f.Open(path, MODE_WAVE_WRITE) != 0) return false;
    std::vector<int16_t> samples;
    for (double piece : pieces)
    {
        const auto n = static_cast<uint32_t>(std::fabs(piece) * rate);
        for (uint32_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            const auto v = piece > 0 ? static_cast<int16_t>(8000 * std::sin(2 * M_PI * 437.3 * t) +
                                                            2000 * std::sin(2 * M_PI * 1311.9 * t))
                                     : int16_t{0};
            for (int c = 0; c < channels; ++c)
                samples.push_back(v);
        }
    }
    bool ok = true;
    if (channels == 2)
    {
        std::vector<uint32_t> frames(samples.size() / 2);
        std::memcpy(frames.data(), samples.data(), frames.size() * 4);
        const auto n = static_cast<uint32_t>(frames.size());
        ok = f.WriteFrames32(frames.data(), n) == n;
    }
    else
    {
        const auto n = static_cast<uint32_t>(samples.size());
        ok = f.WriteSamples16(samples.data(), n) == n;
    }
    return f.Close() && ok;
}

// Names in folder that a tool writes while it works (they must never stay behind).
inline int PartFilesIn(const std::string& folder)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(".tessaro-part-") != std::string::npos) ++n;
    return n;
}
