#include "display/LevelMeterThread.h"

#include <chrono>

void CLevelMeterThread::Start(CLevelMeterModel& model, MoveHandler onMove)
{
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        run_ = true;
    }
    thread_ = std::thread([this, &model, handler = std::move(onMove)] { Run(model, handler); });
}

void CLevelMeterThread::Stop()
{
    {
        std::lock_guard lock(mutex_);
        run_ = false;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool CLevelMeterThread::Sleep(int ms)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !run_; });
}

void CLevelMeterThread::Run(CLevelMeterModel& model, const MoveHandler& onMove)
{
    if (!Sleep(CLevelMeterModel::kFirstTickDelayMs)) return;
    while (Sleep(CLevelMeterModel::kTickMs))
    {
        if (model.Tick() && onMove) onMove(model.GetDrawnPosition());
    }
}
