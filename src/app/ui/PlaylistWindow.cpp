/*
 * Drives the playlist's spreadsheet window: it builds a grid over the controller's playlist cells,
 * forwards grid events and button commands to the controller, and paints the row being played. Row
 * 0 is the header, and item i sits on row i + 1. Every change passes through Sync, which compares
 * a snapshot of the playlist and transport with the last one shown. Only when something differs
 * does it move the amber marking and, for a newly played item, select it and scroll it into view.
 * Adding, saving, loading, menus and folder opening use Qt's choosers unless the chooseToAdd,
 * chooseFile, showMenu and openFolder callbacks are set.
 */
#include "app/ui/PlaylistWindow.h"

#include "app/MainController.h"
#include "core/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QProgressDialog>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <fstream>

namespace
{
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kDarkGreen(0, 128, 0);
const QColor kRowBackground(20, 20, 20);
const QColor kFileNameBlue(96, 160, 255);
// The playing item: dark text on amber, unmistakable beside the selection's yellow.
const QColor kPlayingBackground(255, 176, 0);
const QColor kPlayingText(0, 0, 0);

// Row 0 uses the header set, item rows use kItemColours with the file name column recoloured, and
// the marked row uses kPlayingColours in every column.
const CSpreadsheetView::Colours kHeaderColours{kGreen, QColor(255, 255, 0), kDarkGreen, kBlack,
                                               kBlack};
const CSpreadsheetView::Colours kItemColours{kGreen, kRowBackground, kDarkGreen, kBlack, kGreen};
const CSpreadsheetView::Colours kPlayingColours{kGreen, kPlayingBackground, kDarkGreen, kBlack,
                                                kPlayingText};

const char* const kTplFilter = "Playlist Files (*.tpl *.TPL)";
const char* const kM3uFilter = "M3U Playlists (*.m3u *.m3u8 *.M3U *.M3U8)";

// Matched against lower-cased suffixes when folders are expanded, and offered as "*.suffix"
// patterns in the Add chooser.
const QStringList kAudioSuffixes = {"wav",  "mp3", "aac",  "m4a", "mp4", "ogg",
                                    "flac", "aif", "aiff", "wma", "au",  "snd"};

CSpreadsheetView::Colours ItemColours(int column)
{
    CSpreadsheetView::Colours colours = kItemColours;
    // The file names are blue, light enough to read on the near-black rows.
    if (column == CPlaylist::kColFileName) colours.normalText = kFileNameBlue;
    return colours;
}

// At most 16 bytes are read, and gcount tells how many arrived, so a short or unreadable file
// passes fewer bytes, or none, to LooksLikePlaylist.
bool IsPlaylistFile(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    char head[16] = {};
    in.read(head, sizeof head);
    return CPlaylist::LooksLikePlaylist(std::string(head, static_cast<size_t>(in.gcount())));
}
} // namespace

CPlaylistWindow::CPlaylistWindow(CMainController& controller)
    : controller_(controller), view_(std::make_unique<CSpreadsheetView>(this, kBlack))
{
    SetUpGrid();
}

CPlaylistWindow::~CPlaylistWindow() = default;

void CPlaylistWindow::SetUpGrid()
{
    CSpreadsheetView& v = *view_;
    v.Create("Tessaro Playlist", &controller_.Playlist().Cells());
    v.SetNotifyCommand(kNotifyCommand);
    v.SetLockedMessage(false);
    v.SetAcceptFiles(true);
    v.resize(700, 400);
    // Widths apply only to the first six columns; any further columns keep the view's default
    // width.
    const int widths[] = {30, 150, 175, 225, 60, 300};
    for (int c = 0; c < 6; ++c)
        v.SetColumnWidth(c, widths[c]);
    // Only the Artist and Title cells of item rows can be edited; every header cell and every
    // other column is locked.
    for (int r = 0; r < v.Rows(); ++r)
        for (int c = 0; c < v.Columns(); ++c)
        {
            v.SetCellColours(r, c, r == 0 ? kHeaderColours : ItemColours(c));
            if (r >= 1 && (c == CPlaylist::kColArtist || c == CPlaylist::kColTitle))
                v.UnlockCell(r, c);
            else
                v.LockCell(r, c);
        }
    v.SetEditColourOverride(
        true, {kBlack, kBlack, QColor(255, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0)});
    const std::pair<const char*, int> buttons[] = {
        // First: the row is cut at the window's right edge when the window is narrow.
        {"Add...", kAddFiles},
        {"Clear", cmd::kClearList},
        {"Replay", cmd::kRestoreList},
        {"Save", cmd::kSaveList},
        {"<- Back", cmd::kPrev},
        {"STOP", cmd::kStop},
        {"Pause", cmd::kPause},
        {"Next ->", cmd::kNext},
        {"Batch Convert...", kBatchConvert},
        {"ID3 Update", cmd::kId3Update}};
    for (const auto& [text, id] : buttons)
        v.AddButton(text, id);
    // The window starts hidden, and Show runs Sync before it first appears.
    v.hide();
    // A close by the user reports the window as hidden to the controller, as Hide does.
    QObject::connect(&v, &CSpreadsheetView::ClosedByUser, &v,
                     [this] { controller_.SetPlaylistWindowVisible(false); });
}

void CPlaylistWindow::Show()
{
    Sync();
    view_->show();
    controller_.SetPlaylistWindowVisible(true);
}

void CPlaylistWindow::Hide()
{
    view_->hide();
    controller_.SetPlaylistWindowVisible(false);
}

bool CPlaylistWindow::IsVisible() const
{
    return view_->isVisible();
}

void CPlaylistWindow::RestorePlacement()
{
    const auto& p = controller_.Settings().placements[static_cast<int>(AppWindow::Playlist)];
    if (!p) return;
    // Right and bottom are one past the edge, matching SavePlacement: a left of 100 with a width
    // of 700 is saved as right 800 and restored as width 700.
    const QRect r(p->left, p->top, p->right - p->left, p->bottom - p->top);
    // Placements under 150 in either direction are ignored, and the window keeps its current
    // geometry.
    if (r.width() < 150 || r.height() < 150) return;
    // A placement from a screen no longer attached would put the window out of reach.
    bool onScreen = false;
    for (const QScreen* s : QGuiApplication::screens())
        onScreen = onScreen || s->availableGeometry().intersects(r);
    // When no screens are reported at all, the placement is applied anyway.
    if (!onScreen && !QGuiApplication::screens().isEmpty()) return;
    view_->setGeometry(r);
}

void CPlaylistWindow::SavePlacement()
{
    WindowPlacement p;
    const QRect r = view_->geometry();
    p.left = r.left();
    p.top = r.top();
    p.right = r.left() + r.width();
    p.bottom = r.top() + r.height();
    // The visibility is stored as 1 or 0.
    p.showCmd = view_->isVisible() ? 1 : 0;
    controller_.Settings().placements[static_cast<int>(AppWindow::Playlist)] = p;
}

void CPlaylistWindow::Refresh()
{
    view_->Refresh();
}

void CPlaylistWindow::Sync()
{
    // The grid's colours and selection may only be touched on the view's thread.
    Q_ASSERT(QThread::currentThread() == view_->thread());
    const CPlaylist& pl = controller_.Playlist();
    const Shown now{pl.Revision(),
                    pl.itemCount,
                    pl.activeCount,
                    pl.currentIndex,
                    pl.jamIndex,
                    controller_.GetState(),
                    controller_.GetCurrentFile()};
    // Nothing has changed since the last Sync, so there is neither a repaint nor a selection
    // change.
    if (now == shown_) return;
    // The item count and the jam index are not part of this test, so adding items or starting a
    // jam play never moves the selection.
    const bool playingItemChanged = now.current != shown_.current || now.active != shown_.active ||
                                    now.state != shown_.state || now.file != shown_.file ||
                                    now.revision != shown_.revision;
    shown_ = now;
    // The item playing: the current index of a list run, unless a jam play interrupted it.
    const bool listPlaying = now.state == CMainController::kPlaying && now.active > 0 &&
                             now.jam < 0 && now.current >= 0 && now.current < now.items;
    // Worked example: current index 4 while a list is playing marks row 5. When nothing is playing
    // from the list, -1 clears the mark.
    const int playing = listPlaying ? now.current + 1 : -1;
    const bool newItem = playing != markedRow_;
    MarkRow(playing);
    view_->Refresh();
    // The selection follows only when a different row has been marked because the playing item
    // changed; repaints for other reasons leave the user's selection alone.
    if (playing > 0 && newItem && playingItemChanged)
    {
        SelectOnly(playing);
        ScrollIntoView(playing);
    }
}

void CPlaylistWindow::MarkRow(int row)
{
    CSpreadsheetView& v = *view_;
    // The old row gets its normal colours back before the new one is painted, so at most one row
    // is amber. A row of 0 or less means nothing is marked.
    if (markedRow_ > 0)
        for (int c = 0; c < v.Columns(); ++c)
            v.SetCellColours(markedRow_, c, ItemColours(c));
    markedRow_ = row;
    if (row > 0)
        for (int c = 0; c < v.Columns(); ++c)
            v.SetCellColours(row, c, kPlayingColours);
}

void CPlaylistWindow::SelectOnly(int row)
{
    view_->ClearSelection();
    // A negative row just clears the selection.
    if (row >= 0) view_->SelectRow(row, 1);
}

void CPlaylistWindow::ScrollIntoView(int row)
{
    const int top = view_->TopRow();
    // One row stays visible above the target: for row 10 the view scrolls so that row 9 is at the
    // top, and row 0 is the lowest it goes.
    if (row < top || !view_->CellOnScreen(row, 0)) view_->ScrollToRow(std::max(row - 1, 0));
}

void CPlaylistWindow::OnSpreadsheetNotify(int command, SpreadsheetNotification& n)
{
    if (command != kNotifyCommand) return;
    CSpreadsheetView& v = *view_;
    const CPlaylist& pl = controller_.Playlist();
    switch (n.event)
    {
    case SpreadsheetNotification::kLeftDown:
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        if (n.action == 4) SelectOnly(n.row);
        return;
    case SpreadsheetNotification::kLeftUp:
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        return;
    case SpreadsheetNotification::kDoubleClick:
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        // Sync runs first, since it may select a newly playing row; the clicked row then takes the
        // selection, or nothing is selected when the click missed the items.
        Sync();
        SelectOnly(n.row >= 1 && n.row <= pl.itemCount ? n.row : -1);
        return;
    case SpreadsheetNotification::kRightUp:
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        if (n.action == 1)
        {
            v.ClearSelection(); // Artist and Title are edited in place
            return;
        }
        if (n.row >= 1 && n.row <= pl.itemCount)
        {
            SelectOnly(n.row);
            QMenu menu(view_.get());
            FillItemMenu(menu, n.row);
            // When set, showMenu receives the menu instead of a popup at the cursor. The menu is
            // local, so it lives only until this case returns.
            if (showMenu)
                showMenu(menu);
            else
                menu.exec(QCursor::pos());
        }
        return;
    case SpreadsheetNotification::kDragEnded:
    {
        // The scroll position is taken before the controller reorders and put back after Sync, so
        // the list does not jump. Then the current item is selected, or the top row when the list
        // is empty.
        const int top = v.TopRow();
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        Sync();
        v.ScrollToRow(top);
        SelectOnly(pl.itemCount > 0 ? pl.currentIndex + 1 : top);
        return;
    }
    case SpreadsheetNotification::kFilesDropped:
        DropPaths(n.dropped, n.row);
        // Dropped paths are handled here rather than by the controller, and the grid is given
        // action 0.
        n.action = 0;
        return;
    case SpreadsheetNotification::kDeleteKey:
    {
        const int top = v.TopRow();
        controller_.OnGridEvent(n.event, n.row, n.column);
        Sync();
        SelectOnly(controller_.GetGridSelection());
        // The scroll is put back only when the deletion moved the top row.
        if (v.TopRow() != top) v.ScrollToRow(top);
        n.action = 0;
        return;
    }
    case SpreadsheetNotification::kHomeKey:
        controller_.OnGridEvent(n.event, n.row, n.column);
        SelectOnly(1);
        v.ScrollToRow(0);
        n.action = 0;
        return;
    case SpreadsheetNotification::kUpKey:
    case SpreadsheetNotification::kDownKey:
    {
        const int before = controller_.GetGridSelection();
        controller_.OnGridEvent(n.event, n.row, n.column);
        const int now = controller_.GetGridSelection();
        // Up at the first item changes no selection, but the view still scrolls to row 0 so the
        // header is shown.
        if (now != before || (n.event == n.kUpKey && now == 1))
        {
            SelectOnly(now);
            if (now == 1 && n.event == n.kUpKey)
                v.ScrollToRow(0);
            else
                ScrollIntoView(now);
        }
        n.action = 0;
        return;
    }
    case SpreadsheetNotification::kEnterKey:
        controller_.OnGridEvent(n.event, n.row, n.column);
        Sync();
        n.action = 0;
        return;
    default:
        n.action = 0; // right button down and anything else: no reaction
        return;
    }
}

void CPlaylistWindow::OnSpreadsheetCommand(int command)
{
    // Add, Save and ID3 Update open dialogs here. Other commands go to the controller, and those
    // it does not take go to onForeignCommand without a Sync.
    if (command == kAddFiles)
    {
        AddWithDialog();
        return;
    }
    if (command == cmd::kSaveList)
    {
        SaveWithDialog();
        return;
    }
    if (command == cmd::kId3Update)
    {
        UpdateTags();
        return;
    }
    if (!controller_.RunCommand(command))
    {
        if (onForeignCommand) onForeignCommand(command);
        return;
    }
    Sync();
}

void CPlaylistWindow::UpdateTags()
{
    // Made at the first item, after the user said yes; its Cancel stops between two files.
    std::unique_ptr<QProgressDialog> progress;
    // The callback gets the number of files done and the total, and returns false to stop the run.
    // For a total of 5: done 0 shows "item 1 of 5", and done 5 shows "item 5 of 5" through the
    // min.
    controller_.UpdateTags(
        [&](int done, int total)
        {
            if (!progress)
            {
                // The dialog is made only on the first call, so its range 0..total comes from that
                // call.
                progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0,
                                                             total, view_.get());
                progress->setWindowTitle(QStringLiteral("ID3 Update"));
                progress->setWindowModality(Qt::WindowModal);
                progress->setMinimumDuration(0);
                progress->setStyleSheet(QStringLiteral(
                    "QProgressDialog { background: #2e3034; } QLabel { color: #d8dce2; }"
                    "QProgressBar { background: #141414; color: #d8dce2; border: 1px solid #0a0a0a;"
                    " text-align: center; } QProgressBar::chunk { background: #2f9e3f; }"));
                progress->show();
            }
            progress->setLabelText(QStringLiteral("Updating the ID3 tags: item %1 of %2")
                                       .arg(std::min(done + 1, total))
                                       .arg(total));
            progress->setValue(done);
            // The window repaints and the Cancel button is heard between two files.
            QCoreApplication::processEvents();
            return !progress->wasCanceled();
        });
    Sync();
}

// Cell edits need no reaction from this window.
void CPlaylistWindow::OnSpreadsheetCellEdited(int, int) {}

QString CPlaylistWindow::StartFolder() const
{
    // Choosers open in the home folder until a file or folder has been chosen.
    return lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
}

void CPlaylistWindow::RememberFolder(const QString& file)
{
    // The parent of the chosen path is kept, so choosing the folder "/music/a" remembers "/music".
    if (!file.isEmpty()) lastFolder_ = QFileInfo(file).absolutePath();
}

void CPlaylistWindow::AddWithDialog()
{
    QStringList paths;
    if (chooseToAdd)
    {
        paths = chooseToAdd();
    }
    else
    {
        // Files and folders come from two choosers of the desktop; a small menu picks one.
        QMenu which(view_.get());
        QAction* files = which.addAction(QStringLiteral("Files..."));
        QAction* folder = which.addAction(QStringLiteral("Folder..."));
        QAction* picked = which.exec(QCursor::pos());
        if (picked == files)
        {
            QStringList patterns;
            for (const QString& suffix : kAudioSuffixes)
                patterns << QStringLiteral("*.") + suffix;
            patterns << QStringLiteral("*.tpl") << QStringLiteral("*.m3u")
                     << QStringLiteral("*.m3u8");
            paths = QFileDialog::getOpenFileNames(
                view_.get(), QStringLiteral("Add"), StartFolder(),
                QStringLiteral("All supported (%1);;All Files (*)").arg(patterns.join(' ')));
        }
        else if (picked == folder)
        {
            const QString dir = QFileDialog::getExistingDirectory(
                view_.get(), QStringLiteral("Add"), StartFolder());
            if (!dir.isEmpty()) paths << dir;
        }
    }
    // A cancelled chooser, or a menu dismissed without a choice, adds nothing.
    if (paths.isEmpty()) return;
    RememberFolder(paths.front());
    DropPaths(paths, -1);
}

void CPlaylistWindow::FillItemMenu(QMenu& menu, int row)
{
    // Menu rows are grid rows, and the item index is one less.
    const int index = row - 1;
    const CPlaylist& pl = controller_.Playlist();
    auto add = [&](const char* text, bool enabled, std::function<void()> fn)
    {
        QAction* a = menu.addAction(QString::fromUtf8(text));
        a->setEnabled(enabled);
        // Each action runs Sync after the controller acts, so the grid shows the result. The view
        // is the connection's context, so the connection ends when the view is destroyed.
        QObject::connect(a, &QAction::triggered, view_.get(),
                         [this, fn = std::move(fn)]
                         {
                             fn();
                             Sync();
                         });
    };
    add("Play", true, [this, index] { controller_.PlayItem(index); });
    add("Remove", true, [this, index] { controller_.DeleteItem(index); });
    menu.addSeparator();
    // Move Up is disabled on the first item and Move Down on the last.
    add("Move Up", index > 0, [this, index] { controller_.MoveItem(index, index - 1); });
    add("Move Down", index + 1 < pl.itemCount,
        [this, index] { controller_.MoveItem(index, index + 1); });
    menu.addSeparator();
    // The folder is worked out when the menu is built, not when the action is triggered.
    const QString folder = QFileInfo(QString::fromStdString(pl.ItemPath(index))).absolutePath();
    add("Show in File Manager", true,
        [this, folder]
        {
            if (openFolder)
                openFolder(folder);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        });
}

QStringList CPlaylistWindow::SaveFilters()
{
    return {QString::fromUtf8(kTplFilter), QString::fromUtf8(kM3uFilter),
            QStringLiteral("All Files (*)")};
}

void CPlaylistWindow::SaveWithDialog()
{
    // An empty list skips the chooser; the controller is handed an empty name.
    if (controller_.Playlist().itemCount == 0)
    {
        controller_.SaveList(""); // reports the empty list
        return;
    }
    const QStringList filters = SaveFilters();
    QString filter = filters.front();
    const QString name =
        chooseFile ? chooseFile(true, filters, &filter)
                   : QFileDialog::getSaveFileName(view_.get(), "Save", StartFolder() + "/*.tpl",
                                                  filters.join(QStringLiteral(";;")), &filter);
    if (name.isEmpty()) return;
    RememberFolder(name);
    // The M3U format is asked for only when the M3U filter was chosen; any other filter, All Files
    // included, passes false.
    controller_.SaveList(name.toStdString(), filter == QString::fromUtf8(kM3uFilter));
}

int CPlaylistWindow::LoadWithDialog()
{
    const QStringList filters = {
        QStringLiteral("Playlist Files (*.tpl *.TPL *.m3u *.M3U *.m3u8 *.M3U8)"),
        QStringLiteral("All Files (*)")};
    QString filter = filters.front();
    const QString name =
        chooseFile ? chooseFile(false, filters, &filter)
                   : QFileDialog::getOpenFileName(view_.get(), "Load", StartFolder(),
                                                  filters.join(QStringLiteral(";;")), &filter);
    // A cancelled chooser gives -1; otherwise the controller's return value is passed on after
    // Sync.
    if (name.isEmpty()) return -1;
    RememberFolder(name);
    const int n = controller_.LoadPlaylist(name.toStdString());
    Sync();
    return n;
}

std::vector<std::string> CPlaylistWindow::ExpandDropped(const QStringList& paths,
                                                        std::vector<std::string>* playlists)
{
    std::vector<std::string> files;
    for (const QString& p : paths)
    {
        const QFileInfo info(p);
        if (info.isDir())
        {
            QDir dir(p);
            // Only readable files directly in the folder are listed, not those in subfolders,
            // sorted by name without regard to case.
            const QFileInfoList entries =
                dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& e : entries)
                if (kAudioSuffixes.contains(e.suffix().toLower()))
                    files.push_back(e.absoluteFilePath().toStdString());
        }
        else if (info.isFile())
        {
            // Without a playlists vector, every file is taken as audio.
            if (playlists && IsPlaylistFile(p))
                playlists->push_back(p.toStdString());
            else
                files.push_back(p.toStdString());
        }
    }
    // Paths that are neither a file nor a folder, such as ones that no longer exist, are dropped
    // without notice.
    return files;
}

void CPlaylistWindow::DropPaths(const QStringList& paths, int row)
{
    std::vector<std::string> playlists;
    // Only the first dropped playlist is loaded; any further playlists are ignored.
    const std::vector<std::string> files = ExpandDropped(paths, &playlists);
    // A dropped playlist replaces the list; audio files dropped with it are added after it.
    if (!playlists.empty()) controller_.LoadPlaylist(playlists.front());
    if (!files.empty())
    {
        // A row below 1, the header or the -1 from Add, means appending after the last item: with
        // 12 items the files go to row 13.
        if (row < 1) row = controller_.Playlist().itemCount + 1;
        controller_.DropFilesOnGrid(files, row);
    }
    Sync();
}
