/*
 * Wires a terminal job's callback record. Progress redraws the progress line on standard error,
 * and status and log lines go through Print to standard output. Messages pass through a guard sink
 * that clears the progress line and then hands them to the inner sink, which is the printing sink
 * until SetSink replaces it. Cancellation reads the shared cancel signal.
 */
#include "cli/CliJob.h"

#include "core/CancelSignal.h"
#include "core/TerminalText.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// The dialogs' line breaks ("\r\n") become blanks: one message, one line.
std::string OneLine(const std::string& text)
{
    std::string flat;
    for (char c : text)
        if (c != '\r') flat += c == '\n' ? ' ' : c;
    return flat;
}
} // namespace

// sinkGuard_ holds a reference to line_, which is declared before it and is therefore already
// constructed here.
CCliJob::CCliJob() : line_(STDERR_FILENO), sinkGuard_(line_)
{
    sinkGuard_.inner = &printing_;
    callbacks_.sink = &sinkGuard_;
    callbacks_.cancel = CCancelSignal::Flag();
    callbacks_.progress = [this](int position) { line_.Update(position); };
    callbacks_.status = [this](const std::string& text) { Print(text); };
    callbacks_.log = [this](const std::string& line) { Print(logPrefix_ + OneLine(line)); };
}

void CCliJob::Print(const std::string& line)
{
    line_.Clear();
    // Names and texts may come from files: they must not drive the terminal.
    std::printf("%s\n", EscapeForTerminal(line).c_str());
    std::fflush(stdout);
}

bool CCliJob::Cancelled()
{
    return CCancelSignal::Requested();
}

void CCliJob::CMakeWaySink::ErrorDialog(const std::string& message, const std::string& caption,
                                        int seconds)
{
    line_.Clear();
    if (inner) inner->ErrorDialog(message, caption, seconds);
}

void CCliJob::CMakeWaySink::MessageBox(const std::string& text, const std::string& caption)
{
    line_.Clear();
    if (inner) inner->MessageBox(text, caption);
}

bool CCliJob::CMakeWaySink::AskYesNo(const std::string& text, const std::string& caption)
{
    line_.Clear();
    // With no inner sink the question is answered no.
    return inner && inner->AskYesNo(text, caption);
}
