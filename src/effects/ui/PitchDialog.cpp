/*
 * The pitch page keeps its interval and ratio boxes in step through ratio_, which is the value
 * Start uses. Typing an interval derives the ratio, and typing a ratio shows the nearest interval
 * while ratio_ stays as typed. OnStart copies the page's values and runs a new CPitchEffect on a
 * worker through Run. When the run finishes, the page emits Completed(true) whatever code it
 * returned.
 */
#include "effects/ui/PitchDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/PitchEffect.h"
#include "effects/ui/SpinArrows.h"

#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// One run of the page's tool, from the page's values.
int RunPitch(const std::string& input, const std::string& output, bool overwrite, int quality,
             float ratio, const EffectCallbacks& cb)
{
    // A fresh effect is built for each run from values copied on the GUI thread.
    CPitchEffect effect;
    effect.input = input;
    effect.output = output;
    effect.overwrite = overwrite;
    effect.quality = quality;
    effect.ratio = ratio;
    return effect.Run(cb);
}
} // namespace

CPitchDialog::CPitchDialog(QWidget* parent, IMessageSink* sink) : CEffectPage(parent, sink)
{
    BuildNameRows();
    overwrite_ = AddCheck(kOverwriteId, QStringLiteral("Overwrite Input File"), 8, 56, 100, 10);
    BuildQualityRow();

    AddNote(QStringLiteral("Interval and Pitch: Specify amount of pitch translation in chromatic "
                           "semitones, or pitch ratio, up to +/- 1 octave."),
            120, 56, 174, 28);
    AddLabel(QStringLiteral("Interval (CSTs)"), 120, 90, 60, 9);
    interval_ = AddEdit(kIntervalId, 196, 88, 36, 12);
    // The spin arrows cover -12 to 12 semitones and start at 0, which is one octave each way.
    auto* intervalSpin = AddSpinArrows(kIntervalSpinId, interval_, 232, 88, -12, 12, 0);
    AddLabel(QStringLiteral("Pitch Ratio NEW/OLD"), 120, 106, 74, 9);
    ratioBox_ = AddEdit(kRatioId, 196, 104, 44, 12);
    AddButton(kStartId, QStringLiteral("Start"), 246, 104, 48, 12);
    AddProgress(kProgressId, 8, 124, 286, 9, 100);

    connect(interval_, &QLineEdit::textEdited, this, &CPitchDialog::OnIntervalChanged);
    // Spin steps go through the same handler as typing and read the edit's text.
    connect(intervalSpin, &CSpinArrows::PositionChanged, this,
            [this] { OnIntervalChanged(interval_->text()); });
    connect(ratioBox_, &QLineEdit::textEdited, this, &CPitchDialog::OnRatioEdited);
    ratioBox_->installEventFilter(this);
    connect(Button(kStartId), &QAbstractButton::clicked, this, &CPitchDialog::OnStart);

    // The page opens showing interval 0 (ratio 1).
    interval_->setText(QStringLiteral("0"));
    // Sets ratio_ and the ratio box for the starting interval of 0.
    OnIntervalChanged(interval_->text());
}

QString CPitchDialog::DerivedOutput(const QString& input) const
{
    return Q(DerivedOutputName(input.toStdString(), CPitchEffect::kOutputSuffix));
}

void CPitchDialog::OnIntervalChanged(const QString& text)
{
    ratio_ = CPitchEffect::RatioFromInterval(CPitchEffect::IntervalFromText(text.toStdString()));
    // While the ratio box has focus, its text is left alone so the user's typing is not
    // overwritten; ratio_ is still updated.
    if (!ratioBox_->hasFocus()) ratioBox_->setText(Q(CPitchEffect::RatioText(ratio_)));
}

void CPitchDialog::OnRatioEdited(const QString& text)
{
    // Typing a ratio shows its interval; the ratio itself stays as typed (clamped), it is
    // not taken back from the rounded interval.
    ratio_ = CPitchEffect::RatioFromText(text.toStdString());
    // setText does not emit textEdited, so writing the interval here does not call
    // OnIntervalChanged and change ratio_ back.
    interval_->setText(Q(CPitchEffect::IntervalText(CPitchEffect::IntervalFromRatio(ratio_))));
}

bool CPitchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ratioBox_ && event->type() == QEvent::FocusOut)
        ratioBox_->setText(Q(CPitchEffect::RatioText(ratio_)));
    return CEffectPage::eventFilter(watched, event);
}

void CPitchDialog::OnStart()
{
    // Start uses inputName_ and outputName_ kept by the page, not the current text of the edit
    // boxes.
    const std::string input = inputName_.toStdString();
    const std::string output = outputName_.toStdString();
    const bool overwrite = overwrite_->GetCheck() != 0;
    const int quality = Quality();
    const float ratio = ratio_;
    Run([=](const EffectCallbacks& cb)
        { return RunPitch(input, output, overwrite, quality, ratio, cb); },
        [this](int) { emit Completed(true); }, Progress(kProgressId));
}
