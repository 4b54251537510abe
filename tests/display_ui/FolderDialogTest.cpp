/*
 * Tests a folder picker built on QFileDialog: its caption, accept label, directory mode and
 * starting folder. It also tests the static Choose, which runs the dialog modally and returns the
 * chosen folder, or no value when the dialog is cancelled. Each test works inside a temporary
 * directory from CTempDir.
 */
#include "display/ui/FolderDialog.h"
#include "TempDir.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

TEST(FolderDialogTest, CaptionButtonAndStartingFolder)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.File("music/albums"));
    struct Row
    {
        const char* name;
        std::string start, opensIn;
    } rows[] = {
        {"existing folder", dir.File("music/albums"), dir.File("music/albums")},
        {"trailing separator", dir.File("music/"), dir.File("music")},
        {"missing folder opens at its parent", dir.File("music/gone/deeper"), dir.File("music")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CFolderDialog d(nullptr, QString::fromStdString(row.start));
        EXPECT_EQ(d.windowTitle(), "Choose folder");
        EXPECT_EQ(d.labelText(QFileDialog::Accept), "Select");
        EXPECT_EQ(d.fileMode(), QFileDialog::Directory);
        EXPECT_EQ(d.directory().absolutePath().toStdString(), row.opensIn);
        EXPECT_TRUE(d.Folder().isEmpty()); // nothing chosen yet
    }
}

TEST(FolderDialogTest, ChooseReturnsTheFolderWithoutSeparatorOrNothing)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.File("music/albums"));
    for (bool accept : {true, false})
    {
        SCOPED_TRACE(accept ? "Select" : "Cancel");
        // Answer the modal dialog once it is up.
        QTimer::singleShot(50,
                           [accept]
                           {
                               for (QWidget* w : QApplication::topLevelWidgets())
                                   if (auto* d = qobject_cast<CFolderDialog*>(w))
                                   {
                                       QDialog* dialog = d;
                                       if (accept)
                                           dialog->accept();
                                       else
                                           dialog->reject();
                                   }
                           });
        // The start is given with a trailing separator, and an accepted choice comes back without
        // it.
        const auto chosen = CFolderDialog::Choose(nullptr, dir.File("music/albums/"));
        if (accept)
        {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(*chosen, dir.File("music/albums"));
        }
        else
        {
            EXPECT_FALSE(chosen.has_value());
        }
    }
}
