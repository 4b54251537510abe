#include "effects/ui/TempoDialog.h"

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
    noPitch_ = AddCheck(kNoPitchId, "Don't correct pitch", 8, 56, 100, 10);

    AddLabel("Quality: 1 (lowest), 8 (best)", 8, 74, 100, 9);
    qualityBox_ = AddEdit(kQualityId, 8, 84, 24, 12);
    auto* qualitySpin = new CSpinArrows(this, qualityBox_, 1, 8, 2);
    qualitySpin->setGeometry(Scaled(32, 84, 8, 12));
    Register(kQualitySpinId, qualitySpin);

    AddLabel("Tempo: 100% = Original tempo; adjustable in 25% increments.", 120, 56, 174, 18, true);
    AddLabel("New Tempo", 120, 86, 40, 9);
    // The hidden buddy of the tempo arrows; the visible box shows the percentage.
    indexBox_ = AddEdit(kIndexId, 0, 0, 10, 10);
    indexBox_->hide();
    AddEdit(kTempoId, 164, 84, 30, 12, true);
    indexSpin_ = new CSpinArrows(this, indexBox_, CTempoEffect::kMinIndex, CTempoEffect::kMaxIndex,
                                 CTempoEffect::kDefaultIndex);
    indexSpin_->setGeometry(Scaled(194, 84, 8, 12));
    Register(kIndexSpinId, indexSpin_);
    AddLabel("Old Playtime", 120, 102, 44, 9);
    AddEdit(kOldTimeId, 164, 100, 38, 12, true);
    AddLabel("New Playtime", 206, 102, 44, 9);
    AddEdit(kNewTimeId, 250, 100, 44, 12, true);
    AddButton(kStartId, "Start", 246, 84, 48, 12);
    AddProgress(kProgressId, 8, 118, 286, 9, 100);

    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setGeometry(Scaled(8, 130, 286, 34));
    log_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #282828; color: #00ff00; "
                                       "border: 1px solid #0c0c0c; }"));
    Register(kLogId, log_);
    log_->hide();

    connect(qualityBox_, &QLineEdit::textChanged, this,
            [this](const QString& t)
            { quality_ = CPitchEffect::QualityFromText(t.toStdString()); });
    connect(indexSpin_, &CSpinArrows::PositionChanged, this, &CTempoDialog::SetIndex);
    connect(this, &CToolPanel::JobLog, this, &CTempoDialog::AppendLog);
    connect(static_cast<QAbstractButton*>(Control(kStartId)), &QAbstractButton::clicked, this,
            &CTempoDialog::OnStart);

    qualityBox_->setText(QStringLiteral("2"));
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
    static_cast<QLineEdit*>(Control(kTempoId))->setText(Q(CTempoEffect::TempoText(index)));
    RefreshPlayTimes();
}

void CTempoDialog::RefreshPlayTimes()
{
    const CTempoEffect::PlayTimes t = CTempoEffect::PlayTimesFor(inputName_.toStdString(), index_);
    static_cast<QLineEdit*>(Control(kOldTimeId))->setText(Q(t.oldTime));
    static_cast<QLineEdit*>(Control(kNewTimeId))->setText(Q(t.newTime));
}

void CTempoDialog::AppendLog(const QString& line)
{
    log_->show();
    QString text = line;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    log_->appendPlainText(text);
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
    const int quality = quality_;
    const int index = index_;
    const bool correct = noPitch_->GetCheck() == 0;
    Run([=](const EffectCallbacks& cb)
        { return RunTempo(input, output, quality, index, correct, cb); },
        [this, correct](int rc)
        {
            if (rc == kEffectDone && correct) emit Completed(true);
            // Otherwise the page stays open so that the log can be read.
        },
        static_cast<QProgressBar*>(Control(kProgressId)));
}
