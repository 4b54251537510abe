/*
 * Forwards a file job's messages, progress, status and log lines to the callbacks and sink that
 * are set, and does nothing for unset ones. Progress positions are clamped to 0..kProgressRange,
 * and ProgressOf scales a done/total count into that range.
 */
#include "core/JobCallbacks.h"

#include <algorithm>

void JobCallbacks::Info(const std::string& text) const
{
    Message(text, kInfoCaption);
}

void JobCallbacks::Error(const std::string& text) const
{
    Message(text, kErrorCaption);
}

void JobCallbacks::Message(const std::string& text, const std::string& caption) const
{
    if (sink) sink->MessageBox(text, caption);
}

void JobCallbacks::ErrorDialog(const std::string& text, const std::string& caption,
                               int seconds) const
{
    if (sink) sink->ErrorDialog(text, caption, seconds);
}

void JobCallbacks::Progress(int position) const
{
    if (progress) progress(std::clamp(position, 0, kProgressRange));
}

void JobCallbacks::ProgressOf(uint64_t done, uint64_t total) const
{
    // A total of 0 sends nothing at all, whereas ProgressPosition alone would give 0.
    if (progress && total > 0) progress(ProgressPosition(done, total));
}

void JobCallbacks::Status(const std::string& text) const
{
    if (status) status(text);
}

void JobCallbacks::Log(const std::string& line) const
{
    if (log) log(line);
}

int ProgressPosition(uint64_t done, uint64_t total)
{
    // A zero total returns 0 before any division; a done count above the total is capped, so 1500
    // of 1000 gives the full kProgressRange.
    if (total == 0) return 0;
    // done * 1000 stays far from overflow for any file length in frames.
    return static_cast<int>(std::min(done, total) * JobCallbacks::kProgressRange / total);
}
