#pragma once
#include "core/FileHandle.h"

// How a run without windows learns that it should end: SIGTERM, SIGINT, or a request from
// any thread (the remote TERMINATE). Construct it in main before any thread starts, so the
// two signals are blocked everywhere and arrive here instead of killing the process.
class CTerminationSignal
{
public:
    CTerminationSignal();
    ~CTerminationSignal();
    CTerminationSignal(const CTerminationSignal&) = delete;
    CTerminationSignal& operator=(const CTerminationSignal&) = delete;

    // Any thread: ask the waiting thread to end the run.
    void Request();
    // Main thread: waits at most ms (negative: without limit); true once the run should end.
    bool Wait(int ms);
    // The signal number that ended the run, 0 for a request or none yet.
    int Signal() const { return signal_; }

private:
    CFileHandle signals_; // signalfd
    CFileHandle request_; // eventfd
    bool ended_ = false;
    int signal_ = 0;
};
