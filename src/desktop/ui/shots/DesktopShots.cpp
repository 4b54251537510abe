// Writes PNG pictures of the configuration and association dialogs for people to look at.
// The association dialog works on a throw-away XDG tree, so nothing of the user's changes.
// Usage: tessaro-desktop-shots OUTPUT_FOLDER
#include "core/SettingsStore.h"
#include "desktop/Associations.h"
#include "desktop/ui/AssociateDialog.h"
#include "desktop/ui/ConfigDialog.h"

#include "display/ui/shots/ShotSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: tessaro-desktop-shots OUTPUT_FOLDER\n");
        return 2;
    }
    // The folder is created with any parents; an existing one is used as it is.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    bool ok = true;

    RemoteConfig values;
    values.runTcp = 1;
    values.tcpPort = 7000;
    values.password = "harbour";
    values.requirePassword = 1;
    values.echoplex = 1;
    values.advertiseLan = 0;
    {
        // With no associate function, the Associate button does nothing while the picture is
        // taken.
        CConfigDialog config(values, nullptr);
        config.move(40, 40);
        config.show();
        // Focus goes to the password box, so the picture shows it active with its text masked.
        config.Control(CConfigDialog::kPassword)->setFocus();
        Pump(400);
        // &= keeps going after a failed save, so both pictures are tried and any failure gives
        // exit status 1.
        ok &= Save(config, folder, "config-dialog.png");
    }

    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("config"));
    // A defaults list with earlier applications gives the association dialog something to remember
    // and show.
    QFile list(work.filePath("config/mimeapps.list"));
    if (list.open(QIODevice::WriteOnly))
        list.write("[Default Applications]\naudio/x-wav=org.gnome.Totem.desktop\n"
                   "audio/mpeg=rhythmbox.desktop;vlc.desktop;\n");
    list.close();
    // Settings also go into the temporary tree, which is removed when work goes out of scope.
    CSettingsStore settings(work.filePath("settings").toStdString());
    CAssociations associations(
        "/usr/local/bin/tessaro",
        {work.filePath("data").toStdString(), work.filePath("config").toStdString()}, settings);
    {
        CAssociateDialog associate(associations);
        associate.move(40, 40);
        associate.show();
        Pump(400);
        ok &= Save(associate, folder, "associate-dialog.png");
    }
    return ok ? 0 : 1;
}
