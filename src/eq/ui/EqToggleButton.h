#pragma once
#include "display/ui/SkinToggleButton.h"

// A toggle of the equalizer window whose whole face shows its state: lit and rimmed while on,
// plain while off, so that on and off read at a glance and not only from the small lamp.
class CEqToggleButton : public CSkinToggleButton
{
    Q_OBJECT
public:
    static constexpr QRgb kLitColour = 0xFFB000; // amber, the lamp's light across the face

    using CSkinToggleButton::CSkinToggleButton;

protected:
    void PaintOverFace(QPainter& p, QPoint origin) override;
};
