#pragma once

// The program without windows: `tessaro [--headless] [--port N] [--listen-any] [file] [/switches]`.
// Holds the single-instance lock (a later start forwards its command line and ends), runs
// the controller and the remote-control host, and ends on TERMINATE, "/terminate", SIGTERM or
// SIGINT with the settings saved. Returns the process's exit code.
int RunHeadlessProgram(int argc, char** argv);
