#pragma once
#include <mutex>
#include <vector>

// Where the live signal path posts commands for the main window (1024 end of play, ...).
// The controller queues them for its own thread; tests record them.
class ICommandSink
{
public:
    virtual ~ICommandSink() = default;
    // Any thread, never blocks: the command is queued, not run.
    virtual void PostCommand(int id, long lParam) = 0;
};

// Records posted commands. Thread-safe.
class CRecordingCommandSink : public ICommandSink
{
public:
    struct Entry
    {
        int id;
        long lParam;
    };
    void PostCommand(int id, long lParam) override
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({id, lParam});
    }
    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    int Count(int id) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& e : entries_)
            n += e.id == id;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};
