/*
 * Adds an on/off lamp to CSkinButton: a click flips on_ and repaints, the caption area is made to
 * end kCaptionToLamp pixels before the lamp, and the lamp is painted over the face through the
 * base's PaintOverFace hook.
 */
#include "display/ui/SkinToggleButton.h"

#include <QPainter>

CSkinToggleButton::CSkinToggleButton(QWidget* parent, int id, const QString& caption,
                                     QColor background, const QImage* backgroundPicture, int style)
    : CSkinButton(parent, id, caption, background, backgroundPicture, style)
{
    // Connected first, so it runs before any handler the owner connects later.
    connect(this, &QAbstractButton::clicked, this, [this] { SetOn(on_ ^ 1); });
}

void CSkinToggleButton::SetOn(int value)
{
    // Only bit 0 is kept: SetOn(2) turns the lamp off.
    on_ = value & 1;
    repaint();
}

QRect CSkinToggleButton::LampRect(QSize client, QPoint origin)
{
    // The lamp starts 66 percent across and 3 pixels above the middle: on a 100 x 24 client at
    // origin 0, 0 it covers x 66 to 75 and y 9 to 14.
    return {origin.x() + static_cast<int>(client.width() * 0.66),
            client.height() / 2 + origin.y() - 3, kLampWidth, kLampHeight};
}

int CSkinToggleButton::CaptionLeft(int clientWidth) const
{
    // The caption starts 20.65 percent into the width left after the press offset.
    return static_cast<int>((clientWidth - kPressOffset) * 0.2065);
}

int CSkinToggleButton::CaptionRight(int clientWidth) const
{
    return LampRect(QSize(clientWidth, height()), QPoint(0, 0)).left() - kCaptionToLamp;
}

void CSkinToggleButton::PaintOverFace(QPainter& p, QPoint origin)
{
    const QRect lamp = LampRect(size(), origin);
    p.fillRect(lamp, on_ ? lamp_ : QColor(Qt::black));
    if (on_)
    {
        // A glint on the lit lamp.
        p.fillRect(QRect(lamp.left() + 1, lamp.top() + 1, lamp.width() - 2, 1), lamp_.lighter(160));
    }
}
