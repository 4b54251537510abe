#pragma once
#include <QFont>
#include <QRect>

// The dialogs keep their designed layout: 1.5 pixels per dialog unit (Qt scales logical
// pixels for the screen's density), in the dialog font.
inline QRect DialogUnits(int x, int y, int w, int h)
{
    auto px = [](int du) { return static_cast<int>(du * 1.5 + 0.5); };
    return QRect(px(x), px(y), px(w), px(h));
}

inline QFont DialogUnitFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    return f;
}
