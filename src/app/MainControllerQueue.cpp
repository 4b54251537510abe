/*
 * Commands and work reach the owner's thread through a single queue: PostCommand, PostEndOfPlay,
 * Post and Invoke each append an item under queueMutex_ and then wake both WaitForWork and the
 * optional queueWakeup hook. DeliverPending runs on the owner's thread. It drains the queue and
 * sends plain commands through RunCommand. Invoke adds a handshake so that another thread can run
 * a function on the owner's thread and wait for it, within a timeout. RunHeadless is the owner's
 * loop when there are no windows: it ticks every kTickMs, sleeps until work or the next tick, and
 * drains the queue. The remaining getters give the audio side the live flags and player state.
 */
#include "app/MainController.h"

#include "app/MainControllerRelays.h"
#include "core/CommandIds.h"
#include "devices/WavePlayer.h"
#include "eq/EqualizerUnit.h"

#include <algorithm>

// The controller's command queue (posted commands, calls from other threads, the loop of a
// run without windows) and what the audio hooks ask of it.

// ---------------------------------------------------------------------------------------------
// Command queue

void CMainController::PostCommand(int id, long lParam)
{
    {
        std::lock_guard lock(queueMutex_);
        // closing_ is read under the same lock that guards queue_, so nothing is added once
        // closing has begun. A post made after that point is dropped without a sign.
        if (closing_) return;
        QueueItem item;
        item.id = id;
        item.lParam = lParam;
        queue_.push_back(std::move(item));
    }
    // The notification comes after the lock is released, so a woken waiter does not block at once
    // on queueMutex_. queueWakeup lets a window event loop drain the queue as well.
    queueCv_.notify_all();
    if (options_.queueWakeup) options_.queueWakeup();
}

void CMainController::PostEndOfPlay(uint64_t generation)
{
    {
        std::lock_guard lock(queueMutex_);
        if (closing_) return;
        QueueItem item;
        item.id = cmd::kEndOfPlay;
        item.generation = generation;
        // stamped tells DeliverPending that generation is meaningful, and only stamped end-of-play
        // items are filtered by generation.
        item.stamped = true;
        queue_.push_back(std::move(item));
    }
    queueCv_.notify_all();
    if (options_.queueWakeup) options_.queueWakeup();
}

void CMainController::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(queueMutex_);
        if (closing_) return;
        QueueItem item;
        // exited_ is tested when the work runs, not when it is posted, so work queued before Exit
        // is skipped if it runs afterwards.
        item.work = [this, work = std::move(work)]
        {
            if (!exited_) work();
        };
        queue_.push_back(std::move(item));
    }
    queueCv_.notify_all();
    if (options_.queueWakeup) options_.queueWakeup();
}

// ---------------------------------------------------------------------------------------------
// Messages and views reached from workers

IMessageSink& CMainController::EngineMessages()
{
    return *messageRelay_;
}

void CMainController::SetEqualizerView(IEqualizerView* view)
{
    eqViewRelay_->SetTarget(view);
    // The equalizer gets the relay rather than the view, so its calls from worker threads reach
    // the view on the owner's thread. A null view detaches the equalizer completely.
    if (eq_) eq_->SetView(view ? eqViewRelay_.get() : nullptr);
}

int CMainController::DeliverPending()
{
    std::deque<QueueItem> items;
    {
        std::lock_guard lock(queueMutex_);
        // Swapping the queue out holds the lock only briefly. Handlers may post again without
        // deadlocking, and those new items wait for the next DeliverPending call.
        items.swap(queue_);
    }
    int run = 0;
    for (auto& item : items)
    {
        // Every item drained is counted, including items skipped below.
        ++run;
        if (item.work)
        {
            item.work();
            continue;
        }
        // After exit, queued commands are dropped, but work items still run above and make their
        // own checks.
        if (exited_) continue;
        if (item.id == cmd::kEndOfPlay && item.stamped)
        {
            // Only the first end of the playback now current counts.
            if (item.generation != playerGeneration_.load() || item.generation == endedGeneration_)
                continue;
            // Example: the current generation is 5 and two end-of-play items stamped 5 arrive. The
            // first sets endedGeneration_ to 5 and runs. The second matches endedGeneration_ and
            // is skipped. A late item stamped 4 is skipped because it no longer matches
            // playerGeneration_.
            endedGeneration_ = item.generation;
        }
        RunCommand(item.id);
    }
    return run;
}

bool CMainController::WaitForWork(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(queueMutex_);
    // This returns true only when items are waiting. A timeout, or a wake-up caused only by an
    // exit request, returns false.
    return queueCv_.wait_for(lock, timeout,
                             [&] { return !queue_.empty() || exitRequested_.load(); }) &&
           !queue_.empty();
}

bool CMainController::RunCommand(int id)
{
    // It returns false for ids it does not know, so the caller can handle them some other way.
    // kReplay and kRestoreList both lead to OnReplay.
    switch (id)
    {
    case cmd::kRecord:
        OnRecord();
        return true;
    case cmd::kStop:
        OnStop();
        return true;
    case cmd::kPlay:
        OnPlay();
        return true;
    case cmd::kPause:
        OnPause();
        return true;
    case cmd::kPrev:
        OnPrev();
        return true;
    case cmd::kNext:
        OnNext();
        return true;
    case cmd::kReplay:
    case cmd::kRestoreList:
        OnReplay();
        return true;
    case cmd::kEndOfPlay:
        OnPlayEnded();
        return true;
    case cmd::kClearList:
        ClearList();
        return true;
    case cmd::kId3Update:
        UpdateTags();
        return true;
    case cmd::kToggleSpectrum:
        SetSpectrumVisible(!IsSpectrumVisible());
        return true;
    case cmd::kToggleScope:
        SetScopeVisible(!IsScopeVisible());
        return true;
    case cmd::kToggleLogDisplay:
        SetLogDisplay(!logDisplay_);
        return true;
    case cmd::kExitFromDisplay:
    case ctl::kExit:
        Exit();
        return true;
    default:
        return false;
    }
}

bool CMainController::Invoke(std::function<void()> fn, std::chrono::milliseconds timeout)
{
    // On the owner's thread the function runs directly, because queueing it and then waiting would
    // block the only thread that drains the queue.
    if (std::this_thread::get_id() == owner_.load())
    {
        fn();
        return true;
    }
    struct Call
    {
        std::mutex m;
        std::condition_variable cv;
        int phase = 0; // 0 queued, 1 running, 2 done, 3 withdrawn
    };
    auto call = std::make_shared<Call>();
    QueueItem item;
    // fn is captured by reference, so it is valid only while Invoke is still waiting. This is why
    // Invoke waits for a running call even after its timeout.
    item.work = [call, &fn]
    {
        {
            std::lock_guard lock(call->m);
            if (call->phase == 3) return;
            call->phase = 1;
        }
        fn();
        {
            std::lock_guard lock(call->m);
            call->phase = 2;
        }
        call->cv.notify_all();
    };
    // cancel withdraws the call only while it is still queued. A call that has started runs to the
    // end.
    item.cancel = [call]
    {
        {
            std::lock_guard lock(call->m);
            if (call->phase == 0) call->phase = 3;
        }
        call->cv.notify_all();
    };
    {
        std::lock_guard lock(queueMutex_);
        // While closing, nothing is queued and the function never runs.
        if (closing_) return false;
        queue_.push_back(std::move(item));
    }
    queueCv_.notify_all();
    if (options_.queueWakeup) options_.queueWakeup();
    std::unique_lock lock(call->m);
    call->cv.wait_for(lock, timeout, [&] { return call->phase >= 2; });
    if (call->phase == 0) call->phase = 3; // withdrawn: it will not run after we return
    // Already running: fn refers to our caller's data, so wait for it to finish.
    call->cv.wait(lock, [&] { return call->phase != 1; });
    // The result is true only when fn completed. A withdrawn call returns false.
    return call->phase == 2;
}

void CMainController::RunHeadless(const std::atomic<bool>* interrupt)
{
    // Recording this thread as owner_ makes Invoke calls made from here run inline.
    owner_ = std::this_thread::get_id();
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTickMs);
    while (!exitRequested_)
    {
        if (interrupt && interrupt->load())
        {
            Exit();
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= next)
        {
            Tick();
            next += std::chrono::milliseconds(kTickMs);
            // Advancing next by one step keeps a steady cadence. If the loop fell behind by more
            // than one tick, next is reset from now, so one tick runs instead of a burst of
            // catch-up ticks.
            if (next < now) next = now + std::chrono::milliseconds(kTickMs);
        }
        // The sleep is capped at 100 ms, so the interrupt flag is checked at least that often even
        // when no work arrives.
        const auto wait = std::min<std::chrono::steady_clock::duration>(
            next - std::chrono::steady_clock::now(), std::chrono::milliseconds(100));
        WaitForWork(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(wait, decltype(wait){})));
        DeliverPending();
    }
    DeliverPending(); // withdrawn callers learn at once that nothing ran
}

// ---------------------------------------------------------------------------------------------
// Live signal host

LiveFlags CMainController::GetLiveFlags() const
{
    LiveFlags f;
    f.recordEq = flags_.recordEq;
    f.leftPhaseInvert = flags_.leftPhaseInvert;
    f.lrPlay = flags_.lrPlay;
    f.renderAsMono = flags_.renderAsMono;
    f.scopeVisible = flags_.scopeVisible;
    f.spectrumVisible = flags_.spectrumVisible;
    return f;
}

bool CMainController::IsPlayerPlaying() const
{
    const CWavePlayer* p = livePlayer_.load();
    // livePlayer_ is loaded once, so both tests read the same player. A paused player counts as
    // playing.
    return p && (p->IsPlaying() || p->IsPaused());
}

int CMainController::GetPlayerPosition() const
{
    const CWavePlayer* p = livePlayer_.load();
    return p ? p->GetPosition() : 0;
}

void CMainController::SetPosition(int seconds)
{
    // Negative seconds are clamped to 0 before the unsigned conversion.
    position_ = static_cast<uint32_t>(std::max(seconds, 0));
}
