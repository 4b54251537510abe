/*
 * Builds the track extractor's controls and drives one extraction run through the job runner
 * inherited from CSkinDialog. The constructor lays out the fields, the start-track box, the two
 * sliders and the buttons. It also wires the runner's status text to the window title and its log
 * lines to the "Now Extracting" field. OnStart copies the dialog's values into the CTrackExtractor
 * the dialog owns and hands its Run to a worker. OnFinished then closes the dialog with accept or
 * reject, chosen by the result code.
 */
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

} // namespace

CTrackExtractorDialog::CTrackExtractorDialog(QWidget* parent, IMessageSink* messages,
                                             const std::string& input, const std::string& folder,
                                             int interval, int startTrack,
                                             const ToolDialogHooks& hooks)
    : CSkinDialog(parent, QString::fromUtf8(kCaption), 262, 214), messages_(messages),
      input_(input), folder_(WithSeparator(folder)), engine_(std::make_unique<CTrackExtractor>())
{
    setObjectName(QStringLiteral("d141"));
    // The hooks are copied in after the base is built; ChooseFolder in OnChange reads them.
    hooks_ = hooks;
    SetDefaultButton(0);
    SetMessageTarget(messages_);

    AddLabel("Extracting From:", 7, 6, 80, 9);
    AddField(kInput, 7, 16, 248, 12)->setText(Q(input_));
    AddLabel("Folder Extracting to:", 7, 32, 90, 9);
    AddField(kFolder, 7, 42, 192, 12)->setText(Q(folder_));
    AddButton(kChange, "Change...", 205, 42, 50, 12);
    AddLabel("Now Extracting:", 7, 58, 80, 9);
    AddField(kNowExtracting, 7, 68, 248, 12);

    AddLabel("Starting Track", 7, 88, 60, 9);
    // Built by hand rather than through an Add helper, so it gets the "c" plus id object name
    // itself, "c1029" for kStartTrack.
    startTrack_ = new QSpinBox(this);
    startTrack_->setRange(CTrackExtractor::kMinTrack, CTrackExtractor::kMaxTrack);
    startTrack_->setValue(startTrack);
    startTrack_->setGeometry(Scaled(70, 86, 34, 12));
    startTrack_->setObjectName(QStringLiteral("c%1").arg(kStartTrack));
    startTrack_->setAccessibleName(QStringLiteral("Starting Track"));
    startTrack_->setStyleSheet(QStringLiteral(
        "QSpinBox { background: #282828; color: #00ff00; border: 1px solid #0c0c0c; }"));

    // Each slider's page step is a quarter of the smallest interval, whatever its own range.
    auto slider = [this](int id, int lo, int hi, int value, int y)
    {
        QSlider* s = AddSlider(id, 16, y, 200, 12, lo, hi, value);
        s->setPageStep(CTrackExtractor::kMinInterval / 4);
        return s;
    };
    AddPanel(5, 102, 252, 32, QStringLiteral("End-of-Track Dead Time"));
    deadTime_ = slider(kDeadTime, CTrackExtractor::kMinDeadTime, CTrackExtractor::kMaxDeadTime,
                       CTrackExtractor::kDefaultDeadTime, 112);
    AddLabel("0", 12, 124, 8, 8);
    AddLabel("3", 214, 124, 8, 8);
    AddLabel("Seconds", 222, 114, 30, 8);
    AddPanel(5, 136, 252, 32, QStringLiteral("Inter-Track Silence Detection Interval"));
    interval_ = slider(kInterval, CTrackExtractor::kMinInterval, CTrackExtractor::kMaxInterval,
                       interval, 146);
    AddLabel("1", 12, 158, 8, 8);
    AddLabel("3", 214, 158, 8, 8);
    AddLabel("Seconds", 222, 148, 30, 8);

    AddCheck(kPops, "Clean up pops and clicks", 7, 172, 120, 10);
    AddCheck(kHiss, "Use low-pass filter to reduce hiss", 130, 172, 125, 10);
    // OnStart never reads these two boxes, so their state does not reach the extractor.
    for (int id : {kPops, kHiss})
        Check(id)->setToolTip(QStringLiteral("Not applied by this version"));
    // Hidden until OnStart shows it for a run.
    AddProgress(kProgress, 7, 186, 248, 8)->setVisible(false);
    AddButton(kStart, "Start", 130, 197, 60, 13, 2);
    AddButton(kCancel, "Cancel", 195, 197, 60, 13);

    connect(Button(kStart), &QAbstractButton::clicked, this, &CTrackExtractorDialog::OnStart);
    connect(Button(kCancel), &QAbstractButton::clicked, this, &CTrackExtractorDialog::reject);
    connect(Button(kChange), &QAbstractButton::clicked, this, &CTrackExtractorDialog::OnChange);
    // The runner's status replaces kCaption in the title once a run reports, and the shots program
    // waits on exactly that change.
    connect(&Job(), &CJobRunner::statusChanged, this, &QWidget::setWindowTitle);
    connect(&Job(), &CJobRunner::logAdded, Edit(kNowExtracting), &QLineEdit::setText);
}

CTrackExtractorDialog::~CTrackExtractorDialog()
{
    EndJob(); // the worker uses engine_
}

void CTrackExtractorDialog::OnChange()
{
    // Ignored during a run, so the folder the worker writes to stays the one copied at start.
    if (running_) return;
    const auto chosen = ChooseFolder(folder_);
    if (!chosen) return;
    // A cancelled chooser returns above and leaves the folder as it was; a chosen one gets a
    // trailing separator like the one from the constructor.
    folder_ = WithSeparator(*chosen);
    Edit(kFolder)->setText(Q(folder_));
}

void CTrackExtractorDialog::OnStart()
{
    if (running_) return;
    // cleanText drops any prefix or suffix; text that is not a number or lies outside
    // kMinTrack..kMaxTrack gives no value, and the start track then falls back to 1.
    const auto typed = ParseNumber<int>(startTrack_->cleanText().toStdString(),
                                        CTrackExtractor::kMinTrack, CTrackExtractor::kMaxTrack);
    // Set before the input check and not cleared in this file, so once Start is pressed, further
    // Start or Change clicks do nothing.
    running_ = true;
    // An empty input path ends the dialog at once through QDialog::reject, skipping the override
    // below; result_ stays -1.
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
    Progress(kProgress)->setVisible(true);
    // Cancel stays enabled so it can reach reject during the run.
    for (int id : {kStart, kChange})
        Button(id)->setEnabled(false);
    // The worker captures only the engine pointer, not the dialog; Run's return code comes back to
    // OnFinished.
    StartJob([engine = engine_.get()](const JobCallbacks& job) { return engine->Run(job); },
             [this](int rc) { OnFinished(rc); }, Progress(kProgress));
}

// Passes on while the job runs or before any run has ended; once OnFinished has stored a result
// the dialog has already closed, so later calls do nothing.
void CTrackExtractorDialog::reject()
{
    // After a run the dialog has ended with its result.
    if (JobRunning() || result_ < 0) CSkinDialog::reject();
}

void CTrackExtractorDialog::OnFinished(int result)
{
    // Stored before closing, so ExtractResult can be read after the dialog returns and reject sees
    // the run as ended.
    result_ = result;
    // Only kExtractDone accepts; every other code rejects.
    if (result == CTrackExtractor::kExtractDone)
        QDialog::accept();
    else
        QDialog::reject();
}
