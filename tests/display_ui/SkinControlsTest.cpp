/*
 * Renders skinned controls to images and checks their pixels. For the push button, that covers the
 * pressed offset, disabled dimming, the engraved caption and a background taken from a window
 * picture. For the toggle button it covers the lamp and caption clipping; for the check box, cross
 * colours, dimming and check values. Further tests cover the transport buttons' picture choice,
 * picture sizes at a pixel ratio, and the notify edit's colours, borders and right-button signal.
 * Clicks go through QTest so press, move and release arrive as from a mouse, and QSignalSpy counts
 * the signals sent.
 */
#include "display/ui/NotifyEdit.h"
#include "display/ui/SkinCheckBox.h"
#include "display/ui/SkinPictures.h"
#include "display/ui/SkinToggleButton.h"
#include "display/ui/TransportButton.h"

#include "UiTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
// Background colour passed to each control: a kBlue pixel means the control left the background
// showing there.
const QColor kBlue(0, 0, 255);

// Counts pixels in area, edges included, whose three channels are all below 80, which these tests
// treat as black text or frame.
int DarkPixels(const QImage& img, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
        {
            const QColor c = img.pixelColor(x, y);
            n += c.red() < 80 && c.green() < 80 && c.blue() < 80;
        }
    return n;
}
} // namespace

TEST(SkinButtonTest, PressedFaceSinksTwoPixelsAndUncoversTheBackground)
{
    CSkinButton b(nullptr, 1045, "Compact", kBlue, nullptr, 1);
    b.resize(80, 24); // capsule 78 x 22
    const QImage up = Render(b);
    b.setDown(true);
    const QImage down = Render(b);

    // Up, the 22-row capsule starts at row 0 and leaves row 23 as background. Pressed, it moves
    // down two rows, covering row 23 and uncovering row 0.
    EXPECT_EQ(At(up, 40, 23), kBlue) << "below the capsule";
    EXPECT_NE(At(down, 40, 23), kBlue) << "the sunk capsule covers the bottom strip";
    EXPECT_NE(At(up, 40, 0), kBlue);
    EXPECT_EQ(At(down, 40, 0), kBlue) << "the strip uncovered at the top shows the background";
    // Each face pixel must reappear 2 right and 2 down when pressed, within 2 per channel.
    for (QPoint p : {QPoint(30, 6), QPoint(50, 14), QPoint(12, 11)})
        EXPECT_TRUE(Near(At(up, p.x(), p.y()), At(down, p.x() + 2, p.y() + 2), 2))
            << "same face moved by (2, 2) at " << p.x() << "," << p.y();
    // The corner is background in both states, so the capsule does not reach it.
    EXPECT_EQ(At(up, 0, 0), kBlue);
    EXPECT_EQ(At(down, 0, 0), kBlue);
}

TEST(SkinButtonTest, DisabledCapsuleDarkensToThreeQuartersAndCornersKeepTheBackground)
{
    CSkinButton b(nullptr, 57678, "", kBlue, nullptr, 2);
    b.resize(80, 24);
    const QImage on = Render(b);
    b.setEnabled(false);
    const QImage off = Render(b);
    for (QPoint p : {QPoint(40, 10), QPoint(20, 5), QPoint(60, 16)})
    {
        const QColor a = At(on, p.x(), p.y());
        const QColor d = At(off, p.x(), p.y());
        // Each channel is at 3/4 of its enabled value within 3; for example, 200 becomes about
        // 150.
        EXPECT_NEAR(d.red(), a.red() * 3 / 4, 3) << p.x() << "," << p.y();
        EXPECT_NEAR(d.green(), a.green() * 3 / 4, 3);
        EXPECT_NEAR(d.blue(), a.blue() * 3 / 4, 3);
    }
    // Opposite corners still show kBlue, so the dimming covers only the capsule.
    EXPECT_EQ(At(off, 0, 0), kBlue);
    EXPECT_EQ(At(off, 79, 23), kBlue);
}

TEST(SkinButtonTest, DisabledCaptionIsEngravedGreyYetStillThere)
{
    CSkinButton b(nullptr, 57683, "Convert...", kBlue, nullptr, 1);
    b.resize(80, 24);
    // Band holding the caption; the dark-pixel counts below compare the enabled and disabled text
    // inside it.
    const QRect band(12, 3, 56, 15);
    ASSERT_GT(DarkPixels(Render(b), band), 15) << "enabled: a black caption";
    b.setEnabled(false);
    const QImage off = Render(b);
    EXPECT_EQ(DarkPixels(off, band), 0) << "disabled: no black left in the caption";
    // A disabled button without a caption is the reference, so pixels differing from it by more
    // than 12 per channel are caption.
    CSkinButton blank(nullptr, 57683, "", kBlue, nullptr, 1);
    blank.resize(80, 24);
    blank.setEnabled(false);
    const QImage empty = Render(blank);
    int differing = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            differing += !Near(At(off, x, y), At(empty, x, y), 12);
    EXPECT_GT(differing, 15) << "the caption can still be read";
    b.setEnabled(true);
    EXPECT_GT(DarkPixels(Render(b), band), 15) << "enabled again: black again";
}

TEST(SkinButtonTest, CaptionIsDrawnAndANewCaptionReplacesItAtTheNextRepaint)
{
    CSkinButton b(nullptr, 1045, "", kBlue, nullptr, 1);
    b.resize(80, 24);
    const QRect band(16, 3, 48, 15);
    EXPECT_EQ(DarkPixels(Render(b), band), 0) << "an empty caption draws no text";

    b.setText("Compact");
    const QImage compact = Render(b);
    EXPECT_GT(DarkPixels(compact, band), 15);

    b.setText("Standard");
    const QImage standard = Render(b);
    EXPECT_GT(DarkPixels(standard, band), 15);
    // Different captions must leave different pixels in the band, showing the old text was
    // replaced.
    EXPECT_NE(compact.copy(band), standard.copy(band));
}

TEST(SkinButtonTest, BackgroundIsTheBlockOfTheWindowPictureUnderTheButton)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    // Each picture pixel encodes its own position as (x, 2y, 77), so any button pixel reveals
    // which picture pixel it came from.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixelColor(x, y, QColor(x, y * 2, 77));
    QWidget window;
    window.resize(200, 100);
    CSkinButton b(&window, 1096, "Equalizer", kBlue, &picture, 1);
    b.setGeometry(30, 20, 80, 24);
    const QImage img = Render(b);
    // The button sits at (30, 20). Its top-left pixel shows picture pixel (30, 20), which is (30,
    // 40, 77), and its pixel (79, 23) shows picture pixel (109, 43), which is (109, 86, 77).
    EXPECT_EQ(At(img, 0, 0), QColor(30, 40, 77));
    EXPECT_EQ(At(img, 79, 23), QColor(109, 86, 77));
}

TEST(SkinToggleButtonTest, LampShowsTheLowestBitOfTheState)
{
    CSkinToggleButton t(nullptr, 0, "EQ", Qt::black, nullptr, 1);
    t.resize(80, 24);
    const QPoint lamp = CSkinToggleButton::LampRect(t.size(), {0, 0}).center();
    EXPECT_EQ(lamp, QPoint(56, 11));
    // The lamp follows the lowest bit: values 1 and 3 light it, while 2 and 0 leave it black.
    struct Row
    {
        int value, on;
        QColor lampColour;
    } rows[] = {{1, 1, QColor(255, 0, 0)},
                {2, 0, QColor(0, 0, 0)},
                {3, 1, QColor(255, 0, 0)},
                {0, 0, QColor(0, 0, 0)}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        t.SetOn(row.value);
        EXPECT_EQ(t.IsOn(), row.on);
        // Reads the pixel one row below the lamp's centre.
        EXPECT_EQ(At(Render(t), lamp.x(), lamp.y() + 1), row.lampColour);
    }
}

TEST(SkinToggleButtonTest, CaptionEndsBeforeTheLamp)
{
    // The equalizer's toggles: a caption left-aligned from its usual place would run into the
    // lamp on the narrow COMP button. Whatever the caption, the columns from just before the
    // lamp to the right edge look as they do without one.
    struct Row
    {
        const char* caption;
        int width;
    } rows[] = {{"COMP", 60}, {"LIM", 50}, {" EQ", 55}, {"COMPRESSOR", 60}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.caption);
        CSkinToggleButton with(nullptr, 0, row.caption, Qt::black, nullptr, 2);
        CSkinToggleButton without(nullptr, 0, "", Qt::black, nullptr, 2);
        for (CSkinToggleButton* t : {&with, &without})
        {
            t->resize(row.width, 17);
            t->SetOn(1);
        }
        // Identical pixels from one column left of the lamp to the right edge show the caption
        // stops before the lamp, even for the long last caption.
        const QImage a = Render(with), b = Render(without);
        const QRect lamp = CSkinToggleButton::LampRect(with.size(), {0, 0});
        for (int x = lamp.left() - 1; x < row.width; ++x)
            for (int y = 0; y < 17; ++y)
                ASSERT_EQ(a.pixel(x, y), b.pixel(x, y)) << "at " << x << "," << y;
        // More than 10 extra dark pixels left of the lamp show the caption was drawn, not merely
        // left out.
        EXPECT_GT(DarkPixels(a, QRect(0, 0, lamp.left(), 17)),
                  DarkPixels(b, QRect(0, 0, lamp.left(), 17)) + 10)
            << "the caption is drawn";
    }
}

TEST(SkinToggleButtonTest, ClickFlipsBeforeTheOwnerHearsAndAReleaseOutsideChangesNothing)
{
    QWidget window;
    window.resize(200, 60);
    CSkinToggleButton t(&window, 0, "LIM", Qt::black, nullptr, 1);
    t.setGeometry(10, 10, 80, 24);
    window.show();
    int seen = -1;
    // Records the state from inside the clicked handler, so it shows whether the toggle flipped
    // before the signal.
    QObject::connect(&t, &QAbstractButton::clicked, [&] { seen = t.IsOn(); });

    QTest::mouseClick(&t, Qt::LeftButton, {}, QPoint(40, 12));
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(t.IsOn(), 1);

    seen = -1;
    QTest::mousePress(&t, Qt::LeftButton, {}, QPoint(40, 12));
    QTest::mouseMove(&t, QPoint(150, 40));
    QTest::mouseRelease(&t, Qt::LeftButton, {}, QPoint(150, 40));
    EXPECT_EQ(seen, -1) << "no click reported";
    EXPECT_EQ(t.IsOn(), 1);
}

TEST(SkinCheckBoxTest, CrossColourFollowsTheStyle)
{
    // Styles 1 and 2 draw a red cross, 3 and 4 a black one and 5 a yellow one. The values 0 and 9
    // outside that set get red.
    struct Row
    {
        int style;
        QColor cross;
    } rows[] = {
        {1, Qt::red}, {2, Qt::red}, {3, Qt::black}, {4, Qt::black}, {5, QColor(255, 255, 0)},
        {0, Qt::red}, {9, Qt::red}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.style);
        CSkinCheckBox c(nullptr, 1039, "Log Display", kBlue, nullptr, row.style);
        c.resize(100, 20); // square (2, 2)-(16, 16), cross through (9, 9)
        EXPECT_NE(At(Render(c), 9, 9), row.cross) << "unchecked: no cross";
        c.SetCheck(1);
        const QImage img = Render(c);
        EXPECT_EQ(At(img, 9, 9), row.cross);
        // Column 2 is the square's black frame, and column 0 is background outside it.
        EXPECT_EQ(At(img, 2, 9), QColor(Qt::black)) << "frame";
        EXPECT_EQ(At(img, 0, 9), kBlue) << "background outside the square";
    }
}

TEST(SkinCheckBoxTest, DisabledSquareIsHalfAsBrightWhileCrossAndFrameKeepTheirColours)
{
    CSkinCheckBox c(nullptr, 1044, "Playlist Loop", kBlue, nullptr, 2);
    c.resize(100, 20);
    c.SetCheck(1);
    const QImage on = Render(c);
    c.setEnabled(false);
    const QImage off = Render(c);
    const QColor a = At(on, 4, 9);
    const QColor d = At(off, 4, 9);
    // Each channel is at half its enabled value within 2, read at (4, 9) inside the square and
    // away from the cross.
    EXPECT_NEAR(d.red(), a.red() / 2, 2);
    EXPECT_NEAR(d.green(), a.green() / 2, 2);
    EXPECT_NEAR(d.blue(), a.blue() / 2, 2);
    EXPECT_EQ(At(off, 9, 9), QColor(Qt::red));
    EXPECT_EQ(At(off, 2, 9), QColor(Qt::black));
}

TEST(SkinCheckBoxTest, SetCheckTakesOnlyOneAsChecked)
{
    CSkinCheckBox c(nullptr, 1010, "Append", kBlue, nullptr, 3);
    // Of the values 1, 2, 0 and -1, only 1 reads back as checked.
    for (auto [value, expected] : {std::pair{1, 1}, {2, 0}, {1, 1}, {0, 0}, {-1, 0}})
    {
        c.SetCheck(value);
        EXPECT_EQ(c.GetCheck(), expected) << value;
    }
}

TEST(SkinCheckBoxTest, ReleaseInsideFlipsAndReportsOnceAndReleaseOutsideDoesNothing)
{
    QWidget window;
    window.resize(300, 60);
    CSkinCheckBox c(&window, 1038, "L-R Play", kBlue, nullptr, 1);
    c.setGeometry(10, 10, 100, 20);
    window.show();
    QSignalSpy clicks(&c, &QAbstractButton::clicked);

    QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(c.GetCheck(), 1);
    EXPECT_EQ(clicks.count(), 1);

    QTest::mousePress(&c, Qt::LeftButton, {}, QPoint(8, 8));
    QTest::mouseMove(&c, QPoint(200, 8));
    QTest::mouseRelease(&c, Qt::LeftButton, {}, QPoint(200, 8));
    EXPECT_EQ(c.GetCheck(), 1);
    EXPECT_EQ(clicks.count(), 1);
}

TEST(TransportButtonTest, PicturesAreChosenByStateAndMissingOnesFallBackToUp)
{
    QWidget window;
    window.resize(200, 100);
    CTransportButton stop(&window, 1007, "STOP");
    CTransportButton play(&window, 1008, "PLAY");
    // The button takes the size of STOP's up picture, 49 x 30.
    EXPECT_EQ(stop.size(), QSize(49, 30)) << "sized by the up picture";
    EXPECT_EQ(play.PictureName(CTransportButton::Focused), QString()) << "no focused pictures";

    stop.setEnabled(false);
    EXPECT_EQ(stop.CurrentPictureName(), "STOPU") << "STOP has no disabled picture";
    play.setEnabled(false);
    EXPECT_EQ(play.CurrentPictureName(), "PLAYX");
    play.setEnabled(true);
    play.setDown(true);
    EXPECT_EQ(play.CurrentPictureName(), "PLAYD");

    CTransportButton pause(&window, 1009, "PAUSE");
    // With these names the pressed button shows PAUSEX.
    pause.SetPictures("PAUSEU", "PAUSEX", "PAUSEU", "PAUSEX");
    pause.setDown(true);
    EXPECT_EQ(pause.CurrentPictureName(), "PAUSEX");
    pause.SetPictures("PAUSER", "PAUSER", "PAUSER", "PAUSER");
    pause.setDown(false);
    // After the second SetPictures, every state maps to PAUSER, so the new names apply at once.
    EXPECT_EQ(pause.CurrentPictureName(), "PAUSER");
}

TEST(SkinPicturesTest, TransportPicturesHaveTheirSizesAtAnyPixelRatio)
{
    struct Row
    {
        const char* name;
        QSize size;
    } rows[] = {{"RECORDU", {49, 30}}, {"PLAYD", {49, 29}},  {"PLAYX", {49, 29}},
                {"STOPD", {48, 29}},   {"PAUSER", {49, 30}}, {"NEXTX", {49, 30}},
                {"STOPX", {}},         {"RECORDF", {}},      {"PLAY", {}}};
    // Names without a picture, such as STOPX, RECORDF or a bare PLAY, give an empty size and a
    // null image.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CSkinPictures::TransportSize(row.name), row.size);
        const QImage two = CSkinPictures::Transport(row.name, 2.0);
        EXPECT_EQ(two.isNull(), row.size.isEmpty());
        if (!two.isNull())
        {
            // At pixel ratio 2 the image has twice the pixels in each direction.
            EXPECT_EQ(two.size(), row.size * 2);
        }
    }
    const QImage face = CSkinPictures::MeterFace(1.5);
    // At ratio 1.5 the 210 x 115 face needs 315 x 172.5 pixels, which comes out as 315 x 173,
    // while the device-independent size stays 210 x 115.
    EXPECT_EQ(face.size(), QSize(315, 173));
    EXPECT_EQ(face.deviceIndependentSize().toSize(), QSize(210, 115));
}

TEST(NotifyEditTest, ColoursFollowTheFocusAndBordersFollowTheFlags)
{
    QWidget window;
    window.resize(200, 60);
    CNotifyEdit edit(&window, 1200);
    edit.setGeometry(10, 10, 120, 22);
    edit.setText("a & b");
    // Middle row of the 22-pixel-high edit.
    const int mid = 11;

    QImage img = Render(edit);
    // The inside is grey without focus, and the next four checks find a black line on each side.
    EXPECT_EQ(At(img, 110, mid), QColor(128, 128, 128));
    EXPECT_EQ(At(img, 0, mid), QColor(Qt::black));
    EXPECT_EQ(At(img, 60, 0), QColor(Qt::black));
    EXPECT_EQ(At(img, 60, 21), QColor(Qt::black));
    EXPECT_EQ(At(img, 119, mid), QColor(Qt::black));
    EXPECT_EQ(At(img, 1, mid), QColor(128, 128, 128)) << "1-pixel lines by default";

    // borderFlags picks the sides. With kTop alone the left edge turns grey while the top stays
    // black.
    edit.borderFlags = CNotifyEdit::kTop;
    img = Render(edit);
    EXPECT_EQ(At(img, 0, mid), QColor(128, 128, 128));
    EXPECT_EQ(At(img, 60, 0), QColor(Qt::black));

    // kThick widens the line, so column 1 is black as well.
    edit.borderFlags = CNotifyEdit::kLeft | CNotifyEdit::kThick;
    img = Render(edit);
    EXPECT_EQ(At(img, 1, mid), QColor(Qt::black));

    // Focus events are sent directly, so the check does not depend on the window system granting
    // focus. HasFocus follows them and the inside turns yellow.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&edit, &in);
    EXPECT_TRUE(edit.HasFocus());
    EXPECT_EQ(At(Render(edit), 110, mid), QColor(255, 255, 0));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    EXPECT_EQ(At(Render(edit), 110, mid), QColor(128, 128, 128));
}

TEST(NotifyEditTest, RightReleaseGoesToTheWindowWithTheIdAndOpensNoMenu)
{
    QWidget window;
    window.resize(200, 60);
    CNotifyEdit edit(&window, 1234);
    edit.setGeometry(10, 10, 120, 22);
    window.show();
    QSignalSpy spy(&edit, &CNotifyEdit::RightButtonUp);
    // A right click is a press and a release. The release emits RightButtonUp with the edit's id
    // 1234 and 0, and no popup menu opens.
    QTest::mouseClick(&edit, Qt::RightButton, {}, QPoint(20, 10));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1234);
    EXPECT_EQ(spy[0][1].toInt(), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
