/*
 * Draws a push button from named skin pictures chosen by the button's state. The constructor
 * derives four names from the caption and sizes the widget to the up picture. SetPictures keeps
 * only names the skin knows a size for, upper-cased. CurrentPictureName checks pressed, then
 * focused, then disabled, and falls back to up. paintEvent draws that picture at the origin,
 * passing the device pixel ratio.
 */
#include "display/ui/TransportButton.h"

#include "display/ui/SkinPictures.h"

#include <QPainter>

CTransportButton::CTransportButton(QWidget* parent, int id, const QString& caption)
    : QAbstractButton(parent), id_(id)
{
    setText(caption);
    setFocusPolicy(Qt::StrongFocus);
    SetPictures(caption + 'U', caption + 'D', caption + 'F', caption + 'X');
    const QSize up = CSkinPictures::TransportSize(names_[Up]);
    if (up.isValid()) resize(up);
}

void CTransportButton::SetPictures(const QString& up, const QString& down, const QString& focused,
                                   const QString& disabled)
{
    const QString names[4] = {up, down, focused, disabled};
    // A name whose size is invalid becomes empty, so CurrentPictureName skips that role.
    for (int i = 0; i < 4; ++i)
        names_[i] =
            CSkinPictures::TransportSize(names[i]).isValid() ? names[i].toUpper() : QString();
    update();
}

QString CTransportButton::CurrentPictureName() const
{
    if (isDown() && !names_[Down].isEmpty()) return names_[Down];
    if (hasFocus() && !names_[Focused].isEmpty()) return names_[Focused];
    if (!isEnabled() && !names_[Disabled].isEmpty()) return names_[Disabled];
    return names_[Up];
}

QSize CTransportButton::sizeHint() const
{
    const QSize up = CSkinPictures::TransportSize(names_[Up]);
    // With no up picture the hint falls back to 49 by 30 pixels.
    return up.isValid() ? up : QSize(49, 30);
}

void CTransportButton::paintEvent(QPaintEvent*)
{
    const QString name = CurrentPictureName();
    // Nothing is drawn when even the up role has no picture.
    if (name.isEmpty()) return;
    QPainter p(this);
    p.drawImage(QPoint(0, 0), CSkinPictures::Transport(name, devicePixelRatioF()));
}
