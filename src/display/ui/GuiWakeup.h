#pragma once
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// Wakes the GUI thread from a worker without allocating or blocking: the worker writes to an
// eventfd, a socket notifier on the GUI thread reads it and runs the handler once for any
// number of signals that arrived meanwhile.
class CGuiWakeup : public QObject
{
    Q_OBJECT
public:
    // GUI thread. The handler runs on the GUI thread.
    explicit CGuiWakeup(std::function<void()> handler, QObject* parent = nullptr);
    ~CGuiWakeup() override;

    // Any thread; never blocks, never allocates.
    void Signal();

private:
    void Drain();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> handler_;
};
