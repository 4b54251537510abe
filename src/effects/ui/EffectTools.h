#pragma once
// The main window's Effect..., Taper... and Excerpt... commands: each stops the transport as
// the tool needs, marks the controller while its dialog is open, and takes the results back.
#include <QString>

#include <functional>

class QWidget;
class IMessageSink;
class CMainController;

inline constexpr const char* kTaperWaveOnlyText =
    "This operation can only be\r\nperformed on a WAVE file!";

// Effect...: the effects dialog on the current file. showEqualizer shows the equalizer unit
// window (the post-equalization page asks for it); may be empty.
void OpenEffectsDialog(QWidget* parent, IMessageSink* sink, CMainController& controller,
                       const std::function<void()>& showEqualizer);
// Taper...: WAVE only; the taper dialog on the current file, whose information is reloaded
// after a completed run. Returns true when the file was tapered.
bool OpenTaperDialog(QWidget* parent, IMessageSink* sink, CMainController& controller);
// Excerpt...: the excerpt dialog with the main window's points, the excerpt-file setting and
// the current file; monitoring is closed while it is open, and the excerpt file name it ends
// with is kept in the settings.
void OpenExcerptDialog(QWidget* parent, IMessageSink* sink, CMainController& controller);
