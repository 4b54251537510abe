#pragma once
#include <QDialog>
#include <QIcon>
#include <QString>

// "About Tessaro": the program icon, a read-only green-on-black text with the title, the
// build stamp, the acknowledgements and the processor speed figure, and "OK".
class CAboutBox : public QDialog
{
    Q_OBJECT
public:
    CAboutBox(QWidget* parent, int cpuSpeedFigure);
    static QString Text(int cpuSpeedFigure);
    // "Version 2.43", from the project's one version (the main window's title strip too).
    static QString VersionText();
    // The program's icon (every window, the tray), from the installed picture built in.
    static QIcon ProgramIcon();
};
