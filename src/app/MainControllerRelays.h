/*
 * Engine worker threads reach the window's message sink and equalizer view through these two
 * relays. Each call runs directly on the owner's thread; from any other thread it is queued with
 * Post, or with Invoke when an answer is needed. The message relay forwards to the controller's
 * messages_. The equalizer relay keeps its own atomic target, which SetEqualizerView sets.
 */
#pragma once
// The controller's relays between engines and the window (MainControllerQueue.cpp defines
// what they do; MainController.cpp makes them).
#include "app/MainController.h"
#include "eq/EqualizerUnit.h"

#include <atomic>
#include <functional>
#include <string>

class CMainController::EngineMessageRelay : public IMessageSink
{
public:
    explicit EngineMessageRelay(CMainController& owner) : owner_(owner) {}
    void ErrorDialog(const std::string& message, const std::string& caption, int seconds) override
    {
        // The lambda captures the strings by copy, so the queued call does not depend on the
        // caller's arguments.
        Deliver([=, this] { Target()->ErrorDialog(message, caption, seconds); });
    }
    void MessageBox(const std::string& text, const std::string& caption) override
    {
        Deliver([=, this] { Target()->MessageBox(text, caption); });
    }
    bool AskYesNo(const std::string& text, const std::string& caption) override
    {
        // answer stays false when there is no target, and also when Invoke times out or is
        // withdrawn before ask runs.
        bool answer = false;
        auto ask = [&]
        {
            // ask captures answer by reference. Invoke waits for a call that has started, so the
            // reference outlives the call.
            if (Target()) answer = Target()->AskYesNo(text, caption);
        };
        if (owner_.OnOwnerThread())
            ask();
        else
            owner_.Invoke(ask);
        return answer;
    }

private:
    IMessageSink* Target() const { return owner_.messages_; }
    // With no target the call is dropped before anything is queued.
    void Deliver(std::function<void()> show)
    {
        if (!Target()) return;
        if (owner_.OnOwnerThread())
            show();
        else
            owner_.Post(std::move(show));
    }
    CMainController& owner_;
};

class CMainController::EqualizerViewRelay : public IEqualizerView
{
public:
    explicit EqualizerViewRelay(CMainController& owner) : owner_(owner) {}
    void SetTarget(IEqualizerView* view) { target_ = view; }
    void ShowStatus(const std::string& text) override
    {
        Deliver([text](IEqualizerView& v) { v.ShowStatus(text); });
    }
    void Flash() override
    {
        Deliver([](IEqualizerView& v) { v.Flash(); });
    }
    void ControlsChanged() override
    {
        Deliver([](IEqualizerView& v) { v.ControlsChanged(); });
    }

private:
    void Deliver(std::function<void(IEqualizerView&)> call)
    {
        if (owner_.OnOwnerThread())
        {
            if (IEqualizerView* v = target_.load()) call(*v);
            return;
        }
        // The target is read when the work runs: a view detached meanwhile gets nothing.
        owner_.Post(
            [this, call = std::move(call)]
            {
                if (IEqualizerView* v = target_.load()) call(*v);
            });
    }
    CMainController& owner_;
    // The target is atomic because it is read both in direct calls and in posted work.
    std::atomic<IEqualizerView*> target_{nullptr};
};
