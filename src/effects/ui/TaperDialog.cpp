/*
 * Builds the taper dialog as three rows, each a check box and a slider with end labels. On Begin
 * it reads the chosen steps into a settings record, disables the inputs and runs a CTaperEffect as
 * a job. RunTaper wraps the status callback so that each new status text also moves the progress
 * bar by one share of the chosen steps. The finishing callback restores the title and closes the
 * dialog: accept on kEffectDone, reject otherwise. While the job runs, status texts from the
 * runner replace the window title.
 */
#include "effects/ui/TaperDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/TaperEffect.h"

#include <QLabel>
#include <QProgressBar>
#include <QSlider>

namespace
{
struct TaperSettings
{
    bool leadIn, leadOut, silence;
    int leadInMs, leadOutMs, silenceMs;
};

int RunTaper(const std::string& file, const TaperSettings& s, const EffectCallbacks& cb)
{
    // The bar moves by one step as each of the chosen steps begins.
    const int steps = std::max(1, int(s.leadIn) + int(s.leadOut) + int(s.silence));
    int step = 0;
    EffectCallbacks stepping = cb;
    stepping.status = [&cb, &step, steps](const std::string& text)
    {
        cb.Status(text);
        // step++ is post-increment, so the first status gives 0. With all three steps chosen, the
        // bar reads 0, kProgressRange/3 and 2*kProgressRange/3 in turn. With none chosen, the max
        // above keeps the divisor at 1.
        cb.Progress(step++ * JobCallbacks::kProgressRange / steps);
    };
    CTaperEffect effect;
    effect.file = file;
    effect.leadIn = s.leadIn;
    effect.leadInMs = s.leadInMs;
    effect.leadOut = s.leadOut;
    effect.leadOutMs = s.leadOutMs;
    effect.addSilence = s.silence;
    effect.silenceMs = s.silenceMs;
    const int rc = effect.Run(stepping);
    // Only a finished run fills the bar. On any other code it stays where the last status left it.
    if (rc == kEffectDone) cb.Progress(JobCallbacks::kProgressRange);
    return rc;
}
} // namespace

CTaperDialog::CTaperDialog(QWidget* parent, IMessageSink* sink, const QString& fileName)
    : CSkinDialog(parent, QString::fromUtf8(kTitle), 236, 156), file_(fileName)
{
    SetDefaultButton(0);
    SetMessageTarget(sink);
    AddNote(QStringLiteral("This routine is used to clean up the beginning and end of the working "
                           "file. The taper operations fade the sound in and out smoothly. The "
                           "silence option adds empty time to the end of the recording.  ALL OF "
                           "THESE ARE PERMANENT OPERATIONS!"),
            8, 6, 220, 36);
    // ms only turns a UTF-8 literal into a QString; the labels it makes are in mS or Sec alike.
    auto ms = [](const char* text) { return QString::fromUtf8(text); };
    AddRow(kLeadInCheckId, ms("Taper Start"), kLeadInSliderId, 46, CTaperEffect::kLeadInMinMs,
           CTaperEffect::kLeadInMaxMs, CTaperEffect::kLeadInDefaultMs, ms("10 mS"), ms("1000 mS"));
    AddRow(kLeadOutCheckId, ms("Taper End"), kLeadOutSliderId, 70, CTaperEffect::kLeadOutMinMs,
           CTaperEffect::kLeadOutMaxMs, CTaperEffect::kLeadOutDefaultMs, ms("1 Sec"), ms("4 Sec"));
    AddRow(kSilenceCheckId, ms("Add Silence at End"), kSilenceSliderId, 94,
           CTaperEffect::kSilenceMinMs, CTaperEffect::kSilenceMaxMs,
           CTaperEffect::kSilenceDefaultMs, ms("1 Sec"), ms("4 Sec"));
    AddProgress(kProgressId, 8, 122, 220, 7);

    auto* begin = AddButton(kBeginId, QStringLiteral("Begin"), 116, 136, 52, 12);
    auto* cancel = AddButton(kCancelId, QStringLiteral("Cancel"), 176, 136, 52, 12);
    connect(begin, &QAbstractButton::clicked, this, &CTaperDialog::OnBegin);
    connect(cancel, &QAbstractButton::clicked, this, &CTaperDialog::reject);
    connect(&Job(), &CJobRunner::statusChanged, this,
            [this](const QString& text) { setWindowTitle(text); });
}

QSlider* CTaperDialog::AddRow(int checkId, const QString& caption, int sliderId, int y, int low,
                              int high, int value, const QString& lowText, const QString& highText)
{
    // Every row starts checked, so pressing Begin with no changes runs all three steps.
    AddCheck(checkId, caption, 8, y, 76, 10)->SetCheck(1);
    QSlider* slider = AddSlider(sliderId, 90, y - 1, 138, 12, low, high, value);
    slider->setAccessibleName(caption); // the row's check box says what it sets
    AddLabel(lowText, 90, y + 11, 40, 9);
    // The right end's text ends at the slider's end.
    QLabel* right = AddLabel(highText, 188, y + 11, 40, 9);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return slider;
}

void CTaperDialog::OnBegin()
{
    // A second Begin while the job runs is ignored.
    if (Running()) return;
    auto checked = [this](int id) { return Check(id)->GetCheck() != 0; };
    auto value = [this](int id) { return Slider(id)->value(); };
    const TaperSettings s{checked(kLeadInCheckId),  checked(kLeadOutCheckId),
                          checked(kSilenceCheckId), value(kLeadInSliderId),
                          value(kLeadOutSliderId),  value(kSilenceSliderId)};
    const std::string file = file_.toStdString();
    // Cancel is left enabled. The other inputs are never enabled again, because done always ends
    // the dialog.
    for (int id : {kBeginId, kLeadInCheckId, kLeadInSliderId, kLeadOutCheckId, kLeadOutSliderId,
                   kSilenceCheckId, kSilenceSliderId})
        Control(id)->setEnabled(false);
    // file and s are captured by value because the work runs later on a worker, after OnBegin has
    // returned.
    StartJob([file, s](const EffectCallbacks& cb) { return RunTaper(file, s, cb); },
             [this](int rc)
             {
                 setWindowTitle(QString::fromUtf8(kTitle));
                 if (rc == kEffectDone)
                     accept();
                 else
                     QDialog::reject();
             },
             Progress(kProgressId));
}
