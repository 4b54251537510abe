/*
 * Opens the effects, taper and excerpt dialogs modally over the main window. Each function holds a
 * CModalToolMark while its dialog runs, so the controller's modal flag is set for the dialog's
 * lifetime and cleared on every return. Playback is stopped before a dialog opens. The taper
 * dialog changes the file, so the controller reloads the file's information after an accept. The
 * excerpt dialog suspends the input monitor and stores the chosen excerpt file in the settings.
 */
#include "effects/ui/EffectTools.h"

#include "app/MainController.h"
#include "effects/EffectCommon.h"
#include "effects/ui/EffectsDialog.h"
#include "effects/ui/ExcerptDialog.h"
#include "effects/ui/TaperDialog.h"

namespace
{
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Marks the controller while a tool's dialog is open, so that the transport refuses to play.
class CModalToolMark
{
public:
    // Copying is deleted so that one mark cannot clear the flag twice.
    explicit CModalToolMark(CMainController& c) : c_(c) { c_.SetModalToolOpen(true); }
    ~CModalToolMark() { c_.SetModalToolOpen(false); }
    CModalToolMark(const CModalToolMark&) = delete;
    CModalToolMark& operator=(const CModalToolMark&) = delete;

private:
    CMainController& c_;
};
} // namespace

void OpenEffectsDialog(QWidget* parent, IMessageSink* sink, CMainController& controller,
                       const std::function<void()>& showEqualizer)
{
    CModalToolMark mark(controller);
    // The effects dialog stops playback unconditionally, while the other two stop it only when the
    // state is not kStopped.
    controller.OnStop();
    CEffectsDialog dialog(parent, sink, controller.Equalizer(), Q(controller.GetCurrentFile()));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.SetShowEqualizer(showEqualizer);
    dialog.exec();
}

bool OpenTaperDialog(QWidget* parent, IMessageSink* sink, CMainController& controller)
{
    if (controller.GetCurrentFormat().encodeType != 0)
    {
        // The refusal happens before the mark is taken, so playback is neither marked nor stopped.
        if (sink) sink->MessageBox(kTaperWaveOnlyText, kEffectsErrorCaption);
        return false;
    }
    CModalToolMark mark(controller);
    if (controller.GetState() != CMainController::kStopped) controller.OnStop();
    CTaperDialog dialog(parent, sink, Q(controller.GetCurrentFile()));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Reloading is needed because an accepted taper has rewritten the current file in place.
    controller.LoadFileInfo();
    return true;
}

void OpenExcerptDialog(QWidget* parent, IMessageSink* sink, CMainController& controller)
{
    CModalToolMark mark(controller);
    if (controller.GetState() != CMainController::kStopped) controller.OnStop();
    controller.CloseInputMonitor();
    {
        // The inner scope destroys the dialog before the input monitor restarts. The excerpt file
        // is saved whether or not the dialog was accepted.
        CExcerptDialog dialog(parent, sink, Q(controller.Settings().excerptFile),
                              Q(controller.GetCurrentFile()), controller.GetExcerptStart(),
                              controller.GetExcerptEnd());
        dialog.setWindowModality(Qt::WindowModal);
        dialog.exec();
        controller.Settings().excerptFile = dialog.ExcerptFile().toStdString();
    }
    controller.RestartInputMonitor();
}
