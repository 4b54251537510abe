/*
 * A Qt slider widget that draws a slot and a round textured knob, and turns mouse and keys into a
 * position between min_ and max_. A left press grabs the mouse and jumps the knob (kThumbTrack).
 * Dragging keeps emitting kThumbTrack, and the release emits kEndScroll. Moves without a press
 * emit kHover. Keys move by one, by kPageStep or to the ends, and emit kEndScroll at once.
 * KnobCentre and PositionAt map positions to pixels and back over the same span. The knob images
 * are cached until the size or pixel ratio changes.
 */
#include "eq/ui/BitmapSlider.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinPictures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

CBitmapSlider::CBitmapSlider(QWidget* parent, int id, QColor background,
                             const QImage* backgroundPicture, int knobType,
                             Qt::Orientation orientation)
    : QWidget(parent), id_(id), background_(background), backgroundPicture_(backgroundPicture),
      knobType_(knobType), orientation_(orientation)
{
    // Without tracking, moves with no button held would never reach mouseMoveEvent, so no kHover
    // would be sent.
    setMouseTracking(true); // hovering reports the band's status
    setFocusPolicy(Qt::StrongFocus);
}

void CBitmapSlider::SetRange(int minimum, int maximum)
{
    min_ = minimum;
    // A reversed range collapses to one value: SetRange(10, 5) gives 10..10, and the position is
    // pulled into it.
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
    update();
}

void CBitmapSlider::SetPosition(int position)
{
    position = std::clamp(position, min_, max_);
    // A set from code only repaints and emits no signal, so the owner is not told of its own
    // change.
    if (position == pos_) return;
    pos_ = position;
    update();
}

int CBitmapSlider::KnobCentre(int position) const
{
    // The usable span stops half a thumb before ChannelEnd, the same span PositionAt and the slot
    // drawing use.
    const int span = ChannelEnd() - kThumbLength / 2 - ChannelStart();
    // An empty range would divide by zero below, so the knob sits at the start.
    if (max_ == min_) return ChannelStart();
    // Rounded, so the knob sits on the pixel nearest to its position.
    const int range = max_ - min_;
    // Example: range 0..100, span 200, position 33 gives (6600 + 50) / 100 = 66 pixels past
    // ChannelStart.
    return ChannelStart() + ((position - min_) * span + range / 2) / range;
}

int CBitmapSlider::PositionAt(int along) const
{
    const int span = ChannelEnd() - kThumbLength / 2 - ChannelStart();
    // A widget too small for any span maps every point to the minimum, avoiding a division by
    // zero.
    if (span <= 0) return min_;
    // Truncated toward zero, as an integer division of the signed distance.
    const long long p =
        min_ + static_cast<long long>(max_ - min_) * (along - ChannelStart()) / span;
    // Example: range 0..100, span 200, a click 67 pixels past the start gives 100 * 67 / 200 = 33.
    // Clicks beyond either end are clamped.
    return static_cast<int>(std::clamp<long long>(p, min_, max_));
}

QRect CBitmapSlider::KnobRect() const
{
    // The knob fills the slider across and keeps the thumb's proportions.
    const double scale = static_cast<double>(Across()) / kThumbAcross;
    const int across = Across();
    // The knob is never shorter than 4 pixels along the slot, however thin the slider.
    const int along = std::max(4, static_cast<int>(kThumbLength * scale + 0.5));
    const int c = KnobCentre(pos_);
    if (orientation_ == Qt::Vertical) return QRect(0, c - along / 2, across, along);
    return QRect(c - along / 2, 0, along, across);
}

const QImage& CBitmapSlider::Knob(qreal dpr, bool enabled)
{
    const QRect r = KnobRect();
    const QSize pixels(static_cast<int>(r.width() * dpr + 0.5),
                       static_cast<int>(r.height() * dpr + 0.5));
    // Both images are rebuilt together, so knobDisabled_ always matches knob_ in size and ratio.
    if (knob_.size() != pixels || knob_.devicePixelRatio() != dpr)
    {
        knob_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        knob_.fill(Qt::transparent);
        QPainter p(&knob_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath ellipse;
        // The inset by half a pixel keeps the 1-pixel outline inside the image instead of clipped
        // at its edge.
        ellipse.addEllipse(QRectF(0.5, 0.5, pixels.width() - 1.0, pixels.height() - 1.0));
        p.setClipPath(ellipse);
        p.drawImage(QRectF(0, 0, pixels.width(), pixels.height()),
                    CSkinPictures::Texture(CSkinPictures::CheckBoxTextureId(knobType_)));
        p.setClipping(false);
        p.setPen(QPen(QColor(0, 0, 0, 160), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ellipse);
        // A grip line across the knob's middle marks the exact position.
        p.setPen(QPen(QColor(0, 0, 0, 200), std::max(1.0, dpr)));
        if (orientation_ == Qt::Vertical)
            p.drawLine(QPointF(pixels.width() * 0.2, pixels.height() / 2.0),
                       QPointF(pixels.width() * 0.8, pixels.height() / 2.0));
        else
            p.drawLine(QPointF(pixels.width() / 2.0, pixels.height() * 0.2),
                       QPointF(pixels.width() / 2.0, pixels.height() * 0.8));
        p.end();
        // The ratio is set after painting in device pixels, so drawImage places the image at
        // KnobRect's logical size.
        knob_.setDevicePixelRatio(dpr);
        // Disabled: every pixel at half brightness.
        knobDisabled_ = knob_.copy();
        for (int y = 0; y < knobDisabled_.height(); ++y)
        {
            auto* line = reinterpret_cast<QRgb*>(knobDisabled_.scanLine(y));
            for (int x = 0; x < knobDisabled_.width(); ++x)
            {
                const QRgb c = line[x];
                // Halving colour and keeping alpha keeps each premultiplied pixel valid, since its
                // colour still does not exceed its alpha.
                line[x] = qRgba(qRed(c) / 2, qGreen(c) / 2, qBlue(c) / 2, qAlpha(c));
            }
        }
        knobDisabled_.setDevicePixelRatio(dpr);
    }
    return enabled ? knob_ : knobDisabled_;
}

void CBitmapSlider::paintEvent(QPaintEvent*)
{
    if (!isVisible()) return;
    QPainter p(this);
    CSkinButton::PaintBackground(p, *this, background_, backgroundPicture_);

    // The slot: a 2-pixel black line with a 1-pixel grey line beside it.
    const int mid = Across() / 2;
    const int from = ChannelStart();
    const int to = ChannelEnd() - kThumbLength / 2;
    if (orientation_ == Qt::Vertical)
    {
        p.fillRect(QRect(mid - 1, from, 2, to - from), Qt::black);
        p.fillRect(QRect(mid + 1, from, 1, to - from), QColor(128, 128, 128));
    }
    else
    {
        p.fillRect(QRect(from, mid - 1, to - from, 2), Qt::black);
        p.fillRect(QRect(from, mid + 1, to - from, 1), QColor(128, 128, 128));
    }
    p.drawImage(KnobRect().topLeft(), Knob(devicePixelRatioF(), isEnabled()));
    if (hasFocus())
    {
        p.setPen(QPen(QColor(255, 255, 255, 90), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CBitmapSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The grab keeps moves and the release coming to this slider while the pointer is dragged
    // outside it.
    captured_ = true;
    grabMouse();
    pos_ = PositionAt(Along(event->position().toPoint()));
    update();
    emit Scrolled(kThumbTrack, pos_);
}

void CBitmapSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (captured_)
    {
        const int p = PositionAt(Along(event->position().toPoint()));
        if (p != pos_)
        {
            pos_ = p;
            update();
        }
        // This is sent on every move, even when the position did not change.
        emit Scrolled(kThumbTrack, pos_);
    }
    else
    {
        emit Scrolled(kHover, pos_);
    }
}

void CBitmapSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the release of a left-button drag this slider captured ends a scroll.
    if (event->button() != Qt::LeftButton || !captured_) return;
    captured_ = false;
    releaseMouse();
    emit Scrolled(kEndScroll, pos_);
}

void CBitmapSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    // The press before it may have taken the knob: the reset is what ends this gesture.
    if (captured_)
    {
        captured_ = false;
        releaseMouse();
    }
    emit DoubleClicked();
}

void CBitmapSlider::keyPressEvent(QKeyEvent* event)
{
    // Up and Page Up move toward the minimum (the top), as on any trackbar.
    int p = pos_;
    switch (event->key())
    {
    case Qt::Key_Up:
    case Qt::Key_Left:
        p -= 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        p += 1;
        break;
    case Qt::Key_PageUp:
        p -= kPageStep;
        break;
    case Qt::Key_PageDown:
        p += kPageStep;
        break;
    case Qt::Key_Home:
        p = min_;
        break;
    case Qt::Key_End:
        p = max_;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys at either end change nothing and emit nothing.
    p = std::clamp(p, min_, max_);
    if (p == pos_) return;
    pos_ = p;
    update();
    emit Scrolled(kEndScroll, pos_);
}
