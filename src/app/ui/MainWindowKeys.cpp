// The keyboard of the main window and the playlist window: the keys, their tooltips, the
// names a screen reader speaks, and the Tab order.
#include "app/ui/MainWindow.h"
#include "app/ui/PlaylistWindow.h"
#include "core/CommandIds.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SpreadsheetView.h"

#include <QAbstractButton>
#include <QScrollBar>

namespace
{
using Action = CTransportKeys::Action;

// The buttons that have a key, and the tooltip the key is added to.
struct KeyedControl
{
    int id;
    Action action;
    const char* tip;
};
constexpr KeyedControl kKeyedControls[] = {
    {cmd::kPlay, Action::PlayPause, "Play"},
    {cmd::kPause, Action::PlayPause, "Pause"},
    {cmd::kStop, Action::Stop, "Stop"},
    {cmd::kRecord, Action::Record, "Record"},
    {ctl::kChange, Action::ChangeFile, "Change the current file"},
    {ctl::kPlaylist, Action::Playlist, "Show or hide the playlist window"},
    {ctl::kEqualizer, Action::Equalizer, "Show or hide the equalizer window"},
    {ctl::kExit, Action::Exit, "Exit"},
    {ctl::kHelp, Action::Help, "The Tessaro manual"},
};

// What a screen reader says for the controls whose caption alone is a sign or is ambiguous.
struct SpokenName
{
    int id;
    const char* name;
};
constexpr SpokenName kSpokenNames[] = {
    {ctl::kExit, "Exit"},
    {ctl::kMinimize, "Minimize"},
    {ctl::kHelp, "Manual"},
    {cmd::kPrev, "Previous"},
    {cmd::kRecord, "Record"},
    {cmd::kPlay, "Play"},
    {cmd::kStop, "Stop"},
    {cmd::kPause, "Pause"},
    {cmd::kNext, "Next"},
    {ctl::kLeftMeterPlace, "Left level"},
    {ctl::kRightMeterPlace, "Right level"},
    {ctl::kTotalLength, "Total length"},
    {ctl::kPosition, "Position"},
    {ctl::kFree, "Free recording time"},
    {ctl::kCurrentFile, "Current file"},
    {ctl::kPlaylistStatus, "Playlist status"},
    {ctl::kPositionScroll, "Position in the file"},
    {ctl::kCurrentFormat, "Current format"},
    {ctl::kFormatList, "Record formats"},
    {ctl::kFormatAdd, "Add the current format"},
    {ctl::kFormatNew, "New record format"},
    {ctl::kFormatEdit, "Edit the record format"},
    {ctl::kFormatDelete, "Delete the record format"},
    {ctl::kTagText, "ID3 tag information"},
    {ctl::kTagEdit, "Edit the ID3 tag"},
    {ctl::kExcerptStartText, "Excerpt start"},
    {ctl::kExcerptEndText, "Excerpt end"},
    {ctl::kLineSlider, "Line level"},
    {ctl::kMicSlider, "Mic level"},
    {ctl::kVolumeSlider, "Volume"},
    {ctl::kRecMix, "Recording mixer"},
    {ctl::kPlayMix, "Playback mixer"},
};

// Tab order: the panel's groups as they are read, left to right and top to bottom, each
// group's controls in their own reading order.
constexpr int kTabOrder[] = {
    // Title strip.
    ctl::kHelp, ctl::kMinimize, ctl::kExit,
    // Left tools, then the right ones beside them.
    ctl::kConfig, ctl::kCompact, ctl::kExtract, ctl::kBatch, ctl::kEqualizer, ctl::kAbout,
    ctl::kSpect, ctl::kScope, ctl::kPlaylist, cmd::kReplay,
    // File tools, the position and the transport.
    ctl::kChange, ctl::kConvert, ctl::kTaper, ctl::kEffect, ctl::kPositionScroll, cmd::kPrev,
    cmd::kRecord, cmd::kPlay, cmd::kStop, cmd::kPause, cmd::kNext,
    // Play / Display.
    ctl::kLogDisplay, ctl::kLrPlay, ctl::kRenderMono, ctl::kPlaylistLoop, ctl::kPlaylistShuffle,
    // Record formats and options, the tag, the excerpt, the mixer.
    ctl::kFormatAdd, ctl::kFormatList, ctl::kFormatNew, ctl::kFormatEdit, ctl::kFormatDelete,
    ctl::kAppend, ctl::kLeftPhaseInvert, ctl::kRecordEq, ctl::kTagEdit, ctl::kStartPoint,
    ctl::kEndPoint, ctl::kExcerpt, ctl::kLineSlider, ctl::kMicSlider, ctl::kVolumeSlider,
    ctl::kRecMix, ctl::kPlayMix};

QString Caption(const QString& text)
{
    QString name = text;
    name.remove(QStringLiteral("..."));
    return name.trimmed();
}
} // namespace

QString CMainWindow::TransportTip(const std::string& text, const char* fallback, Action action)
{
    return CTransportKeys::WithKeys(
        text.empty() ? QString::fromUtf8(fallback) : QString::fromStdString(text), action);
}

void CMainWindow::InstallKeys()
{
    new CTransportKeys(*this, [this](Action action) { RunKey(action); });
    // The window itself holds the focus until Tab moves it to a control, so that Space plays
    // from the start; a click on a button leaves the focus where it was.
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    for (QWidget* control : controls_)
        if (qobject_cast<QAbstractButton*>(control)) control->setFocusPolicy(Qt::TabFocus);
    scroll_->setFocusPolicy(Qt::TabFocus);

    for (const KeyedControl& k : kKeyedControls)
        Control(k.id)->setToolTip(CTransportKeys::WithKeys(QString::fromUtf8(k.tip), k.action));
    scroll_->setToolTip(
        QStringLiteral("Position (Left, Right: %1 s; Shift+Left, Shift+Right: %2 s)")
            .arg(CTransportKeys::kShortSeekSeconds)
            .arg(CTransportKeys::kLongSeekSeconds));

    for (const SpokenName& n : kSpokenNames)
        Control(n.id)->setAccessibleName(QString::fromUtf8(n.name));
    for (QWidget* control : controls_)
        if (auto* b = qobject_cast<QAbstractButton*>(control); b && b->accessibleName().isEmpty())
            b->setAccessibleName(Caption(b->text()));

    QWidget* before = nullptr;
    for (int id : kTabOrder)
    {
        QWidget* control = Control(id);
        if (before) setTabOrder(before, control);
        before = control;
    }
}

void CMainWindow::InstallPlaylistKeys()
{
    CSpreadsheetView& view = playlist_->View();
    // The grid plays its selected item on Enter itself.
    new CTransportKeys(view, [this](Action action) { RunKey(action); }, {Action::PlaySelected});
    const std::pair<int, Action> keyed[] = {{cmd::kPrev, Action::Previous},
                                            {cmd::kStop, Action::Stop},
                                            {cmd::kPause, Action::PlayPause},
                                            {cmd::kNext, Action::Next}};
    for (QScrollBar* bar : view.findChildren<QScrollBar*>())
        bar->setAccessibleName(bar->orientation() == Qt::Vertical ? QStringLiteral("Rows")
                                                                  : QStringLiteral("Columns"));
    for (CSkinButton* b : view.findChildren<CSkinButton*>())
    {
        b->setAccessibleName(
            Caption(b->text()).remove(QStringLiteral("<-")).remove(QStringLiteral("->")).trimmed());
        for (const auto& [id, action] : keyed)
            if (b->Id() == id) b->setToolTip(CTransportKeys::WithKeys(b->accessibleName(), action));
    }
}

void CMainWindow::RunKey(Action action)
{
    switch (action)
    {
    case Action::PlayPause:
        OnCommand(controller_->GetState() == CMainController::kStopped ? cmd::kPlay : cmd::kPause);
        return;
    case Action::PlaySelected:
    {
        // The playlist's selected item, as Enter in its grid plays it; else the current file.
        const int row = controller_->GetGridSelection();
        if (row < 1 || row > controller_->Playlist().itemCount)
        {
            OnCommand(cmd::kPlay);
            return;
        }
        controller_->OnGridEvent(SpreadsheetNotification::kEnterKey, -1, -1);
        SyncPlaylist();
        TransportDisplayChanged();
        RefreshTag();
        return;
    }
    case Action::Stop:
        OnCommand(cmd::kStop);
        return;
    case Action::Record:
        OnCommand(cmd::kRecord);
        return;
    case Action::SeekBack:
    case Action::SeekForward:
    case Action::SeekBackLong:
    case Action::SeekForwardLong:
    {
        const bool longStep = action == Action::SeekBackLong || action == Action::SeekForwardLong;
        const bool back = action == Action::SeekBack || action == Action::SeekBackLong;
        const int step =
            longStep ? CTransportKeys::kLongSeekSeconds : CTransportKeys::kShortSeekSeconds;
        controller_->SeekBy(back ? -step : step);
        return;
    }
    case Action::Previous:
        OnCommand(cmd::kPrev);
        return;
    case Action::Next:
        OnCommand(cmd::kNext);
        return;
    case Action::ChangeFile:
        OnCommand(ctl::kChange);
        return;
    case Action::Playlist:
        OnCommand(ctl::kPlaylist);
        return;
    case Action::Equalizer:
        OnCommand(ctl::kEqualizer);
        return;
    case Action::Exit:
        OnCommand(ctl::kExit);
        return;
    case Action::Help:
        OnCommand(ctl::kHelp);
        return;
    }
}
