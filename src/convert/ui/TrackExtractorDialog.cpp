#include "convert/ui/TrackExtractorDialog.h"

#include "convert/TrackExtractor.h"
#include "core/ParseNumber.h"
#include "display/ui/JobRunner.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

const QString kSliderStyle = QStringLiteral(
    "QSlider::groove:horizontal { background: #1e1e1e; height: 4px; border: 1px solid #0a0a0a; }"
    "QSlider::handle:horizontal { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 "
    "#b8bcc2, stop:1 #70757c); width: 10px; margin: -6px 0; border-radius: 2px; }");
} // namespace

CTrackExtractorDialog::CTrackExtractorDialog(QWidget* parent, IMessageSink* messages,
                                             const std::string& input, const std::string& folder,
                                             int interval, int startTrack,
                                             const ToolDialogHooks& hooks)
    : CToolDialog(parent, QString::fromUtf8(kCaption), 262, 214), messages_(messages),
      input_(input), folder_(WithSeparator(folder)), engine_(std::make_unique<CTrackExtractor>()),
      job_(std::make_unique<CJobRunner>())
{
    setObjectName(QStringLiteral("d141"));
    hooks_ = hooks;
    job_->SetMessageTarget(messages_);

    AddLabel("Extracting From:", 7, 6, 80, 9);
    AddEdit(kInput, 7, 16, 248, 12, true)->setText(Q(input_));
    AddLabel("Folder Extracting to:", 7, 32, 90, 9);
    AddEdit(kFolder, 7, 42, 192, 12, true)->setText(Q(folder_));
    AddButton(kChange, "Change...", 205, 42, 50, 12);
    AddLabel("Now Extracting:", 7, 58, 80, 9);
    AddEdit(kNowExtracting, 7, 68, 248, 12, true);

    AddLabel("Starting Track", 7, 88, 60, 9);
    startTrack_ = new QSpinBox(this);
    startTrack_->setRange(CTrackExtractor::kMinTrack, CTrackExtractor::kMaxTrack);
    startTrack_->setValue(startTrack);
    startTrack_->setGeometry(Scaled(70, 86, 34, 12));
    startTrack_->setObjectName(QStringLiteral("c%1").arg(kStartTrack));
    startTrack_->setStyleSheet(QStringLiteral(
        "QSpinBox { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; }"));

    auto slider = [this](int id, int lo, int hi, int value, int y)
    {
        auto* s = new QSlider(Qt::Horizontal, this);
        s->setRange(lo, hi);
        s->setValue(value);
        s->setPageStep(CTrackExtractor::kMinInterval / 4);
        s->setGeometry(Scaled(16, y, 200, 12));
        s->setStyleSheet(kSliderStyle);
        s->setObjectName(QStringLiteral("c%1").arg(id));
        return s;
    };
    AddGroup("End-of-Track Dead Time", 5, 102, 252, 32);
    deadTime_ = slider(kDeadTime, CTrackExtractor::kMinDeadTime, CTrackExtractor::kMaxDeadTime,
                       CTrackExtractor::kDefaultDeadTime, 112);
    AddLabel("0", 12, 124, 8, 8);
    AddLabel("3", 214, 124, 8, 8);
    AddLabel("Seconds", 222, 114, 30, 8);
    AddGroup("Inter-Track Silence Detection Interval", 5, 136, 252, 32);
    interval_ = slider(kInterval, CTrackExtractor::kMinInterval, CTrackExtractor::kMaxInterval,
                       interval, 146);
    AddLabel("1", 12, 158, 8, 8);
    AddLabel("3", 214, 158, 8, 8);
    AddLabel("Seconds", 222, 148, 30, 8);

    AddCheck(kPops, "Clean up pops and clicks", 7, 172, 120, 10);
    AddCheck(kHiss, "Use low-pass filter to reduce hiss", 130, 172, 125, 10);
    for (int id : {kPops, kHiss})
        Check(id)->setToolTip(QStringLiteral("Not applied by this version"));
    auto* bar = AddProgress(kProgress, 7, 186, 248, 8);
    bar->setRange(0, CJobRunner::kProgressRange);
    bar->setVisible(false);
    AddButton(kStart, "Start", 130, 197, 60, 13, 2);
    AddButton(kCancel, "Cancel", 195, 197, 60, 13);

    connect(Button(kStart), &QAbstractButton::clicked, this, &CTrackExtractorDialog::OnStart);
    connect(Button(kCancel), &QAbstractButton::clicked, this, &CTrackExtractorDialog::reject);
    connect(Button(kChange), &QAbstractButton::clicked, this, &CTrackExtractorDialog::OnChange);
    connect(job_.get(), &CJobRunner::progressChanged, bar, &QProgressBar::setValue);
    connect(job_.get(), &CJobRunner::statusChanged, this, &QWidget::setWindowTitle);
    connect(job_.get(), &CJobRunner::logAdded, Edit(kNowExtracting), &QLineEdit::setText);
    connect(job_.get(), &CJobRunner::finished, this, &CTrackExtractorDialog::OnFinished);
}

CTrackExtractorDialog::~CTrackExtractorDialog()
{
    job_.reset();
}

void CTrackExtractorDialog::OnChange()
{
    if (running_) return;
    const auto chosen = ChooseFolder(folder_);
    if (!chosen) return;
    folder_ = WithSeparator(*chosen);
    Edit(kFolder)->setText(Q(folder_));
}

void CTrackExtractorDialog::OnStart()
{
    if (running_) return;
    const auto typed = ParseNumber<int>(startTrack_->cleanText().toStdString(),
                                        CTrackExtractor::kMinTrack, CTrackExtractor::kMaxTrack);
    running_ = true;
    if (input_.empty())
    {
        QDialog::reject();
        return;
    }
    engine_->input = input_;
    engine_->folder = folder_;
    engine_->deadTime = deadTime_->value();
    engine_->interval = interval_->value();
    engine_->startTrack = typed.value_or(1);
    Progress(kProgress)->setValue(0);
    Progress(kProgress)->setVisible(true);
    for (int id : {kStart, kChange})
        Button(id)->setEnabled(false);
    job_->Start([engine = engine_.get()](CJobRunner& job) { return engine->Run(job.Callbacks()); });
}

void CTrackExtractorDialog::reject()
{
    if (job_->Running())
    {
        job_->Cancel();
        return; // finished() closes the dialog
    }
    if (result_ < 0) QDialog::reject();
}

void CTrackExtractorDialog::OnFinished(int result)
{
    result_ = result;
    if (result == CTrackExtractor::kExtractDone)
        QDialog::accept();
    else
        QDialog::reject();
}
