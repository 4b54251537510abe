#pragma once
#include "core/MessageSink.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// How a file job (conversion, track extraction, an effect, post-equalization) reports to
// whoever runs it: a dialog, the command-line tool or a test. Every member may be left empty.
// All callbacks run on the thread that runs the job, between blocks; the cancel flag may be
// set from any thread (or a signal handler) and is polled at least once per block.
struct JobCallbacks
{
    // Progress positions run from 0 (started) to kProgressRange (done), like the dialogs'
    // progress bars. A job with stages may start again from 0 for each stage.
    static constexpr int kProgressRange = 1000;

    IMessageSink* sink = nullptr;
    std::function<void(int position)> progress;
    // Status and title texts (the taper dialog's title, the extractor's captions).
    std::function<void(const std::string& text)> status;
    // Log lines (the tempo page's log box, the extractor's "Now Extracting:" box).
    std::function<void(const std::string& line)> log;
    // Set by another thread to stop a run; tools that rewrite a file in place finish it.
    const std::atomic<bool>* cancel = nullptr;

    // A plain message box with the program's caption, or with kErrorCaption.
    void Info(const std::string& text) const;
    void Error(const std::string& text) const;
    // A message box or the auto-closing error dialog with the job's own caption.
    void Message(const std::string& text, const std::string& caption) const;
    void ErrorDialog(const std::string& text, const std::string& caption, int seconds) const;

    void Progress(int position) const;
    // Moves to done / total of the range (held at the end; nothing when total is 0).
    void ProgressOf(uint64_t done, uint64_t total) const;
    void Status(const std::string& text) const;
    void Log(const std::string& line) const;
    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    static constexpr const char* kInfoCaption = "Tessaro";
    static constexpr const char* kErrorCaption = "Error";
};

// Position of done / total on the progress range, held in [0, kProgressRange]; 0 when total
// is 0.
int ProgressPosition(uint64_t done, uint64_t total);
