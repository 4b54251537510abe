// Writes PNG pictures of the file tools: the effects dialog on each of its pages, two pages
// with a run under way, the taper dialog and the excerpt dialog.
// Usage: tessaro-effects-shots OUTPUT_FOLDER   (run under a virtual X server by make screenshots)
#include "display/ui/shots/ShotSupport.h"
#include "effects/ui/EffectsDialog.h"
#include "effects/ui/ExcerptDialog.h"
#include "effects/ui/PitchDialog.h"
#include "effects/ui/TaperDialog.h"
#include "effects/ui/TempoDialog.h"
#include "eq/EqualizerUnit.h"
#include "files/AudioFile.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

namespace
{
// A stereo tone with a slow swell, long enough for a run to be caught half-way.
bool WriteTone(const std::string& path, int seconds)
{
    CAudioFile f;
    // Two channels, 44100 Hz, 16 bits: each pass writes one second as 44100 frames of two samples.
    f.SetFormat(MakeWaveFormat(2, 44100, 16));
    if (f.Open(path, MODE_WAVE_WRITE) != 0) return false;
    std::vector<int16_t> block(44100 * 2);
    for (int s = 0; s < seconds; ++s)
    {
        for (int i = 0; i < 44100; ++i)
        {
            const double t = s + i / 44100.0;
            // The swell factor 0.6 + 0.4*sin(t) stays between 0.2 and 1.0, so samples stay within
            // plus or minus 9000, inside the int16 range.
            const auto v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 331.7 * t) *
                                                (0.6 + 0.4 * std::sin(t)));
            block[2 * i] = v;
            // The right channel is the left one inverted.
            block[2 * i + 1] = static_cast<int16_t>(-v);
        }
        f.WriteSamples16(block.data(), 44100 * 2); // samples, both channels
    }
    return f.Close();
}

// Starts the page's run and waits until its bar is past a third.
bool CatchMidway(CEffectPage* page, int start, int progress)
{
    // click() sends clicked at once, which calls the page's Start handler before the wait begins.
    static_cast<QAbstractButton*>(page->Control(start))->click();
    auto* bar = static_cast<QProgressBar*>(page->Control(progress));
    QElapsedTimer t;
    t.start();
    // Stops waiting once the bar reaches a third of its maximum, the job ends, or 60 s pass. A job
    // that has already ended returns false, which counts as a failed shot.
    while (bar->value() < bar->maximum() / 3 && page->JobRunning() && t.elapsed() < 60000)
        Pump(20);
    return page->JobRunning();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures go to the current directory.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir dir;
    // The take lives in a temporary directory, which QTemporaryDir removes when main returns.
    const std::string take = dir.filePath(QStringLiteral("Session take 3.wav")).toStdString();
    // A 90-second take gives the runs below time to be caught while still going.
    if (!WriteTone(take, 90)) return 1;
    CRecordingMessageSink sink;
    CEqualizerUnit unit(dir.path().toStdString() + "/");
    bool ok = true;
    {
        CEffectsDialog dialog(nullptr, &sink, &unit, QString::fromStdString(take));
        dialog.show();
        const char* names[] = {"effects-pitch.png", "effects-tempo.png", "effects-posteq.png",
                               "effects-reverse.png"};
        // The pages are shot in tab order 0 to 3, matching the order of names.
        for (int i = 0; i < 4; ++i)
        {
            dialog.Tabs()->setCurrentIndex(i);
            Pump(200);
            ok &= Save(dialog, folder, names[i]);
        }

        dialog.Tabs()->setCurrentIndex(CEffectsDialog::kPitchPage);
        auto* interval = static_cast<QAbstractSlider*>(
            dialog.PitchPage()->Control(CPitchDialog::kIntervalSpinId));
        // Moves the interval three steps from its default so that the running shot shows a changed
        // setting.
        for (int i = 0; i < 3; ++i)
            interval->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        static_cast<QLineEdit*>(dialog.PitchPage()->Control(CPitchDialog::kQualityId))
            ->setText(QStringLiteral("8"));
        if (CatchMidway(dialog.PitchPage(), CPitchDialog::kStartId, CPitchDialog::kProgressId))
            ok &= Save(dialog, folder, "effects-pitch-running.png");
        else
            ok = false;
        // The run is cancelled and awaited before the dialog leaves scope, so no job is still
        // running on the destroyed page.
        dialog.PitchPage()->Cancel();
        dialog.PitchPage()->WaitForJob();
    }
    {
        // A new dialog, so the tempo run starts from the page's default settings.
        CEffectsDialog dialog(nullptr, &sink, &unit, QString::fromStdString(take));
        dialog.show();
        dialog.Tabs()->setCurrentIndex(CEffectsDialog::kTempoPage);
        auto* spin =
            static_cast<QAbstractSlider*>(dialog.TempoPage()->Control(CTempoDialog::kIndexSpinId));
        // On CSpinArrows each SingleStepSub counts +1, so these two raise the tempo index by two
        // from kDefaultIndex.
        spin->triggerAction(QAbstractSlider::SliderSingleStepSub);
        spin->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (CatchMidway(dialog.TempoPage(), CTempoDialog::kStartId, CTempoDialog::kProgressId))
            ok &= Save(dialog, folder, "effects-tempo-running.png");
        else
            ok = false;
        dialog.TempoPage()->Cancel();
        dialog.TempoPage()->WaitForJob();
    }
    {
        CTaperDialog taper(nullptr, &sink, QString::fromStdString(take));
        taper.show();
        Pump(200);
        ok &= Save(taper, folder, "taper.png");
    }
    {
        CExcerptDialog excerpt(nullptr, &sink, dir.filePath(QStringLiteral("Best of.wav")),
                               QString::fromStdString(take), 12, 47);
        excerpt.show();
        Pump(200);
        ok &= Save(excerpt, folder, "excerpt.png");
    }
    // Returns 1 if any picture failed to save or any run was not caught half-way.
    return ok ? 0 : 1;
}
