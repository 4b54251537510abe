#pragma once
#include <functional>
#include <string>

class CSingleInstance;

// The program without windows: `tessaro [--headless] [--port N] [--listen-any] [file] [/switches]`.
// Holds the single-instance lock (a later start forwards its command line and ends), runs
// the controller and the remote-control host, and ends on TERMINATE, "/terminate", SIGTERM or
// SIGINT with the settings saved. Returns the process's exit code.
// windowed, when given, runs the program with its windows instead: it is called once this
// process is the first instance, unless --headless was given or no display is reachable.
using WindowedRun = std::function<int(const std::string& commandLine, CSingleInstance& instance)>;
int RunHeadlessProgram(int argc, char** argv, const WindowedRun& windowed);
