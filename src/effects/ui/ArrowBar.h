#pragma once
#include <QScrollBar>

// A scroll bar reduced to its two line arrows, drawn in the program's metal look: a press on
// the upper half is a line up (the scroll action SliderSingleStepSub), on the lower half a line
// down. The thumb never moves; users listen to actionTriggered.
class CArrowBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit CArrowBar(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int pressed_ = 0; // -1 upper, +1 lower
};
