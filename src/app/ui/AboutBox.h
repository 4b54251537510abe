#pragma once
#include <QDialog>
#include <QString>

// "About Tessaro": the program icon, a read-only green-on-black text with the title, the
// build stamp, the acknowledgements and the processor speed figure, and "OK".
class CAboutBox : public QDialog
{
    Q_OBJECT
public:
    CAboutBox(QWidget* parent, int cpuSpeedFigure);
    static QString Text(int cpuSpeedFigure);
};
