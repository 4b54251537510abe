#pragma once
#include "app/MainController.h"
#include "app/ui/TransportKeys.h"
#include "core/CommandSink.h"
#include "core/MessageSink.h"

#include <QImage>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class CPlaylistWindow;
class CEqualizerWindow;
class CControllerRemoteTarget;
class CMixerSliders;

class CDisplayWindows;
class CGuiWakeup;
class CLevelMeter;
class CSkinButton;
class CSkinCheckBox;
class CTransportButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProcess;
class QScrollBar;
class QSystemTrayIcon;
class QTimer;

// The main window: a captionless skinned panel holding every control at its dialog-unit place,
// painting the controller's transport display value and forwarding clicks to it. It keeps no
// transport logic of its own; it owns the controller and serves it as its shell.
class CMainWindow : public QWidget,
                    public IMainWindowShell,
                    public IMessageSink,
                    public ICommandSink
{
    Q_OBJECT
public:
    static constexpr double kPixelsPerUnit = 1.5;
    static constexpr int kStandardWidth = 650;
    static constexpr int kStandardHeight = 395;
    static constexpr int kCompactHeight = 260;
    static constexpr int kTimer1Ms = 500;
    static constexpr int kTimer2Ms = 100;
    static constexpr int kMarqueeLimit = 35;
    static constexpr int kMarqueePause = 9;
    static constexpr const char* kNoManual =
        "The Tessaro manual is not installed (README.md in share/doc/tessaro).";
    static constexpr const char* kNoViewer = "No program was found to show the manual:\n";
    static constexpr const char* kNotYet = "This tool's dialog is not part of this version yet";

    // options.shell and options.messages are replaced by this window.
    explicit CMainWindow(CMainController::Options options);
    ~CMainWindow() override;

    CMainController& Controller() { return *controller_; }
    CDisplayWindows& Displays() { return *displays_; }
    CEqualizerWindow* EqualizerWindow() const { return equalizer_.get(); }
    // Made when the playlist is first shown (nullptr before).
    CPlaylistWindow* PlaylistWindow() const { return playlist_.get(); }
    // The control of a numeric id (nullptr when there is none).
    QWidget* Control(int id) const { return controls_.value(id, nullptr); }
    // The dialog-unit rectangle scaled to window pixels.
    static QRect Scaled(int x, int y, int w, int h);

    // Opens the controller with the start-up switches and starts the timers.
    void Open(const StartupOptions& startup = {});
    // Standard (0) or compact (1).
    void SetViewType(int viewType);
    int ViewType() const { return viewType_; }
    // The text timer 2 puts into the current-file line (one tick).
    void MarqueeTick();
    QString MarqueeText() const;
    // Shows the About box (modal when modal, else only shown, for pictures of it).
    QWidget* ShowAbout(bool modal = true);
    // When set, error dialogs are shown without waiting (pictures and tests) and kept here.
    void SetErrorDialogsModeless(bool on) { modelessErrors_ = on; }
    QWidget* LastErrorDialog() const { return lastError_.data(); }
    // Files and folders dropped on the window (audio files play, a playlist is loaded).
    void DropPaths(const QStringList& paths);
    // The "?" button's manual: the installed README or manual page ("" when there is none).
    static QString ManualPath();
    // Runs a command id as the pop-up menus and the tray would.
    void RunMenuCommand(int id);
    // The Line, Mic and Volume faders behind the sliders 1093, 1094 and 1095.
    CMixerSliders& Mixer() { return *mixer_; }
    // The remote VOLUME command reads the Volume slider and sets its fader.
    void ConnectRemoteVolume(CControllerRemoteTarget& target);
    // Called after the configuration dialog's OK took the remote-control values over: the
    // program restarts its host there (stop, and start again when "Run_TCP" is set).
    std::function<void()> onRemoteSettingsChanged;
    // A message in the tag-information box, in its message font ("## TCP FAILURE ##").
    void ShowTagBoxMessage(const std::string& text);
    // The pop-up menu of the tray and of a right click, for the present state; its entries
    // post their commands.
    void FillPopupMenu(QMenu& menu, bool iconified);
    // Timer 1 (500 ms, the transport texts) and timer 2 (100 ms, the current-file line).
    QTimer* Timer1() const { return timer1_; }
    QTimer* Timer2() const { return timer2_; }

    // IMainWindowShell
    void ShowMainWindow() override;
    void HideAllWindows() override;
    void ShowMainWindowNormal() override;
    void MinimizeMainWindow() override;
    void RunConversionDialog(const std::string& file) override;
    void TransportDisplayChanged() override;
    void DisplayWindowsChanged() override;
    void SaveWindows() override;
    void DisplayAxesChanged() override;
    void ExitRequested() override;

    // IMessageSink
    void ErrorDialog(const std::string& message, const std::string& caption, int seconds) override;
    void MessageBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;

    // ICommandSink: commands of the display windows, run on the GUI thread.
    void PostCommand(int id, long lParam) override;

signals:
    void Exited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    CSkinButton* AddButton(int id, const char* text, int x, int y, int w, int h, int style);
    CSkinCheckBox* AddCheck(int id, const char* text, int x, int y, int w, int h, int style);
    QLineEdit* AddField(int id, int x, int y, int w, int h, QColor ink);
    QLabel* AddLabel(const char* text, int x, int y, int w, int h, int id = 0);
    void Disable(int id, const QString& why = QString::fromUtf8(kNotYet));
    void OnCommand(int id);
    void OnCheck(int id, bool ticked);
    void ChangeFile();
    void OpenManual();
    // "New..." / "Edit..." of the formats list and the tag editor, modal tools.
    void RunFormatDialog(bool edit);
    void RunTagEditor();
    void ToggleMixer(int id);
    // MainWindowMixer.cpp: binds the faders to the sound card and the sliders to the faders.
    void BindMixer();
    void OnMixerChange(int which);
    void SetVolumeFromRemote(int position);
    void ShowPopupMenu(QPoint at, bool iconified);
    void ApplyFlags();
    void SyncPlaylist();
    void RefreshFormats();
    void RefreshTag();
    static void FitText(QLineEdit& field);
    // MainWindowStatus.cpp: the status field in red and the tray tooltip for a take's dropouts.
    void ShowStatusAlarm(const TransportDisplay& d);
    void RebuildBackground();
    void DoExit();
    // Start: the main window at its saved place (centred the first time), the scope and
    // spectrum at theirs.
    void RestorePlacements();
    void TogglePlaylistWindow();
    void ToggleEqualizerWindow();
    // Start: the equalizer window with the last profile, at its saved place, shown when it was
    // at the last exit. Exit: its profile, place and visibility into the settings.
    void OpenEqualizerWindow();
    void SaveEqualizerWindow();
    void OpenConfigDialog(); // MainWindowConfig.cpp

    // MainWindowKeys.cpp: the keys, their tooltips, the accessible names and the Tab order of
    // the main window, and the same keys in the playlist window.
    void InstallKeys();
    void InstallPlaylistKeys();
    void RunKey(CTransportKeys::Action action);
    // "Previous (PgUp)" from the controller's text for the button.
    static QString TransportTip(const std::string& text, const char* fallback,
                                CTransportKeys::Action action);

    std::unique_ptr<CGuiWakeup> wakeup_; // declared first: the controller calls it until it is gone
    std::unique_ptr<CMainController> controller_;
    std::unique_ptr<CDisplayWindows> displays_;
    // Made on first use; they hold parts of the controller and go before it does.
    std::unique_ptr<CPlaylistWindow> playlist_;
    std::unique_ptr<CEqualizerWindow> equalizer_;
    QMap<int, QWidget*> controls_;
    QImage background_;
    CLevelMeter* leftMeter_ = nullptr;
    CLevelMeter* rightMeter_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QComboBox* formatList_ = nullptr;
    QPlainTextEdit* tagBox_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    std::unique_ptr<CMixerSliders> mixer_;
    QProcess* recMixer_ = nullptr;
    QProcess* playMixer_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    int viewType_ = 0;
    int marqueeCounter_ = 0;
    int shownTagGeneration_ = -1;
    bool pressPending_ = false; // pressed on the background, not moved far enough yet
    bool dragging_ = false;
    QPoint dragStart_;
    QRect dragRect_;
    bool modelessErrors_ = false;
    // Guarded: a dialog the window deletes as its child while being destroyed must not reach
    // back into the half-destroyed window.
    QPointer<QWidget> lastError_;
    bool exited_ = false;
    bool updatingFormats_ = false;
    bool timersWanted_ = false; // from Open until the exit
};
