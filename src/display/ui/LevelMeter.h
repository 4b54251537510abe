#pragma once
#include "display/LevelMeterModel.h"
#include "display/LevelMeterThread.h"

#include <QImage>
#include <QWidget>

#include <memory>

class CGuiWakeup;

// An analogue needle level meter: the face picture with the needle at the model's drawn
// position. The audio side feeds a model that lives for the whole run (the controller's or
// the equalizer unit's), never the window; the meter's refresh thread ticks that model every
// 50 ms and wakes the GUI thread to repaint. A clip lamp in the corner lights when an input
// sample reaches full scale and stays lit until it is clicked. Other mouse events pass through
// to the parent, so the main window can be dragged by its meters too.
class CLevelMeter : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAboveGivenPoint = 15; // the face sits this far above its place

    // topLeft: the place given by the owner (the corner of its placeholder control). model:
    // the measurement to show, which must outlive the meter; without one the meter has its own.
    CLevelMeter(QWidget* parent, QPoint topLeft, int id, CLevelMeterModel* model = nullptr);
    ~CLevelMeter() override;

    int Id() const { return id_; }
    CLevelMeterModel& Model() { return model_; }

    void SetBlockLength(int n) { model_.SetBlockLength(n); }
    void ClearTarget() { model_.ClearTarget(); }

    // Starts and stops the needle thread (started by the constructor).
    void Start();
    void Stop();

    QSize sizeHint() const override;
    // The clip lamp, in the meter's own pixels.
    static QRect LampRect();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int id_;
    CLevelMeterModel ownModel_;
    CLevelMeterModel& model_;
    CLevelMeterThread thread_;
    std::unique_ptr<CGuiWakeup> wakeup_;
};
