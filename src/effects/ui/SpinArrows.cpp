#include "effects/ui/SpinArrows.h"

#include "core/ParseNumber.h"

#include <QLineEdit>

#include <algorithm>

CSpinArrows::CSpinArrows(QWidget* parent, QLineEdit* buddy, int low, int high, int position)
    : QScrollBar(Qt::Vertical, parent), buddy_(buddy), low_(low), high_(high),
      position_(std::clamp(position, low, high))
{
    // Three values with the thumb in the middle: only the arrows matter.
    setRange(0, 2);
    setValue(1);
    setPageStep(1);
    setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #3a3d42; width: 12px; margin: 0; border: 1px solid "
        "#0c0c0c; }"
        "QScrollBar::handle:vertical { background: transparent; min-height: 0; height: 0; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { background: "
        "qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #b8bcc2, stop:1 #70757c); height: 45%; "
        "subcontrol-origin: margin; }"
        "QScrollBar::sub-line:vertical { subcontrol-position: top; }"
        "QScrollBar::add-line:vertical { subcontrol-position: bottom; }"
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { width: 5px; height: "
        "3px; background: #202020; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int action)
            {
                if (action == SliderSingleStepSub)
                    Step(+1);
                else if (action == SliderSingleStepAdd)
                    Step(-1);
                setSliderPosition(1);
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
        if (auto typed = ParseNumber<int>(buddy_->text().trimmed().toStdString(), low_, high_))
            position_ = *typed;
    }
    SetPosition(position_ + delta);
}
