#pragma once

// Ctrl-C and SIGTERM while play or record runs: the signal only ends the command's loop, which
// then winds the device down and reports as it does at the end. One at a time, main thread.
class CLiveStop
{
public:
    // Catches both signals from now on.
    CLiveStop();
    // Gives them back to their default action (also done by the destructor).
    ~CLiveStop();
    CLiveStop(const CLiveStop&) = delete;
    CLiveStop& operator=(const CLiveStop&) = delete;

    void Release();
    // True once a signal came.
    bool Requested() const;
};
