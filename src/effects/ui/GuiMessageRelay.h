#pragma once
#include "core/MessageSink.h"

#include <QObject>
#include <QPointer>

#include <functional>

// Carries a worker thread's messages to the GUI thread's sink without making the worker
// wait: each message is queued behind the worker's earlier reports and shown in turn. On
// the GUI thread itself a message goes straight through. The file tools never ask
// questions; a question is answered "no".
class CGuiMessageRelay : public IMessageSink
{
public:
    // context: the GUI object whose thread shows the messages (they are dropped once it is
    // gone); target: gives the sink at the time of showing (may return null).
    CGuiMessageRelay(QObject* context, std::function<IMessageSink*()> target);

    void ErrorDialog(const std::string& message, const std::string& caption, int seconds) override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;

private:
    void Post(std::function<void(IMessageSink&)> show);

    QPointer<QObject> context_;
    std::function<IMessageSink*()> target_;
};
