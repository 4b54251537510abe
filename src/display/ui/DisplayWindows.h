#pragma once
#include "display/ui/SignalWindow.h"

#include <memory>
#include <string>

class ICommandSink;
class IMessageSink;
class QWidget;

// The main window's two signal windows, set up as the program shows them: the spectrum
// ("Spectrogram Display Window") and the scope ("Scope Window: Time Domain Display"), their
// grids, menus, close commands, axes for a sample rate, and the log/linear spectrum. The owner
// keeps the visible flags that steer the live signal path in step with ToggleX. GUI thread.
class CDisplayWindows
{
public:
    static constexpr int kCmdToggleSpectrum = 6000;
    static constexpr int kCmdToggleLog = 6002;
    static constexpr int kCmdExit = 6003;
    static constexpr int kCmdToggleScope = 6004;
    static constexpr int kCmdRecord = 1006;
    static constexpr int kCmdStop = 1007;
    static constexpr int kCmdPlay = 1008;
    static constexpr int kCmdPause = 1009;
    static constexpr double kLogRange = 100.0;

    static constexpr const char* kSpectrumTitle = "Spectrogram Display Window";
    static constexpr const char* kScopeTitle = "Scope Window: Time Domain Display";
    static constexpr const char* kLinearCaption = "Frequency, KHz (Linear Mode)";
    static constexpr const char* kLogCaption = "Frequency, KHz (Log: 10 dB/Div)";
    static constexpr const char* kScopeCaption = "Time (mS)";

    CDisplayWindows(QWidget* owner, ICommandSink* commands, IMessageSink* messages);
    ~CDisplayWindows();

    CSignalWindow& Spectrum() { return *spectrum_; }
    CSignalWindow& Scope() { return *scope_; }

    // Axes for a sample rate: the spectrum up to half the rate in kHz (units " KHz" for the
    // recording format, " kHz" for playback), the scope over 1024 samples in milliseconds.
    void SetAxesForRate(int sampleRate, bool playback);
    // The "Log Display" box: 100 dB range and its caption when ticked, linear otherwise.
    void SetLogDisplay(bool ticked);
    const std::string& SpectrumCaption() const { return spectrumCaption_; }

    // Show or hide; the result is the new visible state.
    bool ToggleSpectrum();
    bool ToggleScope();
    bool SpectrumVisible() const { return spectrumVisible_; }
    bool ScopeVisible() const { return scopeVisible_; }

private:
    std::unique_ptr<CSignalWindow> spectrum_;
    std::unique_ptr<CSignalWindow> scope_;
    std::string spectrumCaption_ = kLinearCaption;
    bool spectrumVisible_ = false;
    bool scopeVisible_ = false;
};
