/*
 * Lays out the tempo page on top of CEffectPage's name and quality rows. A hidden line edit is the
 * buddy of the tempo spin arrows, whose PositionChanged drives SetIndex. SetIndex writes the
 * percentage text and recomputes the old and new play times from the input name. Start takes a
 * snapshot of the names, quality, index and pitch check, then runs CTempoEffect as a job. Log
 * lines reach AppendLog, which reveals the log box. Completion is reported only for a finished run
 * with pitch correction on.
 */
#include "effects/ui/TempoDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/PitchEffect.h"
#include "effects/TempoEffect.h"
#include "effects/ui/SpinArrows.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

int RunTempo(const std::string& input, const std::string& output, int quality, int index,
             bool correctPitch, const EffectCallbacks& cb)
{
    CTempoEffect effect;
    effect.input = input;
    effect.output = output;
    effect.quality = quality;
    effect.tempoIndex = index;
    effect.correctPitch = correctPitch;
    return effect.Run(cb);
}
} // namespace

CTempoDialog::CTempoDialog(QWidget* parent, IMessageSink* sink) : CEffectPage(parent, sink)
{
    BuildNameRows();
    noPitch_ = AddCheck(kNoPitchId, QStringLiteral("Don't correct pitch"), 8, 56, 100, 10);
    BuildQualityRow();

    AddNote(QStringLiteral("Tempo: 100% = Original tempo; adjustable in 25% increments."), 120, 56,
            174, 18);
    AddLabel(QStringLiteral("New Tempo"), 120, 86, 40, 9);
    // The hidden buddy of the tempo arrows; the visible box shows the percentage.
    indexBox_ = AddEdit(kIndexId, 0, 0, 10, 10);
    indexBox_->hide();
    AddField(kTempoId, 164, 84, 30, 12);
    indexSpin_ = AddSpinArrows(kIndexSpinId, indexBox_, 194, 84, CTempoEffect::kMinIndex,
                               CTempoEffect::kMaxIndex, CTempoEffect::kDefaultIndex);
    AddLabel(QStringLiteral("Old Playtime"), 120, 102, 44, 9);
    AddField(kOldTimeId, 164, 100, 38, 12);
    AddLabel(QStringLiteral("New Playtime"), 206, 102, 44, 9);
    AddField(kNewTimeId, 250, 100, 44, 12);
    AddButton(kStartId, QStringLiteral("Start"), 246, 84, 48, 12);
    AddProgress(kProgressId, 8, 118, 286, 9, 100);

    log_ = AddTextBox(kLogId, 8, 130, 286, 34);
    log_->hide();

    connect(indexSpin_, &CSpinArrows::PositionChanged, this, &CTempoDialog::SetIndex);
    connect(&Job(), &CJobRunner::logAdded, this, &CTempoDialog::AppendLog);
    connect(Button(kStartId), &QAbstractButton::clicked, this, &CTempoDialog::OnStart);

    // The signal is already connected, so this call fills the tempo and playtime fields before the
    // page is first shown.
    indexSpin_->SetPosition(CTempoEffect::kDefaultIndex);
}

QString CTempoDialog::DerivedOutput(const QString& input) const
{
    return Q(DerivedOutputName(input.toStdString(), CTempoEffect::kOutputSuffix));
}

void CTempoDialog::InputChanged()
{
    RefreshPlayTimes();
}

void CTempoDialog::SetIndex(int index)
{
    index_ = index;
    Edit(kTempoId)->setText(Q(CTempoEffect::TempoText(index)));
    RefreshPlayTimes();
}

void CTempoDialog::RefreshPlayTimes()
{
    // Runs on every input change and every arrow step, with the current input path and index.
    const CTempoEffect::PlayTimes t = CTempoEffect::PlayTimesFor(inputName_.toStdString(), index_);
    Edit(kOldTimeId)->setText(Q(t.oldTime));
    Edit(kNewTimeId)->setText(Q(t.newTime));
}

void CTempoDialog::AppendLog(const QString& line)
{
    log_->show();
    log_->appendPlainText(Plain(line.toStdString()));
    // Keeps the newest line in view after each append.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

QString CTempoDialog::LogText() const
{
    return log_->toPlainText();
}

void CTempoDialog::OnStart()
{
    const std::string input = inputName_.toStdString();
    const std::string output = outputName_.toStdString();
    const int quality = Quality();
    const int index = index_;
    // The box is labelled "Don't correct", so correction is on while it is clear (0).
    const bool correct = noPitch_->GetCheck() == 0;
    // All values are copied here on the GUI thread, so the work reads no widget while it runs.
    Run([=](const EffectCallbacks& cb)
        { return RunTempo(input, output, quality, index, correct, cb); },
        [this, correct](int rc)
        {
            // With pitch correction off, even a finished run leaves the page open without
            // Completed.
            if (rc == kEffectDone && correct) emit Completed(true);
            // Otherwise the page stays open so that the log can be read.
        },
        Progress(kProgressId));
}
