#pragma once
#include <chrono>
#include <string>

// The progress line of a long job on standard error: percent, time elapsed and an estimate of
// the time left, redrawn in place. Shown only when standard error is a terminal, so that logs
// and pipes stay clean. Called on the job's thread.
class CProgressLine
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CProgressLine(int fd);
    ~CProgressLine() { Clear(); }
    CProgressLine(const CProgressLine&) = delete;
    CProgressLine& operator=(const CProgressLine&) = delete;

    bool Shown() const { return shown_; }
    // A position of JobCallbacks' range. A position below the last one starts a new stage of
    // the job (a decoding before the work, say): the estimate starts again with it.
    void Update(int position);
    // Takes the line off the screen (before other output, and at the end).
    void Clear();

    // "PPP%  elapsed M:SS  left M:SS"; the time left is "--:--" while unknown (< 0).
    static std::string Text(int position, double elapsedSeconds, double leftSeconds);

private:
    void Draw(const std::string& text);

    int fd_;
    bool shown_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point stageStart_ = start_;
    Clock::time_point lastDraw_{};
    int lastPosition_ = -1;
    std::string drawn_; // what is on the screen now, empty when nothing
};
