/*
 * Builds the spectrum and scope signal windows with their grids, menus and close commands, then
 * keeps their axes, log/linear caption and visibility in step. Every other method goes through the
 * two windows the constructor creates. SetAxesForRate reuses the caption that SetLogDisplay
 * stores, so a later rate change keeps the chosen mode's text. The toggles flip a stored flag and
 * push it to the widget.
 */
#include "display/ui/DisplayWindows.h"

#include "display/ui/GuiThread.h"

namespace
{
constexpr Rgb kGridColour = MakeRgb(0, 190, 0);
constexpr Rgb kAxisText = MakeRgb(225, 225, 0);

// Both windows get the same transport and exit block, each group preceded by an id-0 entry with no
// text.
void AddTransportEntries(CSignalWindow& w)
{
    w.AddMenuEntry(0, "");
    w.AddMenuEntry(CDisplayWindows::kCmdRecord, "RECORD");
    w.AddMenuEntry(CDisplayWindows::kCmdPlay, "PLAY");
    w.AddMenuEntry(CDisplayWindows::kCmdStop, "STOP");
    w.AddMenuEntry(CDisplayWindows::kCmdPause, "PAUSE");
    w.AddMenuEntry(0, "");
    w.AddMenuEntry(CDisplayWindows::kCmdExit, "Exit Tessaro");
}
} // namespace

CDisplayWindows::CDisplayWindows(QWidget* owner, ICommandSink* commands, IMessageSink* messages)
{
    // The rectangles are the first places on the screen; saved placements move them later.
    spectrum_ = std::make_unique<CSignalWindow>(QString::fromUtf8(kSpectrumTitle),
                                                QRect(0, 0, 220, 220), owner, commands, messages);
    spectrum_->SetGrid(10, 10, kGridColour);
    // Closing the window sends the same command as its Hide menu entry, so both ways go through
    // the owner's toggle handling.
    spectrum_->SetCloseCommand(kCmdToggleSpectrum);
    spectrum_->AddMenuEntry(kCmdToggleLog, "Toggle Log/Linear Display");
    spectrum_->AddMenuEntry(kCmdToggleSpectrum, "Hide Spectral Window");
    AddTransportEntries(*spectrum_);

    scope_ = std::make_unique<CSignalWindow>(QString::fromUtf8(kScopeTitle),
                                             QRect(100, 100, 220, 220), owner, commands, messages);
    scope_->SetGrid(10, 8, kGridColour);
    scope_->SetCloseCommand(kCmdToggleScope);
    scope_->AddMenuEntry(kCmdToggleScope, "Hide Scope Window");
    AddTransportEntries(*scope_);
}

CDisplayWindows::~CDisplayWindows() = default;

void CDisplayWindows::SetAxesForRate(int sampleRate, bool playback)
{
    RequireGuiThread("CDisplayWindows::SetAxesForRate");
    // A zero or negative rate falls back to 44100, so neither axis collapses to zero or runs
    // backwards.
    const double r = sampleRate > 0 ? sampleRate : 44100;
    // The spectrum spans 0 to half the rate in kHz: r * 0.0005 is r / 2 / 1000, so 44100 gives
    // 22.05.
    spectrum_->SetXAxis(0.0, r * 0.0005, spectrumCaption_, "%.1lf", kAxisText);
    spectrum_->SetUnits(playback ? " kHz" : " KHz");
    spectrum_->Refresh();
    // The scope spans 1024 samples in milliseconds: 1000 / 44100 * 1024 is about 23.22.
    scope_->SetXAxis(0.0, 1000.0 / r * 1024, kScopeCaption, "%.2lf", kAxisText);
    scope_->SetUnits(" mS");
    scope_->Refresh();
}

void CDisplayWindows::SetLogDisplay(bool ticked)
{
    RequireGuiThread("CDisplayWindows::SetLogDisplay");
    // The caption is stored so that the next SetAxesForRate redraws the axis with this mode's
    // text.
    spectrumCaption_ = ticked ? kLogCaption : kLinearCaption;
    spectrum_->SetLogRange(ticked ? kLogRange : 0.0);
    spectrum_->SetCaption(spectrumCaption_);
    spectrum_->Refresh();
}

bool CDisplayWindows::ToggleSpectrum()
{
    // Both flags start false, so the first toggle shows the window.
    spectrumVisible_ = !spectrumVisible_;
    spectrum_->setVisible(spectrumVisible_);
    return spectrumVisible_;
}

bool CDisplayWindows::ToggleScope()
{
    scopeVisible_ = !scopeVisible_;
    scope_->setVisible(scopeVisible_);
    return scopeVisible_;
}
