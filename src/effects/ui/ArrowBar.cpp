/*
 * Draws a vertical QScrollBar as two gradient buttons with triangles and turns a left press on
 * either half into a single-step action. The value is forced back to the middle after every
 * action, so both arrows always step. Dragging does nothing.
 */
#include "effects/ui/ArrowBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CArrowBar::CArrowBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent)
{
    // Three values with the thumb in the middle: only the arrows matter.
    setRange(0, 2);
    setValue(1);
    setPageStep(1);
    // actionTriggered arrives after the slider position has moved but before the value is applied,
    // so resetting it to 1 keeps the thumb centred. The range 0..2 means neither step is ever
    // clamped away.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int) { setSliderPosition(1); });
}

void CArrowBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width(), h = height(), half = h / 2;
    for (int part = 0; part < 2; ++part)
    {
        const QRect r(0, part * half, w, part ? h - half : half);
        // A pressed half is drawn dark on top and lighter below, which reads as sunken.
        const bool down = pressed_ == (part ? 1 : -1);
        QLinearGradient face(r.topLeft(), r.bottomLeft());
        face.setColorAt(0, down ? QColor(0x70, 0x75, 0x7c) : QColor(0xc8, 0xcc, 0xd2));
        face.setColorAt(1, down ? QColor(0xa0, 0xa4, 0xaa) : QColor(0x70, 0x75, 0x7c));
        p.fillRect(r, face);
        p.setPen(QColor(0x0c, 0x0c, 0x0c));
        p.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        // The arrow: a small triangle pointing up or down.
        const QPointF c = QRectF(r).center();
        // The arrow's size is 22 % of the half's smaller side, but never under 2 pixels.
        const qreal a = std::max<qreal>(2.0, std::min(w, r.height()) * 0.22);
        QPainterPath tri;
        if (part == 0)
        {
            tri.moveTo(c.x() - a, c.y() + a * 0.6);
            tri.lineTo(c.x() + a, c.y() + a * 0.6);
            tri.lineTo(c.x(), c.y() - a * 0.6);
        }
        else
        {
            tri.moveTo(c.x() - a, c.y() - a * 0.6);
            tri.lineTo(c.x() + a, c.y() - a * 0.6);
            tri.lineTo(c.x(), c.y() + a * 0.6);
        }
        tri.closeSubpath();
        p.fillPath(tri, isEnabled() ? QColor(0x18, 0x18, 0x18) : QColor(0x60, 0x60, 0x60));
    }
}

void CArrowBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // Uses the same half-height split as paintEvent. The base class handler is not called, so no
    // thumb drag or auto-repeat starts.
    pressed_ = event->position().y() < height() / 2 ? -1 : 1;
    update();
    triggerAction(pressed_ < 0 ? SliderSingleStepSub : SliderSingleStepAdd);
}

void CArrowBar::mouseReleaseEvent(QMouseEvent*)
{
    pressed_ = 0;
    update();
}

// Left empty so that moving the mouse with the button held changes nothing.
void CArrowBar::mouseMoveEvent(QMouseEvent*) {}
