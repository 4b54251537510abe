/*
 * A file-scope sig_atomic_t flag, set by the handler and cleared by each constructor, carries
 * Ctrl-C or SIGTERM to Requested until Release restores default actions.
 */
#include "cli/LiveStop.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t gStopRequested = 0;

void OnStopSignal(int)
{
    gStopRequested = 1;
}
} // namespace

CLiveStop::CLiveStop()
{
    gStopRequested = 0;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

CLiveStop::~CLiveStop()
{
    Release();
}

void CLiveStop::Release()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

bool CLiveStop::Requested() const
{
    return gStopRequested != 0;
}
