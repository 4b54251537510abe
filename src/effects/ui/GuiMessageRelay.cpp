/*
 * Lets worker threads show messages through IMessageSink. Each message is wrapped in a closure
 * that runs on the context object's thread, and the sink is looked up only when the closure runs.
 */
#include "effects/ui/GuiMessageRelay.h"

#include <QThread>

CGuiMessageRelay::CGuiMessageRelay(QObject* context, std::function<IMessageSink*()> target)
    : context_(context), target_(std::move(target))
{
}

void CGuiMessageRelay::Post(std::function<void(IMessageSink&)> show)
{
    QObject* context = context_.data();
    // If the context object has been destroyed, the message is dropped.
    if (!context) return;
    // target_ is copied into the closure, so the sink is fetched at show time; a null sink drops
    // the message.
    auto run = [target = target_, show = std::move(show)]
    {
        if (IMessageSink* sink = target ? target() : nullptr) show(*sink);
    };
    if (QThread::currentThread() == context->thread())
        run();
    else
        QMetaObject::invokeMethod(context, run, Qt::QueuedConnection);
}

void CGuiMessageRelay::ErrorDialog(const std::string& message, const std::string& caption,
                                   int seconds)
{
    Post([=](IMessageSink& s) { s.ErrorDialog(message, caption, seconds); });
}

void CGuiMessageRelay::MessageBox(const std::string& text, const std::string& caption)
{
    Post([=](IMessageSink& s) { s.MessageBox(text, caption); });
}

bool CGuiMessageRelay::AskYesNo(const std::string&, const std::string&)
{
    // Nothing is posted, and the answer is always false.
    return false;
}
