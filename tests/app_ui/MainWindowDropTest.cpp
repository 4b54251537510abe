// Files dropped on the main window, and the batch dialog beside the playlist window.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "app/ui/PlaylistWindow.h"
#include "convert/ui/BatchConvertDialog.h"
#include "core/CommandIds.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <fstream>

#include <gtest/gtest.h>

namespace
{
// Drags the paths over the window and lets go, as a file manager does.
bool Drop(QWidget& target, const std::vector<std::string>& paths)
{
    // The enter event goes first, because a widget gets the drop only after it accepts the drag. A
    // refused enter returns false without sending the drop.
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& p : paths)
        urls << QUrl::fromLocalFile(QString::fromStdString(p));
    data.setUrls(urls);
    // The same point, near the top centre of the target, is used for both events.
    const QPoint at(target.width() / 2, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    return drop.isAccepted();
}
} // namespace

TEST(MainWindowDropTest, DroppedFilesPlayAndADroppedPlaylistLoads)
{
    struct Row
    {
        const char* name;
        bool playlist;
        int items;
        int state;
    };
    // The first row expects both waves to become the list and play to start. The second row
    // expects the list file to load while play stays stopped.
    const Row rows[] = {
        {"two audio files: the first plays, both are the list", false, 2,
         CMainController::kPlaying},
        {"a playlist: loaded, not played", true, 2, CMainController::kStopped},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh rig, so the second row's list is not added to what the first row
        // loaded.
        WindowRig rig("", "", 1.0);
        const std::string a = rig.Wave("a.wav", 20.0), b = rig.Wave("b.wav", 20.0);
        std::vector<std::string> dropped{a, b};
        if (row.playlist)
        {
            const std::string list = rig.dir.File("list.m3u");
            // An extended M3U file that names, one per line, the two waves just written.
            std::ofstream(list) << "#EXTM3U\n" << a << "\n" << b << "\n";
            dropped = {list};
        }
        // A list holds what its loader reads from it.
        const int expected = row.playlist ? CPlaylist().Load(dropped.front()) : row.items;
        // The ASSERT ends the row if the window refused either the drag or the drop.
        ASSERT_TRUE(Drop(*rig.w, dropped));
        EXPECT_EQ(rig.w->Controller().Playlist().itemCount, expected);
        EXPECT_EQ(rig.w->Controller().GetState(), row.state);
        if (!row.playlist)
        {
            // Dropped audio starts playing with the first path in drop order.
            EXPECT_EQ(rig.w->Controller().GetCurrentFile(), a);
        }
    }
}

// The batch dialog's "Playlist" button opens a playlist window that takes clicks while the
// dialog stays open.
TEST(MainWindowDropTest, ThePlaylistOpenedFromTheBatchDialogTakesClicks)
{
    WindowRig rig;
    rig.w->show();
    bool reached = false, shown = false;
    // The batch dialog is modal, so every step runs inside the handler while the dialog's loop is
    // active. The final reject lets the click on kBatch return.
    WhenModal<CBatchConvertDialog>(
        [&](CBatchConvertDialog& d)
        {
            QTest::mouseClick(d.Control(CBatchConvertDialog::kPlaylist), Qt::LeftButton);
            CPlaylistWindow* list = rig.w->PlaylistWindow();
            // If the playlist window is null or hidden, shown stays false and the click is
            // skipped.
            shown = list && list->IsVisible();
            if (shown)
            {
                QWidget& view = list->View();
                // A local filter that only records a mouse press on the view. It returns false, so
                // the view still handles the press.
                struct Watch : QObject
                {
                    bool* seen;
                    bool eventFilter(QObject*, QEvent* e) override
                    {
                        if (e->type() == QEvent::MouseButtonPress) *seen = true;
                        return false;
                    }
                } watch;
                watch.seen = &reached;
                view.installEventFilter(&watch);
                // Through the window system's path, where a modal dialog blocks other windows.
                QTest::mouseClick(view.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
                QApplication::processEvents();
                // The filter is removed before watch is destroyed at the end of this block.
                view.removeEventFilter(&watch);
            }
            d.reject();
        });
    rig.Click(ctl::kBatch);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(reached);
}
