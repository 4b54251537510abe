/*
 * A widget that paints the meter face, a needle at the model's drawn position and a clip lamp. A
 * background thread ticks the model and signals a wakeup object whose handler calls update, so
 * painting stays on the GUI thread. The model is either the caller's or the meter's own.
 */
#include "display/ui/LevelMeter.h"

#include "display/ui/GuiWakeup.h"
#include "display/ui/SkinPictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace
{
constexpr int kLampSize = 10;
constexpr int kLampMargin = 7;
} // namespace

CLevelMeter::CLevelMeter(QWidget* parent, QPoint topLeft, int id, CLevelMeterModel* model)
    : QWidget(parent), id_(id), model_(model ? *model : ownModel_)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(topLeft.x(), topLeft.y() - kAboveGivenPoint, CLevelMeterModel::kFaceWidth,
                CLevelMeterModel::kFaceHeight);
    // The wakeup must exist before Start, because the thread's callback signals it.
    wakeup_ = std::make_unique<CGuiWakeup>([this] { update(); });
    Start();
}

CLevelMeter::~CLevelMeter()
{
    // wakeup_ is destroyed before thread_, so the thread has to stop here or it could signal a
    // destroyed wakeup.
    Stop();
}

void CLevelMeter::Start()
{
    thread_.Start(model_, [this](int) { wakeup_->Signal(); });
}

void CLevelMeter::Stop()
{
    thread_.Stop();
}

QSize CLevelMeter::sizeHint() const
{
    return {CLevelMeterModel::kFaceWidth, CLevelMeterModel::kFaceHeight};
}

void CLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), CSkinPictures::MeterFace(devicePixelRatioF()));
    const auto line = CLevelMeterModel::NeedleLine(model_.GetDrawnPosition());
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect());
    p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::FlatCap));
    // The half-pixel offset puts the needle's end points on pixel centres.
    p.drawLine(QPointF(line.x0 + 0.5, line.y0 + 0.5), QPointF(line.x1 + 0.5, line.y1 + 0.5));

    // Drawn from the model's own state, not the tick's: a click shows at once.
    const bool lit = model_.IsClipped();
    p.setPen(QPen(QColor(40, 20, 16), 1.0));
    p.setBrush(lit ? QColor(255, 36, 24) : QColor(96, 40, 32));
    p.drawEllipse(LampRect());
}

QRect CLevelMeter::LampRect()
{
    // The lamp sits 7 pixels in from the right and top edges.
    return {CLevelMeterModel::kFaceWidth - kLampMargin - kLampSize, kLampMargin, kLampSize,
            kLampSize};
}

void CLevelMeter::mousePressEvent(QMouseEvent* event)
{
    // A little slack around the lamp: it is small.
    if (event->button() == Qt::LeftButton &&
        LampRect().adjusted(-3, -3, 3, 3).contains(event->position().toPoint()))
    {
        // Clearing the model's clip state and repainting at once turns the lamp off without
        // waiting for the next tick.
        model_.ClearClip();
        update();
        event->accept();
        return;
    }
    event->ignore(); // the window's drag
}
