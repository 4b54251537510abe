/*
 * Drives the file-association dialog with real Qt clicks against a temporary directory. DialogRig
 * owns the directory, a settings store and a CAssociations rooted there. It also seeds a
 * mimeapps.list and stubs the tool runner so no outside program runs. One test checks the boxes
 * and the previous-applications text the dialog opens with. The other ticks boxes and presses
 * Associate, then checks that Restore asks first and puts the original mimeapps.list back only
 * when confirmed.
 */
#include "desktop/ui/AssociateDialog.h"

#include "TempDir.h"
#include "core/SettingsStore.h"
#include "desktop/Associations.h"
#include "desktop/TextFile.h"

#include "display/ui/SkinCheckBox.h"

#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace
{
struct DialogRig
{
    // Members initialize in declaration order, so dir exists before settings and associations take
    // paths from it. Reordering the fields would break this.
    DialogRig()
        : settings(dir.File("settings")),
          associations("/usr/bin/tessaro", {dir.File("data"), dir.File("config")}, settings)
    {
        std::filesystem::create_directories(dir.File("config"));
        // The seeded wav default is what the dialog lists as previous and what Restore must bring
        // back exactly.
        std::ofstream(dir.File("config/mimeapps.list")) << kBefore;
        associations.SetToolRunner([](const std::vector<std::string>&) { return true; });
    }
    std::string MimeApps() const
    {
        return ReadTextFile(dir.File("config/mimeapps.list")).value_or("<none>");
    }
    static void Click(QWidget* w)
    {
        // Clicks near the left edge at mid-height of the widget.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    }
    QAbstractButton* Box(CAssociateDialog& d, int id)
    {
        // qobject_cast yields null for a control of any other class.
        return qobject_cast<CSkinCheckBox*>(d.Control(id));
    }

    static constexpr const char* kBefore = "[Default Applications]\naudio/x-wav=vlc.desktop\n";
    CTempDir dir;
    CSettingsStore settings;
    CAssociations associations;
};
} // namespace

TEST(AssociateDialogTest, OpensWithTheInitialBoxesAndThePreviousApplications)
{
    DialogRig rig;
    CAssociateDialog d(rig.associations);
    EXPECT_EQ(d.windowTitle(), "Associate Tessaro...");
    struct Row
    {
        int id;
        bool on;
    } rows[] = {{CAssociateDialog::kSpectra, false}, {CAssociateDialog::kScope, false},
                {CAssociateDialog::kPlay, true},     {CAssociateDialog::kOpenWith, true},
                {CAssociateDialog::kClose, false},   {CAssociateDialog::kConvert, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(rig.Box(d, row.id)->isChecked(), row.on);
    }
    auto* text = qobject_cast<QPlainTextEdit*>(d.Control(CAssociateDialog::kPrevious));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    // Types with no default application read "[None]".
    EXPECT_EQ(text->toPlainText(), "WAVE files: vlc.desktop\nMP3 files: [None]\nTPL files: [None]");
}

TEST(AssociateDialogTest, AssociateWritesTheTickedSwitchesAndRestoreHandsTheTypesBack)
{
    DialogRig rig;
    {
        CAssociateDialog d(rig.associations);
        d.show();
        // Close and Scope start unticked and Convert ticked, so these clicks turn the first two on
        // and Convert off. Play stays on, which gives the "/play /close /scope" Exec line checked
        // below.
        DialogRig::Click(rig.Box(d, CAssociateDialog::kClose));
        DialogRig::Click(rig.Box(d, CAssociateDialog::kScope));
        DialogRig::Click(rig.Box(d, CAssociateDialog::kConvert));
        DialogRig::Click(d.Control(CAssociateDialog::kAssociate));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    const std::string entry = ReadTextFile(rig.associations.DesktopEntryPath()).value_or("");
    EXPECT_NE(entry.find("\nExec=/usr/bin/tessaro %f /play /close /scope\n"), std::string::npos)
        << entry;
    EXPECT_EQ(entry.find("Convert sound..."), std::string::npos);
    EXPECT_NE(rig.MimeApps().find("audio/x-wav=tessaro.desktop"), std::string::npos);

    {
        SCOPED_TRACE("Restore answered with Cancel changes nothing");
        CAssociateDialog d(rig.associations);
        QString asked;
        // Replaces the OK/Cancel prompt so the test can answer it without a modal box.
        d.askOkCancel = [&](const QString& q)
        {
            asked = q;
            return false;
        };
        d.show();
        const std::string before = rig.MimeApps();
        DialogRig::Click(d.Control(CAssociateDialog::kRestore));
        EXPECT_TRUE(asked.startsWith("This will restore the association"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(rig.MimeApps(), before);
    }
    {
        SCOPED_TRACE("Restore answered with OK");
        CAssociateDialog d(rig.associations);
        d.askOkCancel = [](const QString&) { return true; };
        d.show();
        DialogRig::Click(d.Control(CAssociateDialog::kRestore));
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(rig.MimeApps(), DialogRig::kBefore);
    }
}
