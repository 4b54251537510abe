#include "convert/BatchConverter.h"

#include "convert/FileConverter.h"
#include "core/MessageSink.h"
#include "core/WorkerThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* kNoFilesText =
    "*** CONVERSION ERROR ***\r\n\r\nNo files were selected for processing.\r\nPlease choose one "
    "or more input files by dropping\r\nthem into the playlist.";
constexpr const char* kAbortText = "Due to severity of this error, conversion is aborted.\r\n";
// More threads than this only queue for the same disk and cores.
constexpr int kMaxJobs = 64;
// How often the waiting threads look at the user's cancel flag: a stop is seen well within a
// second, the conversions themselves poll theirs once per block.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string Printf(const char* pattern, auto... args)
{
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name or a dangling link counts: whatever sits there is not ours to replace.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Two entries that name one file by different spellings must still meet.
std::string SameFileKey(const std::string& path)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// The conversions' messages reach the user one at a time, as they did with one conversion.
class CSerialSink : public IMessageSink
{
public:
    explicit CSerialSink(IMessageSink* inner) : inner_(inner) {}
    void ErrorDialog(const std::string& message, const std::string& caption, int seconds) override
    {
        std::lock_guard lock(mutex_);
        if (inner_) inner_->ErrorDialog(message, caption, seconds);
    }
    void MessageBox(const std::string& text, const std::string& caption) override
    {
        std::lock_guard lock(mutex_);
        if (inner_) inner_->MessageBox(text, caption);
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        std::lock_guard lock(mutex_);
        return inner_ && inner_->AskYesNo(text, caption);
    }

private:
    std::mutex mutex_;
    IMessageSink* inner_;
};
} // namespace

struct CBatchConverter::Entry
{
    enum State
    {
        kWaiting,
        kRunning,
        kDone,
    };
    std::string input;
    std::string output;
    std::string inputKey;
    std::string outputKey;
    State state = kWaiting;
    int rc = CONVERT_OK;
    bool wrote = false; // the output is this batch's work
};

int CBatchConverter::JobsFor(int jobs)
{
    if (jobs <= 0) jobs = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(jobs, 1, kMaxJobs);
}

int CBatchConverter::ConvertEntry(Entry& entry, const std::atomic<bool>& halt,
                                  IMessageSink* messages) const
{
    if (Exists(entry.output)) return kSkippedCode;
    CFileConverter converter;
    converter.showMessages = false;
    // Each conversion thread has its own decoder and encoder; the program's single MP3 slot
    // would otherwise let only one of them work.
    converter.ownMp3State = true;
    converter.inputName = entry.input;
    converter.outputName = entry.output;
    converter.outputFormat = outputFormat;
    // No window shows a single file's progress or status: the batch log and bar stand for them.
    JobCallbacks job;
    job.sink = messages;
    job.cancel = &halt;
    return converter.Convert(job);
}

std::string CBatchConverter::Extension(const CAudioFormat& format)
{
    switch (format.encodeType)
    {
    case CAudioFormat::ENCODE_WAVE:
        return ".wav";
    case CAudioFormat::ENCODE_MP3:
        return ".mp3";
    default:
        return ".UNK";
    }
}

std::string CBatchConverter::OutputPath(const std::string& input, const std::string& folder,
                                        bool sameFolder, const std::string& extension)
{
    const size_t slash = input.find_last_of('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    std::string dir;
    if (sameFolder)
        dir = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    else
    {
        dir = folder;
        if (!dir.empty() && dir.back() != '/') dir += '/';
    }
    const size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return dir + base + extension;
}

bool CBatchConverter::Log(const std::string& text)
{
    if (Stopped()) return false;
    if (log) log(text);
    return true;
}

int CBatchConverter::Run()
{
    completed_ = 0;
    skipped_ = 0;
    const int count = static_cast<int>(inputs.size());
    if (count == 0)
    {
        Log(kNoFilesText);
        return kBatchNoFiles;
    }
    CAudioFormat format = outputFormat;
    const std::string description = format.GetDescription();
    std::string start =
        sameFolder ? Printf("*** CONVERSION STARTING ***\r\n\r\nNumber of files to process: "
                            "%d\r\nTarget Folder: [Same as input file]\r\n",
                            count)
                   : Printf("*** CONVERSION STARTING ***\r\n\r\nNumber of files to process: "
                            "%d\r\nTarget Folder: %s\r\n",
                            count, folder.c_str());
    if (!Log(start)) return kBatchStopped;
    if (!Log(Printf("Selected Output Format: %s\r\n", description.c_str()))) return kBatchStopped;
    if (stopTransport) stopTransport();
    if (progress) progress(0, count);

    const std::string extension = Extension(format);
    std::vector<Entry> entries(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        Entry& e = entries[static_cast<size_t>(i)];
        e.input = inputs[static_cast<size_t>(i)];
        e.output = OutputPath(e.input, folder, sameFolder, extension);
        e.inputKey = SameFileKey(e.input);
        e.outputKey = SameFileKey(e.output);
    }

    // The conversion threads take entries in the list's order from the queue; this thread
    // hands them out, writes the log in the list's order and watches the cancel flag.
    std::mutex lock;
    std::condition_variable changed;
    std::deque<size_t> queue;
    bool quit = false;
    std::atomic<bool> halt{false};
    CSerialSink messages(sink);
    const int workers = std::min(JobsFor(jobs), count);
    std::vector<std::unique_ptr<CWorkerThread>> threads;
    for (int w = 0; w < workers; ++w)
    {
        threads.push_back(std::make_unique<CWorkerThread>());
        threads.back()->Start(
            [&](const CWorkerThread::CRun&)
            {
                std::unique_lock held(lock);
                for (;;)
                {
                    changed.wait_for(held, kPollInterval, [&] { return quit || !queue.empty(); });
                    if (quit) return;
                    if (queue.empty()) continue;
                    const size_t i = queue.front();
                    queue.pop_front();
                    held.unlock();
                    const int rc = ConvertEntry(entries[i], halt, &messages);
                    held.lock();
                    entries[i].rc = rc;
                    entries[i].wrote = rc == CONVERT_OK;
                    entries[i].state = Entry::kDone;
                    changed.notify_all();
                }
            });
    }

    // An entry waits while a running one writes the file it would write or read: it then
    // finds that file as a one-after-the-other run would have.
    auto blocked = [&](size_t next)
    {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const Entry& e)
                           {
                               return e.state == Entry::kRunning &&
                                      (e.outputKey == entries[next].outputKey ||
                                       e.outputKey == entries[next].inputKey);
                           });
    };

    int result = kBatchDone;
    size_t nextStart = 0, nextLog = 0;
    int finishedShown = 0;
    bool headed = false; // the "[n] a => b: " line of entry nextLog is in the log
    std::unique_lock held(lock);
    while (nextLog < entries.size())
    {
        if (Stopped())
        {
            result = kBatchStopped;
            break;
        }
        auto running = std::count_if(entries.begin(), entries.end(),
                                     [](const Entry& e) { return e.state == Entry::kRunning; });
        while (running < workers && nextStart < entries.size() && !blocked(nextStart))
        {
            entries[nextStart].state = Entry::kRunning;
            queue.push_back(nextStart++);
            ++running;
            changed.notify_all();
        }
        const int finished =
            static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                           [](const Entry& e) { return e.state == Entry::kDone; }));
        Entry& e = entries[nextLog];
        const bool done = e.state == Entry::kDone;
        const int rc = e.rc;
        const bool started = e.state != Entry::kWaiting;
        held.unlock();
        bool logged = true;
        if (started && !headed)
        {
            logged = Log(Printf("[%zu] %s => %s: ", nextLog + 1, FileName(e.input).c_str(),
                                FileName(e.output).c_str()));
            headed = logged;
        }
        if (logged && finished != finishedShown && !Stopped())
        {
            finishedShown = finished;
            if (progress) progress(finished, count);
        }
        if (logged && done)
        {
            if (rc == CONVERT_OK) ++completed_;
            if (rc == kSkippedCode) ++skipped_;
            logged = rc == kSkippedCode ? Log(Printf("%02d File exists; skipped\r\n", kSkippedCode))
                                        : Log(CFileConverter::GetErrorText(rc) + "\r\n");
        }
        held.lock();
        if (!logged)
        {
            result = kBatchStopped;
            break;
        }
        if (!done)
        {
            changed.wait_for(held, kPollInterval);
            continue;
        }
        ++nextLog;
        headed = false;
        if (rc > kLastMinorCode && rc != kSkippedCode)
        {
            held.unlock();
            Log(kAbortText);
            held.lock();
            result = kBatchAborted;
            break;
        }
    }
    quit = true;
    if (result != kBatchDone) halt = true;
    changed.notify_all();
    held.unlock();
    // Each conversion stops within one block once halted.
    for (auto& t : threads)
        t->Stop();
    // Entries the log does not report leave nothing, as if they had never started.
    for (size_t i = nextLog; i < entries.size(); ++i)
        if (entries[i].wrote)
        {
            std::error_code ec;
            std::filesystem::remove(entries[i].output, ec);
        }
    if (result != kBatchDone) return result;
    if (!Log(Printf("\r\nJob complete. Summary:\r\n%d Files submitted, %d conversions "
                    "completed.\r\n",
                    count, completed_)))
        return kBatchStopped;
    return kBatchDone;
}
