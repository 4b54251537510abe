#pragma once
// What the screenshot programs share: waiting for the event loop and saving a window's picture.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <QWidget>

#include <cstdio>

// Lets the GUI thread work for ms milliseconds (timers, repaints, queued plots).
inline void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
    {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// Writes w as folder/name and says so on standard output.
inline bool Save(QWidget& w, const QString& folder, const char* name)
{
    const QString path = folder + '/' + QString::fromUtf8(name);
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}
