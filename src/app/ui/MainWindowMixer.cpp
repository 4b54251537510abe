// The main window's mixer side: the Line, Mic and Volume sliders on the sound card's faders,
// and the "Rec Mix" and "Play Mix" buttons that start a mixer program.
#include "app/RemoteControl.h"
#include "app/ui/MainWindow.h"
#include "desktop/MixerSliders.h"

#include <QProcess>
#include <QSignalBlocker>
#include <QSlider>

namespace
{
constexpr int kRecMix = 57679;
constexpr int kSliderIds[CMixerSliders::kCount] = {1093, 1094, 1095};
constexpr const char* kSliderNames[CMixerSliders::kCount] = {"Line", "Mic", "Volume"};
// An unbound slider keeps a trackbar's own range.
constexpr int kUnboundMaximum = 100;
constexpr int kStartWaitMs = 2000;
} // namespace

void CMainWindow::BindMixer()
{
    const std::string device = CMixerSliders::ChooseDevice(controller_->Settings().mixerDevice);
    // The faders' change notices arrive on their mixer threads; the slider moves on ours.
    mixer_->Bind(device,
                 [this](int which)
                 {
                     QMetaObject::invokeMethod(
                         this, [this, which] { OnMixerChange(which); }, Qt::QueuedConnection);
                 });
    for (int i = 0; i < CMixerSliders::kCount; ++i)
    {
        auto* slider = qobject_cast<QSlider*>(Control(kSliderIds[i]));
        if (!slider) continue;
        CMixerFader& fader = mixer_->Fader(i);
        disconnect(slider, &QSlider::valueChanged, this, nullptr);
        const QSignalBlocker quiet(slider);
        if (!fader.Enabled())
        {
            slider->setRange(0, kUnboundMaximum);
            slider->setValue(0);
            slider->setEnabled(false);
            slider->setToolTip(
                QStringLiteral("%1: the sound card \"%2\" has no such level")
                    .arg(QString::fromUtf8(kSliderNames[i]), QString::fromStdString(device)));
            continue;
        }
        slider->setRange(fader.RangeMin(), fader.RangeMax());
        slider->setSingleStep(std::max(1, fader.RangeMax() / 100));
        slider->setPageStep(std::max(1, fader.RangeMax() / 10));
        slider->setValue(fader.Position());
        slider->setEnabled(true);
        slider->setToolTip(QStringLiteral("%1: %2").arg(QString::fromUtf8(kSliderNames[i]),
                                                        QString::fromStdString(fader.ShortName())));
        connect(slider, &QSlider::valueChanged, this,
                [this, i](int value) { mixer_->Fader(i).SetPosition(value); });
    }
}

void CMainWindow::OnMixerChange(int which)
{
    CMixerFader& fader = mixer_->Fader(which);
    if (!fader.OnControlChange()) return;
    auto* slider = qobject_cast<QSlider*>(Control(kSliderIds[which]));
    // The user's hand on the slider wins over the mixer's news.
    if (!slider || slider->hasFocus() || slider->isSliderDown()) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(fader.Position());
}

void CMainWindow::SetVolumeFromRemote(int position)
{
    CMixerFader& fader = mixer_->Volume();
    fader.SetPosition(position);
    auto* slider = qobject_cast<QSlider*>(Control(kSliderIds[CMixerSliders::kVolume]));
    if (!slider || !fader.Enabled()) return;
    const QSignalBlocker quiet(slider);
    slider->setValue(fader.Position());
}

void CMainWindow::ConnectRemoteVolume(CControllerRemoteTarget& target)
{
    // Both run on this window's thread (the remote target hands them over and waits).
    target.readVolume = [this]
    {
        auto* slider = qobject_cast<QSlider*>(Control(kSliderIds[CMixerSliders::kVolume]));
        if (!slider) return IRemoteTarget::Volume{};
        return IRemoteTarget::Volume{slider->value(), slider->minimum(), slider->maximum()};
    };
    target.onVolume = [this](int position) { SetVolumeFromRemote(position); };
}

void CMainWindow::ToggleMixer(int id)
{
    QProcess*& mixer = id == kRecMix ? recMixer_ : playMixer_;
    if (mixer)
    {
        // The second click ends the mixer the first one started.
        mixer->terminate();
        const bool ended = mixer->waitForFinished(1000);
        if (!ended) mixer->kill();
        mixer->deleteLater();
        mixer = nullptr;
        if (ended) return;
    }
    // The desktop's mixer on its recording (2) or output devices (3) tab, else the command
    // of the settings; neither goes through a shell.
    std::vector<QStringList> commands{
        {QStringLiteral("pavucontrol"),
         id == kRecMix ? QStringLiteral("--tab=2") : QStringLiteral("--tab=3")}};
    const QStringList fallback =
        QProcess::splitCommand(QString::fromStdString(controller_->Settings().mixerCommand));
    if (!fallback.isEmpty()) commands.push_back(fallback);
    QStringList tried;
    for (const QStringList& command : commands)
    {
        auto* process = new QProcess(this);
        process->setProgram(command.first());
        process->setArguments(command.mid(1));
        process->start();
        if (process->waitForStarted(kStartWaitMs))
        {
            mixer = process;
            return;
        }
        delete process;
        tried << QStringLiteral("'%1'").arg(command.join(QLatin1Char(' ')));
    }
    std::string message = "Unable to open mixer controls.\r\nReason: none of these programs could "
                          "be started: " +
                          tried.join(QStringLiteral(", ")).toStdString() + ".";
    if (fallback.isEmpty())
        message += "\r\nA mixer program of your choice can be set as \"MixerCommand\" in the "
                   "settings.";
    ErrorDialog(message, CMainController::kErrorCaption, 0);
}
