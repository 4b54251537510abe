/*
 * Runs the bus service for a run without windows on a QThread of its own, and blocks the
 * constructing thread until that thread has tried to publish. The worker builds the CMprisService
 * on its own stack and publishes it. It hands back a pointer under the mutex only when publishing
 * succeeded, then runs an event loop that serves bus calls until Stop quits it. The constructor
 * attaches the service to the controller only when that pointer came back. The destructor detaches
 * before it stops the thread, because ending the loop also destroys the service.
 */
#include "app/ui/MprisHeadlessHost.h"

#include "app/RemoteControl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace
{
// QCoreApplication keeps references to these for its whole life.
int gArgc = 1;
char gName[] = "tessaro";
char* gArgv[] = {gName, nullptr};
} // namespace

CMprisHeadlessHost::CMprisHeadlessHost(CMainController& controller, CMprisService::Hooks hooks)
{
    // A core application is made only when none exists. One made here is owned by app_, a member,
    // so it is destroyed after the destructor body has stopped the thread.
    if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(gArgc, gArgv);
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    CMprisService* published = nullptr;
    // The lambda captures these locals by reference. The constructor's wait below keeps them alive
    // until the worker has set ready; after that the worker touches only its own service and loop.
    thread_ = QThread::create(
        [&, hooks = std::move(hooks)]
        {
            // Made, run and destroyed on this thread, which its bus calls are delivered to.
            CMprisService service(controller, hooks, QDBusConnection::sessionBus());
            const QString why = service.Publish();
            if (!why.isEmpty()) std::fprintf(stderr, "tessaro: %s\n", why.toUtf8().constData());
            {
                std::lock_guard lock(mutex);
                published = why.isEmpty() ? &service : nullptr;
                ready = true;
            }
            cv.notify_all();
            // When publishing fails the worker returns at once, its service is destroyed and the
            // thread ends, so Stop later only waits for a finished thread.
            if (!why.isEmpty()) return;
            QEventLoop loop;
            loop.exec(); // until QThread::quit
        });
    thread_->start();
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return ready; });
    service_ = published;
    if (service_) service_->Attach();
}

CMprisHeadlessHost::~CMprisHeadlessHost()
{
    Detach();
    Stop();
    // The application goes here, on the thread that made it (Qt's main thread).
}

void CMprisHeadlessHost::Stop()
{
    if (!thread_) return;
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}

void CMprisHeadlessHost::Detach()
{
    if (service_) service_->Detach();
    service_ = nullptr;
}

std::unique_ptr<IHeadlessCompanion> CMprisHeadlessHost::Start(CMainController& controller,
                                                              CControllerRemoteTarget& target)
{
    return std::make_unique<CMprisHeadlessHost>(
        controller, CMprisService::Hooks{target.readVolume, target.onVolume, false});
}
