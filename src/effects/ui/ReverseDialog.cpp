/*
 * The reversal page. Start copies the page's input and output names and runs a new CReverseEffect
 * on a worker through Run, with the page's progress bar. Only a run that returns kEffectDone emits
 * Completed(true), which closes the dialog.
 */
#include "effects/ui/ReverseDialog.h"

#include "display/ui/SkinButton.h"
#include "effects/ReverseEffect.h"

#include <QAbstractButton>
#include <QProgressBar>

namespace
{
int RunReverse(const std::string& input, const std::string& output, const EffectCallbacks& cb)
{
    CReverseEffect effect;
    effect.input = input;
    effect.output = output;
    return effect.Run(cb);
}
} // namespace

CReverseDialog::CReverseDialog(QWidget* parent, IMessageSink* sink) : CEffectPage(parent, sink)
{
    BuildNameRows();
    AddButton(kStartId, QStringLiteral("Start"), 246, 100, 48, 12);
    // Disabled until a run starts.
    AddProgress(kProgressId, 8, 122, 286, 9, 100)->setEnabled(false);
    connect(Button(kStartId), &QAbstractButton::clicked, this, &CReverseDialog::OnStart);
}

QString CReverseDialog::DerivedOutput(const QString& input) const
{
    return QString::fromStdString(
        DerivedOutputName(input.toStdString(), CReverseEffect::kOutputSuffix));
}

void CReverseDialog::OnStart()
{
    const std::string input = inputName_.toStdString();
    const std::string output = outputName_.toStdString();
    // The names are captured by value, so the worker does not read the page's members.
    Run([=](const EffectCallbacks& cb) { return RunReverse(input, output, cb); },
        [this](int rc)
        {
            // Any other return code leaves the dialog open.
            if (rc == kEffectDone) emit Completed(true);
        },
        Progress(kProgressId));
}
