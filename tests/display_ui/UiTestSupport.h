#pragma once
#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <functional>

// Paints a widget into an image of its size, as it would appear on the screen.
inline QImage Render(QWidget& w)
{
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

inline QColor At(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

inline bool Near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Runs the event loop until done() or the deadline; true when done.
inline bool PumpUntil(const std::function<bool()>& done, int deadlineMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done())
    {
        if (t.elapsed() > deadlineMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
