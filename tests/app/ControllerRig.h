#pragma once
#include "DeviceTestUtil.h"
#include "ProcessUtil.h"
#include "app/MainController.h"
#include "devices/FileBackend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Records what the controller asks of the windows.
struct RecordingShell : IMainWindowShell
{
    void ShowMainWindow() override { ++shows; }
    void HideAllWindows() override { ++hides; }
    void ShowMainWindowNormal() override { ++selects; }
    void RunConversionDialog(const std::string& file) override { conversions.push_back(file); }
    void ExitRequested() override { ++exits; }
    int shows = 0, hides = 0, selects = 0, exits = 0;
    std::vector<std::string> conversions;
};

// 16-bit stereo tone frames (off the FFT bin centres; the level is what matters here).
inline std::vector<uint8_t> ToneFrames(uint32_t frames, int rate, int channels = 2)
{
    // One second is computed and repeated: long files stay cheap to make.
    const size_t frameBytes = static_cast<size_t>(2 * channels);
    std::vector<uint8_t> d(static_cast<size_t>(frames) * frameBytes);
    const uint32_t period = std::min<uint32_t>(frames, static_cast<uint32_t>(rate));
    for (uint32_t i = 0; i < period; ++i)
    {
        const auto v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 437.3 * i / rate));
        for (int c = 0; c < channels; ++c)
            std::memcpy(&d[i * frameBytes + static_cast<size_t>(c) * 2], &v, 2);
    }
    for (size_t at = period * frameBytes; at < d.size(); at += period * frameBytes)
        std::memcpy(&d[at], d.data(), std::min(period * frameBytes, d.size() - at));
    return d;
}

// A controller on the file audio backend in a private folder (settings, music folder, files).
struct ControllerRig
{
    static constexpr int kRate = 8000;

    explicit ControllerRig(double speed = 50.0, bool withInput = false, int cpuFigure = 1000)
    {
        ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
        if (withInput) SaveWave(in, 2, 44100, 16, ToneFrames(44100, 44100));
        CMainController::Options o;
        o.settingsFolder = dir.File("config");
        o.backend = std::make_shared<CFileAudioBackend>(out, withInput ? in : "", speed);
        o.messages = &messages;
        o.shell = &shell;
        o.cpuSpeedFigure = cpuFigure;
        o.log = [this](const std::string& line) { log.push_back(line); }; // owner's thread
        c = std::make_unique<CMainController>(o);
    }

    // A stereo 16-bit WAVE file of the given length in the rig's folder.
    std::string Wave(const std::string& name, double seconds, int rate = kRate, int channels = 2)
    {
        return SaveWave(dir.File(name), channels, rate, 16,
                        ToneFrames(static_cast<uint32_t>(seconds * rate), rate, channels));
    }

    // Delivers posted commands until done() holds (or seconds pass); true when it held.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 15.0)
    {
        // Spelled as a std::function: the remote tests' WaitFor(pred, ms) would also match.
        const std::function<bool()> pumped = [&]
        {
            c->DeliverPending();
            return done();
        };
        return WaitFor(pumped, seconds);
    }

    std::vector<std::string> Errors() const { return messages.Texts(); }

    CTempDir dir;
    std::string out = dir.File("out.wav");
    std::string in = dir.File("in.wav");
    CRecordingMessageSink messages;
    std::vector<std::string> log; // the controller's log lines
    RecordingShell shell;
    std::unique_ptr<CMainController> c;
};
