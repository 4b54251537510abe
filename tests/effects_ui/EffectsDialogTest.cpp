/*
 * Tests CEffectsDialog, a four-tab dialog whose effect pages (pitch, tempo, post-equalization,
 * reversal) all start on one working file. Each test builds a Fixture, which first writes a stereo
 * tone and then creates the dialog with a recording sink and an equalizer unit rooted in the
 * temporary directory. Tests drive the page controls by typing, clicking and stepping spin arrows,
 * and wait for a page's background job. They then check control texts, sink messages, log text,
 * the dialog result and the files left behind. Outputs made through the pages are compared byte
 * for byte with direct calls of each tool.
 */
#include "effects/ui/EffectsDialog.h"
#include "EffectTestUtil.h"
#include "EffectsUiSupport.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "effects/PitchEffect.h"
#include "effects/PostEq.h"
#include "effects/ReverseEffect.h"
#include "effects/TempoEffect.h"
#include "effects/ui/PitchDialog.h"
#include "effects/ui/PostEqDialog.h"
#include "effects/ui/ReverseDialog.h"
#include "effects/ui/SpinArrows.h"
#include "effects/ui/TempoDialog.h"
#include "eq/EqualizerUnit.h"

#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// Members are initialised in declaration order: dir, input, written, sink, unit, dialog. So the
// tone file is written before the dialog reads it, even though written is set in the constructor's
// initialiser list.
struct Fixture
{
    // By default the tone is 2 s at 22050 Hz, 16-bit stereo, at 441.7 Hz.
    explicit Fixture(double seconds = 2.0, int rate = 22050)
        : written(WriteTone(input, 2, rate, 16, static_cast<uint32_t>(seconds * rate), 441.7, 0.4))
    {
    }
    CTempDir dir;
    std::string input = dir.File("take.wav");
    bool written; // before the dialog, which looks at the file when it opens
    CRecordingMessageSink sink;
    // The unit is given the temporary directory's path with a trailing slash.
    CEqualizerUnit unit{dir.Path() + "/"};
    CEffectsDialog dialog{nullptr, &sink, &unit, Q(input)};
};

// Treats the spin control as a QScrollBar. A positive delta sends a single step sub, which the
// tests below read as one step up: the interval rises by a semitone and the tempo index by one.
void Step(QWidget* spin, int delta)
{
    static_cast<QScrollBar*>(spin)->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                            : QAbstractSlider::SliderSingleStepAdd);
}
} // namespace

TEST(EffectsDialogTest, OpensWithFourPagesOnTheWorkingFile)
{
    Fixture f(3.0);
    QTabWidget* tabs = f.dialog.Tabs();
    ASSERT_EQ(tabs->count(), 4);
    const char* titles[] = {"Pitch Adjustment", "Tempo Adjustment", "Post Equalize and Compress",
                            "Reversal"};
    const char* suffixes[] = {"_newpitch.wav", "_newtempo.wav", "_newEQ.wav", "_reverse.wav"};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(titles[i]));
        CEffectPage* page = f.dialog.Page(i);
        EXPECT_EQ(TextOf(page->Control(CEffectPage::kInputId)), Q(f.input));
        // Each output name is the input stem "take" plus the page's own suffix, in the same
        // folder.
        EXPECT_EQ(TextOf(page->Control(CEffectPage::kOutputId)),
                  Q(f.dir.File(std::string("take") + suffixes[i])));
    }
    CPitchDialog* pitch = f.dialog.PitchPage();
    EXPECT_EQ(TextOf(pitch->Control(CPitchDialog::kQualityId)), "2");
    EXPECT_EQ(TextOf(pitch->Control(CPitchDialog::kIntervalId)), "0");
    // The ratio is shown with six decimals.
    EXPECT_EQ(TextOf(pitch->Control(CPitchDialog::kRatioId)), "1.000000");
    EXPECT_EQ(pitch->Quality(), 2);
    CTempoDialog* tempo = f.dialog.TempoPage();
    EXPECT_EQ(TextOf(tempo->Control(CTempoDialog::kQualityId)), "2");
    EXPECT_EQ(TextOf(tempo->Control(CTempoDialog::kTempoId)), "100%");
    // A 3 s file at 100 % shows the same old and new time.
    EXPECT_EQ(TextOf(tempo->Control(CTempoDialog::kOldTimeId)), " 00:00:03");
    EXPECT_EQ(TextOf(tempo->Control(CTempoDialog::kNewTimeId)), " 00:00:03");
    // The log is hidden at first. isVisibleTo is used because the dialog itself is never shown
    // here.
    EXPECT_FALSE(tempo->Control(CTempoDialog::kLogId)->isVisibleTo(tempo));
    // The post-equalization bar counts to 1000. The reversal bar stays disabled until a run.
    EXPECT_EQ(static_cast<QProgressBar*>(f.dialog.PostEqPage()->Control(CPostEqDialog::kProgressId))
                  ->maximum(),
              1000);
    EXPECT_FALSE(f.dialog.ReversePage()->Control(CReverseDialog::kProgressId)->isEnabled());
}

TEST(EffectsDialogTest, PitchBoxesFollowEachOther)
{
    struct Row
    {
        const char* name;
        int box;
        const char* typed;
        float ratio;
        const char* interval; // nullptr: not checked
        const char* ratioText;
    };
    // The ratio is 2^(interval/12), so 12 gives 2 and 1 gives 1.059463, and an interval beyond ±12
    // falls back to 0. A typed ratio is clamped to 0.5..2, and the interval box then shows
    // 12·log2(ratio) with three decimals, so 1.5 gives 7.020.
    const Row rows[] = {
        {"octave up", CPitchDialog::kIntervalId, "12", 2.0f, nullptr, "2.000000"},
        {"octave down", CPitchDialog::kIntervalId, "-12", 0.5f, nullptr, "0.500000"},
        {"interval out of range is 0", CPitchDialog::kIntervalId, "13", 1.0f, nullptr, "1.000000"},
        {"semitone", CPitchDialog::kIntervalId, "1", 1.059463f, nullptr, "1.059463"},
        {"ratio clamped high", CPitchDialog::kRatioId, "3", 2.0f, "12.000", "2.000000"},
        {"ratio clamped low", CPitchDialog::kRatioId, "0.1", 0.5f, "-12.000", "0.500000"},
        {"ratio kept as typed", CPitchDialog::kRatioId, "1.5", 1.5f, "7.020", "1.500000"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f;
        CPitchDialog* page = f.dialog.PitchPage();
        QWidget* box = page->Control(row.box);
        Type(box, row.typed);
        // The typed value only takes effect, updating the other box, when focus leaves the box.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(box, &out);
        EXPECT_NEAR(page->Ratio(), row.ratio, 1e-6);
        if (row.interval)
        {
            EXPECT_EQ(TextOf(page->Control(CPitchDialog::kIntervalId)), row.interval);
        }
        EXPECT_EQ(TextOf(page->Control(CPitchDialog::kRatioId)), row.ratioText);
    }

    Fixture f;
    CPitchDialog* page = f.dialog.PitchPage();
    // Quality accepts 1 to 8. Anything else, including 9, 0 or text, gives 4 rather than keeping
    // the previous value.
    for (auto [typed, quality] : {std::pair{"8", 8}, {"9", 4}, {"0", 4}, {"x", 4}, {"1", 1}})
    {
        Type(page->Control(CPitchDialog::kQualityId), typed);
        EXPECT_EQ(page->Quality(), quality) << typed;
    }
    // The arrows step the interval by a semitone and the ratio follows.
    Step(page->Control(CPitchDialog::kIntervalSpinId), +1);
    Step(page->Control(CPitchDialog::kIntervalSpinId), +1);
    EXPECT_EQ(TextOf(page->Control(CPitchDialog::kIntervalId)), "2");
    // Two semitones up gives 2^(2/12) = 1.122462.
    EXPECT_EQ(TextOf(page->Control(CPitchDialog::kRatioId)), "1.122462");
}

TEST(EffectsDialogTest, TempoArrowsSetTheTempoAndPlayTimes)
{
    // 8 s at 8000 Hz. One step down goes from index 4 to 3, so the new time is trunc(8·4/3) = 10
    // s. Ten steps up stop at index 8, giving 8·1/2 = 4 s.
    Fixture f(8.0, 8000);
    CTempoDialog* page = f.dialog.TempoPage();
    QWidget* spin = page->Control(CTempoDialog::kIndexSpinId);
    Step(spin, -1); // 75 %
    EXPECT_EQ(TextOf(page->Control(CTempoDialog::kTempoId)), " 75%");
    EXPECT_EQ(TextOf(page->Control(CTempoDialog::kNewTimeId)), " 00:00:10");
    for (int i = 0; i < 10; ++i)
        Step(spin, +1);
    EXPECT_EQ(page->TempoIndex(), 8);
    EXPECT_EQ(TextOf(page->Control(CTempoDialog::kTempoId)), "200%");
    EXPECT_EQ(TextOf(page->Control(CTempoDialog::kNewTimeId)), " 00:00:04");
    // A name that opens nothing shows unknown times.
    Type(page->Control(CEffectPage::kInputId), Q(f.dir.File("none.wav")));
    EXPECT_EQ(TextOf(page->Control(CTempoDialog::kOldTimeId)), "??:??:??");
    EXPECT_EQ(TextOf(page->Control(CEffectPage::kOutputId)), Q(f.dir.File("none_newtempo.wav")));
}

// Each page, run from its Start button, writes what its tool writes when called directly,
// and closes the dialog with OK.
TEST(EffectsDialogTest, EachPageProducesItsToolsOutput)
{
    struct Row
    {
        const char* name;
        int page;
        std::function<void(CEffectsDialog&)> set;
        std::function<int(const std::string& in, const std::string& out, CEqualizerUnit&)> direct;
    };
    // Each set step puts its page into the state the direct call reproduces. For tempo, two steps
    // up from 100 % reach index 6 (150 %). The post-equalization and reversal pages keep their
    // defaults.
    const Row rows[] = {
        {"pitch", CEffectsDialog::kPitchPage,
         [](CEffectsDialog& d) { Type(d.PitchPage()->Control(CPitchDialog::kIntervalId), "-5"); },
         [](const std::string& in, const std::string& out, CEqualizerUnit&)
         {
             CPitchEffect e;
             e.input = in;
             e.output = out;
             e.quality = 2;
             e.ratio = CPitchEffect::RatioFromInterval(-5);
             return e.Run({});
         }},
        {"tempo", CEffectsDialog::kTempoPage,
         [](CEffectsDialog& d)
         {
             for (int i = 0; i < 2; ++i)
                 Step(d.TempoPage()->Control(CTempoDialog::kIndexSpinId), +1);
         },
         [](const std::string& in, const std::string& out, CEqualizerUnit&)
         {
             CTempoEffect e;
             e.input = in;
             e.output = out;
             e.quality = 2;
             e.tempoIndex = 6;
             return e.Run({});
         }},
        {"post-equalization", CEffectsDialog::kPostEqPage, [](CEffectsDialog&) {},
         [](const std::string& in, const std::string& out, CEqualizerUnit& unit)
         { return PostEqualize(&unit, in, out, false); }},
        {"reversal", CEffectsDialog::kReversePage, [](CEffectsDialog&) {},
         [](const std::string& in, const std::string& out, CEqualizerUnit&)
         {
             CReverseEffect e;
             e.input = in;
             e.output = out;
             return e.Run({});
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f;
        // Enabling the limiter makes post-equalization filter the blocks rather than copy them.
        f.unit.SetLimiterEnabled(true);
        f.dialog.Tabs()->setCurrentIndex(row.page);
        row.set(f.dialog);
        CEffectPage* page = f.dialog.Page(row.page);
        const std::string out = page->OutputName().toStdString();
        // The tempo page has its own Start id; the other three pages are addressed through
        // CPitchDialog::kStartId.
        Click(page->Control(row.page == CEffectsDialog::kTempoPage ? CTempoDialog::kStartId
                                                                   : CPitchDialog::kStartId));
        // The job may already have finished and accepted the dialog by the time this is checked.
        EXPECT_TRUE(page->JobRunning() || f.dialog.result() == QDialog::Accepted);
        page->WaitForJob();
        EXPECT_EQ(f.dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(f.sink.Texts().empty());

        const std::string direct = f.dir.File("direct.wav");
        ASSERT_EQ(row.direct(f.input, direct, f.unit), kEffectDone);
        const QByteArray made = Bytes(out);
        // More than the 44 bytes of a canonical WAVE header, so samples were written.
        EXPECT_GT(made.size(), 44);
        EXPECT_TRUE(made == Bytes(direct));
    }
}

TEST(EffectsDialogTest, RefusalsShowTheirMessagesAndLogs)
{
    struct Row
    {
        const char* name;
        int page;
        std::function<void(Fixture&)> set;
        std::vector<std::string> messages;
        const char* log; // the tempo page's log, else nullptr
        bool closes;
    };
    // The current tab is set before a row's set is called, so this always types into the page
    // under test.
    auto missingInput = [](Fixture& f)
    {
        CEffectPage* page = f.dialog.Page(f.dialog.Tabs()->currentIndex());
        Type(page->Control(CEffectPage::kInputId), Q(f.dir.File("gone.wav")));
    };
    // The pitch rows close the dialog as accepted even when refusing, while the other pages stay
    // open. Tempo log lines are joined by "\n", and the "\r\n" inside a line also shows as "\n".
    const Row rows[] = {
        {"pitch without input",
         CEffectsDialog::kPitchPage,
         [&](Fixture& f)
         {
             missingInput(f);
             Type(f.dialog.PitchPage()->Control(CPitchDialog::kIntervalId), "3");
         },
         {"Unable to open input file."},
         nullptr,
         true},
        {"pitch near ratio 1 does nothing",
         CEffectsDialog::kPitchPage,
         [](Fixture& f) { Type(f.dialog.PitchPage()->Control(CPitchDialog::kRatioId), "1.04"); },
         {},
         nullptr,
         true},
        {"tempo 100 %",
         CEffectsDialog::kTempoPage,
         [](Fixture&) {},
         {},
         "Starting Tempo Conversion\nNo change requested,\nso quitting.",
         false},
        {"tempo without input",
         CEffectsDialog::kTempoPage,
         [&](Fixture& f)
         {
             missingInput(f);
             // Leaving 100 % lets the run get as far as opening the input.
             Step(f.dialog.TempoPage()->Control(CTempoDialog::kIndexSpinId), -1);
         },
         {},
         "Starting Tempo Conversion\nResampling...\nFailed to open input\nfile, aborting.",
         false},
        {"tempo without pitch correction",
         CEffectsDialog::kTempoPage,
         [](Fixture& f)
         {
             Step(f.dialog.TempoPage()->Control(CTempoDialog::kIndexSpinId), -1);
             // This run writes its output, so the check below skips rows whose names contain
             // "correction".
             Click(f.dialog.TempoPage()->Control(CTempoDialog::kNoPitchId));
         },
         {},
         "Starting Tempo Conversion\nResampling...\nNo pitch correction,\nprocess completed.",
         false},
        {"post-equalization without input",
         CEffectsDialog::kPostEqPage,
         missingInput,
         {kPostEqInputText},
         nullptr,
         false},
        {"reversal without input",
         CEffectsDialog::kReversePage,
         missingInput,
         {"Unable to open input file."},
         nullptr,
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f;
        f.dialog.Tabs()->setCurrentIndex(row.page);
        row.set(f);
        CEffectPage* page = f.dialog.Page(row.page);
        const std::string out = page->OutputName().toStdString();
        Click(page->Control(row.page == CEffectsDialog::kTempoPage ? CTempoDialog::kStartId
                                                                   : CPitchDialog::kStartId));
        page->WaitForJob();
        EXPECT_EQ(f.sink.Texts(), row.messages);
        if (row.log)
        {
            EXPECT_EQ(f.dialog.TempoPage()->LogText(), QString::fromUtf8(row.log));
        }
        // 0 is the result of a dialog that was never accepted.
        EXPECT_EQ(f.dialog.result(), row.closes ? QDialog::Accepted : 0);
        // The page is usable again after a run that left it open.
        EXPECT_TRUE(page->Control(CEffectPage::kInputId)->isEnabled());
        if (std::string(row.name).find("correction") == std::string::npos)
        {
            EXPECT_FALSE(fs::exists(out));
        }
    }

    // No equalizer unit: the page says so and stays open.
    CTempDir dir;
    CRecordingMessageSink sink;
    // No unit is given and x.wav was never written, yet only the no-unit message appears.
    CEffectsDialog dialog(nullptr, &sink, nullptr, Q(dir.File("x.wav")));
    Click(dialog.PostEqPage()->Control(CPostEqDialog::kStartId));
    dialog.PostEqPage()->WaitForJob();
    EXPECT_EQ(sink.Texts(), std::vector<std::string>{kPostEqNoUnitText});
    EXPECT_EQ(dialog.result(), 0);
}

// Cancel (or the close box) while a tool runs stops it quickly, leaves no output behind and
// the input as it was.
TEST(EffectsDialogTest, CancelMidwayRemovesThePartialOutput)
{
    struct Row
    {
        const char* name;
        int page;
        bool overwrite;
        bool closeBox = false;
    };
    const Row rows[] = {
        {"pitch", CEffectsDialog::kPitchPage, false},
        {"pitch in place", CEffectsDialog::kPitchPage, true},
        {"tempo", CEffectsDialog::kTempoPage, false},
        {"tempo by the close box", CEffectsDialog::kTempoPage, false, true},
        {"post-equalization in place", CEffectsDialog::kPostEqPage, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // 120 s at 44100 Hz keeps the tool running long enough for the cancel to land mid-run.
        // Quality 8 lengthens pitch and tempo runs further.
        Fixture f(120.0, 44100);
        const QByteArray before = Bytes(f.input);
        f.dialog.Tabs()->setCurrentIndex(row.page);
        CEffectPage* page = f.dialog.Page(row.page);
        int start = CPitchDialog::kStartId, progress = CPitchDialog::kProgressId;
        if (row.page == CEffectsDialog::kPitchPage)
        {
            Type(page->Control(CPitchDialog::kQualityId), "8");
            Type(page->Control(CPitchDialog::kIntervalId), "7");
            if (row.overwrite) Click(page->Control(CPitchDialog::kOverwriteId));
        }
        else if (row.page == CEffectsDialog::kTempoPage)
        {
            Type(page->Control(CTempoDialog::kQualityId), "8");
            Step(page->Control(CTempoDialog::kIndexSpinId), -1);
            start = CTempoDialog::kStartId;
        }
        else
        {
            // With every function of the unit off the run is a plain copy that ends before a
            // click can land; switched on, it filters every block.
            f.unit.SetEqEnabled(true);
            f.unit.SetCompressorEnabled(true);
            f.unit.SetLimiterEnabled(true);
            Click(page->Control(CPostEqDialog::kOverwriteId));
            // Writing in place disables the output name.
            EXPECT_FALSE(page->Control(CEffectPage::kOutputId)->isEnabled());
            progress = CPostEqDialog::kProgressId;
        }
        const std::string out = page->OutputName().toStdString();
        Click(page->Control(start));
        ASSERT_TRUE(page->JobRunning());
        // Tabs and Start wait while the tool runs.
        EXPECT_FALSE(f.dialog.Tabs()->tabBar()->isEnabled());
        EXPECT_FALSE(page->Control(start)->isEnabled());
        auto* bar = static_cast<QProgressBar*>(page->Control(progress));
        // Waits up to 60 s for the first progress, then requires the job still to be running, so
        // the cancel really interrupts it.
        ASSERT_TRUE(PumpUntil([&] { return bar->value() > 0 || !page->JobRunning(); }, 60000));
        ASSERT_TRUE(page->JobRunning()) << "the run ended before it could be cancelled";
        if (row.closeBox)
        {
            f.dialog.show();
            EXPECT_FALSE(f.dialog.close()) << "the dialog waits for the tool to stop";
        }
        else
            Click(f.dialog.findChild<QWidget*>("c1"));
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(PumpUntil([&] { return !page->JobRunning(); }, 10000));
        // The stop has to come within 5 s of the cancel.
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(f.dialog.result(), QDialog::Rejected);
        // The input is byte-identical afterwards, in-place rows included.
        EXPECT_TRUE(Bytes(f.input) == before);
        if (!row.overwrite)
        {
            EXPECT_FALSE(fs::exists(out));
        }
        // Nothing else is left in the folder: no work or temporary files.
        int files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(f.dir.Path()))
            ++files;
        // Only the input file remains in the folder.
        EXPECT_EQ(files, 1);
    }
}

TEST(EffectsDialogTest, TabsShowOnePageAtOnePlaceAndKeysEndOnlySomePages)
{
    Fixture f;
    f.dialog.show();
    QTabWidget* tabs = f.dialog.Tabs();
    QRect place;
    for (int i = 0; i < 4; ++i)
    {
        tabs->setCurrentIndex(i);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(f.dialog.Page(j)->isVisible(), i == j) << i << " " << j;
        if (i == 0) place = f.dialog.Page(i)->geometry();
        EXPECT_EQ(f.dialog.Page(i)->geometry(), place);
    }
    // Enter does not end the dialog on the pitch and tempo pages; Escape does, there too.
    for (int i : {CEffectsDialog::kPitchPage, CEffectsDialog::kTempoPage})
    {
        tabs->setCurrentIndex(i);
        // Return leaves the dialog open on the pitch and tempo pages. Escape afterwards rejects
        // and hides it.
        QTest::keyClick(&f.dialog, Qt::Key_Return);
        EXPECT_TRUE(f.dialog.isVisible()) << i;
    }
    QTest::keyClick(&f.dialog, Qt::Key_Escape);
    EXPECT_FALSE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.result(), QDialog::Rejected);
}
