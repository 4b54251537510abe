/*
 * Runs the model's Tick on a worker thread and calls the handler on redraw ticks; the model is
 * captured by reference, so it must outlive the thread.
 */
#include "display/LevelMeterThread.h"

void CLevelMeterThread::Start(CLevelMeterModel& model, MoveHandler onMove)
{
    if (worker_.IsRunning()) return;
    worker_.Start(
        [&model, handler = std::move(onMove)](const CWorkerThread::CRun& run)
        {
            if (!run.Sleep(CLevelMeterModel::kFirstTickDelayMs)) return;
            while (run.Sleep(CLevelMeterModel::kTickMs))
            {
                if (model.Tick() && handler) handler(model.GetDrawnPosition());
            }
        });
}
