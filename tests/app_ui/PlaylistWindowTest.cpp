/*
 * These tests drive CPlaylistWindow, built on a controller from ControllerRig, through its
 * CSpreadsheetView grid using synthetic mouse, key and drop events, and check both the
 * controller's playlist and the grid cells. Row 0 of the grid is the header, so playlist item k is
 * shown on row k+1. The file dialogs, menus and folder opener are the window's function members,
 * which tests replace, so no user input is needed. PlaylistRig constructs the controller rig
 * before the window, because the window is built on its controller.
 */
#include "app/ui/PlaylistWindow.h"
#include "ControllerRig.h"
#include "UiTestSupport.h"
#include "display/ui/NotifyEdit.h"
#include "display/ui/SkinButton.h"

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
struct PlaylistRig
{
    // rig is declared before window, so member order constructs rig first and *rig.c already
    // exists here.
    PlaylistRig() : window(*rig.c)
    {
        // The view is fixed at 700×400 and rendered once, so the tests' pixel probes and cell
        // centres refer to this layout.
        window.View().resize(700, 400);
        Render(window.View());
    }
    std::string Item(int index) const { return rig.c->Playlist().ItemPath(index); }
    // Fill appends n short waves named i0 to i(n-1), renumbers them, and refreshes and renders so
    // the grid shows them. A failed ASSERT only returns from this helper.
    void Fill(int n)
    {
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(
                rig.c->Playlist().AppendItem(rig.Wave("i" + std::to_string(k) + ".wav", 0.1)));
        rig.c->Playlist().activeCount = 0;
        rig.c->Playlist().Renumber();
        window.Refresh();
        Render(window.View());
    }
    // Gives the centre of cell (r, c) in view coordinates, for mouse events.
    QPoint Centre(int r, int c) { return window.View().CellAt(r, c)->rect.center(); }
    void Drop(const QStringList& paths, QPoint at)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        // Qt hands a drop only to the widget that accepted the drag's entry.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&window.View(), &enter);
        // QDropEvent takes its position as a QPointF.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&window.View(), &drop);
    }

    ControllerRig rig;
    CPlaylistWindow window;
};
} // namespace

TEST(PlaylistWindowTest, GridIsSetUpAsThePlaylist)
{
    PlaylistRig p;
    CSpreadsheetView& v = p.window.View();
    EXPECT_EQ(v.windowTitle(), "Tessaro Playlist");
    EXPECT_EQ(v.Rows(), 513);
    EXPECT_EQ(v.Columns(), 8);
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(v.CellAt(0, 1)->text, "Filename");
    for (auto [r, c, locked] :
         {std::tuple{0, 2, true}, {1, 1, true}, {1, 2, false}, {5, 3, false}, {5, 4, true}})
        EXPECT_EQ(v.CellAt(r, c)->locked, locked) << r << "," << c;
    const QImage img = Render(v);
    // These pixel probes depend on the fixed 700×400 size set by PlaylistRig.
    EXPECT_TRUE(Near(At(img, 26, 16), QColor(255, 255, 0))); // header
    EXPECT_TRUE(Near(At(img, 5, 25), QColor(20, 20, 20)));   // first item row
    EXPECT_TRUE(Near(At(img, 650, 205), QColor(20, 20, 20)))
        << "the path column, cut by the edge, shows as far as it fits";
}

TEST(PlaylistWindowTest, DraggingRowFiveOntoRowTwoMovesTheItem)
{
    PlaylistRig p;
    // Six items fill rows 1 to 6: row 5 holds item index 4 and row 2 holds index 1.
    p.Fill(6);
    const std::string moved = p.Item(4);
    const std::string second = p.Item(1);
    p.rig.c->Playlist().currentIndex = 2;
    CSpreadsheetView& v = p.window.View();
    // Press on row 5, move through row 3 to row 2, and release there, as a real drag would.
    QTest::mousePress(&v, Qt::LeftButton, {}, p.Centre(5, 1));
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 5) << "the pressed row is selected";
    QTest::mouseMove(&v, p.Centre(3, 1));
    QTest::mouseMove(&v, p.Centre(2, 1));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, p.Centre(2, 1));
    EXPECT_EQ(p.Item(1), moved);
    EXPECT_EQ(p.Item(2), second);
    EXPECT_EQ(p.rig.c->Playlist().itemCount, 6);
    EXPECT_EQ(p.rig.c->Playlist().currentIndex, 2) << "a move keeps the current index";
    // Row numbers follow the rows rather than the items, so row 2 still reads "2" after the move.
    EXPECT_EQ(v.CellAt(2, 0)->text, "2");
    EXPECT_EQ(v.CellAt(2, CPlaylist::kColPath)->text.toStdString(), moved) << "grid refreshed";
    // currentIndex 2 is shown on row 3.
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 3) << "the playing row is selected";
}

TEST(PlaylistWindowTest, DroppedFilesAndFolderJoinInOrderUpToTheLimit)
{
    PlaylistRig p;
    std::vector<std::string> loose;
    for (const char* n : {"c.wav", "a.wav", "b.wav"})
        loose.push_back(p.rig.Wave(n, 0.1));
    std::filesystem::create_directories(p.rig.dir.File("folder"));
    for (const char* n : {"folder/z.wav", "folder/m.wav"})
        p.rig.Wave(n, 0.1);
    std::ofstream(p.rig.dir.File("folder/notes.txt")) << "not audio";
    const QStringList drop = {QString::fromStdString(loose[0]), QString::fromStdString(loose[1]),
                              QString::fromStdString(loose[2]),
                              QString::fromStdString(p.rig.dir.File("folder"))};
    // Dropping below the last row appends. The loose files keep their drop order c, a, b; the
    // folder adds its waves sorted by name, m before z, and skips notes.txt.
    p.Drop(drop, QPoint(650, 300)); // below the last item
    ASSERT_EQ(p.rig.c->Playlist().itemCount, 5);
    const std::vector<std::string> expect = {loose[0], loose[1], loose[2],
                                             p.rig.dir.File("folder/m.wav"),
                                             p.rig.dir.File("folder/z.wav")};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::filesystem::path(p.Item(k)), std::filesystem::path(expect[k])) << k;

    // Near the limit only what fits is taken.
    PlaylistRig q;
    const std::string one = q.rig.Wave("one.wav", 0.1);
    // The list is filled to kMaxItems - 2, so of the five dropped files only the first two are
    // taken, which reaches exactly kMaxItems.
    for (int k = 0; k < CPlaylist::kMaxItems - 2; ++k)
        ASSERT_TRUE(q.rig.c->Playlist().AppendItem(one));
    q.window.Refresh();
    q.Drop(drop, QPoint(650, 300));
    EXPECT_EQ(q.rig.c->Playlist().itemCount, CPlaylist::kMaxItems);
}

TEST(PlaylistWindowTest, KeysAndButtonsReachTheController)
{
    PlaylistRig p;
    p.Fill(4);
    CSpreadsheetView& v = p.window.View();
    QTest::mouseClick(&v, Qt::LeftButton, {}, p.Centre(2, 1));
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 2);
    // The grid is sent key releases. Down moves the selection from row 2 to row 3, and Delete then
    // removes item index 2, which sits on row 3.
    QKeyEvent down(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&v, &down);
    EXPECT_EQ(v.FirstSelectedRow(1, 0), 3);
    const std::string doomed = p.Item(2);
    QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&v, &del);
    EXPECT_EQ(p.rig.c->Playlist().itemCount, 3);
    EXPECT_NE(p.Item(2), doomed);
    // With three items left, row 4 is empty.
    EXPECT_EQ(v.CellAt(4, CPlaylist::kColPath)->text, "") << "grid refreshed after the delete";
    // Only Artist and Title can be edited, by a right click; elsewhere it opens the menu.
    bool menu = false;
    // showMenu replaces the menu's display, so the right click sets the flag instead of blocking
    // on a popup.
    p.window.showMenu = [&](QMenu&) { menu = true; };
    QTest::mouseClick(&v, Qt::RightButton, {}, p.Centre(1, 1));
    EXPECT_EQ(v.Editor(), nullptr);
    EXPECT_TRUE(menu);
    QTest::mouseClick(&v, Qt::RightButton, {}, p.Centre(1, 3));
    ASSERT_NE(v.Editor(), nullptr);
    EXPECT_EQ(v.Editor()->text(), v.CellAt(1, 3)->text);
    // "Clear" empties the list; "Batch Convert..." goes to the main window.
    int foreign = 0;
    p.window.onForeignCommand = [&](int id) { foreign = id; };
    // Batch Convert is not handled by the playlist; it is passed to onForeignCommand.
    p.window.OnSpreadsheetCommand(CPlaylistWindow::kBatchConvert);
    EXPECT_EQ(foreign, CPlaylistWindow::kBatchConvert);
    p.window.OnSpreadsheetCommand(1074);
    EXPECT_EQ(p.rig.c->Playlist().itemCount, 0);
    EXPECT_EQ(v.CellAt(1, CPlaylist::kColPath)->text, "");
}

TEST(PlaylistWindowTest, SaveOffersTplAndM3uAndLoadGoesThroughTheChosenFiles)
{
    PlaylistRig p;
    p.Fill(3);
    const std::string list = p.rig.dir.File("mine");
    QStringList offered;
    // choose installs a chooseFile that records the offered filters, reports filters[filter] as
    // the chosen one and returns name. name and filter are captured by value, so each call
    // replaces the previous choice; an empty name stands for a cancelled dialog.
    auto choose = [&](const std::string& name, int filter)
    {
        p.window.chooseFile = [&, name, filter](bool, const QStringList& filters, QString* chosen)
        {
            offered = filters;
            *chosen = filters.value(filter);
            return QString::fromStdString(name);
        };
    };
    choose(list, 0);
    p.window.SaveWithDialog();
    // Saving a bare name with the first filter adds .tpl.
    ASSERT_TRUE(std::filesystem::exists(list + ".tpl"));
    ASSERT_GE(offered.size(), 2);
    EXPECT_TRUE(offered[0].contains("*.tpl"));
    EXPECT_TRUE(offered[1].contains("*.m3u")) << offered.join("|").toStdString();
    // The M3U filter writes M3U, named so.
    choose(list, 1);
    p.window.SaveWithDialog();
    // rfind(..., 0) == 0 tests for a prefix. The first entry has a duration of 0, the title i0,
    // and a path relative to the list's folder, where the waves also lie.
    EXPECT_EQ(ReadText(list + ".m3u").rfind("#EXTM3U\n#EXTINF:0,i0\ni0.wav\n", 0), 0u)
        << ReadText(list + ".m3u");
    // So does a name ending in .m3u whatever filter is chosen.
    choose(list + "2.m3u", 0);
    p.window.SaveWithDialog();
    EXPECT_EQ(ReadText(list + "2.m3u").rfind("#EXTM3U\n", 0), 0u);

    p.rig.c->ClearList();
    choose(list + ".m3u", 0);
    // Loading returns the number of items read: the third one, i2.wav, is on row 3.
    EXPECT_EQ(p.window.LoadWithDialog(), 3);
    EXPECT_EQ(p.window.View().CellAt(3, CPlaylist::kColFileName)->text, "i2.wav");
    // A cancelled dialog loads nothing.
    choose("", 0);
    EXPECT_EQ(p.window.LoadWithDialog(), -1);
}

TEST(PlaylistWindowTest, ClosingOnlyHidesAndTellsTheController)
{
    PlaylistRig p;
    p.window.Show();
    // Show tells the controller the window is visible; closing it only hides it.
    EXPECT_TRUE(p.rig.c->IsPlaylistWindowVisible());
    p.window.View().close();
    EXPECT_FALSE(p.window.View().isVisible());
    EXPECT_FALSE(p.rig.c->IsPlaylistWindowVisible());
    p.window.Show();
    EXPECT_TRUE(p.window.View().isVisible()) << "the window survives its close";
}

TEST(PlaylistWindowTest, Id3UpdateShowsItsProgressAndCancelStopsBetweenFiles)
{
    PlaylistRig p;
    std::vector<std::string> files;
    for (int k = 0; k < 3; ++k)
    {
        files.push_back(p.rig.dir.File("t" + std::to_string(k) + ".mp3"));
        std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3",
                                   files.back());
        ASSERT_TRUE(p.rig.c->Playlist().AppendItem(files.back()));
        // The new artist is set in each item's grid cell, on row k+1, before the tag command runs.
        p.rig.c->Playlist().Cells().SetText(k + 1, CPlaylist::kColArtist, "New Artist");
    }
    p.window.Refresh();
    p.window.Show();

    // Cancel once the first file is done: the files before the cancel have their tag, the
    // others are untouched.
    int maximum = -1;
    int cancelledAt = -1;
    QString label;
    // A zero-interval timer fires while the command is still running inside the progress dialog's
    // event processing. It cancels once at least one file is done, and the wasCanceled check makes
    // sure it cancels only once.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         auto* d = p.window.View().findChild<QProgressDialog*>();
                         if (!d || d->value() < 1 || d->wasCanceled()) return;
                         maximum = d->maximum();
                         label = d->labelText();
                         cancelledAt = d->value();
                         d->cancel();
                     });
    poll.start();
    p.window.OnSpreadsheetCommand(1109);
    poll.stop();
    EXPECT_EQ(maximum, 3);
    ASSERT_EQ(cancelledAt, 1);
    // After one file is finished, the label names the second item of three.
    EXPECT_EQ(label, "Updating the ID3 tags: item 2 of 3");
    CId3Tag tag;
    ASSERT_EQ(tag.ReadId3v1(files[0]), 0);
    EXPECT_EQ(tag.GetArtist(), "New Artist");
    for (int k : {1, 2})
        EXPECT_TRUE(tag.ReadId3v1(files[k]) != 0 || tag.GetArtist() != "New Artist") << k;

    // Uninterrupted, every file gets its tag.
    p.window.OnSpreadsheetCommand(1109);
    for (const std::string& f : files)
    {
        ASSERT_EQ(tag.ReadId3v1(f), 0);
        EXPECT_EQ(tag.GetArtist(), "New Artist");
    }
}

TEST(PlaylistWindowTest, AddButtonTakesChosenFilesAndFoldersAndTheMenuActsOnTheRow)
{
    PlaylistRig p;
    CSpreadsheetView& v = p.window.View();
    const std::string loose = p.rig.Wave("loose.wav", 0.1);
    std::filesystem::create_directories(p.rig.dir.File("album"));
    const std::string two = p.rig.Wave("album/2.wav", 0.1), one = p.rig.Wave("album/1.wav", 0.1);
    // chooseToAdd stands in for the add dialog. The folder's waves are added sorted by name, so
    // 1.wav comes before 2.wav even though it was created second.
    p.window.chooseToAdd = [&]
    {
        return QStringList{QString::fromStdString(loose),
                           QString::fromStdString(p.rig.dir.File("album"))};
    };
    CSkinButton* add = nullptr;
    // The Add button is found by its text.
    for (auto* b : v.findChildren<CSkinButton*>())
        if (b->text() == "Add...") add = b;
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(p.rig.c->Playlist().itemCount, 3);
    EXPECT_EQ(p.Item(0), loose);
    EXPECT_EQ(std::filesystem::path(p.Item(1)), std::filesystem::path(one));
    EXPECT_EQ(v.CellAt(3, CPlaylist::kColFileName)->text, "2.wav") << "grid refreshed";

    // Right click on a row outside Artist and Title: the item's menu.
    QStringList entries;
    QString shown;
    p.window.openFolder = [&](const QString& f) { shown = f; };
    // pick installs a showMenu that records the non-separator entries and triggers the named entry
    // if it is enabled, then right-clicks column 1 of the given row.
    auto pick = [&](int row, const QString& entry)
    {
        p.window.showMenu = [&, entry](QMenu& menu)
        {
            entries.clear();
            for (QAction* a : menu.actions())
                if (!a->isSeparator()) entries << a->text();
            for (QAction* a : menu.actions())
                if (a->text() == entry && a->isEnabled()) a->trigger();
        };
        QTest::mouseClick(&v, Qt::RightButton, {}, p.Centre(row, 1));
    };
    // Move Down on row 1 swaps loose.wav with 1.wav, so loose.wav moves to row 2.
    pick(1, "Move Down");
    EXPECT_EQ(entries,
              (QStringList{"Play", "Remove", "Move Up", "Move Down", "Show in File Manager"}));
    EXPECT_EQ(p.Item(1), loose);
    EXPECT_EQ(v.CellAt(2, CPlaylist::kColFileName)->text, "loose.wav");
    pick(2, "Show in File Manager");
    // The folder shown is the parent folder of the item on row 2, loose.wav, which is the rig's
    // folder.
    EXPECT_EQ(std::filesystem::path(shown.toStdString()), std::filesystem::path(p.rig.dir.Path()));
    // Removing row 2 leaves two items, so row 3 becomes empty.
    pick(2, "Remove");
    EXPECT_EQ(p.rig.c->Playlist().itemCount, 2);
    EXPECT_EQ(v.CellAt(3, CPlaylist::kColFileName)->text, "");
    // Play on row 2 plays item index 1 and marks row 2.
    pick(2, "Play");
    EXPECT_EQ(p.rig.c->GetState(), CMainController::kPlaying);
    EXPECT_EQ(p.rig.c->GetCurrentFile(), p.Item(1));
    EXPECT_EQ(p.window.MarkedRow(), 2);
    p.rig.c->OnStop();
}
