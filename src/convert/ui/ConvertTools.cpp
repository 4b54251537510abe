/*
 * Opens the three conversion tools for the main controller. Each function fills missing hooks with
 * the desktop dialogs, holds a CModalToolFlag for as long as the dialog exists, and runs the
 * dialog with exec. The single-file tool stops playback itself. The batch tool passes
 * stopTransport and a playlist reader in its Context. The extractor runs only when BeginExtract
 * agrees, and afterwards it hands the dialog's folder to EndExtract.
 */
#include "convert/ui/ConvertTools.h"

#include "app/MainController.h"
#include "convert/TrackExtractor.h"
#include "convert/ui/BatchConvertDialog.h"
#include "convert/ui/SingleConvertDialog.h"
#include "convert/ui/TrackExtractorDialog.h"
#include "files/ui/RecordingFormatDialog.h"

namespace
{
// Clears the modal-tool flag however the dialog ends.
class CModalToolFlag
{
public:
    explicit CModalToolFlag(CMainController& c) : c_(c) { c_.SetModalToolOpen(true); }
    ~CModalToolFlag() { c_.SetModalToolOpen(false); }
    // Copying is deleted so that no second object clears the flag while the first still holds it.
    CModalToolFlag(const CModalToolFlag&) = delete;
    CModalToolFlag& operator=(const CModalToolFlag&) = delete;

private:
    CMainController& c_;
};

// The desktop dialogs the tools use where the caller gave none: "Choose..." opens the
// recording format dialog on the format shown.
ToolDialogHooks WithDesktopDialogs(ToolDialogHooks hooks)
{
    // Only a missing chooseFormat is filled in; a caller's own hook, such as a test's, is kept.
    // Folder and file choosing fall back inside CToolDialog.
    if (!hooks.chooseFormat)
        hooks.chooseFormat = [](QWidget* parent, CAudioFormat& format)
        {
            CRecordingFormatDialog dialog(parent);
            dialog.Load(format);
            // On cancel the format is left untouched and false tells the dialog to keep its own.
            if (dialog.exec() != QDialog::Accepted) return false;
            format = dialog.Format();
            return true;
        };
    return hooks;
}
} // namespace

void RunSingleConvertTool(QWidget* parent, CMainController& controller, IMessageSink* messages,
                          const std::string& file, const ToolDialogHooks& hooks)
{
    // Playback stops before the flag is set and before the dialog opens the file.
    controller.OnStop();
    CModalToolFlag flag(controller);
    CSingleConvertDialog dialog(parent, messages, file, AppSettings::DefaultFolder(),
                                WithDesktopDialogs(hooks));
    dialog.exec();
}

void RunBatchConvertTool(QWidget* parent, CMainController& controller, IMessageSink* messages,
                         std::function<void()> togglePlaylist, const ToolDialogHooks& hooks)
{
    CModalToolFlag flag(controller);
    CBatchConvertDialog::Context context;
    context.settings = &controller.Settings();
    context.messages = messages;
    // The playlist is read each time this is called, so changes made while the dialog is open are
    // seen. The controller reference outlives the dialog because both live in this function. An
    // item count of zero gives an empty list.
    context.playlist = [&controller]
    {
        const CPlaylist& list = controller.Playlist();
        std::vector<std::string> paths;
        for (int i = 0; i < list.itemCount; ++i)
            paths.push_back(list.BatchItemPath(i));
        return paths;
    };
    context.stopTransport = [&controller] { controller.OnStop(); };
    context.togglePlaylist = std::move(togglePlaylist);
    CBatchConvertDialog dialog(parent, std::move(context), WithDesktopDialogs(hooks));
    // Modal to the main window only: the playlist its "Playlist" button opens stays usable.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void RunTrackExtractorTool(QWidget* parent, CMainController& controller, IMessageSink* messages,
                           const ToolDialogHooks& hooks)
{
    // When BeginExtract refuses, no flag is set, no dialog opens and EndExtract is not called.
    if (!controller.BeginExtract()) return;
    // Remote PLAY must not open the album while the extractor reads it.
    CModalToolFlag flag(controller);
    CTrackExtractorDialog dialog(parent, messages, controller.GetCurrentFile(),
                                 controller.Settings().extractFolder,
                                 CTrackExtractor::kDefaultInterval, 1, WithDesktopDialogs(hooks));
    dialog.exec();
    // EndExtract gets the dialog's folder whether the dialog was accepted or cancelled, because
    // the exec result is not checked.
    controller.EndExtract(dialog.Folder());
}
