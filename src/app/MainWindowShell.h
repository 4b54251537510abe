#pragma once
#include <string>

// The window-side actions the controller asks for (the Qt main window implements them; a
// headless run and tests use the no-op defaults or record the calls). Owner's thread.
class IMainWindowShell
{
public:
    virtual ~IMainWindowShell() = default;
    // "/show": normal, on top, focused.
    virtual void ShowMainWindow() {}
    // "/hide": the main window and the playlist, scope and spectrum windows.
    virtual void HideAllWindows() {}
    // A file name without switches selects the file and shows the window normally.
    virtual void ShowMainWindowNormal() { ShowMainWindow(); }
    virtual void MinimizeMainWindow() {}
    // The single-file conversion dialog for the current file ("/conv"); returns when closed.
    virtual void RunConversionDialog(const std::string& /*file*/) {}
    // The transport display value was recomputed: repaint from CMainController::Display().
    virtual void TransportDisplayChanged() {}
    // The visible flags of the display windows changed (scope, spectrum, playlist).
    virtual void DisplayWindowsChanged() {}
    // The program is about to leave, on every way out, before the settings are saved: the
    // window puts every window's place and visibility and the equalizer profile into the
    // controller's settings and ends the programs it started.
    virtual void SaveWindows() {}
    // The scope and spectrum axes changed (CMainController::Axes()).
    virtual void DisplayAxesChanged() {}
    // The program is leaving (after settings were saved).
    virtual void ExitRequested() {}
};
