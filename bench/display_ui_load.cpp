// CPU that the live displays cost while something plays: both signal windows and both level
// meters shown, a two-tone 16-bit stereo signal fed through the live signal path 20 times a
// second for a few seconds. Prints the process CPU without the feeding thread (GUI thread,
// display thread, meter threads) in percent of one core, the GUI thread's share, and the time
// a signal window takes to rebuild its background picture on a resize.
// Usage: display_ui_load [SECONDS [RESIZES]]   (run under a virtual X server or
// QT_QPA_PLATFORM=offscreen)
#include "devices/LiveSignalPath.h"
#include "display/ui/DisplayWindows.h"
#include "display/ui/LevelMeter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double ProcessCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec * 1e-6;
}

class CBenchHost : public ILiveSignalHost
{
public:
    LiveFlags GetLiveFlags() const override
    {
        LiveFlags f;
        f.scopeVisible = true;
        f.spectrumVisible = true;
        return f;
    }
    bool IsPlayerPlaying() const override { return true; }
    int GetPlayerPosition() const override { return 0; }
    void SetPosition(int) override {}
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;

    CBenchHost host;
    CDisplayWindows windows(nullptr, nullptr, nullptr);
    windows.SetAxesForRate(44100, true);
    windows.SetLogDisplay(true);
    windows.ToggleSpectrum();
    windows.ToggleScope();
    QWidget panel;
    panel.resize(470, 130);
    CLevelMeter left(&panel, QPoint(15, 20), 1004);
    CLevelMeter right(&panel, QPoint(245, 20), 1004);
    panel.show();

    CLiveSignalPath path(&host, nullptr);
    path.SetPlotTargets(&windows.Scope(), &windows.Spectrum());
    path.SetMeters(&left.Model(), &right.Model());
    path.StartDisplayThread();

    constexpr int kFrames = 2205; // 50 ms at 44.1 kHz
    std::vector<int16_t> buffer(kFrames * 2);
    std::atomic<bool> run{true};
    double feederCpu = 0.0;
    std::thread feeder(
        [&]
        {
            const double start = ThreadCpuSeconds();
            long frame = 0;
            auto next = std::chrono::steady_clock::now();
            while (run.load())
            {
                for (int i = 0; i < kFrames; ++i, ++frame)
                {
                    const double t = frame / 44100.0;
                    const auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1003 * t) +
                                                        5000 * std::sin(2 * M_PI * 6211 * t));
                    buffer[2 * static_cast<size_t>(i)] = v;
                    buffer[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(v / 2);
                }
                path.OnPlayDisplayBuffer(reinterpret_cast<uint8_t*>(buffer.data()), kFrames,
                                         SampleLayout::Stereo16);
                next += std::chrono::milliseconds(50);
                std::this_thread::sleep_until(next);
            }
            feederCpu = ThreadCpuSeconds() - start;
        });

    // Let the windows settle, then measure.
    auto runFor = [](int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(600);
    const double guiStart = ThreadCpuSeconds();
    const double processStart = ProcessCpuSeconds();
    const int plotsStart = windows.Scope().PlotCount();
    QElapsedTimer wall;
    wall.start();
    runFor(static_cast<int>(seconds * 1000));
    const double elapsed = wall.elapsed() / 1000.0;
    const double gui = ThreadCpuSeconds() - guiStart;
    const double process = ProcessCpuSeconds() - processStart;
    const int plots = windows.Scope().PlotCount() - plotsStart;
    run.store(false);
    feeder.join();

    // Nothing fed: the needles fall back and rest, the windows stay shown.
    runFor(1500);
    const double idleStart = ProcessCpuSeconds();
    runFor(3000);
    const double idle = ProcessCpuSeconds() - idleStart;
    path.StopDisplayThread();
    path.SetMeters(nullptr, nullptr);

    // The feeder ran through the whole window plus the settling time; scale its share.
    const double feederShare = feederCpu * elapsed / (elapsed + 0.6);
    std::printf("displays at %.1f plots/s over %.1f s\n", plots / elapsed, elapsed);
    std::printf("GUI + display + meter threads: %.2f %% of one core (budget 3 %%)\n",
                100.0 * (process - feederShare) / elapsed);
    std::printf("  of which GUI thread:         %.2f %%\n", 100.0 * gui / elapsed);
    std::printf("feeding thread (audio side):   %.2f %%\n", 100.0 * feederShare / elapsed);
    std::printf("idle, windows and meters shown, nothing fed: %.2f %% of one core\n",
                100.0 * idle / 3.0);

    // One paint of each kind, rendered into an image of the window's size.
    auto paintMs = [](QWidget& w)
    {
        QImage target(w.size() * w.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(w.devicePixelRatioF());
        QElapsedTimer t;
        t.start();
        const int n = 200;
        for (int i = 0; i < n; ++i)
            w.render(&target);
        return t.nsecsElapsed() / 1e6 / n;
    };
    std::printf("one paint: spectrum %.3f ms, scope %.3f ms, meter %.3f ms\n",
                paintMs(windows.Spectrum()), paintMs(windows.Scope()), paintMs(left));

    // Background rebuild on resize.
    CSignalWindow& spectrum = windows.Spectrum();
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
    QElapsedTimer rebuild;
    rebuild.start();
    for (int i = 0; i < rounds; ++i)
    {
        spectrum.resize(i % 2 ? QSize(320, 260) : QSize(640, 480));
        app.processEvents();
    }
    QElapsedTimer refresh;
    refresh.start();
    for (int i = 0; i < std::max(rounds, 1); ++i)
        spectrum.Refresh();
    std::printf("background rebuild alone at 640x480: %.3f ms each\n",
                refresh.nsecsElapsed() / 1e6 / std::max(rounds, 1));
    if (rounds > 0)
        std::printf("resize with background rebuild (320x260 <-> 640x480): %.3f ms each\n",
                    rebuild.nsecsElapsed() / 1e6 / rounds);
    return 0;
}
