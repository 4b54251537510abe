#include "display/ui/LevelMeter.h"

#include "display/ui/GuiWakeup.h"
#include "display/ui/SkinPictures.h"

#include <QPainter>

CLevelMeter::CLevelMeter(QWidget* parent, QPoint topLeft, int id, CLevelMeterModel* model)
    : QWidget(parent), id_(id), model_(model ? *model : ownModel_)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(topLeft.x(), topLeft.y() - kAboveGivenPoint, CLevelMeterModel::kFaceWidth,
                CLevelMeterModel::kFaceHeight);
    wakeup_ = std::make_unique<CGuiWakeup>([this] { update(); });
    Start();
}

CLevelMeter::~CLevelMeter()
{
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
    p.drawLine(QPointF(line.x0 + 0.5, line.y0 + 0.5), QPointF(line.x1 + 0.5, line.y1 + 0.5));
}
