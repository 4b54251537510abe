/*
 * A frameless line edit whose colours follow its focus and whose border sides are drawn from
 * flags. Focus events only record the state and request a repaint. paintEvent applies the colours,
 * fills the background, lets the base class draw the text and then draws the chosen sides. A
 * right-button release becomes RightButtonUp with the edit's id, and the built-in context menu is
 * suppressed.
 */
#include "display/ui/NotifyEdit.h"

#include "core/MessageSink.h"

#include <QContextMenuEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

CNotifyEdit::CNotifyEdit(QWidget* parent, int id, IMessageSink* messages)
    : QLineEdit(parent), id_(id), messages_(messages)
{
    setFrame(false);
    setTextMargins(2, 2, 0, 0);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ApplyColours();
    // Each text change repaints, so the background and border are redrawn with the new text.
    connect(this, &QLineEdit::textChanged, this, [this] { update(); });
}

void CNotifyEdit::ApplyColours()
{
    const QColor back = hasFocus_ ? focusedBackground : normalBackground;
    const QColor ink = hasFocus_ ? focusedText : normalText;
    QPalette pal = palette();
    // Returns early when both colours already match, so the palette is not reset on every paint.
    if (pal.color(QPalette::Base) == back && pal.color(QPalette::Text) == ink) return;
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Text, ink);
    setPalette(pal);
}

void CNotifyEdit::focusInEvent(QFocusEvent* event)
{
    hasFocus_ = true;
    update();
    QLineEdit::focusInEvent(event);
}

void CNotifyEdit::focusOutEvent(QFocusEvent* event)
{
    hasFocus_ = false;
    update();
    QLineEdit::focusOutEvent(event);
}

void CNotifyEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton)
    {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A top-level edit has no owner to receive the signal, so the user sees a message instead,
    // through the sink when one was given.
    if (isWindow())
    {
        const char* text = "Can not locate window owner.";
        if (messages_)
            messages_->MessageBox(text, "Tessaro");
        else
            QMessageBox::information(this, QStringLiteral("Tessaro"), QString::fromUtf8(text));
        return;
    }
    emit RightButtonUp(id_, 0);
}

void CNotifyEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept(); // the owner's right-click handling replaces the edit's own menu
}

void CNotifyEdit::paintEvent(QPaintEvent* event)
{
    // Colours follow the focus; the owner may have changed them since the last paint.
    ApplyColours();
    {
        QPainter p(this);
        p.fillRect(rect(), hasFocus_ ? focusedBackground : normalBackground);
    }
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // kThick widens every drawn side to 3 pixels; otherwise each side is 1 pixel.
    const int width = (borderFlags & kThick) ? 3 : 1;
    p.setPen(QPen(borderColour, width, Qt::SolidLine, Qt::SquareCap));
    // The last pixel column and row, so the right and bottom lines stay inside the widget.
    const int w = this->width() - 1;
    const int h = this->height() - 1;
    if (borderFlags & kTop) p.drawLine(0, 0, w, 0);
    if (borderFlags & kBottom) p.drawLine(0, h, w, h);
    if (borderFlags & kRight) p.drawLine(w, 0, w, h);
    if (borderFlags & kLeft) p.drawLine(0, 0, 0, h);
}
