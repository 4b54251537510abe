#include "app/ui/PlaylistWindow.h"

#include "app/MainController.h"
#include "core/CommandIds.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>

#include <algorithm>
#include <fstream>

namespace
{
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kDarkGreen(0, 128, 0);
const QColor kRowBackground(20, 20, 20);
const QColor kFileNameBlue(96, 160, 255);

const QStringList kAudioSuffixes = {"wav",  "mp3", "aac",  "m4a", "mp4", "ogg",
                                    "flac", "aif", "aiff", "wma", "au",  "snd"};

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
    const int widths[] = {30, 150, 175, 225, 300};
    for (int c = 0; c < 5; ++c)
        v.SetColumnWidth(c, widths[c]);
    const CSpreadsheetView::Colours header{kGreen, QColor(255, 255, 0), kDarkGreen, kBlack, kBlack};
    const CSpreadsheetView::Colours item{kGreen, kRowBackground, kDarkGreen, kBlack, kGreen};
    CSpreadsheetView::Colours fileName = item;
    // The file names are blue, light enough to read on the near-black rows.
    fileName.normalText = kFileNameBlue;
    for (int r = 0; r < v.Rows(); ++r)
        for (int c = 0; c < v.Columns(); ++c)
        {
            v.SetCellColours(r, c, r == 0 ? header : c == 1 ? fileName : item);
            if (r >= 1 && (c == CPlaylist::kColArtist || c == CPlaylist::kColTitle))
                v.UnlockCell(r, c);
            else
                v.LockCell(r, c);
        }
    v.SetEditColourOverride(
        true, {kBlack, kBlack, QColor(255, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0)});
    const std::pair<const char*, int> buttons[] = {
        {"Clear", cmd::kClearList},     {"Replay", cmd::kRestoreList},
        {"Save", cmd::kSaveList},       {"<- Back", cmd::kPrev},
        {"STOP", cmd::kStop},           {"Pause", cmd::kPause},
        {"Next ->", cmd::kNext},        {"Batch Convert...", kBatchConvert},
        {"ID3 Update", cmd::kId3Update}};
    for (const auto& [text, id] : buttons)
        v.AddButton(text, id);
    v.hide();
    QObject::connect(&v, &CSpreadsheetView::ClosedByUser, &v,
                     [this] { controller_.SetPlaylistWindowVisible(false); });
}

void CPlaylistWindow::Show()
{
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
    const QRect r(p->left, p->top, p->right - p->left, p->bottom - p->top);
    if (r.width() < 150 || r.height() < 150) return;
    // A placement from a screen no longer attached would put the window out of reach.
    bool onScreen = false;
    for (const QScreen* s : QGuiApplication::screens())
        onScreen = onScreen || s->availableGeometry().intersects(r);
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
    p.showCmd = view_->isVisible() ? 1 : 0;
    controller_.Settings().placements[static_cast<int>(AppWindow::Playlist)] = p;
}

void CPlaylistWindow::Refresh()
{
    view_->Refresh();
}

void CPlaylistWindow::SelectOnly(int row)
{
    view_->ClearSelection();
    if (row >= 0) view_->SelectRow(row, 1);
}

void CPlaylistWindow::ScrollIntoView(int row)
{
    const int top = view_->TopRow();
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
        SelectOnly(n.row >= 1 && n.row <= pl.itemCount ? n.row : -1);
        v.Refresh();
        return;
    case SpreadsheetNotification::kRightUp:
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        if (n.action == 1) v.ClearSelection();
        return;
    case SpreadsheetNotification::kDragEnded:
    {
        const int top = v.TopRow();
        n.action = controller_.OnGridEvent(n.event, n.row, n.column);
        v.Refresh();
        v.ScrollToRow(top);
        SelectOnly(pl.itemCount > 0 ? pl.currentIndex + 1 : top);
        return;
    }
    case SpreadsheetNotification::kFilesDropped:
        DropPaths(n.dropped, n.row);
        n.action = 0;
        return;
    case SpreadsheetNotification::kDeleteKey:
    {
        const int top = v.TopRow();
        controller_.OnGridEvent(n.event, n.row, n.column);
        v.Refresh();
        SelectOnly(controller_.GetGridSelection());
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
        v.Refresh();
        n.action = 0;
        return;
    default:
        n.action = 0; // right button down and anything else: no reaction
        return;
    }
}

void CPlaylistWindow::OnSpreadsheetCommand(int command)
{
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
    view_->Refresh();
}

void CPlaylistWindow::UpdateTags()
{
    // Made at the first item, after the user said yes; its Cancel stops between two files.
    std::unique_ptr<QProgressDialog> progress;
    controller_.UpdateTags(
        [&](int done, int total)
        {
            if (!progress)
            {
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
    view_->Refresh();
}

void CPlaylistWindow::OnSpreadsheetCellEdited(int, int) {}

QString CPlaylistWindow::StartFolder() const
{
    return lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
}

void CPlaylistWindow::RememberFolder(const QString& file)
{
    if (!file.isEmpty()) lastFolder_ = QFileInfo(file).absolutePath();
}

void CPlaylistWindow::SaveWithDialog()
{
    if (controller_.Playlist().itemCount == 0)
    {
        controller_.SaveList(""); // reports the empty list
        return;
    }
    const QString name =
        chooseFile ? chooseFile(true)
                   : QFileDialog::getSaveFileName(view_.get(), "Save", StartFolder() + "/*.tpl",
                                                  "Playlist Files (*.TPL *.tpl);;All Files (*)");
    if (name.isEmpty()) return;
    RememberFolder(name);
    controller_.SaveList(name.toStdString());
}

int CPlaylistWindow::LoadWithDialog()
{
    const QString name = chooseFile
                             ? chooseFile(false)
                             : QFileDialog::getOpenFileName(
                                   view_.get(), "Load", StartFolder(),
                                   "Playlist Files (*.tpl *.TPL *.m3u *.M3U);;All Files (*)");
    if (name.isEmpty()) return -1;
    RememberFolder(name);
    const int n = controller_.LoadPlaylist(name.toStdString());
    view_->Refresh();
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
            const QFileInfoList entries =
                dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo& e : entries)
                if (kAudioSuffixes.contains(e.suffix().toLower()))
                    files.push_back(e.absoluteFilePath().toStdString());
        }
        else if (info.isFile())
        {
            if (playlists && IsPlaylistFile(p))
                playlists->push_back(p.toStdString());
            else
                files.push_back(p.toStdString());
        }
    }
    return files;
}

void CPlaylistWindow::DropPaths(const QStringList& paths, int row)
{
    std::vector<std::string> playlists;
    const std::vector<std::string> files = ExpandDropped(paths, &playlists);
    // A dropped playlist replaces the list; audio files dropped with it are added after it.
    if (!playlists.empty()) controller_.LoadPlaylist(playlists.front());
    if (!files.empty())
    {
        if (row < 1) row = controller_.Playlist().itemCount + 1;
        controller_.DropFilesOnGrid(files, row);
    }
    view_->Refresh();
}
