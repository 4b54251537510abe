#include "eq/ui/EqToggleButton.h"

#include <QPainter>

void CEqToggleButton::PaintOverFace(QPainter& p, QPoint origin)
{
    if (IsOn())
    {
        // A translucent wash keeps the black caption dark while the face turns amber.
        QColor wash(kLitColour);
        wash.setAlpha(110);
        p.fillRect(rect().translated(origin), wash);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(Capsule(size(), origin.x()), QPen(QColor(kLitColour), 3.0));
    }
    CSkinToggleButton::PaintOverFace(p, origin);
}
