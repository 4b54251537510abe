#pragma once
#include "display/LevelMeterModel.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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
    void Stop();
    bool IsRunning() const { return thread_.joinable(); }

private:
    void Run(CLevelMeterModel& model, const MoveHandler& onMove);
    // False when asked to stop during the wait.
    bool Sleep(int ms);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool run_ = false;
};
