#pragma once
#include "core/WorkerThread.h"
#include "display/LevelMeterModel.h"

#include <functional>

// The refresh thread of one level meter: waits kFirstTickDelayMs, then ticks the model every
// kTickMs and calls onMove with the new position whenever the needle must be redrawn.
class CLevelMeterThread
{
public:
    using MoveHandler = std::function<void(int position)>;

    CLevelMeterThread() = default;
    ~CLevelMeterThread() { Stop(); }
    CLevelMeterThread(const CLevelMeterThread&) = delete;
    CLevelMeterThread& operator=(const CLevelMeterThread&) = delete;

    // Owner's thread. Does nothing while already running.
    void Start(CLevelMeterModel& model, MoveHandler onMove);
    // Owner's thread; returns once the thread has ended (within one tick unless onMove blocks).
    void Stop() { worker_.Stop(); }
    bool IsRunning() const { return worker_.IsRunning(); }

private:
    CWorkerThread worker_;
};
