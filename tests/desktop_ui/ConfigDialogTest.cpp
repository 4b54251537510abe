/*
 * Drives the remote-control configuration dialog with Qt's test helpers, first on its own and then
 * as opened from the main window. The standalone tests build a CConfigDialog from a RemoteConfig
 * and an association callback. They click its controls by id and read back Values(), result() and
 * visibility, and they replace the askYesNo hook so that no real prompt blocks. The main-window
 * tests open the dialog through a window control and press OK or Associate. They then check the
 * controller's settings, the remote server as reached by CTestClient on loopback, the tag box
 * text, and the files the association writes under temporary XDG folders. Each dialog opened from
 * the window deletes itself after closing, so posted deferred deletes are flushed before the next
 * lookup.
 */
#include "desktop/ui/ConfigDialog.h"

#include "RemoteTestUtil.h"
#include "TempDir.h"
#include "app/RemoteControl.h"
#include "app/ui/MainWindow.h"
#include "core/SettingsStore.h"
#include "desktop/TextFile.h"
#include "desktop/ui/AssociateDialog.h"
#include "devices/FileBackend.h"
#include "remote/RemoteServer.h"

#include "display/ui/SkinCheckBox.h"
#include <QApplication>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
// qobject_cast yields nullptr when the control with this id is not a CSkinCheckBox, so a
// mismatched id gives null rather than a wrongly typed pointer.
CSkinCheckBox* Box(const CConfigDialog& d, int id)
{
    return qobject_cast<CSkinCheckBox*>(d.Control(id));
}
QLineEdit* Edit(const CConfigDialog& d, int id)
{
    return qobject_cast<QLineEdit*>(d.Control(id));
}
// The press lands 5 pixels from the left edge, halfway down, instead of at QTest's default point,
// the centre.
void Click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
}

// A port nobody listens on right now.
int FreePort()
{
    // The address is value-initialised, so sin_port stays 0 and bind asks the kernel for any
    // unused loopback port; getsockname then reports which one was picked.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    // sin_port is in network byte order, so it is converted back before being returned.
    return ntohs(a.sin_port);
}
} // namespace

// The constructor copies each RemoteConfig field into its control; the second argument, the
// association callback, is not needed here.
TEST(ConfigDialogTest, OpensWithTheValuesAndHidesThePassword)
{
    RemoteConfig v;
    v.runTcp = 1;
    v.tcpPort = 7123;
    v.password = "s3cret";
    v.requirePassword = 1;
    v.echoplex = 0;
    v.advertiseLan = 1;
    CConfigDialog d(v, nullptr);
    EXPECT_EQ(d.windowTitle(), "Tessaro Configuration");
    EXPECT_EQ(Edit(d, CConfigDialog::kPort)->text(), "7123");
    QLineEdit* password = Edit(d, CConfigDialog::kPassword);
    EXPECT_EQ(password->text(), "s3cret");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // In Password echo mode displayText holds mask characters, so a display differing from the
    // text shows the password is not visible on screen.
    EXPECT_NE(password->displayText(), "s3cret");
    EXPECT_TRUE(Box(d, CConfigDialog::kRunTcp)->isChecked());
    EXPECT_TRUE(Box(d, CConfigDialog::kRequirePassword)->isChecked());
    EXPECT_FALSE(Box(d, CConfigDialog::kEchoplex)->isChecked());
    EXPECT_TRUE(Box(d, CConfigDialog::kAdvertise)->isChecked());

    // Advertising without the host is not shown as on.
    v.runTcp = 0;
    // The same values with runTcp 0 leave the advertise box unticked even though advertiseLan is
    // still 1.
    CConfigDialog off(v, nullptr);
    EXPECT_FALSE(Box(off, CConfigDialog::kAdvertise)->isChecked());
}

TEST(ConfigDialogTest, AdvertisingAndRemoteControlFollowEachOther)
{
    CConfigDialog d(RemoteConfig{}, nullptr);
    // The dialog is shown so that the simulated mouse clicks reach the check boxes.
    d.show();
    CSkinCheckBox* run = Box(d, CConfigDialog::kRunTcp);
    CSkinCheckBox* ad = Box(d, CConfigDialog::kAdvertise);
    ASSERT_FALSE(run->isChecked());
    Click(ad);
    EXPECT_TRUE(ad->isChecked());
    EXPECT_TRUE(run->isChecked()) << "ticking the advertisement turns remote control on";
    Click(run);
    EXPECT_FALSE(run->isChecked());
    EXPECT_FALSE(ad->isChecked()) << "clearing remote control clears the advertisement";
}

TEST(ConfigDialogTest, OkReadsThePortAndAsksBeforeALowOne)
{
    // Each row gives the text typed into the port box, what the fake prompt answers, whether a
    // question is expected, whether OK accepts, and the port Values() reports. Text with no usable
    // number ("", "0", "abc") leaves 7000 without a question, a leading number is taken ("8080xyz"
    // gives 8080), 1024 passes quietly, and 80 asks first.
    struct Row
    {
        const char* name;
        QString text;
        bool answer;
        bool asked;
        bool accepted;
        int port;
    } rows[] = {
        {"empty box", "", false, false, true, 7000},
        {"zero", "0", false, false, true, 7000},
        {"letters", "abc", false, false, true, 7000},
        {"number with letters after", "8080xyz", false, false, true, 8080},
        {"lowest quiet port", "1024", false, false, true, 1024},
        {"port 80, No", "80", false, true, false, 7000},
        {"port 80, Yes", "80", true, true, true, 80},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CConfigDialog d(RemoteConfig{}, nullptr);
        QStringList questions;
        // The hook replaces the modal yes/no box: it records each question and answers with the
        // row's choice.
        d.askYesNo = [&](const QString& q)
        {
            questions << q;
            return row.answer;
        };
        d.show();
        Edit(d, CConfigDialog::kPort)->setText(row.text);
        // A password is typed so that Values().password shows whether OK stored the edits: "pw"
        // when accepted, empty when the No answer kept the dialog open.
        Edit(d, CConfigDialog::kPassword)->setText("pw");
        Click(d.Control(CConfigDialog::kOk));
        EXPECT_EQ(!questions.isEmpty(), row.asked);
        if (row.asked)
        {
            // The question must be exactly the text RemoteConfig::PortQuestion builds for port 80.
            EXPECT_EQ(questions.front(), QString::fromStdString(RemoteConfig::PortQuestion(80)));
        }
        EXPECT_EQ(d.result() == QDialog::Accepted, row.accepted);
        // An accepted dialog is hidden; after a No it stays visible for another try.
        EXPECT_EQ(d.isVisible(), !row.accepted);
        EXPECT_EQ(Edit(d, CConfigDialog::kPort)->text(), row.text)
            << "the box keeps what was typed";
        EXPECT_EQ(d.Values().tcpPort, row.port);
        EXPECT_EQ(d.Values().password, row.accepted ? "pw" : "");
    }
}

// Associating ends the configuration dialog and drops its edits; a cancelled association
// dialog (Cancel, Escape) leaves it open with them.
TEST(ConfigDialogTest, AssociateClosesTheDialogOnlyWhenTheAssociationWasMade)
{
    struct Row
    {
        const char* name;
        bool associated;
        bool stillOpen;
    };
    // After a successful association the dialog closes as rejected; after a cancelled one it stays
    // open.
    const Row rows[] = {{"associated", true, false}, {"cancelled", false, true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RemoteConfig v;
        v.tcpPort = 7001;
        QWidget* associateParent = nullptr;
        // The second constructor argument is the association callback: it receives the parent
        // widget and returns whether the association was made.
        CConfigDialog d(v,
                        [&](QWidget* parent)
                        {
                            associateParent = parent;
                            return row.associated;
                        });
        d.show();
        Edit(d, CConfigDialog::kPort)->setText("9000");
        Click(d.Control(CConfigDialog::kAssociate));
        // The dialog passes itself as the parent of the association step.
        EXPECT_EQ(associateParent, &d);
        EXPECT_EQ(d.isVisible(), row.stillOpen);
        if (!row.stillOpen)
        {
            EXPECT_EQ(d.result(), QDialog::Rejected);
            // The 9000 typed before Associate is dropped, so Values() still reports the 7001 the
            // dialog was built with.
            EXPECT_EQ(d.Values().tcpPort, 7001);
        }
    }
}

// The main window's Config button, its OK and the host restarted on the new values.
TEST(ConfigDialogTest, OkOnTheMainWindowRestartsTheHostOnTheNewPort)
{
    CTempDir dir;
    ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
    // Settings go to a temporary folder and audio to a WAV-file backend, so the window runs
    // without the user's settings or a sound device.
    CMainController::Options o;
    o.settingsFolder = dir.File("config");
    o.backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
    o.cpuSpeedFigure = 1000;
    CMainWindow w(o);
    w.SetErrorDialogsModeless(true);
    w.Open();
    w.show();
    // As the program wires it, but on 127.0.0.1 only.
    CRemoteControl remote(w.Controller());
    remote.Target().onTagBoxText = [&w](const std::string& t) { w.ShowTagBoxMessage(t); };
    int restarts = 0;
    // The window calls this hook after an accepted configuration; the count shows how many
    // restarts OK caused, and each call reapplies the controller's settings to the host.
    w.onRemoteSettingsChanged = [&]
    {
        ++restarts;
        remote.ApplySettings(w.Controller().Settings(), true);
    };
    // With the default settings remote control is off, and applying them returns 0.
    ASSERT_EQ(remote.ApplySettings(w.Controller().Settings(), true), 0);
    EXPECT_FALSE(remote.Server().IsRunning()) << "remote control is off by default";

    // Opens the dialog from the window's Config control, sets the port and the run box, and
    // presses OK. Flushing posted events, deferred deletes included, destroys the self-deleting
    // dialog, so the next findChild cannot return the old one.
    auto runConfig = [&](const QString& port, bool allow)
    {
        QWidget* button = w.Control(57675);
        EXPECT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        auto* d = w.findChild<CConfigDialog*>();
        EXPECT_NE(d, nullptr);
        if (!d) return;
        EXPECT_TRUE(d->isVisible());
        Edit(*d, CConfigDialog::kPort)->setText(port);
        // setChecked changes the box directly, without the click that would also move the
        // advertise box.
        Box(*d, CConfigDialog::kRunTcp)->setChecked(allow);
        Click(d->Control(CConfigDialog::kOk));
        QApplication::processEvents(); // the dialog deletes itself once closed
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    const int port = FreePort();
    runConfig(QString::number(port), true);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(w.Controller().Settings().tcpPort, port);
    EXPECT_EQ(w.Controller().Settings().runTcp, 1);
    // A fresh client on the new port receives the service banner before the first "CMD:" prompt.
    CTestClient client(port);
    EXPECT_NE(client.ReadUntil("CMD:").find("Tessaro version 2.43 remote control service"),
              std::string::npos);

    // Unchanged values restart the host all the same: the old connection ends, a new one is
    // served on the same port.
    runConfig(QString::number(port), true);
    EXPECT_EQ(restarts, 2);
    // WaitClosed succeeding shows the restart ended the first client's connection even though
    // nothing changed.
    EXPECT_TRUE(client.WaitClosed());
    CTestClient again(port);
    EXPECT_NE(again.ReadUntil("CMD:").find("CMD:"), std::string::npos);
    again.Close();

    // A port somebody else holds: the host cannot start and the tag box says so.
    const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    // A listening socket on a kernel-chosen loopback port holds that port, so the host's own start
    // on it must fail.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(taken, 1);
    socklen_t n = sizeof a;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &n);
    runConfig(QString::number(ntohs(a.sin_port)), true);
    EXPECT_FALSE(remote.Server().IsRunning());
    // Control 1099 is the window's tag box, a QPlainTextEdit.
    auto* tag = qobject_cast<QPlainTextEdit*>(w.Control(1099));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->toPlainText(), "## TCP FAILURE ##\nCouldn't start\nTCP host.");
    ::close(taken);

    // Turning remote control off stops the host.
    runConfig(QString::number(port), false);
    EXPECT_FALSE(remote.Server().IsRunning());
    // Connect fails because the host no longer listens on the port.
    EXPECT_FALSE(CTestClient().Connect(port));
    // Both lambdas capture w and remote by reference, and remote is destroyed before w. Clearing
    // the hooks first keeps either object from calling into the other during teardown.
    remote.Target().onTagBoxText = nullptr;
    w.onRemoteSettingsChanged = nullptr;
    remote.Stop();
}

// Config..., then Associate...: the association dialog runs on the user's XDG folders with
// the program's own path, and the configuration dialog closes as cancelled afterwards.
TEST(ConfigDialogTest, AssociateFromTheMainWindowWritesTheUsersEntryAndDropsTheEdits)
{
    // The XDG data and config homes point into the temporary folder, so the association writes its
    // desktop entry and MIME defaults there; both variables are unset at the end.
    CTempDir dir;
    ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.File("xdgconfig").c_str(), 1);
    CMainController::Options o;
    o.settingsFolder = dir.File("config");
    o.backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
    o.cpuSpeedFigure = 1000;
    CMainWindow w(o);
    w.SetErrorDialogsModeless(true);
    w.Open();
    w.show();
    int restarts = 0;
    w.onRemoteSettingsChanged = [&] { ++restarts; };

    QTest::mouseClick(w.Control(57675), Qt::LeftButton);
    auto* config = w.findChild<CConfigDialog*>();
    ASSERT_NE(config, nullptr);
    Edit(*config, CConfigDialog::kPort)->setText("9123");
    // Set only when the timer finds the association dialog as the active modal widget.
    bool sawAssociate = false;
    // The association dialog is modal; it is answered from inside its own loop.
    QTimer::singleShot(0,
                       [&]
                       {
                           // The zero-delay timer fires once the association dialog's modal loop
                           // processes events, so the active modal widget is that dialog. Without
                           // it, sawAssociate stays false and the check after the click fails.
                           auto* a =
                               qobject_cast<CAssociateDialog*>(QApplication::activeModalWidget());
                           if (!a) return;
                           sawAssociate = true;
                           Click(a->Control(CAssociateDialog::kAssociate));
                       });
    // This click returns only after the modal association dialog has closed through the timer's
    // click.
    Click(config->Control(CConfigDialog::kAssociate));
    EXPECT_TRUE(sawAssociate);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // After the flush no configuration dialog is left; the association closed it as cancelled.
    EXPECT_EQ(w.findChild<CConfigDialog*>(), nullptr);
    EXPECT_EQ(restarts, 0);
    // The 9123 typed before Associate was dropped: no restart, and the stored port is still 7000.
    EXPECT_EQ(w.Controller().Settings().tcpPort, 7000);

    // /proc/self/exe resolves to the running test binary, and the desktop entry must launch
    // exactly that path with " %f /play".
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto entry = ReadTextFile(dir.File("data/applications/tessaro.desktop"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_NE(entry->find("\nExec=" + self + " %f /play\n"), std::string::npos) << *entry;
    // A missing mimeapps.list reads as an empty string, so the find fails instead of throwing.
    EXPECT_NE(ReadTextFile(dir.File("xdgconfig/mimeapps.list"))
                  .value_or("")
                  .find("audio/mpeg=tessaro.desktop"),
              std::string::npos);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}

// A stored password whose key file is lost: the tag box says so, no login gets in (the empty
// one neither), confirming the dialog unchanged keeps it so, and a newly typed password
// replaces it.
TEST(ConfigDialogTest, LostKeyIsShownAndRefusesLoginsUntilANewPasswordIsTyped)
{
    // The settings are written by a store in their own block, so the store is saved and destroyed
    // before the window reads the folder. The key file is then deleted, leaving a stored password
    // that cannot be read.
    CTempDir dir;
    ::setenv("XDG_MUSIC_DIR", dir.File("music").c_str(), 1);
    const int port = FreePort();
    {
        CSettingsStore s(dir.File("config"));
        s.WriteInt("Run_TCP", 1);
        s.WriteInt("TCP_Port", port);
        s.WriteInt("RequirePassword", 1);
        s.WriteInt("Echoplex", 0);
        ASSERT_TRUE(s.SetPassword("harbour"));
        ASSERT_TRUE(s.Save());
    }
    ::unlink(dir.File("config/Tessaro.key").c_str());
    // These options match the other main-window test.
    CMainController::Options o;
    o.settingsFolder = dir.File("config");
    o.backend = std::make_shared<CFileAudioBackend>(dir.File("out.wav"), "", 50.0);
    o.cpuSpeedFigure = 1000;
    CMainWindow w(o);
    w.SetErrorDialogsModeless(true);
    w.Open();
    w.show();
    CRemoteControl remote(w.Controller());
    remote.Target().onTagBoxText = [&w](const std::string& t) { w.ShowTagBoxMessage(t); };
    w.onRemoteSettingsChanged = [&] { remote.ApplySettings(w.Controller().Settings(), true); };
    // Applying the settings starts the host, because they have Run_TCP 1, and reports the lost key
    // in the tag box.
    ASSERT_EQ(remote.ApplySettings(w.Controller().Settings(), true), 0);
    auto* tag = qobject_cast<QPlainTextEdit*>(w.Control(1099));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->toPlainText(), "## KEY LOST ##\nRemote password\nunreadable:\nlogins refused.");

    // Each login opens a new connection, waits for the password prompt, sends the text ended by a
    // carriage return, and returns everything up to "CMD:".
    auto login = [&](const std::string& typed)
    {
        CTestClient c(port);
        c.ReadUntil("Password: ");
        c.Send(typed + "\r");
        return c.ReadUntil("CMD:", 8000);
    };
    // This is the refusal a rejected password gets; a successful login returns "\r\nCMD:" instead.
    const std::string refused = "\r\n\r\n% Invalid password. %\r\n";
    // Even an empty password is refused while the key is lost.
    EXPECT_EQ(login(""), refused);
    // Opens the dialog with the password box empty, because the stored password is not shown. It
    // types a new password only when one is given, presses OK and flushes the deferred delete.
    auto confirm = [&](const char* password)
    {
        QTest::mouseClick(w.Control(57675), Qt::LeftButton);
        auto* d = w.findChild<CConfigDialog*>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Edit(*d, CConfigDialog::kPassword)->text(), "");
        if (password) Edit(*d, CConfigDialog::kPassword)->setText(password);
        Click(d->Control(CConfigDialog::kOk));
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Confirming without typing keeps the lost-key state, so even the original password stays
    // refused.
    confirm(nullptr);
    EXPECT_EQ(login("harbour"), refused);
    confirm("tide");
    EXPECT_EQ(login("tide"), "\r\nCMD:");

    remote.Target().onTagBoxText = nullptr;
    w.onRemoteSettingsChanged = nullptr;
    remote.Stop();
}
