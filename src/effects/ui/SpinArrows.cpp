/*
 * Holds a position kept inside low..high, writes it into an optional line edit and reports it
 * through PositionChanged. Arrow clicks come in as slider actions and go through Step, which first
 * takes any in-range number typed into the box.
 */
#include "effects/ui/SpinArrows.h"

#include "core/ParseNumber.h"

#include <QLineEdit>

#include <algorithm>

CSpinArrows::CSpinArrows(QWidget* parent, QLineEdit* buddy, int low, int high, int position)
    : CArrowBar(parent), buddy_(buddy), low_(low), high_(high),
      position_(std::clamp(position, low, high))
{
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int action)
            {
                // The subtract action raises the position and the add action lowers it.
                if (action == SliderSingleStepSub)
                    Step(+1);
                else if (action == SliderSingleStepAdd)
                    Step(-1);
            });
}

void CSpinArrows::SetPosition(int position)
{
    position_ = std::clamp(position, low_, high_);
    if (buddy_) buddy_->setText(QString::number(position_));
    emit PositionChanged(position_);
}

void CSpinArrows::Step(int delta)
{
    if (buddy_)
    {
        // If the text does not parse within low..high, the position from the last click or
        // SetPosition is kept.
        if (auto typed = ParseNumber<int>(buddy_->text().trimmed().toStdString(), low_, high_))
            position_ = *typed;
    }
    SetPosition(position_ + delta);
}
