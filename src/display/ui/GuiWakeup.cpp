#include "display/ui/GuiWakeup.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

CGuiWakeup::CGuiWakeup(std::function<void()> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler))
{
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) return; // no wake-ups then; the windows still repaint on their own events
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
}

CGuiWakeup::~CGuiWakeup()
{
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

void CGuiWakeup::Signal()
{
    if (fd_ < 0) return;
    const uint64_t one = 1;
    // A full counter (never in practice) still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void CGuiWakeup::Drain()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    if (handler_) handler_();
}
