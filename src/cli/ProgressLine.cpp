/*
 * Builds and redraws a one-line progress display on a terminal file descriptor. Update throttles
 * redraws, tracks stage restarts and estimates the time left from the current stage's pace; Text
 * formats the line, Draw overwrites it after a carriage return and pads it, and Clear blanks it.
 * drawn_ holds the screen's contents, which Draw and Clear rely on.
 */
#include "cli/ProgressLine.h"

#include "core/JobCallbacks.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// Redrawing more often than this only makes the terminal flicker.
constexpr auto kRedrawInterval = std::chrono::milliseconds(200);
// Below this share of a stage, an estimate of the time left is a guess.
constexpr int kEstimateFrom = JobCallbacks::kProgressRange / 100;

std::string ClockText(double seconds)
{
    // 3725 seconds give "1:02:05"; 125 give "2:05".
    const long s = static_cast<long>(seconds);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return; // a terminal that went away takes no progress line
        done += static_cast<size_t>(n);
    }
}
} // namespace

CProgressLine::CProgressLine(int fd) : fd_(fd), shown_(::isatty(fd) == 1) {}

std::string CProgressLine::Text(int position, double elapsedSeconds, double leftSeconds)
{
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", position * 100 / JobCallbacks::kProgressRange);
    return std::string(percent) + "  elapsed " + ClockText(elapsedSeconds) + "  left " +
           (leftSeconds < 0 ? std::string("--:--") : ClockText(leftSeconds));
}

void CProgressLine::Update(int position)
{
    if (!shown_) return;
    const auto now = Clock::now();
    // A drop in position restarts the stage clock, so the estimate uses only the new stage's pace.
    if (position < lastPosition_) stageStart_ = now;
    lastPosition_ = position;
    // Skips a redraw within 200 ms of the last one, except when the job reaches the full range, so
    // the finished state is not skipped.
    if (!drawn_.empty() && now - lastDraw_ < kRedrawInterval &&
        position < JobCallbacks::kProgressRange)
        return;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double stage = std::chrono::duration<double>(now - stageStart_).count();
    double left = -1;
    // The time left scales stage time by remaining over done: 30 s at a quarter of the range gives
    // 90 s.
    if (position >= kEstimateFrom)
        left = stage * (JobCallbacks::kProgressRange - position) / position;
    const std::string text = Text(position, elapsed, left);
    if (text != drawn_) Draw(text);
    lastDraw_ = now;
}

void CProgressLine::Draw(const std::string& text)
{
    // Blanks over what a longer line before left behind.
    std::string line = "\r" + text;
    if (drawn_.size() > text.size()) line += std::string(drawn_.size() - text.size(), ' ');
    WriteAll(fd_, line);
    drawn_ = text;
}

void CProgressLine::Clear()
{
    if (drawn_.empty()) return;
    WriteAll(fd_, "\r" + std::string(drawn_.size(), ' ') + "\r");
    drawn_.clear();
}
