#include "effects/ui/EffectPage.h"

#include "display/ui/SkinButton.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>

CEffectPage::CEffectPage(QWidget* parent, IMessageSink* sink) : CToolPanel(parent, sink)
{
    chooseFile = [](QWidget* owner, const QString& filter)
    { return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), QString(), filter); };
    connect(this, &CToolPanel::JobProgress, this,
            [this](int permille)
            {
                if (bar_) bar_->setValue(permille * bar_->maximum() / 1000);
            });
}

void CEffectPage::BuildNameRows()
{
    AddLabel("Input Filename", 8, 6, 120, 9);
    inputEdit_ = AddEdit(kInputId, 8, 15, 232, 12);
    AddButton(kBrowseId, "Browse...", 246, 15, 48, 12);
    AddLabel("Output Filename", 8, 31, 120, 9);
    outputEdit_ = AddEdit(kOutputId, 8, 40, 232, 12);
    connect(inputEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { SetInput(text, true); });
    connect(outputEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { outputName_ = text; });
    connect(static_cast<QAbstractButton*>(Control(kBrowseId)), &QAbstractButton::clicked, this,
            &CEffectPage::OnBrowse);
}

void CEffectPage::SetInputName(const QString& name)
{
    SetInput(name, false);
}

void CEffectPage::SetInput(const QString& name, bool fromBox)
{
    inputName_ = name;
    if (!fromBox && inputEdit_) inputEdit_->setText(name);
    outputName_ = DerivedOutput(name);
    if (outputEdit_) outputEdit_->setText(outputName_);
    InputChanged();
}

void CEffectPage::OnBrowse()
{
    const QString chosen =
        chooseFile ? chooseFile(this, QString::fromUtf8(kAudioFilter)) : QString();
    if (!chosen.isEmpty()) SetInput(chosen, false);
}

bool CEffectPage::Cancel()
{
    if (!JobRunning()) return false;
    cancelRequested_ = true;
    CancelJob();
    return true;
}

void CEffectPage::Run(Work work, std::function<void(int rc)> done, QProgressBar* bar)
{
    cancelRequested_ = false;
    bar_ = bar;
    if (bar)
    {
        bar->setEnabled(true);
        bar->setValue(0);
    }
    for (QWidget* w : findChildren<QWidget*>())
        if (w != bar && w->objectName().startsWith(QLatin1Char('c'))) w->setEnabled(false);
    emit RunningChanged(true);
    StartJob(std::move(work),
             [this, done = std::move(done)](int rc)
             {
                 for (QWidget* w : findChildren<QWidget*>())
                     if (w->objectName().startsWith(QLatin1Char('c'))) w->setEnabled(true);
                 RefreshEnables();
                 emit RunningChanged(false);
                 // Cancel was the user's wish to close: only a run that finished anyway
                 // counts as completed.
                 if (cancelRequested_ && rc != kEffectDone)
                     emit Completed(false);
                 else if (done)
                     done(rc);
             });
}
