// The equalizer window as the main window opens it: readouts, double-click reset, the mark of
// unsaved changes, A/B bypass on the live path, the response curve and the toggles' faces.
#include "UiTestSupport.h"
#include "WindowRig.h"
#include "display/ui/SkinToggleButton.h"
#include "eq/EqControls.h"
#include "eq/EqualizerUnit.h"
#include "eq/ui/BitmapSlider.h"
#include "eq/ui/EqualizerWindow.h"

#include <QComboBox>
#include <QKeyEvent>

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
using W = CEqualizerWindow;

// Reports a failure when the main window has no equalizer window, then hands back a reference to
// it.
CEqualizerWindow& Eq(WindowRig& rig)
{
    CEqualizerWindow* eq = rig.w->EqualizerWindow();
    EXPECT_NE(eq, nullptr);
    return *eq;
}

// Each key goes straight to the slider as a single KeyPress through sendEvent, with no release.
// The slider handles it at once, so a readout can be read right after.
void Keys(CBitmapSlider* s, std::initializer_list<int> keys)
{
    for (int key : keys)
    {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(s, &e);
    }
}

std::string Shown(const EqReadout& r)
{
    // Joins value and unit with one space, e.g. "+20.0" and "dB" give "+20.0 dB". A readout with
    // an empty unit, such as "MUTE", is shown alone.
    return r.unit.empty() ? r.value : r.value + " " + r.unit;
}

// Selects a profile in the list as the user does.
void Choose(CEqualizerWindow& eq, const char* name)
{
    // Profiles are looked up by item data, not by the shown text, which can carry " *".
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
    // pick would emit it.
    QComboBox* list = eq.ProfileList();
    const int i = list->findData(QString::fromUtf8(name));
    ASSERT_GE(i, 0) << name;
    list->setCurrentIndex(i);
    emit list->activated(i);
}

// The largest magnitude among the 16-bit samples.
int Peak(const std::vector<uint8_t>& data)
{
    int peak = 0;
    // Samples are read in native byte order through memcpy, and a trailing odd byte is skipped by
    // the i + 1 bound. The value -32768 yields 32768, which still fits in int.
    for (size_t i = 0; i + 1 < data.size(); i += 2)
    {
        int16_t v;
        std::memcpy(&v, &data[i], 2);
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    return peak;
}
} // namespace

TEST(MainWindowEqualizerTest, ReadoutsFollowTheSlidersAndProfileLoads)
{
    WindowRig rig;
    CEqualizerWindow& eq = Eq(rig);
    const int band3 = W::kBandSliderId + 3;
    struct Row
    {
        const char* name;
        int id;
        std::initializer_list<int> keys;
        const char* shown;
    };
    // Rows run in order on one window. The later profile checks rely on the last value each slider
    // got: band 3 at -20 dB, master at -6 dB, release at 30 ms and peak level at +6 dB.
    const Row rows[] = {
        {"band at the top: the full range", band3, {Qt::Key_Home}, "+20.0 dB"},
        {"band a step up from the middle",
         band3,
         {Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp,
          Qt::Key_PageUp, Qt::Key_Up},
         "+0.4 dB"},
        {"band at the bottom", band3, {Qt::Key_End}, "-20.0 dB"},
        {"master at the bottom", W::kMasterId, {Qt::Key_End}, "MUTE"},
        {"master at half",
         W::kMasterId,
         {Qt::Key_End, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageUp,
          Qt::Key_PageUp},
         "-6.0 dB"},
        {"comp gain at the top", W::kCompGainId, {Qt::Key_Home}, "+20.0 dB"},
        {"comp depth at the bottom", W::kCompDepthId, {Qt::Key_End}, "-20.0 dB"},
        {"attack at the bottom", W::kAttackId, {Qt::Key_End}, "10 ms"},
        {"attack at the top", W::kAttackId, {Qt::Key_Home}, "100 ms"},
        {"release at the top", W::kReleaseId, {Qt::Key_Home}, "2.00 s"},
        {"release near the bottom", W::kReleaseId, {Qt::Key_End, Qt::Key_Up}, "30 ms"},
        {"peak level at the bottom", W::kPeakLevelId, {Qt::Key_End}, "-20.0 dB"},
        {"peak level at the top", W::kPeakLevelId, {Qt::Key_Home}, "+6.0 dB"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The window is rendered before the keys so the strip under the slider can be compared.
        // The strip is 12 pixels high at y 150 and reaches 4 pixels past each side of the slider.
        const QImage before = Render(eq);
        Keys(eq.SliderById(row.id), row.keys);
        EXPECT_EQ(Shown(eq.ReadoutOf(row.id)), row.shown);
        // What changed is painted under the slider.
        const QRect g = eq.SliderById(row.id)->geometry();
        const QImage after = Render(eq);
        EXPECT_NE(before.copy(g.left() - 4, 150, g.width() + 8, 12),
                  after.copy(g.left() - 4, 150, g.width() + 8, 12));
    }

    // A load shows the loaded values; the profile left keeps its own.
    ASSERT_TRUE(rig.w->Controller().Equalizer()->NewProfile("Shaped"));
    // "Shaped" was made from the values the rows left, so switching to Flat and back must show
    // Flat's values and then those again.
    Choose(eq, "Flat");
    EXPECT_EQ(Shown(eq.ReadoutOf(band3)), "0.0 dB");
    EXPECT_EQ(Shown(eq.ReadoutOf(W::kMasterId)), "0.0 dB");
    EXPECT_EQ(Shown(eq.ReadoutOf(W::kAttackId)), "100 ms");
    Choose(eq, "Shaped");
    EXPECT_EQ(Shown(eq.ReadoutOf(band3)), "-20.0 dB");
    EXPECT_EQ(Shown(eq.ReadoutOf(W::kMasterId)), "-6.0 dB");
    EXPECT_EQ(Shown(eq.ReadoutOf(W::kPeakLevelId)), "+6.0 dB");
    EXPECT_EQ(Shown(eq.ReadoutOf(W::kReleaseId)), "30 ms");
}

TEST(MainWindowEqualizerTest, DoubleClickTakesASliderBackToItsDefault)
{
    WindowRig rig;
    CEqualizerWindow& eq = Eq(rig);
    CEqualizerUnit& unit = *rig.w->Controller().Equalizer();
    struct Row
    {
        const char* name;
        int id;
        const char* shown;
    };
    const Row rows[] = {
        {"band to 0 dB", W::kBandSliderId + 5, "0.0 dB"},
        {"master to full gain", W::kMasterId, "0.0 dB"},
        {"comp gain to none", W::kCompGainId, "0.0 dB"},
        {"comp depth to none", W::kCompDepthId, "0.0 dB"},
        {"attack to 100 ms", W::kAttackId, "100 ms"},
        {"release to 100 ms, which no position gives", W::kReleaseId, "100 ms"},
        {"peak level to full scale", W::kPeakLevelId, "0.0 dB"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CBitmapSlider* s = eq.SliderById(row.id);
        // End and then one PageUp move every slider off its default first. The ASSERT stops a row
        // that would pass without the double click doing anything.
        Keys(s, {Qt::Key_End, Qt::Key_PageUp});
        ASSERT_NE(Shown(eq.ReadoutOf(row.id)), row.shown);
        // The double click lands on the knob's far end, where the first press would drag.
        QTest::mouseDClick(s, Qt::LeftButton, {}, QPoint(s->width() / 2, s->height() - 4));
        EXPECT_EQ(Shown(eq.ReadoutOf(row.id)), row.shown);
        // The slider must not be left in a drag, or the following move would shift the value.
        EXPECT_FALSE(s->IsDragging());
        // Moving on after the double click drags nothing.
        QTest::mouseMove(s, QPoint(s->width() / 2, 5));
        EXPECT_EQ(Shown(eq.ReadoutOf(row.id)), row.shown);
    }
    // Checked after all rows, in the unit's stored form: band 5 at position 50 for 0 dB, master
    // gain 1.0, release 0.1 s and peak level 1.0.
    EXPECT_EQ(unit.GetProfile().bandPosition[5], 50);
    EXPECT_EQ(unit.GetProfile().masterGain, 1.0);
    EXPECT_EQ(unit.GetProfile().releaseSeconds, 0.1);
    EXPECT_EQ(unit.GetProfile().compPeakLevel, 1.0);
    // The window title names the control the last row touched, the peak level.
    EXPECT_TRUE(eq.windowTitle().startsWith(QStringLiteral("Compressor Peak Output Level")))
        << eq.windowTitle().toStdString();
}

TEST(MainWindowEqualizerTest, ProfileNameIsMarkedFromAChangeUntilItIsSaved)
{
    WindowRig rig;
    CEqualizerWindow& eq = Eq(rig);
    QComboBox* list = eq.ProfileList();
    ASSERT_EQ(list->currentText(), QStringLiteral("Flat"));

    struct Row
    {
        const char* name;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"a band", [&] { Keys(eq.BandSlider(2), {Qt::Key_PageUp}); }},
        {"the master", [&] { Keys(eq.SliderById(W::kMasterId), {Qt::Key_PageDown}); }},
        {"the release", [&] { Keys(eq.SliderById(W::kReleaseId), {Qt::Key_PageDown}); }},
        {"COMP", [&] { eq.ButtonById(W::kCompId)->click(); }},
        {"Reset of a moved band",
         [&]
         {
             // The band is moved and saved first, so the Reset that follows has something to
             // change.
             Keys(eq.BandSlider(4), {Qt::Key_Home});
             eq.ButtonById(W::kSaveId)->click();
             eq.ButtonById(W::kResetId)->click();
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.change();
        // Each change marks the name with " *", and Save clears the mark, so every row starts from
        // a saved state.
        EXPECT_EQ(list->currentText(), QStringLiteral("Flat *"));
        eq.ButtonById(W::kSaveId)->click();
        EXPECT_EQ(list->currentText(), QStringLiteral("Flat"));
    }

    // A hover, a control set to the value it has, and A/B change nothing that is saved.
    CBitmapSlider* band = eq.BandSlider(6);
    QTest::mouseMove(band, QPoint(band->width() / 2, 20));
    // Band 6 is still at its default, so this double click sets it to the value it already has.
    QTest::mouseDClick(band, Qt::LeftButton, {}, QPoint(band->width() / 2, band->height() / 2));
    eq.ButtonById(W::kBypassId)->click();
    // Two Bypass clicks leave A/B where it was.
    eq.ButtonById(W::kBypassId)->click();
    EXPECT_EQ(list->currentText(), QStringLiteral("Flat"));

    // Leaving unsaved changes for another profile drops them with the mark.
    ASSERT_TRUE(rig.w->Controller().Equalizer()->NewProfile("Other"));
    // Other gets an unsaved change, then Flat is chosen. Flat shows unmarked, and Other's entry
    // keeps no mark.
    Keys(eq.BandSlider(2), {Qt::Key_PageUp});
    ASSERT_EQ(list->currentText(), QStringLiteral("Other *"));
    Choose(eq, "Flat");
    EXPECT_EQ(list->currentText(), QStringLiteral("Flat"));
    EXPECT_EQ(list->itemText(list->findData(QStringLiteral("Other"))), QStringLiteral("Other"));
}

// A/B: with the unit set to change the sound, bypass lets the played file through untouched.
TEST(MainWindowEqualizerTest, BypassPlaysTheFileAsItIs)
{
    WindowRig rig;
    CEqualizerWindow& eq = Eq(rig);
    auto& c = rig.w->Controller();
    // Five PageDowns from the top bring the master to half, the same count the readout test needs
    // for -6.0 dB.
    Keys(eq.SliderById(W::kMasterId), {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown,
                                       Qt::Key_PageDown, Qt::Key_PageDown}); // half the level
    eq.ButtonById(W::kEqId)->click();
    Keys(eq.BandSlider(3), {Qt::Key_PageUp}); // and a band up
    const std::string file = rig.Wave("tone.wav", 1.0);
    const std::vector<uint8_t> in = ReadCanonicalWave(file).data;
    c.ChangeFile(file);
    auto play = [&]
    {
        rig.Click(1008);
        EXPECT_TRUE(PumpUntil([&] { return c.GetState() == CMainController::kStopped; }, 15000));
        return ReadCanonicalWave(rig.dir.File("out.wav")).data;
    };

    const std::vector<uint8_t> processed = play();
    ASSERT_GE(processed.size(), in.size());
    // The peak must come out at half the input's within a tenth, e.g. an input peak of 10000 must
    // give 4000 to 6000.
    EXPECT_NEAR(Peak(processed), Peak(in) / 2, Peak(in) / 10);

    eq.ButtonById(W::kBypassId)->click();
    EXPECT_TRUE(rig.w->Controller().Equalizer()->IsBypassed());
    EXPECT_EQ(eq.windowTitle().toStdString(), BypassStatusText(true));
    const std::vector<uint8_t> bypassed = play();
    ASSERT_GE(bypassed.size(), in.size());
    // With bypass on, the output matches the input byte for byte over the file's length.
    EXPECT_TRUE(std::equal(in.begin(), in.end(), bypassed.begin()));

    eq.ButtonById(W::kBypassId)->click();
    EXPECT_FALSE(rig.w->Controller().Equalizer()->IsBypassed());
    const std::vector<uint8_t> again = play();
    ASSERT_GE(again.size(), in.size());
    // What follows the file's end is the filter's ring into as much silence as the player
    // idled, so the file's own length is compared.
    EXPECT_FALSE(std::equal(in.begin(), in.end(), again.begin()));
    // With bypass off again, the output repeats the first processed play byte for byte, so
    // switching A/B back and forth changes nothing in how the file is processed.
    EXPECT_TRUE(std::equal(processed.begin(), processed.begin() + in.size(), again.begin()));
}

// The curve shows what the filter does: a sine through the unit comes out by the curve's gain,
// also between band centres.
TEST(MainWindowEqualizerTest, ResponseCurveIsTheGainTheUnitGivesASine)
{
    WindowRig rig;
    CEqualizerWindow& eq = Eq(rig);
    CEqualizerUnit& unit = *rig.w->Controller().Equalizer();
    // With EQ on and every band at its default, each curve point must be within 0.05 dB of 0.
    eq.ButtonById(W::kEqId)->click();
    const std::vector<double> flat = eq.CurveDb();
    ASSERT_EQ(flat.size(), eq.CurveFrequencies().size());
    for (double db : flat)
        ASSERT_NEAR(db, 0.0, 0.05);

    Keys(eq.BandSlider(5), {Qt::Key_Home});                   // 800 Hz +20 dB
    Keys(eq.BandSlider(6), {Qt::Key_PageUp, Qt::Key_PageUp}); // 1000 Hz +8 dB
    Keys(eq.BandSlider(11), {Qt::Key_End});                   // 6300 Hz -20 dB
    const std::vector<double> hz = eq.CurveFrequencies();
    const std::vector<double> db = eq.CurveDb();
    ASSERT_EQ(db.size(), hz.size());

    const int rate = unit.GetSampleRate();
    // Returns the index of the curve point nearest f, keeping the lower index on a tie. Each
    // target is moved onto a curve frequency so the measured sine and the curve value refer to the
    // same frequency.
    auto nearest = [&](double f)
    {
        size_t best = 0;
        for (size_t k = 0; k < hz.size(); ++k)
            if (std::fabs(hz[k] - f) < std::fabs(hz[best] - f)) best = k;
        return best;
    };
    for (double target : {300.0, 700.0, 900.0, 1300.0, 5000.0, 9000.0})
    {
        const size_t k = nearest(target);
        const double f = hz[k];
        SCOPED_TRACE(f);
        // A stereo sine through the unit, block by block; its level is read once the filter
        // has filled.
        const int blocks = 24;
        const double amplitude = 2000.0;
        // Interleaved stereo with the same rounded sample in both channels. Only the left channel
        // is measured.
        std::vector<int16_t> block(2 * CEqualizerUnit::kBlockLength);
        double inSum = 0.0, outSum = 0.0;
        int n = 0;
        // The history is cleared for each target so the previous sine's tail does not leak into
        // this measurement.
        unit.ResetFilterHistory();
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<double> x(CEqualizerUnit::kBlockLength);
            for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
            {
                // Time runs on across blocks, so the sine stays continuous at block edges.
                const double t = static_cast<double>(b * CEqualizerUnit::kBlockLength + i) / rate;
                x[static_cast<size_t>(i)] = amplitude * std::sin(2 * M_PI * f * t);
                block[2 * static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(x[i]));
                block[2 * static_cast<size_t>(i) + 1] = block[2 * static_cast<size_t>(i)];
            }
            unit.ProcessStereo16(block.data());
            // The first four blocks are skipped while the filter fills, so 20 of the 24 blocks are
            // measured.
            if (b < 4) continue;
            for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
            {
                inSum += x[static_cast<size_t>(i)] * x[static_cast<size_t>(i)];
                const double y = block[2 * static_cast<size_t>(i)];
                outSum += y * y;
                ++n;
            }
        }
        // Power ratio in dB of the rounded output against the unrounded input, e.g. output power
        // 100 times the input's gives 20 dB.
        const double measured = 10.0 * std::log10(outSum / inSum);
        EXPECT_NEAR(db[k], measured, 0.15);
    }
    // Far from the raised bands the curve rests at 0 dB; at the raised one it is well up.
    EXPECT_NEAR(db[nearest(30.0)], 0.0, 1.0);
    EXPECT_GT(db[nearest(800.0)], 18.0);
    EXPECT_LT(db[nearest(6300.0)], -15.0);
}

// COMP on and off differ across the face, not only in the lamp.
TEST(MainWindowEqualizerTest, CompFaceShowsOnAndOff)
{
    WindowRig rig;
    CEqualizerWindow& eq = Eq(rig);
    auto* comp = static_cast<CSkinToggleButton*>(eq.ButtonById(W::kCompId));
    // IsOn is compared as an int: 0 before the click and 1 after it.
    ASSERT_EQ(comp->IsOn(), 0);
    const QImage off = Render(*comp);
    comp->click();
    ASSERT_EQ(comp->IsOn(), 1);
    const QImage on = Render(*comp);
    // The lamp rectangle, widened by 2 pixels on each side, is left out, so only the rest of the
    // face is counted.
    const QRect lamp =
        CSkinToggleButton::LampRect(comp->size(), QPoint(0, 0)).adjusted(-2, -2, 2, 2);
    int changed = 0, face = 0;
    for (int y = 0; y < off.height(); ++y)
        for (int x = 0; x < off.width(); ++x)
        {
            if (lamp.contains(x, y)) continue;
            ++face;
            // A pixel counts as changed when Near with 24 rejects the two colours. More than half
            // the face must change.
            if (!Near(off.pixelColor(x, y), on.pixelColor(x, y), 24)) ++changed;
        }
    EXPECT_GT(changed, face / 2) << changed << " of " << face;
}
