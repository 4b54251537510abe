/*
 * Provides the shared base of the effect pages. It builds the name rows and the quality row, and
 * funnels every change of the input name into SetInput, which rewrites the output name and calls
 * InputChanged. Run disables the page's controls whose object names start with 'c' and starts the
 * tool as a job. The job's end re-enables them, restores the page's own enables and reports the
 * result. Cancel marks the run, so that an interrupted result closes the dialog instead of
 * reaching done.
 */
#include "effects/ui/EffectPage.h"

#include "display/ui/SkinButton.h"
#include "effects/EffectCommon.h"
#include "effects/PitchEffect.h"
#include "effects/ui/SpinArrows.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

CEffectPage::CEffectPage(QWidget* parent, IMessageSink* sink) : CSkinPage(parent)
{
    SetMessageTarget(sink);
}

void CEffectPage::BuildNameRows()
{
    AddLabel(QStringLiteral("Input Filename"), 8, 6, 120, 9);
    inputEdit_ = AddEdit(kInputId, 8, 15, 232, 12);
    AddButton(kBrowseId, QStringLiteral("Browse..."), 246, 15, 48, 12);
    AddLabel(QStringLiteral("Output Filename"), 8, 31, 120, 9);
    outputEdit_ = AddEdit(kOutputId, 8, 40, 232, 12);
    // Typing passes fromBox as true, so the box the user is typing in keeps its text and cursor.
    connect(inputEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { SetInput(text, true); });
    // A typed output name lasts only until the input changes, because SetInput then overwrites it
    // with the derived name.
    connect(outputEdit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { outputName_ = text; });
    connect(Button(kBrowseId), &QAbstractButton::clicked, this, &CEffectPage::OnBrowse);
}

void CEffectPage::BuildQualityRow()
{
    AddLabel(QStringLiteral("Quality: 1 (lowest), 8 (best)"), 8, 74, 100, 9);
    QLineEdit* box = AddEdit(kQualityId, 8, 84, 24, 12);
    AddSpinArrows(kQualitySpinId, box, 32, 84, CPitchEffect::kMinQuality, CPitchEffect::kMaxQuality,
                  CPitchEffect::kPageQuality);
    connect(box, &QLineEdit::textChanged, this,
            [this](const QString& t)
            { quality_ = CPitchEffect::QualityFromText(t.toStdString()); });
    // Set after the connection, so the opening quality reaches quality_ through the same text
    // parsing.
    box->setText(QString::number(CPitchEffect::kPageQuality));
}

CSpinArrows* CEffectPage::AddSpinArrows(int id, QLineEdit* buddy, int x, int y, int low, int high,
                                        int position)
{
    auto* arrows = new CSpinArrows(this, buddy, low, high, position);
    arrows->setGeometry(Scaled(x, y, 8, 12));
    Register(id, arrows);
    return arrows;
}

void CEffectPage::SetInputName(const QString& name)
{
    SetInput(name, false);
}

void CEffectPage::SetInput(const QString& name, bool fromBox)
{
    inputName_ = name;
    // A long path the page fills in shows from its start.
    if (!fromBox && inputEdit_)
    {
        inputEdit_->setText(name);
        inputEdit_->setCursorPosition(0);
    }
    outputName_ = DerivedOutput(name);
    // The boxes stay null until BuildNameRows has run, so a page without name rows still tracks
    // both names.
    if (outputEdit_)
    {
        outputEdit_->setText(outputName_);
        outputEdit_->setCursorPosition(0);
    }
    InputChanged();
}

void CEffectPage::OnBrowse()
{
    const QString filter = QString::fromUtf8(kAudioFilter);
    // A test's chooseFile takes priority. Otherwise an empty optional from ChooseFile becomes an
    // empty string.
    const QString chosen =
        chooseFile ? chooseFile(this, filter)
                   : QString::fromStdString(ChooseFile({}, false, filter).value_or(std::string()));
    // A cancelled choice leaves the current input untouched.
    if (!chosen.isEmpty()) SetInput(chosen, false);
}

bool CEffectPage::Cancel()
{
    if (!JobRunning()) return false;
    // Set before CancelJob, so the completion handler sees it.
    cancelRequested_ = true;
    CancelJob();
    return true;
}

void CEffectPage::Run(Work work, std::function<void(int rc)> done, QProgressBar* bar)
{
    cancelRequested_ = false;
    if (bar) bar->setEnabled(true);
    // The controls wait for the run; the bar and the log boxes show it.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != bar && !qobject_cast<QPlainTextEdit*>(w) &&
            w->objectName().startsWith(QLatin1Char('c')))
            w->setEnabled(false);
    emit RunningChanged(true);
    StartJob(
        std::move(work),
        [this, done = std::move(done)](int rc)
        {
            // Every 'c' control is re-enabled first, including ones the page had disabled;
            // RefreshEnables then restores the page-specific state, so the order matters.
            for (QWidget* w : findChildren<QWidget*>())
                if (w->objectName().startsWith(QLatin1Char('c'))) w->setEnabled(true);
            RefreshEnables();
            emit RunningChanged(false);
            // Cancel was the user's wish to close: only a run that finished anyway counts as
            // completed.
            if (cancelRequested_ && rc != kEffectDone)
                emit Completed(false);
            else if (done)
                done(rc);
        },
        bar);
}
