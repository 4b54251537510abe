#pragma once
#include "cli/CliUtil.h"
#include "cli/ProgressLine.h"
#include "core/JobCallbacks.h"

#include <string>

// The job record of one file job run from the terminal: messages printed to standard error
// ("caption: text"), status and log lines to standard output, the progress line on standard
// error when it is a terminal, and Ctrl-C or SIGTERM as the cancel flag.
class CCliJob
{
public:
    CCliJob();
    CCliJob(const CCliJob&) = delete;
    CCliJob& operator=(const CCliJob&) = delete;

    // The record to hand to the engine.
    const JobCallbacks& Callbacks() const { return callbacks_; }
    // Messages go to sink instead (it must outlive the job); the progress line still makes
    // way for them.
    void SetSink(IMessageSink* sink) { sinkGuard_.inner = sink; }
    // Log lines are printed after prefix ("Now Extracting: ").
    void SetLogPrefix(const std::string& prefix) { logPrefix_ = prefix; }
    // Prints a line of the job's own to standard output, the progress line making way.
    void Print(const std::string& line);
    // True when the run ended because the user asked it to.
    static bool Cancelled();

private:
    // Takes the progress line off the screen before a message is printed.
    class CMakeWaySink : public IMessageSink
    {
    public:
        explicit CMakeWaySink(CProgressLine& line) : line_(line) {}
        void ErrorDialog(const std::string& message, const std::string& caption,
                         int seconds) override;
        void MessageBox(const std::string& text, const std::string& caption) override;
        bool AskYesNo(const std::string& text, const std::string& caption) override;
        IMessageSink* inner = nullptr;

    private:
        CProgressLine& line_;
    };

    CPrintingMessageSink printing_;
    CProgressLine line_;
    CMakeWaySink sinkGuard_;
    std::string logPrefix_;
    JobCallbacks callbacks_;
};
