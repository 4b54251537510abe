#pragma once
#include <mutex>
#include <string>
#include <vector>

// How an engine talks to the user without knowing about windows. The Qt layer shows real
// dialogs; the command-line tool prints; tests record what was said.
class IMessageSink
{
public:
    virtual ~IMessageSink() = default;
    // Auto-closing error dialog. Any thread; may block until it closes.
    virtual void ErrorDialog(const std::string& message, const std::string& caption,
                             int seconds) = 0;
    // Plain message box with an OK button. Any thread; may block until it closes.
    virtual void MessageBox(const std::string& text, const std::string& caption) = 0;
    // Yes/no question; true for yes. Any thread; blocks until answered.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // Whether someone is there to answer AskYesNo (false for a run without windows, whose
    // questions all answer no). Any thread.
    virtual bool CanAsk() const { return true; }
};

// Records every message; answers questions with a preset answer. Thread-safe.
class CRecordingMessageSink : public IMessageSink
{
public:
    struct Entry
    {
        std::string kind; // "error", "box" or "question"
        std::string text;
        std::string caption;
        int seconds = 0;
    };

    explicit CRecordingMessageSink(bool answer = true) : answer_(answer) {}

    void ErrorDialog(const std::string& message, const std::string& caption, int seconds) override
    {
        Add({"error", message, caption, seconds});
    }
    void MessageBox(const std::string& text, const std::string& caption) override
    {
        Add({"box", text, caption, 0});
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        Add({"question", text, caption, 0});
        std::lock_guard lock(mutex_);
        return answer_;
    }
    void SetAnswer(bool answer)
    {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& e : entries_)
            texts.push_back(e.text);
        return texts;
    }

private:
    void Add(Entry e)
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(e));
    }
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    bool answer_;
};
