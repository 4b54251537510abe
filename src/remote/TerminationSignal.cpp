/*
 * Turns SIGTERM and SIGINT into readable descriptor events: the constructor blocks both signals
 * for the calling thread, which threads started later inherit, and reads them through a signalfd,
 * while an eventfd carries requests from other threads. Wait polls both descriptors and latches
 * ended_ once either one fires; the destructor unblocks the signals again.
 */
#include "TerminationSignal.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdint>

namespace
{
sigset_t EndSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}
} // namespace

CTerminationSignal::CTerminationSignal()
{
    const sigset_t set = EndSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_.Reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    request_.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

CTerminationSignal::~CTerminationSignal()
{
    const sigset_t set = EndSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void CTerminationSignal::Request()
{
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(request_.Get(), &one, sizeof one);
}

bool CTerminationSignal::Wait(int ms)
{
    // Once ended, Wait returns true at once without polling again.
    if (ended_) return true;
    pollfd fds[2] = {{signals_.Get(), POLLIN, 0}, {request_.Get(), POLLIN, 0}};
    const int r = ::poll(fds, 2, ms);
    if (r < 0 && errno == EINTR) return false;
    if (r <= 0) return false;
    if (fds[0].revents & POLLIN)
    {
        signalfd_siginfo info{};
        // A short read leaves signal_ at 0, but the run still counts as ended.
        if (::read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            signal_ = static_cast<int>(info.ssi_signo);
        ended_ = true;
    }
    // The eventfd is not read, so a request keeps it readable; ended_ is latched in any case.
    if (fds[1].revents & POLLIN) ended_ = true;
    return ended_;
}
