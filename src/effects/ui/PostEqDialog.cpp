/*
 * The post-equalization page. Its input box re-derives the output name on every change, and the
 * Overwrite box enables or disables the output box. Each time the page is shown it asks the opener
 * to show the equalizer window. OnStart reads the boxes and runs PostEqualize on a worker with the
 * equalizer unit. Only a run that returns kEffectDone closes the dialog.
 */
#include "effects/ui/PostEqDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/PostEq.h"

#include <QLineEdit>
#include <QProgressBar>

namespace
{
int RunPostEq(CEqualizerUnit* unit, const std::string& input, const std::string& output,
              bool overwrite, const EffectCallbacks& cb)
{
    // The unit is passed to the worker as the same pointer the page holds.
    return PostEqualize(unit, input, output, overwrite, cb);
}
} // namespace

CPostEqDialog::CPostEqDialog(QWidget* parent, IMessageSink* sink, CEqualizerUnit* unit)
    : CEffectPage(parent, sink), unit_(unit)
{
    BuildNameRows();
    // Every change of the input box counts here, typed or not.
    connect(inputEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text)
            {
                // textChanged fires for setText as well as for typing; this check keeps an
                // unchanged name from overwriting the output box.
                if (text == inputName_) return;
                inputName_ = text;
                outputName_ = DerivedOutput(text);
                outputEdit_->setText(outputName_);
            });
    overwrite_ = AddCheck(kOverwriteId, QStringLiteral("Overwrite Input File"), 8, 56, 100, 10);
    AddNote(QStringLiteral(
                "Equalize and Compand Audio File\r\n\r\nUse this option to re-equalize or compand "
                "an existing recording. The \"ON\" functions of the Graphic Equalizer unit will be "
                "applied to the recording. Click POST to see actual output levels."),
            8, 72, 230, 44);
    AddButton(kStartId, QStringLiteral("Start"), 246, 100, 48, 12);
    AddProgress(kProgressId, 8, 122, 286, 9, 1000);
    // Checking Overwrite disables the output box, and clearing it enables the box again.
    connect(overwrite_, &QAbstractButton::clicked, this, &CPostEqDialog::RefreshEnables);
    connect(Button(kStartId), &QAbstractButton::clicked, this, &CPostEqDialog::OnStart);
}

QString CPostEqDialog::DerivedOutput(const QString& input) const
{
    return QString::fromStdString(PostEqOutputName(input.toStdString()));
}

void CPostEqDialog::RefreshEnables()
{
    outputEdit_->setEnabled(overwrite_->GetCheck() == 0);
}

void CPostEqDialog::showEvent(QShowEvent* event)
{
    CEffectPage::showEvent(event);
    // This runs every time the page is shown, for example on switching to its tab, whenever
    // showEqualizer is set.
    if (showEqualizer) showEqualizer();
}

void CPostEqDialog::OnStart()
{
    CEqualizerUnit* unit = unit_;
    // Unlike the pitch and reversal pages, this page reads both names from the edit boxes at the
    // moment Start is pressed.
    const std::string input = inputEdit_->text().toStdString();
    const std::string output = outputEdit_->text().toStdString();
    const bool overwrite = overwrite_->GetCheck() != 0;
    Run([=](const EffectCallbacks& cb) { return RunPostEq(unit, input, output, overwrite, cb); },
        [this](int rc)
        {
            // Any other return code leaves the dialog open.
            if (rc == kEffectDone) emit Completed(true);
        },
        Progress(kProgressId));
}
