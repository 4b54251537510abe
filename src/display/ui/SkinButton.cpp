#include "display/ui/SkinButton.h"

#include "display/ui/SkinPictures.h"

#include <QFontMetrics>

#include <QPainter>
#include <algorithm>

CSkinButton::CSkinButton(QWidget* parent, int id, const QString& caption, QColor background,
                         const QImage* backgroundPicture, int style)
    : QAbstractButton(parent), id_(id), style_(style), background_(background),
      backgroundPicture_(backgroundPicture), textureId_(CSkinPictures::ButtonTextureId(style))
{
    setText(caption);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CSkinButton::SetBackgroundPicture(const QImage* picture)
{
    backgroundPicture_ = picture;
    update();
}

QPainterPath CSkinButton::Capsule(QSize client, int offset)
{
    const int w = client.width() - kPressOffset;
    const int h = client.height() - kPressOffset;
    const int a = static_cast<int>(w * 0.413);
    const int b = static_cast<int>(w * 0.587);
    const int c = static_cast<int>(w * 0.2065);
    const int e = static_cast<int>(w * 0.794);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(QRectF(offset, offset, a, h));
    path.addRect(QRectF(offset + c, offset, e - c, h));
    path.addEllipse(QRectF(offset + b, offset, w - b, h));
    return path.simplified();
}

void CSkinButton::PaintBackground(QPainter& p, const QWidget& w, QColor colour,
                                  const QImage* picture)
{
    const QRect client = w.rect();
    if (!picture || picture->isNull())
    {
        p.fillRect(client, colour);
        return;
    }
    const qreal dpr = picture->devicePixelRatio();
    // The picture is the owner window's; the block under w starts at w's corner in it.
    const QPoint at = w.mapTo(w.window(), QPoint(0, 0));
    const QRectF source(at.x() * dpr, at.y() * dpr, client.width() * dpr, client.height() * dpr);
    p.fillRect(client, colour); // where the picture ends
    p.drawImage(QRectF(client), *picture, source);
}

QSize CSkinButton::sizeHint() const
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kCaptionPixelSize);
    const QFontMetrics fm(font);
    return {fm.horizontalAdvance(text()) + 24, fm.height() + kPressOffset + 2};
}

void CSkinButton::BuildFace(qreal dpr)
{
    const QSize client = size();
    face_ = QImage(client * dpr, QImage::Format_ARGB32_Premultiplied);
    face_.setDevicePixelRatio(dpr);
    face_.fill(Qt::transparent);
    faceCaption_ = text();
    faceEnabled_ = isEnabled();
    const int w = client.width() - kPressOffset;
    const int h = client.height() - kPressOffset;
    if (w <= 0 || h <= 0) return;

    QPainter p(&face_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath capsule = Capsule(client, 0);
    // The capsule as a soft-edged mask, the texture stretched whole into it.
    p.fillPath(capsule, Qt::black);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.drawImage(QRectF(0, 0, w, h), CSkinPictures::Texture(textureId_));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.strokePath(capsule, QPen(QColor(0, 0, 0, 150), 1.0));

    if (faceCaption_.isEmpty()) return;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(kCaptionPixelSize);
    const int textHeight = QFontMetrics(font).height();
    const int top = h / 2 - textHeight / 2;
    int left = CaptionLeft(client.width());
    int right = client.width();
    if (left >= 0)
    {
        // A caption that would run into what sits to its right (a toggle's lamp) starts
        // further left, no further than the capsule's rounded end allows, and is narrowed
        // when even that is not enough.
        right = std::min(right, CaptionRight(client.width()));
        const int textWidth = QFontMetrics(font).horizontalAdvance(faceCaption_);
        if (left + textWidth > right)
        {
            const int leftmost = std::max(2, h / 4);
            left = std::max(std::min(left, leftmost), right - textWidth);
            if (left + textWidth > right && textWidth > 0)
                font.setStretch(std::max(50, 100 * (right - left) / textWidth));
        }
    }
    p.setFont(font);
    const QRect rect(left < 0 ? 0 : left, top, right - (left < 0 ? 0 : left),
                     client.height() + textHeight);
    const int flags =
        (left < 0 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextShowMnemonic;
    if (!faceEnabled_)
    {
        // A disabled caption is engraved, grey over a light edge: the darkened capsule alone
        // leaves a black caption looking as ready as ever.
        p.setPen(QColor(255, 255, 255, 150));
        p.drawText(rect.translated(1, 1), flags, faceCaption_);
        p.setPen(kDisabledCaption);
    }
    else
        p.setPen(Qt::black);
    p.drawText(rect, flags, faceCaption_);
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    if (face_.isNull() || faceCaption_ != text() || faceEnabled_ != isEnabled() ||
        face_.size() != size() * dpr || face_.devicePixelRatio() != dpr)
        BuildFace(dpr);

    QPainter p(this);
    PaintBackground(p, *this, background_, backgroundPicture_);
    const int offset = isDown() ? kPressOffset : 0;
    const QPoint origin(offset, offset);
    p.drawImage(origin, face_);
    const QPainterPath capsule = Capsule(size(), offset);
    p.save();
    p.setClipPath(capsule);
    PaintOverFace(p, origin);
    p.restore();
    if (!isEnabled())
    {
        // Three quarters of every component inside the capsule; the corners keep the window.
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule, QColor(0, 0, 0, 64));
    }
}
