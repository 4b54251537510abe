// The equalizer window's costs while audio flows through the unit: the time from a band
// slider's mouse move to the redesigned filter being in place (median and 95th percentile,
// the next block then uses it), and the GUI thread's CPU while a slider is dragged without a
// pause at 60 moves a second, in percent of one core.
// Usage: eq_ui_load [SECONDS]   (run under a virtual X server or QT_QPA_PLATFORM=offscreen)
#include "eq/EqualizerUnit.h"
#include "eq/ui/BitmapSlider.h"
#include "eq/ui/EqualizerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

void Send(QWidget* w, QEvent::Type type, int y)
{
    const QPoint at(w->width() / 2, y);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    QTemporaryDir dir;
    CEqualizerUnit unit(dir.path().toStdString() + "/");
    CEqualizerWindow window(unit);
    window.show();
    unit.SetEqEnabled(true);

    // Audio in real time: one 1024-frame stereo block every 23 ms.
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            std::vector<int16_t> block(CEqualizerUnit::kBlockLength * 2);
            double phase = 0;
            auto next = std::chrono::steady_clock::now();
            while (!stop)
            {
                for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
                {
                    const auto s = static_cast<int16_t>(12000 * std::sin(phase));
                    phase += 2 * M_PI * 997.3 / 44100.0;
                    block[2 * i] = block[2 * i + 1] = s;
                }
                unit.ProcessStereo16(block.data());
                next += std::chrono::microseconds(23220);
                std::this_thread::sleep_until(next);
            }
        });

    CBitmapSlider* s = window.BandSlider(7);
    std::vector<double> latencyUs;
    Send(s, QEvent::MouseButtonPress, s->KnobCentre(50));
    const double cpu0 = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    int k = 0;
    while (wall.elapsed() < seconds * 1000)
    {
        const int target = 50 + static_cast<int>(40 * std::sin(k++ * 0.05));
        QElapsedTimer t;
        t.start();
        Send(s, QEvent::MouseMove, s->KnobCentre(target));
        latencyUs.push_back(t.nsecsElapsed() * 1e-3);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        while (std::chrono::steady_clock::now() < until)
        {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double elapsed = wall.elapsed() * 1e-3;
    Send(s, QEvent::MouseButtonRelease, s->KnobCentre(50));
    stop = true;
    audio.join();

    std::sort(latencyUs.begin(), latencyUs.end());
    const auto at = [&](double q)
    { return latencyUs[static_cast<size_t>(q * (latencyUs.size() - 1))]; };
    std::printf("slider move to new filter: median %.0f us, p95 %.0f us (%zu moves)\n", at(0.5),
                at(0.95), latencyUs.size());
    std::printf("GUI thread while dragging at 60 moves/s: %.1f %% of one core\n",
                100.0 * cpu / elapsed);
    return 0;
}
