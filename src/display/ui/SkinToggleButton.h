#pragma once
#include "display/ui/SkinButton.h"

// A skinned button with an on/off state shown by a small lamp. A click flips the state before
// clicked() reaches other receivers, so their handlers read the new state with IsOn().
class CSkinToggleButton : public CSkinButton
{
    Q_OBJECT
public:
    static constexpr int kLampWidth = 10;
    static constexpr int kLampHeight = 6;
    static constexpr int kCaptionToLamp = 2; // free pixels between the caption and the lamp

    CSkinToggleButton(QWidget* parent, int id, const QString& caption, QColor background,
                      const QImage* backgroundPicture, int style);

    int IsOn() const { return on_; }
    // Only the lowest bit counts; the button is redrawn at once.
    void SetOn(int value);
    void SetLampColour(QColor colour) { lamp_ = colour; }
    // The lamp rectangle for a client size with the face at origin.
    static QRect LampRect(QSize client, QPoint origin);

protected:
    int CaptionLeft(int clientWidth) const override;
    int CaptionRight(int clientWidth) const override;
    void PaintOverFace(QPainter& p, QPoint origin) override;

private:
    int on_ = 0;
    QColor lamp_{255, 0, 0};
};
