/*
 * Builds the excerpt dialog and keeps its state in tool_, a CExcerptTool that the fields and
 * fine-tune bars read and write on the GUI thread. Start and Preview each hand a copy of tool_ to
 * a worker through StartJob, so the worker never touches tool_ itself. A Start copy comes back
 * through a shared StartRun, and its finish callback copies the count and create flag back. While
 * either job runs, SetRunning locks the controls and makes the bar a busy indicator. player_ is
 * used from both threads, and every action stops it first; the destructor ends the worker only
 * after stopping it.
 */
#include "effects/ui/ExcerptDialog.h"

#include "devices/SoundPlayer.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/TransportButton.h"
#include "effects/ui/ArrowBar.h"
#include "effects/ui/TaperDialog.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// One Start of the tool on a copy of its state; the copy comes back with the count.
struct StartRun
{
    // The copy of tool_ made when Start is pressed; the worker runs on it, and the finish callback
    // reads count and createNew from it afterwards.
    CExcerptTool tool;
    // The text Start returns; it goes to the status field only when it is not empty.
    std::string status;
};

int RunExcerptStart(StartRun& run, const EffectCallbacks& cb)
{
    // The return code is always kEffectDone; what the run did is reported in status instead.
    run.status = run.tool.Start(cb);
    return kEffectDone;
}

int RunPreview(const CExcerptTool& tool, CSoundPlayer& player, const EffectCallbacks& cb)
{
    // Runs on a local copy, so the tool passed in stays as it was.
    CExcerptTool copy = tool;
    return copy.PreviewTransition(cb,
                                  [&player](const std::string& path) { player.Play(path, true); });
}
} // namespace

CExcerptDialog::CExcerptDialog(QWidget* parent, IMessageSink* sink, const QString& excerptFile,
                               const QString& workingFile, double inPoint, double outPoint,
                               std::shared_ptr<IAudioBackend> backend)
    : CSkinDialog(parent, QString::fromUtf8(kTitle), 262, 178),
      player_(std::make_unique<CSoundPlayer>(std::move(backend)))
{
    SetMessageTarget(sink);
    // Start is the default button.
    SetDefaultButton(kStartId);
    // tool_ is seeded from the opener's values so that SyncFromTool can show the points straight
    // away.
    tool_.excerptFile = excerptFile.toStdString();
    tool_.workingFile = workingFile.toStdString();
    tool_.inPoint = inPoint;
    tool_.outPoint = outPoint;

    AddLabel(QStringLiteral("File to excerpt to"), 8, 6, 120, 9);
    // The edit, not tool_.excerptFile, is where Start, Preview, Play and Taper all read the file
    // name.
    AddEdit(kFileId, 8, 15, 192, 12)->setText(excerptFile);
    AddButton(kBrowseId, QStringLiteral("Browse..."), 206, 15, 48, 12);
    auto* create =
        AddCheck(kCreateId, QStringLiteral("Create new excerpt file (Leave unchecked to append)"),
                 8, 32, 246, 10);
    auto* fade = AddCheck(kCrossFadeId,
                          QStringLiteral("Cross-fade extracted material onto end of excerpt file"),
                          8, 44, 246, 10);
    AddButton(kTaperId, QStringLiteral("Taper and Clean Excerpt File"), 8, 62, 120, 12);

    AddLabel(QStringLiteral("Play Excerpt File"), 150, 58, 70, 9);
    auto* play = AddTransportButton(kPlayId, QStringLiteral("PLAY"), 150, 67,
                                    QStringLiteral("Play Excerpt File"));
    auto* stop =
        AddTransportButton(kStopId, QStringLiteral("STOP"), 186, 67, QStringLiteral("Stop"));

    // The status keeps this text until a Start reports something.
    AddField(kStatusId, 8, 92, 246, 12)->setText(QString::fromUtf8(kNoActionText));

    AddLabel(QStringLiteral("In Position"), 8, 110, 50, 9);
    AddField(kInId, 8, 119, 44, 12);
    AddFineBar(kInBarId, 52, 119);
    AddLabel(QStringLiteral("Out Position"), 72, 110, 50, 9);
    AddField(kOutId, 72, 119, 44, 12);
    AddFineBar(kOutBarId, 116, 119);
    AddLabel(QStringLiteral("Preview Transition"), 150, 110, 80, 9);
    auto* preview = AddTransportButton(kPreviewId, QStringLiteral("PLAY"), 150, 119,
                                       QStringLiteral("Preview Transition"));

    // At rest the bar runs from 0 to 1; SetRunning switches it to the busy range 0..0.
    AddProgress(kProgressId, 8, 144, 246, 6, 1);
    auto* start = AddButton(kStartId, QStringLiteral("Start"), 142, 158, 52, 12);
    auto* done = AddButton(kDoneId, QStringLiteral("Done"), 202, 158, 52, 12);

    connect(Button(kBrowseId), &QAbstractButton::clicked, this,
            [this]
            {
                // A chooseFile set by the caller takes over; otherwise the desktop dialog with the
                // wave filter is used. A cancelled choice gives "", which leaves the edit
                // unchanged.
                const QString chosen =
                    chooseFile ? chooseFile(this)
                               : QString::fromStdString(
                                     ChooseFile({}, false, QString::fromUtf8(kWaveFilter))
                                         .value_or(std::string()));
                if (!chosen.isEmpty()) Edit(kFileId)->setText(chosen);
            });
    connect(fade, &QAbstractButton::clicked, this,
            [create, fade]
            {
                // A cross-fade always joins onto an existing file.
                if (fade->GetCheck()) create->SetCheck(0);
                // Create can only be chosen while cross-fade is off, and turning cross-fade on
                // also clears it.
                create->setEnabled(fade->GetCheck() == 0);
            });
    connect(Button(kTaperId), &QAbstractButton::clicked, this, &CExcerptDialog::OnTaper);
    connect(play, &QAbstractButton::clicked, this, &CExcerptDialog::OnPlay);
    connect(stop, &QAbstractButton::clicked, this, &CExcerptDialog::OnStopSound);
    connect(preview, &QAbstractButton::clicked, this, &CExcerptDialog::OnPreview);
    connect(start, &QAbstractButton::clicked, this, &CExcerptDialog::OnStart);
    connect(done, &QAbstractButton::clicked, this, &CExcerptDialog::reject);

    // The default taper runner opens a modal taper dialog on the file with the same sink; tests
    // may replace runTaper after construction.
    runTaper = [sink](QWidget* owner, const QString& file)
    {
        CTaperDialog taper(owner, sink, file);
        taper.exec();
    };
    // Fills the In and Out fields from tool_'s points.
    SyncFromTool();
}

CExcerptDialog::~CExcerptDialog()
{
    // A preview still running plays through player_: stop it, and end the worker before the
    // player goes.
    player_->Stop();
    EndJob();
}

CTransportButton* CExcerptDialog::AddTransportButton(int id, const QString& picture, int x, int y,
                                                     const QString& tip)
{
    auto* b = new CTransportButton(this, id, picture);
    // The position is scaled from dialog units, but the size is the button's own sizeHint, so 0 is
    // passed for the width and height.
    b->setGeometry(QRect(Scaled(x, y, 0, 0).topLeft(), b->sizeHint()));
    b->setToolTip(tip);
    Register(id, b);
    return b;
}

QScrollBar* CExcerptDialog::AddFineBar(int id, int x, int y)
{
    auto* bar = new CArrowBar(this);
    bar->setGeometry(Scaled(x, y, 8, 12));
    Register(id, bar);
    // Only single steps count: the up arrow (SliderSingleStepSub) gives kLineUp and the down arrow
    // gives kLineDown; page steps and drags are ignored.
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, id](int action)
            {
                if (action == QAbstractSlider::SliderSingleStepSub)
                    FineTune(id, CExcerptTool::kLineUp);
                else if (action == QAbstractSlider::SliderSingleStepAdd)
                    FineTune(id, CExcerptTool::kLineDown);
            });
    return bar;
}

QString CExcerptDialog::ExcerptFile() const
{
    // The edit is read at the time of the call, so a name the user typed is picked up.
    return Edit(kFileId)->text();
}

bool CExcerptDialog::IsSoundPlaying() const
{
    return player_->IsPlaying();
}

void CExcerptDialog::SyncFromTool()
{
    // Both fields are always rewritten from tool_, so after a fine-tune they show the adjusted
    // points in PointText's form.
    Edit(kInId)->setText(Q(CExcerptTool::PointText(tool_.inPoint)));
    Edit(kOutId)->setText(Q(CExcerptTool::PointText(tool_.outPoint)));
}

void CExcerptDialog::FineTune(int bar, int code)
{
    // The bar id chooses which point the tool moves.
    tool_.FineTune(bar, code);
    SyncFromTool();
}

void CExcerptDialog::SetRunning(bool running)
{
    // Stop and Done are left out of this list, so the sound can be silenced and the dialog closed
    // while a job runs.
    for (int id : {kFileId, kBrowseId, kCreateId, kCrossFadeId, kTaperId, kPlayId, kInBarId,
                   kOutBarId, kPreviewId, kStartId})
        Control(id)->setEnabled(!running);
    if (!running)
    {
        // Re-enabling restores the rule that Create is available only when cross-fade is off.
        Control(kCreateId)->setEnabled(Check(kCrossFadeId)->GetCheck() == 0);
    }
    QProgressBar* bar = Progress(kProgressId);
    // The copy and the preview have no measure of their own: the bar just shows work going on.
    bar->setRange(0, running ? 0 : 1);
    // The value is reset so that each job starts the bar from empty.
    bar->setValue(0);
}

void CExcerptDialog::OnStart()
{
    // Only one job runs at a time; a press while one runs is ignored.
    if (Running()) return;
    tool_.excerptFile = ExcerptFile().toStdString();
    // An empty file name does nothing and shows no message.
    if (tool_.excerptFile.empty()) return;
    tool_.createNew = Check(kCreateId)->GetCheck() != 0;
    tool_.crossFade = Check(kCrossFadeId)->GetCheck() != 0;
    // The player is stopped before the worker takes over.
    player_->Stop();
    // Both the worker lambda and the finish lambda hold the shared StartRun; the finish reads the
    // worker's results from it.
    auto run = std::make_shared<StartRun>();
    run->tool = tool_;
    SetRunning(true);
    StartJob([run](const EffectCallbacks& cb) { return RunExcerptStart(*run, cb); },
             [this, run](int)
             {
                 // Only count and createNew are taken back; the points and every other field of
                 // tool_ stay as they are on the GUI side.
                 tool_.count = run->tool.count;
                 tool_.createNew = run->tool.createNew;
                 // Create is cleared after each Start, so the next Start appends to the file just
                 // written.
                 Check(kCreateId)->SetCheck(0);
                 // An empty status leaves the previous text in place.
                 if (!run->status.empty()) Edit(kStatusId)->setText(Q(run->status));
                 SetRunning(false);
             });
}

void CExcerptDialog::OnPreview()
{
    if (Running()) return;
    tool_.excerptFile = ExcerptFile().toStdString();
    // Unlike Start, the preview takes the name even when it is empty and does not read the
    // cross-fade box.
    tool_.createNew = Check(kCreateId)->GetCheck() != 0;
    player_->Stop();
    // The tool is copied by value into the job. The raw player pointer stays valid because the
    // destructor ends the job before player_ is destroyed.
    const CExcerptTool tool = tool_;
    CSoundPlayer* player = player_.get();
    SetRunning(true);
    StartJob([tool, player](const EffectCallbacks& cb) { return RunPreview(tool, *player, cb); },
             [this](int) { SetRunning(false); });
}

void CExcerptDialog::OnPlay()
{
    if (Running()) return;
    const QString name = ExcerptFile();
    player_->Stop();
    // With an empty name, Play only stops the sound.
    if (!name.isEmpty()) player_->Play(name.toStdString(), false);
}

void CExcerptDialog::OnStopSound()
{
    player_->Stop();
}

void CExcerptDialog::OnTaper()
{
    if (Running()) return;
    player_->Stop();
    // When runTaper is empty, Taper only stops the sound.
    if (runTaper) runTaper(this, ExcerptFile());
}

void CExcerptDialog::reject()
{
    // The copy stops at its next block (the excerpt file stays as it was), the preview with
    // the sound; the dialog ends when the worker is done.
    player_->Stop();
    CSkinDialog::reject();
}
