#pragma once
#include "core/JobCallbacks.h"
#include "core/MessageSink.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QTimer;

// Runs one long file job (a conversion, an effect, a batch) on a worker thread so the window
// that started it stays responsive. The job polls Cancelled() (or hands CancelFlag() to the
// engine) between blocks and reports through SetProgress / SetStatus / AddLog from the worker;
// the GUI thread picks up the newest values on a short timer, so a fast job cannot flood the
// event queue. Messages the engine shows go through Messages(): the worker waits while the
// GUI thread shows them on the target sink, as a modal dialog would make it wait.
//
// GUI thread: everything except the worker-side calls marked "any thread".
class CJobRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProgressRange = 1000;
    // The job; its return value is the result handed to finished().
    using JobFunction = std::function<int(CJobRunner& job)>;

    explicit CJobRunner(QObject* parent = nullptr);
    // Cancels a running job and waits for it to end; nothing is emitted after that.
    ~CJobRunner() override;

    // Where the job's messages are shown (the owning window). Null: errors and boxes are
    // dropped, questions are answered "no".
    void SetMessageTarget(IMessageSink* target) { target_ = target; }

    // Starts fn on a new worker thread; false when a job is still running.
    bool Start(JobFunction fn);
    // Asks the job to stop; it ends at its next check.
    void Cancel() { cancel_.store(true); }
    bool Running() const { return thread_.joinable(); }
    // Blocks until the job has ended (showing its messages meanwhile), delivers the last
    // progress, status and log, emits finished() and returns the result. -1 when none ran.
    int Wait();
    int LastResult() const { return result_; }

    // Worker side; any thread.
    bool Cancelled() const { return cancel_.load(std::memory_order_relaxed); }
    const std::atomic<bool>* CancelFlag() const { return &cancel_; }
    void SetProgress(int position); // 0..kProgressRange, clamped
    void SetStatus(const std::string& text);
    void AddLog(const std::string& line);
    IMessageSink* Messages() { return &messages_; }
    // The job record of this runner for an engine: its progress, status, log, messages and
    // cancel flag all go through the runner. Handed to the job on the worker.
    JobCallbacks Callbacks();

signals:
    void progressChanged(int position);
    void statusChanged(const QString& text);
    void logAdded(const QString& line);
    void finished(int result);

private:
    struct Request
    {
        int kind = 0; // 0 error dialog, 1 message box, 2 question
        std::string text;
        std::string caption;
        int seconds = 0;
        bool answer = false;
        bool done = false;
    };

    // Forwards the worker's messages to the GUI thread and waits for them to be dealt with.
    class CForwardingSink : public IMessageSink
    {
    public:
        explicit CForwardingSink(CJobRunner& owner) : owner_(owner) {}
        void ErrorDialog(const std::string& message, const std::string& caption,
                         int seconds) override;
        void MessageBox(const std::string& text, const std::string& caption) override;
        bool AskYesNo(const std::string& text, const std::string& caption) override;

    private:
        CJobRunner& owner_;
    };

    bool Ask(Request& request);  // worker
    void DeliverRequests();      // GUI thread
    void Poll();                 // GUI thread: progress, status, log, requests
    void Finish(int generation); // GUI thread: join and emit the end of that run
    void AbandonRequests();      // any thread, mutex held: release waiting workers

    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> progress_{0};
    int shownProgress_ = -1;
    int result_ = -1;
    int generation_ = 0; // which Start() a queued end belongs to

    // Under mutex_.
    bool closing_ = false;
    bool jobEnded_ = false;
    int jobResult_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string status_;
    bool statusChanged_ = false;
    std::vector<std::string> log_;
    std::deque<Request*> requests_;

    IMessageSink* target_ = nullptr;
    CForwardingSink messages_{*this};
    QTimer* timer_;
};
