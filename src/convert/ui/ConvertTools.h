#pragma once
#include "display/ui/SkinDialog.h"

#include <functional>
#include <string>

class CMainController;
class IMessageSink;

// The main window's "Convert...", "Batch..." and "Extract..." buttons. Each runs its dialog
// modally with the controller's modal-tool flag set while it is open (so PLAY stops instead
// meanwhile) and hands the dialog's results back to the controller. GUI thread.

// "Convert..." (and the conversion start-up switch): the single-file dialog for file.
void RunSingleConvertTool(QWidget* parent, CMainController& controller, IMessageSink* messages,
                          const std::string& file, const ToolDialogHooks& hooks = {});
// "Batch...": the batch dialog over the playlist; togglePlaylist shows or hides its window.
void RunBatchConvertTool(QWidget* parent, CMainController& controller, IMessageSink* messages,
                         std::function<void()> togglePlaylist, const ToolDialogHooks& hooks = {});
// "Extract...": the controller's checks, then the track extractor for the current file.
void RunTrackExtractorTool(QWidget* parent, CMainController& controller, IMessageSink* messages,
                           const ToolDialogHooks& hooks = {});
