#include "effects/ui/TaperDialog.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/TaperEffect.h"
#include "effects/ui/ToolPanel.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>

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
        cb.Progress(step++ * 100 / steps);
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
    if (rc == kEffectDone) cb.Progress(100);
    return rc;
}
} // namespace

CTaperDialog::CTaperDialog(QWidget* parent, IMessageSink* sink, const QString& fileName)
    : QDialog(parent), file_(fileName)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    face_ = new CToolPanel(this, sink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(face_);
    setFixedSize(CToolPanel::Scaled(0, 0, 236, 156).size());

    face_->AddLabel("This routine is used to clean up the beginning and end of the working file. "
                    "The taper operations fade the sound in and out smoothly. The silence option "
                    "adds empty time to the end of the recording.  ALL OF THESE ARE PERMANENT "
                    "OPERATIONS!",
                    8, 6, 220, 36, true);
    AddRow(kLeadInCheckId, "Taper Start", kLeadInSliderId, 46, CTaperEffect::kLeadInMinMs,
           CTaperEffect::kLeadInMaxMs, CTaperEffect::kLeadInDefaultMs, "10 mS", "1000 mS");
    AddRow(kLeadOutCheckId, "Taper End", kLeadOutSliderId, 70, CTaperEffect::kLeadOutMinMs,
           CTaperEffect::kLeadOutMaxMs, CTaperEffect::kLeadOutDefaultMs, "1 Sec", "4 Sec");
    AddRow(kSilenceCheckId, "Add Silence at End", kSilenceSliderId, 94, CTaperEffect::kSilenceMinMs,
           CTaperEffect::kSilenceMaxMs, CTaperEffect::kSilenceDefaultMs, "1 Sec", "4 Sec");
    face_->AddProgress(kProgressId, 8, 122, 220, 7, 1000);

    auto* begin = face_->AddButton(kBeginId, "Begin", 116, 136, 52, 12);
    auto* cancel = face_->AddButton(kCancelId, "Cancel", 176, 136, 52, 12);
    connect(begin, &QAbstractButton::clicked, this, &CTaperDialog::OnBegin);
    connect(cancel, &QAbstractButton::clicked, this, &CTaperDialog::reject);
    connect(face_, &CToolPanel::JobStatus, this,
            [this](const QString& text) { setWindowTitle(text); });
    connect(face_, &CToolPanel::JobProgress, this,
            [this](int permille)
            { static_cast<QProgressBar*>(Control(kProgressId))->setValue(permille); });
}

QSlider* CTaperDialog::AddRow(int checkId, const char* caption, int sliderId, int y, int low,
                              int high, int value, const char* lowText, const char* highText)
{
    face_->AddCheck(checkId, caption, 8, y, 76, 10)->SetCheck(1);
    QSlider* slider = face_->AddSlider(sliderId, 90, y - 1, 138, 12, low, high, value);
    face_->AddLabel(lowText, 90, y + 11, 40, 9);
    QLabel* right = face_->AddLabel(highText, 188, y + 11, 40, 9);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return slider;
}

QWidget* CTaperDialog::Control(int id) const
{
    return face_->Control(id);
}

bool CTaperDialog::Running() const
{
    return face_->JobRunning();
}

void CTaperDialog::OnBegin()
{
    if (Running()) return;
    auto checked = [this](int id)
    { return static_cast<CSkinCheckBox*>(Control(id))->GetCheck() != 0; };
    auto value = [this](int id) { return static_cast<QSlider*>(Control(id))->value(); };
    const TaperSettings s{checked(kLeadInCheckId),  checked(kLeadOutCheckId),
                          checked(kSilenceCheckId), value(kLeadInSliderId),
                          value(kLeadOutSliderId),  value(kSilenceSliderId)};
    const std::string file = file_.toStdString();
    static_cast<QProgressBar*>(Control(kProgressId))->setValue(0);
    for (int id : {kBeginId, kLeadInCheckId, kLeadInSliderId, kLeadOutCheckId, kLeadOutSliderId,
                   kSilenceCheckId, kSilenceSliderId})
        Control(id)->setEnabled(false);
    face_->StartJob([file, s](const EffectCallbacks& cb) { return RunTaper(file, s, cb); },
                    [this](int rc)
                    {
                        setWindowTitle(QString::fromUtf8(kTitle));
                        if (rc == kEffectDone)
                            accept();
                        else
                            QDialog::reject();
                    });
}

void CTaperDialog::reject()
{
    if (Running())
    {
        // The run stops at its next step and the file stays as it was; the dialog then ends.
        face_->CancelJob();
        return;
    }
    QDialog::reject();
}

void CTaperDialog::closeEvent(QCloseEvent* event)
{
    if (Running())
    {
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
