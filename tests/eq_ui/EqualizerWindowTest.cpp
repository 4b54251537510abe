/*
 * Exercises the equalizer window against a real CEqualizerUnit that keeps its profiles in a
 * temporary folder. It covers slider geometry per band count, pointer and key mapping on
 * CBitmapSlider, the toggle buttons, profile save, load, new and restore, and the band editor
 * dialog. Input is sent as Qt mouse and key events straight to widgets. Modal dialogs are driven
 * from a zero-delay timer that fires inside their own event loop. Several tests run
 * ProcessStereo16 on a second thread while the main thread works the widgets, checking that the
 * limiter's change to the master gain reaches the slider, except while its knob is held.
 */
#include "UiTestSupport.h"

#include "display/ui/LevelMeter.h"
#include "display/ui/SkinToggleButton.h"
#include "eq/EqControls.h"
#include "eq/EqualizerUnit.h"
#include "eq/ui/BitmapSlider.h"
#include "eq/ui/EqEditorDialog.h"
#include "eq/ui/EqualizerWindow.h"
#include "eq/ui/InputDialog.h"

#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Delivers a mouse event synchronously with both local and global positions. Moves name no
// triggering button, while presses and releases name the left one. held gives the buttons down
// during the event, so a release passes Qt::NoButton.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Presses at from, drags to to and releases there.
void Drag(CBitmapSlider* s, int fromY, int toY)
{
    // Works down the slider's middle column, with one move at the midpoint before the final move
    // and a release at the same spot.
    const int x = s->width() / 2;
    SendMouse(s, QEvent::MouseButtonPress, {x, fromY}, Qt::LeftButton);
    SendMouse(s, QEvent::MouseMove, {x, (fromY + toY) / 2}, Qt::LeftButton);
    SendMouse(s, QEvent::MouseMove, {x, toY}, Qt::LeftButton);
    SendMouse(s, QEvent::MouseButtonRelease, {x, toY}, Qt::NoButton);
}

// Each test gets its own folder, and the unit is given its path with a trailing slash so profile
// files land inside it and vanish with it. dir is declared first because members are built in
// order and unit needs the path.
struct Fixture
{
    QTemporaryDir dir;
    CEqualizerUnit unit{dir.path().toStdString() + "/"};
};
} // namespace

TEST(EqualizerWindowTest, SliderGeometryFollowsTheBandCount)
{
    struct Row
    {
        const char* name;
        int bands;
        QRect firstBand, lastBand, master, peak;
        QSize window;
    };
    // Rects run bands first, then the master at index bands, then five more sliders 33 pixels
    // apart, the last being peak. For 15 bands: first band at x 20, last at 20 + 14 × 27 = 398,
    // master at 431, peak at 431 + 5 × 33 = 596, window 596 + 234 = 830 wide.
    const Row rows[] = {
        {"15 bands",
         15,
         {20, 25, 24, 100},
         {398, 25, 24, 100},
         {431, 25, 24, 100},
         {596, 25, 24, 100},
         {830, 180}},
        {"32 bands",
         32,
         {20, 25, 24, 100},
         {857, 25, 24, 100},
         {890, 25, 24, 100},
         {1055, 25, 24, 100},
         {1289, 180}},
        // Fewer bands keep the 15-band room so the master's LIM stays clear of the top row.
        {"5 bands",
         5,
         {20, 25, 24, 100},
         {128, 25, 24, 100},
         {431, 25, 24, 100},
         {596, 25, 24, 100},
         {830, 180}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto r = CEqualizerWindow::SliderRects(row.bands);
        // One rect per band plus the master and five further sliders.
        ASSERT_EQ(r.size(), static_cast<size_t>(row.bands + 6));
        EXPECT_EQ(r.front(), row.firstBand);
        EXPECT_EQ(r[static_cast<size_t>(row.bands - 1)], row.lastBand);
        EXPECT_EQ(r[static_cast<size_t>(row.bands)], row.master);
        EXPECT_EQ(r.back(), row.peak);
        // Every slider after the last band sits exactly 33 pixels right of the one before it.
        for (size_t k = 1; k < 6; ++k)
            EXPECT_EQ(r[static_cast<size_t>(row.bands) + k].left() -
                          r[static_cast<size_t>(row.bands) + k - 1].left(),
                      33);
        EXPECT_EQ(CEqualizerWindow::WindowSize(row.bands), row.window);
    }

    // Checks that a window built over a loaded 32-band profile really uses that geometry.
    Fixture f;
    EqProfile wide;
    wide.bandCount = 32;
    for (int i = 0; i < 32; ++i)
        wide.bandFrequency[static_cast<size_t>(i)] = 20 + 600 * i;
    const QString path = f.dir.filePath(QStringLiteral("Wide.teq"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A profile file is the raw bytes of the EqProfile struct, the same layout the save test
        // compares byte for byte.
        file.write(reinterpret_cast<const char*>(&wide), sizeof wide);
    }
    ASSERT_EQ(f.unit.LoadProfileFile(path.toStdString()), 0);
    CEqualizerWindow w(f.unit, nullptr, false);
    ASSERT_EQ(w.BandSliderCount(), 32);
    EXPECT_EQ(w.size(), QSize(1289, 180));
    EXPECT_EQ(w.BandSlider(31)->geometry(), QRect(857, 25, 24, 100));
    // The LIM button moves with the layout: for 32 bands its left edge 884 is 6 pixels left of the
    // master slider at 890.
    EXPECT_EQ(w.ButtonById(CEqualizerWindow::kLimId)->geometry(), QRect(884, 8, 50, 17));
}

TEST(EqualizerWindowTest, SliderPositionFromPointerIsClampedAndTruncated)
{
    CBitmapSlider s(nullptr, 1, Qt::gray, nullptr, 1);
    s.resize(24, 100);
    s.SetRange(0, 100);
    const int start = s.ChannelStart();
    // span is the pixel distance that maps onto the range 0..100. Pointer positions before start
    // or past start + span clamp to the ends.
    const int span = s.ChannelEnd() - CBitmapSlider::kThumbLength / 2 - start;
    struct Row
    {
        const char* name;
        int along;
        int position;
    };
    // The last row expects truncation, not rounding. For example, with a span of 70, 100 × 69 / 70
    // = 98.57 gives 98.
    const Row rows[] = {
        {"channel start", start, 0},
        {"above the channel", -40, 0},
        {"channel end less half a knob", start + span, 100},
        {"below the slider", 500, 100},
        {"one pixel short of the end truncates", start + span - 1, (100 * (span - 1)) / span}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(s.PositionAt(row.along), row.position);
    }
    // The knob is drawn where the pointer puts it, and stays inside the slider.
    for (int y = start; y <= start + span; ++y)
        EXPECT_LE(std::abs(s.KnobCentre(s.PositionAt(y)) - y), 1) << y;
    // At both ends of the range, the knob's rectangle must lie wholly within the widget.
    for (int p : {0, 100})
    {
        s.SetPosition(p);
        EXPECT_TRUE(s.rect().contains(s.KnobRect())) << p;
    }
}

TEST(EqualizerWindowTest, DraggingABandSliderMovesTheBandAndShowsItsStatus)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    CBitmapSlider* s = w.BandSlider(3);
    // target is what the pixel at KnobCentre(20) maps back to, which may differ from 20 by one
    // after pixel rounding. The drag starts on the knob's current centre at position 50.
    const int target = s->PositionAt(s->KnobCentre(20));
    Drag(s, s->KnobCentre(50), s->KnobCentre(20));
    EXPECT_NEAR(target, 20, 1);
    EXPECT_EQ(s->Position(), target);
    const EqProfile rec = f.unit.GetProfile();
    EXPECT_EQ(rec.bandPosition[3], target);
    // A band change reaches both channels' profiles.
    EXPECT_EQ(f.unit.GetRightProfile().bandPosition[3], target);
    // The window title serves as the status line: band frequency, the profile's dB range and the
    // new position.
    EXPECT_EQ(w.windowTitle().toStdString(),
              BandStatusText(rec.bandFrequency[3], rec.rangeDb, target));

    // Hovering over another band only reports it.
    CBitmapSlider* other = w.BandSlider(7);
    // A move with no button held is a hover. It updates the title for band 7 but leaves its
    // position at the flat 50.
    SendMouse(other, QEvent::MouseMove, {12, other->KnobCentre(10)}, Qt::NoButton);
    EXPECT_EQ(f.unit.GetProfile().bandPosition[7], 50);
    EXPECT_EQ(w.windowTitle().toStdString(), BandStatusText(rec.bandFrequency[7], rec.rangeDb, 50));

    // The master slider runs through its own mapping.
    Drag(w.SliderById(CEqualizerWindow::kMasterId), 40, 60);
    const int master = w.SliderById(CEqualizerWindow::kMasterId)->Position();
    EXPECT_EQ(f.unit.GetControlPositions().master, master);
    EXPECT_EQ(w.windowTitle().toStdString(), MasterGainStatusText(MasterGainFromPosition(master)));
}

TEST(EqualizerWindowTest, KeysMoveABandSliderAndTheBand)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    CBitmapSlider* s = w.BandSlider(2);
    struct Row
    {
        const char* name;
        int key;
        int position;
    };
    // Rows run in order from 50, each starting where the last ended: Down 51, Page Up 41, Home 0,
    // Up clamped at 0, End 100, Page Down clamped at 100. Positions grow downward, so Down adds
    // one.
    const Row rows[] = {{"Down lowers by one", Qt::Key_Down, 51},
                        {"Page Up raises by ten", Qt::Key_PageUp, 41},
                        {"Home to the top", Qt::Key_Home, 0},
                        {"Up stops at the top", Qt::Key_Up, 0},
                        {"End to the bottom", Qt::Key_End, 100},
                        {"Page Down stops at the bottom", Qt::Key_PageDown, 100}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        QKeyEvent e(QEvent::KeyPress, row.key, Qt::NoModifier);
        QApplication::sendEvent(s, &e);
        EXPECT_EQ(s->Position(), row.position);
        EXPECT_EQ(f.unit.GetProfile().bandPosition[2], row.position);
    }
}

TEST(EqualizerWindowTest, TogglesSwitchTheUnitAndTheirLamps)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    struct Row
    {
        const char* name;
        int id;
        // flag points at the EqControlPositions member the button switches; text gives the status
        // title for a given state.
        bool EqControlPositions::*flag;
        std::string (*text)(bool);
    };
    const Row rows[] = {
        {"LIM", CEqualizerWindow::kLimId, &EqControlPositions::limiter, &LimiterStatusText},
        {"COMP", CEqualizerWindow::kCompId, &EqControlPositions::compressor, &CompressorStatusText},
        {"EQ", CEqualizerWindow::kEqId, &EqControlPositions::eq, &EqStatusText}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto* b = static_cast<CSkinToggleButton*>(w.ButtonById(row.id));
        // Two clicks turn each switch away from its starting state and back, so both directions
        // are checked for unit flag, lamp and title.
        for (int click = 0; click < 2; ++click)
        {
            const bool before = f.unit.GetControlPositions().*row.flag;
            // IsOn returns a value compared against zero rather than a bool.
            EXPECT_EQ(b->IsOn() != 0, before);
            b->click();
            EXPECT_EQ(f.unit.GetControlPositions().*row.flag, !before);
            EXPECT_EQ(b->IsOn() != 0, !before);
            EXPECT_EQ(w.windowTitle().toStdString(), row.text(!before));
        }
    }
}

TEST(EqualizerWindowTest, SaveWritesTheRecordThatLoadsBack)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    // A fresh unit in an empty folder starts on a profile named Flat.
    ASSERT_EQ(w.ProfileList()->currentText(), QStringLiteral("Flat"));
    Drag(w.BandSlider(0), w.BandSlider(0)->KnobCentre(50), w.BandSlider(0)->KnobCentre(10));
    const int shaped = w.BandSlider(0)->Position();
    ASSERT_NE(shaped, 50);
    // Save writes the current profile to Flat.teq in the unit's folder. Its 592 bytes must equal
    // the in-memory profile exactly.
    w.ButtonById(CEqualizerWindow::kSaveId)->click();
    QFile file(f.dir.filePath(QStringLiteral("Flat.teq")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 592);
    const EqProfile saved = f.unit.GetProfile();
    EXPECT_EQ(std::memcmp(bytes.constData(), &saved, 592), 0);

    // Reset puts band 0 back to 50 while the file keeps the shaped value, which the load below
    // proves.
    w.ButtonById(CEqualizerWindow::kResetId)->click();
    EXPECT_EQ(w.BandSlider(0)->Position(), 50);
    // Loading through the unit must push positions back into the window's sliders, not only into
    // the unit.
    ASSERT_EQ(f.unit.LoadProfile("Flat"), 0);
    EXPECT_EQ(w.BandSlider(0)->Position(), shaped) << "a load sets the sliders again";
}

TEST(EqualizerWindowTest, EditorRefusesBadValuesAndStaysOpen)
{
    struct Row
    {
        const char* name;
        std::vector<const char*> freqs;
        const char* range;
        std::string message; // empty: accepted
    };
    // Frequencies must be numbers rising strictly from band to band, and the range must lie from 3
    // to 80 dB. A refusal emits Refused with the message and leaves the dialog open; an accepted
    // entry is read back through Record.
    const Row rows[] = {
        {"equal neighbours",
         {"100", "100"},
         "20",
         "The frequency value of 100 is invalid.\r\nPlease correct, then click OK again."},
        {"not a number",
         {"100", "2k"},
         "20",
         "The frequency value of 2k is invalid.\r\nPlease correct, then click OK again."},
        {"range too small",
         {"100", "200"},
         "2",
         "The dB range should be between\r\n3 and 80 decibels."},
        {"range too large",
         {"100", "200"},
         "81",
         "The dB range should be between\r\n3 and 80 decibels."},
        {"valid", {"100", "200"}, "12", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EqProfile rec;
        rec.bandCount = 2;
        CEqEditorDialog d(rec);
        QString shown;
        QObject::connect(&d, &CEqEditorDialog::Refused, [&](const QString& m) { shown = m; });
        // Shown without exec, so accept returns at once and visibility afterwards tells whether
        // the dialog closed.
        d.show();
        for (size_t i = 0; i < row.freqs.size(); ++i)
            d.FrequencyEdit(static_cast<int>(i))->setText(row.freqs[i]);
        d.RangeEdit()->setText(row.range);
        d.accept();
        EXPECT_EQ(shown.toStdString(), row.message);
        EXPECT_EQ(d.isVisible(), !row.message.empty());
        if (row.message.empty())
        {
            EXPECT_EQ(d.Record().rangeDb, 12);
            EXPECT_EQ(d.Record().bandFrequency[1], 200);
        }
    }
    // With 26 bands, exec must return Rejected by itself, since no timer drives this dialog.
    // Refused carries the error text.
    EqProfile tooMany;
    tooMany.bandCount = 26;
    CEqEditorDialog d(tooMany);
    QString shown;
    QObject::connect(&d, &CEqEditorDialog::Refused, [&](const QString& m) { shown = m; });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_EQ(shown, QStringLiteral("Error: Too many sliders in equalizer to edit."));
}

namespace
{
// One block of a loud tone that every band boosted by 20 dB takes far over the limiter's
// ceiling, processed on a thread of its own as the audio worker would.
void LoudBlockOnAnotherThread(CEqualizerUnit& unit)
{
    std::thread audio(
        [&]
        {
            // Interleaved stereo with equal channels: a sine of amplitude 32000 advancing 0.0627
            // radians per sample.
            std::vector<int16_t> block(CEqualizerUnit::kBlockLength * 2);
            for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
                block[2 * i] = block[2 * i + 1] =
                    static_cast<int16_t>(32000 * std::sin(i * 0.0627));
            unit.ProcessStereo16(block.data());
        });
    // join makes the block finished before the caller reads the unit, so the thread only moves the
    // call off the GUI thread.
    audio.join();
}
} // namespace

TEST(EqualizerWindowTest, EditorOkRedesignsTheUnitAndSetsTheSlidersAgain)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    f.unit.SetBandPosition(2, 0); // full boost
    QString refused;
    bool stayedOpen = false;
    // exec blocks in a modal loop, so the dialog is driven from a zero-delay timer that fires
    // inside it. The first accept is refused; the second, with band 2 set to 120, closes the
    // dialog.
    QTimer::singleShot(
        0,
        [&]
        {
            auto* d = qobject_cast<CEqEditorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            QObject::connect(d, &CEqEditorDialog::Refused, [&](const QString& m) { refused = m; });
            d->FrequencyEdit(2)->setText("60"); // not above its neighbour's 100 Hz
            d->FrequencyEdit(14)->setText("30000");
            d->RangeEdit()->setText("10");
            d->accept();
            stayedOpen = d->isVisible();
            d->FrequencyEdit(2)->setText("120");
            d->accept();
        });
    w.ButtonById(CEqualizerWindow::kEditId)->click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(refused.toStdString(),
              "The frequency value of 60 is invalid.\r\nPlease correct, then click OK again.");
    for (const EqProfile& p : {f.unit.GetProfile(), f.unit.GetRightProfile()})
    {
        EXPECT_EQ(p.bandFrequency[2], 120);
        EXPECT_EQ(p.bandFrequency[14], 30000);
        EXPECT_EQ(p.rangeDb, 10);
    }
    // The design follows at once: full boost is +10 dB now, at the band's new bin.
    const int bin = CEqFilterBank::kResponsePoints * 120 * 2 / 44100;
    // Full boost at a 10 dB range is an amplitude gain of 10^(10/20) = 10^0.5 ≈ 3.162.
    EXPECT_NEAR(f.unit.LeftBank().Response()[static_cast<size_t>(bin)], std::pow(10.0, 0.5), 1e-9);
    EXPECT_EQ(w.BandSlider(2)->Position(), 0) << "positions are kept";
    EXPECT_FALSE(w.BandSlider(14)->isEnabled()) << "30 kHz lies above half of 44.1 kHz";
    EXPECT_TRUE(w.BandSlider(13)->isEnabled());

    // Cancel changes nothing.
    QTimer::singleShot(0,
                       []
                       {
                           auto* d =
                               qobject_cast<CEqEditorDialog*>(QApplication::activeModalWidget());
                           ASSERT_NE(d, nullptr);
                           d->RangeEdit()->setText("40");
                           d->reject();
                       });
    w.ButtonById(CEqualizerWindow::kEditId)->click();
    EXPECT_EQ(f.unit.GetProfile().rangeDb, 10);
}

TEST(EqualizerWindowTest, MasterSliderFollowsTheLimiterButNotWhileItsKnobIsHeld)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    // All 15 bands at full boost with the EQ on, so a loud block is sure to drive the limiter.
    for (int i = 0; i < 15; ++i)
        f.unit.SetBandPosition(i, 0);
    f.unit.SetEqEnabled(true);
    CBitmapSlider* master = w.SliderById(CEqualizerWindow::kMasterId);
    const int x = master->width() / 2;
    const QPoint knob(x, master->KnobCentre(10));
    // The press alone moves the knob to the position under the pointer's pixel.
    SendMouse(master, QEvent::MouseButtonPress, knob, Qt::LeftButton);
    const int held = master->Position(); // where the pointer's pixel falls, about 10
    ASSERT_LT(held, 15);

    LoudBlockOnAnotherThread(f.unit);
    // A larger master position means less gain: the limiter pushed the unit's value beyond where
    // the knob is held.
    const int lowered = f.unit.GetControlPositions().master;
    ASSERT_GT(lowered, held);
    w.PullFromUnit();
    EXPECT_EQ(master->Position(), held) << "the held knob stays under the pointer";

    // The release sets the gain the knob shows; the next loud block lowers it again and the
    // window's own timer brings the slider there.
    SendMouse(master, QEvent::MouseButtonRelease, knob, Qt::NoButton);
    LoudBlockOnAnotherThread(f.unit);
    // PumpUntil processes events so the window's own timer can run, and its result tells whether
    // the condition was reached.
    EXPECT_TRUE(
        PumpUntil([&] { return master->Position() == f.unit.GetControlPositions().master; }));
    EXPECT_GT(master->Position(), held);
}

TEST(EqualizerWindowTest, LimiterLowersTheMasterSliderWhileAudioFlows)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    // Full gain and every band boosted: a loud tone must be limited.
    f.unit.SetMasterGainPosition(0);
    for (int i = 0; i < 15; ++i)
        f.unit.SetBandPosition(i, 0);
    f.unit.SetEqEnabled(true);
    const int before = w.SliderById(CEqualizerWindow::kMasterId)->Position();
    ASSERT_EQ(before, 0);
    // stop is atomic because the audio thread reads it while the test thread sets it.
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            std::vector<int16_t> block(CEqualizerUnit::kBlockLength * 2);
            for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
                block[2 * i] = block[2 * i + 1] =
                    static_cast<int16_t>(32000 * std::sin(i * 0.0627));
            while (!stop)
            {
                // ProcessStereo16 works on the buffer it is given, so each round processes a fresh
                // copy of the tone.
                std::vector<int16_t> b = block;
                f.unit.ProcessStereo16(b.data());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    // Done once the limiter has raised the unit's master above 0 and the slider shows exactly that
    // value.
    const bool moved = PumpUntil(
        [&]
        {
            return w.SliderById(CEqualizerWindow::kMasterId)->Position() ==
                       f.unit.GetControlPositions().master &&
                   f.unit.GetControlPositions().master > 0;
        });
    // Stopping and joining before the expectation keeps the thread from outliving f and w, even on
    // failure.
    stop = true;
    audio.join();
    EXPECT_TRUE(moved) << "slider " << w.SliderById(CEqualizerWindow::kMasterId)->Position()
                       << " unit " << f.unit.GetControlPositions().master << " before " << before;
}

TEST(EqualizerWindowTest, ControlsWorkWhileAudioFlowsThroughTheUnit)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    w.ButtonById(CEqualizerWindow::kPostId)->click(); // meters fed from the audio thread too
    ASSERT_TRUE(f.unit.OutputMetersShown());
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<int16_t> block(CEqualizerUnit::kBlockLength * 2);
            // A linear congruential generator gives repeatable noise. Shifting the 32-bit state
            // right by 18 leaves 0..16383 for each sample.
            uint32_t seed = 12345;
            while (!stop)
            {
                for (auto& s : block)
                    s = static_cast<int16_t>((seed = seed * 1664525u + 1013904223u) >> 18);
                f.unit.ProcessStereo16(block.data());
                ++blocks;
            }
        });
    // 60 drags cycle through the 15 bands four times, with targets (k × 37) mod 101 spread over
    // 0..100. For example, k = 3 drags band 3 to 111 mod 101 = 10.
    for (int k = 0; k < 60; ++k)
    {
        CBitmapSlider* s = w.BandSlider(k % 15);
        const int target = (k * 37) % 101;
        Drag(s, s->KnobCentre(s->Position()), s->KnobCentre(target));
        // Each drag must land in the unit at once, even while a block is being processed on the
        // other thread.
        ASSERT_EQ(f.unit.GetProfile().bandPosition[static_cast<size_t>(k % 15)],
                  s->PositionAt(s->KnobCentre(target)))
            << k;
        // Lets the window's timer run between drags, so meter and slider updates interleave with
        // input.
        QApplication::processEvents();
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    // A target above zero shows the output levels measured on the audio thread reached the meter.
    EXPECT_GT(w.Meter(0)->Model().GetTarget(), 0) << "the shown meter shows the unit's output";
    // A second click hides the meters again: the window returns to its 180-pixel height and the
    // unit stops producing output meter data.
    w.ButtonById(CEqualizerWindow::kPostId)->click();
    EXPECT_EQ(w.height(), 180);
    EXPECT_FALSE(f.unit.OutputMetersShown());
}

TEST(EqualizerWindowTest, WindowMayBeDestroyedWhileAudioFlows)
{
    // The chain never calls into the window, so closing it for good while blocks flow touches
    // nothing freed (checked by the sanitizer runs).
    Fixture f;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<int16_t> block(CEqualizerUnit::kBlockLength * 2);
            for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
                block[2 * i] = block[2 * i + 1] = static_cast<int16_t>(30000 * std::sin(i * 0.1));
            while (!stop)
            {
                auto b = block;
                f.unit.ProcessStereo16(b.data());
                ++blocks;
            }
        });
    // Three windows are built and destroyed in turn on one unit, each showing meters and dragging
    // a different band.
    for (int round = 0; round < 3; ++round)
    {
        auto w = std::make_unique<CEqualizerWindow>(f.unit);
        w->ButtonById(CEqualizerWindow::kPostId)->click();
        CBitmapSlider* s = w->BandSlider(round);
        Drag(s, s->KnobCentre(50), s->KnobCentre(20));
        const int before = blocks.load();
        // Waits for three more blocks, so the audio thread has run with this window's settings
        // before the window goes.
        while (blocks.load() < before + 3)
            std::this_thread::yield();
        w->PullFromUnit();
        QApplication::processEvents();
        // Destroying the window must turn the unit's output meters off.
        w.reset();
        EXPECT_FALSE(f.unit.OutputMetersShown());
    }
    stop = true;
    audio.join();
}

TEST(EqualizerWindowTest, LastProfileIsRestoredOnlyByItsExactName)
{
    Fixture f;
    CEqualizerWindow w(f.unit);
    // NewProfile creates and selects Bass, and the window's list follows the unit's selection.
    ASSERT_TRUE(f.unit.NewProfile("Bass"));
    f.unit.SetBandPosition(0, 5);
    ASSERT_TRUE(f.unit.SaveProfile());
    ASSERT_EQ(w.ProfileList()->currentText(), QStringLiteral("Bass"));
    // Selecting Flat through the unit also moves the slider back to 50.
    f.unit.SelectProfileByName("Flat");
    ASSERT_EQ(w.BandSlider(0)->Position(), 50);

    // An empty name, a prefix, another case and an unknown name all leave Flat selected, so the
    // match is exact and case sensitive.
    for (const char* ignored : {"", "B", "bass", "Missing"})
    {
        SCOPED_TRACE(ignored);
        w.RestoreLastProfile(ignored);
        EXPECT_EQ(w.ProfileList()->currentText(), QStringLiteral("Flat"));
    }
    w.RestoreLastProfile("Bass");
    EXPECT_EQ(w.ProfileList()->currentText(), QStringLiteral("Bass"));
    EXPECT_EQ(w.BandSlider(0)->Position(), 5);
}

namespace
{
// Records every error and message text instead of showing it, and answers each yes/no question no,
// so a test can assert that nothing was reported.
struct CCollectingSink : IMessageSink
{
    void ErrorDialog(const std::string& m, const std::string&, int) override
    {
        messages.push_back(m);
    }
    void MessageBox(const std::string& m, const std::string&) override { messages.push_back(m); }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> messages;
};
} // namespace

TEST(EqualizerWindowTest, NewButtonAsksForANameAndSavesUnderTheCleanedName)
{
    struct Row
    {
        const char* name;
        const char* typed;
        bool accept;
        const char* listed; // nullptr: no new entry
    };
    // Names are cut to 20 characters and a slash becomes an underscore. A one-character name adds
    // no entry, just as a cancelled dialog does.
    const Row rows[] = {
        {"plain name", "Rock", true, "Rock"},
        {"cut to 20 characters", "abcdefghijklmnopqrstuvwxyz0123", true, "abcdefghijklmnopqrst"},
        {"slash replaced, question mark kept", "a/b?", true, "a_b?"},
        {"one character", "x", true, nullptr},
        {"cancelled", "Jazz", false, nullptr},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh fixture per row, so each row starts with only Flat listed.
        Fixture f;
        CCollectingSink sink;
        f.unit.SetMessageSink(&sink);
        CEqualizerWindow w(f.unit);
        QTimer::singleShot(
            0,
            [&]
            {
                auto* d = qobject_cast<CInputDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->windowTitle(), QStringLiteral("New Equalization Profile"));
                d->Edit()->setText(QString::fromUtf8(row.typed));
                // row is captured by reference, which stays valid because the click's modal loop
                // returns before the for loop moves on.
                row.accept ? d->accept() : d->reject();
            });
        w.ButtonById(CEqualizerWindow::kNewId)->click();
        if (!row.listed)
        {
            // A count of 1 means only Flat is listed.
            EXPECT_EQ(w.ProfileList()->count(), 1);
            EXPECT_EQ(w.ProfileList()->currentText(), QStringLiteral("Flat"));
            continue;
        }
        EXPECT_EQ(w.ProfileList()->currentText(), QString::fromUtf8(row.listed));
        const bool written = QFile::exists(f.dir.filePath(QString::fromUtf8(row.listed) + ".teq"));
        // "?" is a valid file-name character here, so only a failing folder makes the save fail.
        EXPECT_TRUE(written);
        // Nothing was reported to the sink, so the save went through silently.
        EXPECT_TRUE(sink.messages.empty());
    }
}
