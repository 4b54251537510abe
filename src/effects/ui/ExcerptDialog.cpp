#include "effects/ui/ExcerptDialog.h"

#include "devices/SoundPlayer.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/TransportButton.h"
#include "effects/ui/ArrowBar.h"
#include "effects/ui/TaperDialog.h"
#include "effects/ui/ToolPanel.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// One Start of the tool on a copy of its state; the copy comes back with the count.
struct StartRun
{
    CExcerptTool tool;
    std::string status;
};

int RunExcerptStart(StartRun& run, const EffectCallbacks& cb)
{
    run.status = run.tool.Start(cb);
    return kEffectDone;
}

int RunPreview(const CExcerptTool& tool, CSoundPlayer& player, const EffectCallbacks& cb)
{
    CExcerptTool copy = tool;
    return copy.PreviewTransition(cb,
                                  [&player](const std::string& path) { player.Play(path, true); });
}
} // namespace

CExcerptDialog::CExcerptDialog(QWidget* parent, IMessageSink* sink, const QString& excerptFile,
                               const QString& workingFile, double inPoint, double outPoint,
                               std::shared_ptr<IAudioBackend> backend)
    : QDialog(parent), player_(std::make_unique<CSoundPlayer>(std::move(backend)))
{
    setWindowTitle(QString::fromUtf8(kTitle));
    tool_.excerptFile = excerptFile.toStdString();
    tool_.workingFile = workingFile.toStdString();
    tool_.inPoint = inPoint;
    tool_.outPoint = outPoint;

    face_ = new CToolPanel(this, sink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(face_);
    setFixedSize(CToolPanel::Scaled(0, 0, 262, 178).size());

    face_->AddLabel("File to excerpt to", 8, 6, 120, 9);
    face_->AddEdit(kFileId, 8, 15, 192, 12)->setText(excerptFile);
    face_->AddButton(kBrowseId, "Browse...", 206, 15, 48, 12);
    auto* create = face_->AddCheck(kCreateId, "Create new excerpt file (Leave unchecked to append)",
                                   8, 32, 246, 10);
    auto* fade = face_->AddCheck(
        kCrossFadeId, "Cross-fade extracted material onto end of excerpt file", 8, 44, 246, 10);
    face_->AddButton(kTaperId, "Taper and Clean Excerpt File", 8, 62, 120, 12);

    face_->AddLabel("Play Excerpt File", 150, 58, 70, 9);
    auto* play = new CTransportButton(face_, kPlayId, QStringLiteral("PLAY"));
    play->setGeometry(QRect(CToolPanel::Scaled(150, 67, 0, 0).topLeft(), play->sizeHint()));
    play->setToolTip(QStringLiteral("Play Excerpt File"));
    face_->Register(kPlayId, play);
    auto* stop = new CTransportButton(face_, kStopId, QStringLiteral("STOP"));
    stop->setGeometry(QRect(CToolPanel::Scaled(186, 67, 0, 0).topLeft(), stop->sizeHint()));
    stop->setToolTip(QStringLiteral("Stop"));
    face_->Register(kStopId, stop);

    face_->AddEdit(kStatusId, 8, 92, 246, 12, true)->setText(QString::fromUtf8(kNoActionText));

    face_->AddLabel("In Position", 8, 110, 50, 9);
    face_->AddEdit(kInId, 8, 119, 44, 12, true);
    AddFineBar(kInBarId, 52, 119);
    face_->AddLabel("Out Position", 72, 110, 50, 9);
    face_->AddEdit(kOutId, 72, 119, 44, 12, true);
    AddFineBar(kOutBarId, 116, 119);
    face_->AddLabel("Preview Transition", 150, 110, 80, 9);
    auto* preview = new CTransportButton(face_, kPreviewId, QStringLiteral("PLAY"));
    preview->setGeometry(QRect(CToolPanel::Scaled(150, 119, 0, 0).topLeft(), preview->sizeHint()));
    preview->setToolTip(QStringLiteral("Preview Transition"));
    face_->Register(kPreviewId, preview);

    face_->AddProgress(kProgressId, 8, 144, 246, 6, 1);
    auto* start = face_->AddButton(kStartId, "Start", 142, 158, 52, 12);
    auto* done = face_->AddButton(kDoneId, "Done", 202, 158, 52, 12);

    connect(static_cast<QAbstractButton*>(Control(kBrowseId)), &QAbstractButton::clicked, this,
            [this]
            {
                const QString chosen = chooseFile ? chooseFile(this) : QString();
                if (!chosen.isEmpty()) static_cast<QLineEdit*>(Control(kFileId))->setText(chosen);
            });
    connect(fade, &QAbstractButton::clicked, this,
            [create, fade]
            {
                // A cross-fade always joins onto an existing file.
                if (fade->GetCheck()) create->SetCheck(0);
                create->setEnabled(fade->GetCheck() == 0);
            });
    connect(static_cast<QAbstractButton*>(Control(kTaperId)), &QAbstractButton::clicked, this,
            &CExcerptDialog::OnTaper);
    connect(play, &QAbstractButton::clicked, this, &CExcerptDialog::OnPlay);
    connect(stop, &QAbstractButton::clicked, this, &CExcerptDialog::OnStopSound);
    connect(preview, &QAbstractButton::clicked, this, &CExcerptDialog::OnPreview);
    connect(start, &QAbstractButton::clicked, this, &CExcerptDialog::OnStart);
    connect(done, &QAbstractButton::clicked, this, &CExcerptDialog::reject);

    chooseFile = [](QWidget* owner)
    {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Open"), QStringLiteral("*.wav"),
                                            QString::fromUtf8(kWaveFilter), nullptr,
                                            QFileDialog::ReadOnly);
    };
    runTaper = [sink](QWidget* owner, const QString& file)
    {
        CTaperDialog taper(owner, sink, file);
        taper.exec();
    };
    SyncFromTool();
}

CExcerptDialog::~CExcerptDialog()
{
    // A preview still running plays through player_: stop it, and let the face (with the
    // worker's runner) go first, so the worker has ended before the player does.
    player_->Stop();
    delete face_;
}

QScrollBar* CExcerptDialog::AddFineBar(int id, int x, int y)
{
    auto* bar = new CArrowBar(face_);
    bar->setGeometry(CToolPanel::Scaled(x, y, 8, 12));
    face_->Register(id, bar);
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

QWidget* CExcerptDialog::Control(int id) const
{
    return face_->Control(id);
}

QString CExcerptDialog::ExcerptFile() const
{
    return static_cast<QLineEdit*>(Control(kFileId))->text();
}

bool CExcerptDialog::Running() const
{
    return face_->JobRunning();
}

bool CExcerptDialog::IsSoundPlaying() const
{
    return player_->IsPlaying();
}

void CExcerptDialog::SyncFromTool()
{
    static_cast<QLineEdit*>(Control(kInId))->setText(Q(CExcerptTool::PointText(tool_.inPoint)));
    static_cast<QLineEdit*>(Control(kOutId))->setText(Q(CExcerptTool::PointText(tool_.outPoint)));
}

void CExcerptDialog::FineTune(int bar, int code)
{
    tool_.FineTune(bar, code);
    SyncFromTool();
}

void CExcerptDialog::SetRunning(bool running)
{
    for (int id : {kFileId, kBrowseId, kCreateId, kCrossFadeId, kTaperId, kPlayId, kInBarId,
                   kOutBarId, kPreviewId, kStartId})
        Control(id)->setEnabled(!running);
    if (!running)
    {
        auto* fade = static_cast<CSkinCheckBox*>(Control(kCrossFadeId));
        Control(kCreateId)->setEnabled(fade->GetCheck() == 0);
    }
    auto* bar = static_cast<QProgressBar*>(Control(kProgressId));
    // The copy and the preview have no measure of their own: the bar just shows work going on.
    bar->setRange(0, running ? 0 : 1);
    bar->setValue(0);
    if (!running && closeWhenStopped_) QDialog::reject();
}

void CExcerptDialog::OnStart()
{
    if (Running()) return;
    tool_.excerptFile = ExcerptFile().toStdString();
    if (tool_.excerptFile.empty()) return;
    tool_.createNew = static_cast<CSkinCheckBox*>(Control(kCreateId))->GetCheck() != 0;
    tool_.crossFade = static_cast<CSkinCheckBox*>(Control(kCrossFadeId))->GetCheck() != 0;
    player_->Stop();
    auto run = std::make_shared<StartRun>();
    run->tool = tool_;
    SetRunning(true);
    face_->StartJob([run](const EffectCallbacks& cb) { return RunExcerptStart(*run, cb); },
                    [this, run](int)
                    {
                        tool_.count = run->tool.count;
                        tool_.createNew = run->tool.createNew;
                        static_cast<CSkinCheckBox*>(Control(kCreateId))->SetCheck(0);
                        if (!run->status.empty())
                            static_cast<QLineEdit*>(Control(kStatusId))->setText(Q(run->status));
                        SetRunning(false);
                    });
}

void CExcerptDialog::OnPreview()
{
    if (Running()) return;
    tool_.excerptFile = ExcerptFile().toStdString();
    tool_.createNew = static_cast<CSkinCheckBox*>(Control(kCreateId))->GetCheck() != 0;
    player_->Stop();
    const CExcerptTool tool = tool_;
    CSoundPlayer* player = player_.get();
    SetRunning(true);
    face_->StartJob([tool, player](const EffectCallbacks& cb)
                    { return RunPreview(tool, *player, cb); },
                    [this](int) { SetRunning(false); });
}

void CExcerptDialog::OnPlay()
{
    if (Running()) return;
    const QString name = ExcerptFile();
    player_->Stop();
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
    if (runTaper) runTaper(this, ExcerptFile());
}

void CExcerptDialog::reject()
{
    player_->Stop();
    if (Running())
    {
        // The copy stops at its next block (the excerpt file stays as it was), the preview
        // with the sound; the dialog ends when the worker is done.
        closeWhenStopped_ = true;
        face_->CancelJob();
        return;
    }
    QDialog::reject();
}

void CExcerptDialog::closeEvent(QCloseEvent* event)
{
    if (Running())
    {
        event->ignore();
        reject();
        return;
    }
    player_->Stop();
    QDialog::closeEvent(event);
}

void CExcerptDialog::keyPressEvent(QKeyEvent* event)
{
    // Start is the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        OnStart();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
