/*
 * Runs a job function on a worker thread and carries its progress, status, log and message
 * requests back to the GUI thread. The worker writes progress to an atomic and everything else
 * under mutex_. The GUI thread collects it in Poll on a 50 ms timer, in a queued DeliverRequests
 * call, or in Wait. Each Start increments generation_, so a queued Finish from an earlier run is
 * ignored.
 */
#include "display/ui/JobRunner.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace
{
constexpr int kPollMs = 50;
}

CJobRunner::CJobRunner(QObject* parent) : QObject(parent), timer_(new QTimer(this))
{
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &CJobRunner::Poll);
}

CJobRunner::~CJobRunner()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // With closing_ set and the waiting workers released under the lock, later Ask calls
        // return false at once, so the join below cannot hang on a question nobody will answer.
        AbandonRequests();
    }
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

bool CJobRunner::Start(JobFunction fn)
{
    // One job at a time: a thread that has returned but has not yet been joined by Finish still
    // counts as running.
    if (thread_.joinable() || !fn) return false;
    cancel_.store(false);
    progress_.store(0);
    // -1 never equals a clamped progress, so the first Poll always emits progressChanged.
    shownProgress_ = -1;
    result_ = -1;
    {
        std::lock_guard lock(mutex_);
        jobEnded_ = false;
        status_.clear();
        statusChanged_ = false;
        log_.clear();
    }
    const int generation = ++generation_;
    thread_ = std::thread(
        [this, fn = std::move(fn), generation]
        {
            const int rc = fn(*this);
            {
                std::lock_guard lock(mutex_);
                jobResult_ = rc;
                jobEnded_ = true;
            }
            changed_.notify_all();
            // The end is reported through the event loop on the GUI thread, tagged with this run's
            // generation.
            QMetaObject::invokeMethod(
                this, [this, generation] { Finish(generation); }, Qt::QueuedConnection);
        });
    timer_->start();
    return true;
}

int CJobRunner::Wait()
{
    if (!thread_.joinable()) return result_;
    for (;;)
    {
        bool ended;
        {
            std::unique_lock lock(mutex_);
            // Wakes on the job's end, on a new request, or after at most 50 ms, so the job's
            // questions are answered while the GUI thread blocks here and the worker is not left
            // waiting for ever.
            changed_.wait_for(lock, std::chrono::milliseconds(kPollMs),
                              [this] { return jobEnded_ || !requests_.empty(); });
            ended = jobEnded_;
        }
        DeliverRequests();
        if (ended) break;
    }
    // Joins and emits here; the worker's queued Finish then finds the thread no longer joinable
    // and returns.
    Finish(generation_);
    return result_;
}

void CJobRunner::SetProgress(int position)
{
    // Out-of-range positions are clamped, e.g. 1500 is stored as 1000 and -3 as 0; relaxed order
    // is enough because Poll only needs a recent value.
    progress_.store(std::clamp(position, 0, kProgressRange), std::memory_order_relaxed);
}

void CJobRunner::SetStatus(const std::string& text)
{
    std::lock_guard lock(mutex_);
    status_ = text;
    statusChanged_ = true;
}

void CJobRunner::AddLog(const std::string& line)
{
    std::lock_guard lock(mutex_);
    log_.push_back(line);
}

JobCallbacks CJobRunner::Callbacks()
{
    JobCallbacks cb;
    cb.sink = Messages();
    cb.cancel = CancelFlag();
    cb.progress = [this](int position) { SetProgress(position); };
    cb.status = [this](const std::string& text) { SetStatus(text); };
    cb.log = [this](const std::string& line) { AddLog(line); };
    return cb;
}

void CJobRunner::CForwardingSink::ErrorDialog(const std::string& message,
                                              const std::string& caption, int seconds)
{
    Request r{0, message, caption, seconds};
    owner_.Ask(r);
}

void CJobRunner::CForwardingSink::MessageBox(const std::string& text, const std::string& caption)
{
    Request r{1, text, caption};
    owner_.Ask(r);
}

bool CJobRunner::CForwardingSink::AskYesNo(const std::string& text, const std::string& caption)
{
    Request r{2, text, caption};
    return owner_.Ask(r);
}

bool CJobRunner::Ask(Request& request)
{
    std::unique_lock lock(mutex_);
    // Once the runner is closing nothing is queued, and a question gets "no".
    if (closing_) return false;
    // The request lives on the worker's stack; the pointer stays valid because this call does not
    // return until done is set.
    requests_.push_back(&request);
    changed_.notify_all();
    QMetaObject::invokeMethod(
        this, [this] { DeliverRequests(); }, Qt::QueuedConnection);
    changed_.wait(lock, [&request] { return request.done; });
    return request.answer;
}

void CJobRunner::DeliverRequests()
{
    for (;;)
    {
        Request copy;
        Request* front;
        {
            std::lock_guard lock(mutex_);
            if (requests_.empty()) return;
            front = requests_.front();
            // Copied under the lock so the dialog runs without holding mutex_, which the worker
            // and Poll also need.
            copy = *front;
        }
        bool answer = false;
        if (target_)
        {
            switch (copy.kind)
            {
            case 0:
                target_->ErrorDialog(copy.text, copy.caption, copy.seconds);
                break;
            case 1:
                target_->MessageBox(copy.text, copy.caption);
                break;
            default:
                answer = target_->AskYesNo(copy.text, copy.caption);
                break;
            }
        }
        {
            std::lock_guard lock(mutex_);
            // A closing runner may have released the worker meanwhile.
            if (requests_.empty() || requests_.front() != front) continue;
            requests_.pop_front();
            front->answer = answer;
            front->done = true;
        }
        changed_.notify_all();
    }
}

void CJobRunner::AbandonRequests()
{
    for (Request* r : requests_)
    {
        r->answer = false;
        r->done = true;
    }
    requests_.clear();
    changed_.notify_all();
}

void CJobRunner::Poll()
{
    const int p = progress_.load(std::memory_order_relaxed);
    if (p != shownProgress_)
    {
        shownProgress_ = p;
        emit progressChanged(p);
    }
    std::string status;
    bool statusNew;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        statusNew = statusChanged_;
        statusChanged_ = false;
        if (statusNew) status = status_;
        lines.swap(log_);
    }
    if (statusNew) emit statusChanged(QString::fromStdString(status));
    for (const auto& line : lines)
        emit logAdded(QString::fromStdString(line));
}

void CJobRunner::Finish(int generation)
{
    // A stale generation or an already joined thread means this run was finished earlier, by Wait
    // or before a newer Start.
    if (generation != generation_ || !thread_.joinable()) return;
    thread_.join();
    timer_->stop();
    // Requests and reports that arrived just before the job ended are delivered before finished is
    // emitted.
    DeliverRequests();
    Poll();
    {
        std::lock_guard lock(mutex_);
        result_ = jobResult_;
    }
    emit finished(result_);
}
