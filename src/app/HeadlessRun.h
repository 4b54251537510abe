#pragma once
#include <functional>
#include <memory>
#include <string>

class CControllerRemoteTarget;
class CMainController;
class CSingleInstance;

// The program without windows: `tessaro [--headless] [--port N] [--listen-any] [file] [/switches]`.
// Holds the single-instance lock (a later start forwards its command line and ends), runs
// the controller and the remote-control host, and ends on TERMINATE, "/terminate", SIGTERM or
// SIGINT with the settings saved. Returns the process's exit code.
// windowed, when given, runs the program with its windows instead: it is called once this
// process is the first instance, unless --headless was given or no display is reachable.
using WindowedRun = std::function<int(const std::string& commandLine, CSingleInstance& instance)>;

// A service that runs beside the controller without windows (the desktop's media controls).
// Made on the controller's thread once the controller is open and the remote control's Volume
// hooks are bound (target). When the run ends: Detach on the controller's thread, then Stop on
// another thread while the controller's thread still serves Invoke, then the object is
// destroyed on the controller's thread.
class IHeadlessCompanion
{
public:
    virtual ~IHeadlessCompanion() = default;
    virtual void Detach() = 0;
    virtual void Stop() = 0;
};
using HeadlessCompanionStart = std::function<std::unique_ptr<IHeadlessCompanion>(
    CMainController& controller, CControllerRemoteTarget& target)>;

int RunHeadlessProgram(int argc, char** argv, const WindowedRun& windowed,
                       const HeadlessCompanionStart& companion = {});
