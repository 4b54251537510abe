#pragma once
#include "effects/ui/ArrowBar.h"

class QLineEdit;

// The up and down arrows beside a number box: each click moves the position by one inside
// its range and writes it into the box, as a spin control with a buddy does. A number typed
// into the box becomes the starting point of the next click.
class CSpinArrows : public CArrowBar
{
    Q_OBJECT
public:
    CSpinArrows(QWidget* parent, QLineEdit* buddy, int low, int high, int position);

    int Position() const { return position_; }
    // Moves the position (held in range) and writes it into the buddy.
    void SetPosition(int position);
    // One click on the up (+1) or down (-1) arrow.
    void Step(int delta);

signals:
    void PositionChanged(int position);

private:
    QLineEdit* buddy_;
    int low_;
    int high_;
    int position_;
};
