/*
 * Builds and paints the skinned check box: the constructor makes a checkable, focusable button,
 * the setters store state and repaint, and paintEvent draws the window background, then the
 * textured square, the cross when checked, the black frame and last the caption.
 */
#include "display/ui/SkinCheckBox.h"

#include "display/ui/SkinButton.h"
#include "display/ui/SkinPictures.h"

#include <QFontMetrics>
#include <QPainter>

CSkinCheckBox::CSkinCheckBox(QWidget* parent, int id, const QString& caption, QColor background,
                             const QImage* backgroundPicture, int style)
    : QAbstractButton(parent), id_(id), style_(style), background_(background),
      backgroundPicture_(backgroundPicture), textureId_(CSkinPictures::CheckBoxTextureId(style))
{
    setText(caption);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent covers every pixel with the background before anything else, so Qt need not clear
    // the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSkinCheckBox::SetCheck(int value)
{
    setChecked(value == 1);
    update();
}

void CSkinCheckBox::SetBackgroundPicture(const QImage* picture)
{
    backgroundPicture_ = picture;
    update();
}

void CSkinCheckBox::SetTextColour(QColor colour)
{
    textColour_ = colour;
    textColourSet_ = true;
    update();
}

QSize CSkinCheckBox::sizeHint() const
{
    const QFontMetrics fm(font());
    const int s = fm.height() + 4;
    // s is both the height and the width of the box cell; the caption's advance and eight pixels
    // of margin follow it.
    return {s + fm.horizontalAdvance(text()) + 8, s};
}

void CSkinCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CSkinButton::PaintBackground(p, *this, background_, backgroundPicture_);
    const int s = height();
    const QRect square(2, 2, s - 6, s - 6); // (2, 2) to (S - 4, S - 4), right and bottom exclusive
    if (square.width() > 0)
    {
        p.save();
        p.setClipRect(square);
        // The texture is drawn at twice the cell's size so the square shows only its middle: for s
        // = 20, corner = 2 - 9 = -7 and the picture spans (-7, -7) to (29, 29) around the square.
        const int corner = 2 - (s - 2) / 2;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(corner, corner, 2 * s - 4, 2 * s - 4),
                    CSkinPictures::Texture(textureId_));
        if (!isEnabled()) p.fillRect(square, QColor(0, 0, 0, 128)); // half brightness
        p.restore();
        if (isChecked())
        {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(CSkinPictures::CrossColour(style_), 2.0, Qt::SolidLine, Qt::RoundCap));
            // The cross sits four pixels inside the square on each side: for s = 20 it runs from
            // (6, 6) to (12, 12).
            p.drawLine(QPointF(6, 6), QPointF(s - 8, s - 8));
            p.drawLine(QPointF(6, s - 8), QPointF(s - 8, 6));
            p.setRenderHint(QPainter::Antialiasing, false);
        }
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(2, 2, s - 7, s - 7)); // outline on the square's outermost pixels
    }
    if (text().isEmpty()) return;
    QColor ink = textColour_;
    if (!textColourSet_)
    {
        // Without a set colour, any picture counts as dark, and a plain colour counts as dark
        // below lightness 128.
        const bool dark = backgroundPicture_ || background_.lightness() < 128;
        ink = dark ? QColor(CSkinPictures::kLabelText) : QColor(Qt::black);
    }
    p.setPen(ink);
    p.setFont(font());
    const int textHeight = QFontMetrics(font()).height();
    // The caption fills the width to the right of the box, starting at s - 4, and is centred
    // across that width and vertically on the widget.
    const QRect rect(s - 4, height() / 2 - textHeight / 2, width() - (s - 4), textHeight);
    p.drawText(rect, Qt::AlignHCenter | Qt::AlignTop, text());
}
