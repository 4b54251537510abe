#pragma once
#include <atomic>
#include <string>

// Ctrl-C and SIGTERM for the file jobs. The first signal sets a flag that the tools poll
// between blocks, so they stop, remove their temporary files and report a cancelled run.
// A second signal (a tool that does not answer) removes the registered temporary files
// itself and ends the process with 130.
class CCancelSignal
{
public:
    static constexpr int kExitCode = 130;

    // Installs the handlers for SIGINT and SIGTERM. Main thread, once.
    static void Install();
    // The flag the file jobs poll (JobCallbacks::cancel).
    static const std::atomic<bool>* Flag();
    static bool Requested();
    // Clears a request (tests; a caller that handled it and goes on).
    static void Reset();

    // A file removed by the second signal. Returns a slot for Unregister, or -1 when the
    // table is full (the file is then only removed by its owner or by a later run). Any thread.
    static int RegisterTemporary(const std::string& path);
    static void UnregisterTemporary(int slot);
};
