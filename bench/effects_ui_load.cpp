// The effects dialog's responsiveness while its tools run on a worker: for each page, a run
// over a five-minute 44.1 kHz stereo file, with a 10 ms timer on the GUI thread; prints the run
// time, the longest gap between two ticks (the window's worst stall) and, for a second run
// cancelled after one second, how long the Cancel took to end it.
// Usage: effects_ui_load [SECONDS]   (run under a virtual X server or QT_QPA_PLATFORM=offscreen)
#include "effects/ui/EffectsDialog.h"
#include "effects/ui/PitchDialog.h"
#include "effects/ui/SpinArrows.h"
#include "effects/ui/TempoDialog.h"
#include "eq/EqualizerUnit.h"
#include "files/AudioFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
bool WriteTone(const std::string& path, int seconds)
{
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(2, 44100, 16));
    if (f.Open(path, MODE_WAVE_WRITE) != 0) return false;
    std::vector<int16_t> block(44100 * 2);
    for (int s = 0; s < seconds; ++s)
    {
        for (int i = 0; i < 44100; ++i)
        {
            const double t = s + i / 44100.0;
            block[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.7 * t));
            block[2 * i + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 659.3 * t));
        }
        f.WriteSamples16(block.data(), 44100 * 2); // samples, both channels
    }
    return f.Close();
}

struct Measure
{
    double runSeconds = 0;
    double worstGapMs = 0;
    double cancelMs = -1;
    qint64 worstAt = 0; // ms after Start
};

// Runs the page's Start once to the end (or until cancelAfterMs) while timing the GUI thread.
Measure RunPage(CEffectsDialog& dialog, int page, int startId, int cancelAfterMs)
{
    Measure m;
    dialog.Tabs()->setCurrentIndex(page);
    CEffectPage* p = dialog.Page(page);
    QElapsedTimer gap, run, cancel;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout,
                     [&]
                     {
                         const double g = gap.nsecsElapsed() / 1e6;
                         if (g > m.worstGapMs) m.worstAt = run.elapsed();
                         m.worstGapMs = std::max(m.worstGapMs, g);
                         gap.restart();
                     });
    gap.start();
    run.start();
    tick.start();
    static_cast<QAbstractButton*>(p->Control(startId))->click();
    bool cancelled = false;
    while (p->JobRunning())
    {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (cancelAfterMs >= 0 && !cancelled && run.elapsed() >= cancelAfterMs)
        {
            cancelled = true;
            cancel.start();
            p->Cancel();
        }
    }
    tick.stop();
    m.runSeconds = run.elapsed() / 1000.0;
    if (cancelled) m.cancelMs = cancel.elapsed();
    return m;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 300;
    QTemporaryDir dir;
    const std::string input = dir.filePath(QStringLiteral("long.wav")).toStdString();
    if (!WriteTone(input, seconds)) return 1;
    CRecordingMessageSink sink;
    CEqualizerUnit unit(dir.path().toStdString() + "/");
    unit.SetEqEnabled(true);
    unit.SetCompressorEnabled(true);
    unit.SetLimiterEnabled(true);

    struct Page
    {
        const char* name;
        int index;
        int start;
    };
    const Page pages[] = {
        {"pitch (q 2, -3 semitones)", CEffectsDialog::kPitchPage, 1010},
        {"tempo (75 %, q 2)", CEffectsDialog::kTempoPage, 1014},
        {"post-equalization (eq, compressor, limiter)", CEffectsDialog::kPostEqPage, 1010},
        {"reversal", CEffectsDialog::kReversePage, 1010}};
    std::printf("%d s of 44.1 kHz stereo\n%-46s %9s %14s %12s\n", seconds, "page", "run (s)",
                "worst gap (ms)", "cancel (ms)");
    for (const Page& page : pages)
    {
        Measure full, stopped;
        for (int pass = 0; pass < 2; ++pass)
        {
            CEffectsDialog dialog(nullptr, &sink, &unit, QString::fromStdString(input));
            dialog.show();
            // The window's first paint (fonts, button faces) is opening a window, not the
            // tool's run.
            QElapsedTimer warm;
            warm.start();
            while (warm.elapsed() < 300)
                QApplication::processEvents(QEventLoop::AllEvents, 10);
            if (page.index == CEffectsDialog::kPitchPage)
                static_cast<CSpinArrows*>(
                    dialog.PitchPage()->Control(CPitchDialog::kIntervalSpinId))
                    ->SetPosition(-3);
            if (page.index == CEffectsDialog::kTempoPage)
                static_cast<CSpinArrows*>(dialog.TempoPage()->Control(CTempoDialog::kIndexSpinId))
                    ->SetPosition(3);
            (pass == 0 ? full : stopped) =
                RunPage(dialog, page.index, page.start, pass ? 1000 : -1);
        }
        std::printf("%-46s %9.1f %14.1f %12.0f   (at %lld ms / %lld ms)\n", page.name,
                    full.runSeconds, std::max(full.worstGapMs, stopped.worstGapMs),
                    stopped.cancelMs, static_cast<long long>(full.worstAt),
                    static_cast<long long>(stopped.worstAt));
    }
    return 0;
}
