/*
 * Checks that the caller runs on the application object's thread and reports any other thread
 * through a replaceable handler, or else an assert and a warning.
 */
#include "display/ui/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace
{
std::atomic<GuiThreadViolationHandler> gHandler{nullptr};
} // namespace

void SetGuiThreadViolationHandler(GuiThreadViolationHandler handler)
{
    gHandler = handler;
}

void RequireGuiThread(const char* where)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Before an application object exists there is no GUI thread to compare against, so the check
    // passes.
    if (!app || QThread::currentThread() == app->thread()) return;
    if (const GuiThreadViolationHandler handler = gHandler.load())
    {
        handler(where);
        return;
    }
    Q_ASSERT_X(false, where, "a window was called from a thread other than the GUI thread");
    qWarning("%s: called from a thread other than the GUI thread", where);
}
