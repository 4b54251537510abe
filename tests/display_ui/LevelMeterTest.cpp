#include "display/ui/LevelMeter.h"
#include "display/ui/SkinPictures.h"

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include <cmath>

namespace
{
bool IsNeedle(QColor c)
{
    return c.red() < 70 && c.green() < 70 && c.blue() < 70;
}

// One block of a sine with this peak, enough for the meter to set its target.
void FeedPeak(CLevelMeter& meter, double peak)
{
    for (int i = 0; i < CLevelMeterModel::kDefaultBlockLength; ++i)
        meter.Model().FeedSample(static_cast<int16_t>(std::lround(peak * std::sin(i * 0.3))));
}
} // namespace

TEST(LevelMeterTest, NeedleIsPaintedFromTheFaceEdgeToItsEndPointForThreeLevels)
{
    QWidget parent;
    parent.resize(300, 200);
    CLevelMeter meter(&parent, QPoint(20, 40), 1004);
    meter.Stop(); // ticks by hand below
    const QImage face = CSkinPictures::MeterFace(1.0);
    EXPECT_EQ(meter.geometry(), QRect(20, 25, 210, 115));

    struct Row
    {
        const char* name;
        double peak;
        int lowest, highest; // where the needle settles
    } rows[] = {{"silence", 0.0, 0, 0}, {"0 dB", 18022.0, 62, 65}, {"full scale", 32767.0, 92, 95}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        meter.ClearTarget();
        for (int tick = 0; tick < 40; ++tick)
        {
            if (row.peak > 0) FeedPeak(meter, row.peak);
            meter.Model().Tick();
        }
        const int position = meter.Model().GetDrawnPosition();
        EXPECT_GE(position, row.lowest);
        EXPECT_LE(position, row.highest);

        const auto line = CLevelMeterModel::NeedleLine(position);
        const QImage img = Render(meter);
        // Along the needle near both ends and in the middle; and clear beside it.
        for (double t : {0.1, 0.5, 0.93})
        {
            const int x = static_cast<int>(std::lround(line.x0 + t * (line.x1 - line.x0)));
            const int y = static_cast<int>(std::lround(line.y0 + t * (line.y1 - line.y0)));
            EXPECT_TRUE(IsNeedle(At(img, x, y))) << "at " << t << " (" << x << "," << y << ")";
            EXPECT_EQ(At(img, x + 7, y), face.pixelColor(x + 7, y)) << "bare face beside at " << t;
        }
    }
}

namespace
{
class CPaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};
} // namespace

TEST(LevelMeterTest, RefreshThreadMovesTheNeedleAndTheWindowRepaints)
{
    QWidget parent;
    parent.resize(300, 200);
    CLevelMeter meter(&parent, QPoint(20, 40), 1004);
    parent.show();
    QApplication::processEvents();
    const QImage rest = Render(meter);
    CPaintCounter counter;
    meter.installEventFilter(&counter);
    // Keep feeding so the needle does not fall back while it rises.
    ASSERT_TRUE(PumpUntil(
        [&]
        {
            FeedPeak(meter, 32767.0);
            return meter.Model().GetDrawnPosition() >= 80;
        }));
    meter.Stop(); // hold the needle still for the pixel checks
    EXPECT_TRUE(PumpUntil([&] { return counter.paints > 0; })) << "moves reach the GUI thread";

    const auto line = CLevelMeterModel::NeedleLine(meter.Model().GetDrawnPosition());
    const QImage moved = Render(meter);
    const int x = (line.x0 + line.x1) / 2;
    const int y = (line.y0 + line.y1) / 2;
    EXPECT_TRUE(IsNeedle(At(moved, x, y)));
    EXPECT_FALSE(IsNeedle(At(rest, x, y)));
}

namespace
{
// A window that counts the presses that reach it.
class CPressCounter : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

bool IsLitLamp(QColor c)
{
    return c.red() > 220 && c.green() < 80 && c.blue() < 80;
}
} // namespace

TEST(LevelMeterTest, TheClipLampShowsAFullScaleSampleUntilItIsClicked)
{
    CPressCounter parent;
    parent.resize(300, 200);
    CLevelMeter meter(&parent, QPoint(20, 40), 1004);
    meter.Stop();
    parent.show();
    QApplication::processEvents();
    const QPoint lamp = CLevelMeter::LampRect().center();
    EXPECT_FALSE(IsLitLamp(At(Render(meter), lamp.x(), lamp.y())));

    meter.Model().NoteClip();
    EXPECT_TRUE(IsLitLamp(At(Render(meter), lamp.x(), lamp.y())));

    // A click elsewhere on the face is the window's (it drags the window) and leaves the lamp.
    QTest::mouseClick(&meter, Qt::LeftButton, {}, QPoint(40, 90));
    EXPECT_EQ(parent.presses, 1);
    EXPECT_TRUE(meter.Model().IsClipped());

    QTest::mouseClick(&meter, Qt::LeftButton, {}, lamp);
    EXPECT_EQ(parent.presses, 1);
    EXPECT_FALSE(meter.Model().IsClipped());
    EXPECT_FALSE(IsLitLamp(At(Render(meter), lamp.x(), lamp.y())));
}
