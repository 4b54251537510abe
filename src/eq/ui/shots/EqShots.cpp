// Writes PNG pictures of the equalizer window: "Flat", a shaped profile, the same with an
// unsaved change and A/B bypass, expanded with the
// output meters moving while audio goes through the unit, and the editor dialog.
// Usage: tessaro-eq-shots OUTPUT_FOLDER   (run under a virtual X server by make screenshots)
#include "eq/EqualizerUnit.h"
#include "eq/ui/EqEditorDialog.h"
#include "eq/ui/EqualizerWindow.h"

#include "display/ui/shots/ShotSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir profiles;
    CEqualizerUnit unit(profiles.path().toStdString() + "/");
    bool ok = true;
    {
        CEqualizerWindow window(unit);
        window.show();
        Pump(300);
        ok &= Save(window, folder, "eq-flat.png");

        const int shape[15] = {30, 35, 42, 48, 55, 60, 58, 50, 44, 40, 36, 34, 38, 45, 50};
        for (int i = 0; i < 15; ++i)
            unit.SetBandPosition(i, shape[i]);
        unit.SetEqEnabled(true);
        unit.SetCompressorEnabled(true);
        unit.SetCompGainPosition(35);
        unit.NewProfile("Vocal Presence");
        window.ControlsChanged();
        Pump(200);
        ok &= Save(window, folder, "eq-shaped.png");

        // An unsaved change marks the name; A/B dims the curve.
        unit.SetBandPosition(3, 20);
        unit.SetBypass(true);
        window.ControlsChanged();
        Pump(200);
        ok &= Save(window, folder, "eq-modified-bypassed.png");
        unit.SetBypass(false);
        unit.SetBandPosition(3, 48);
        window.ControlsChanged();

        window.ToggleExpanded();
        std::atomic<bool> stop{false};
        std::thread audio(
            [&]
            {
                std::vector<int16_t> block(CEqualizerUnit::kBlockLength * 2);
                double phase = 0;
                while (!stop)
                {
                    for (int i = 0; i < CEqualizerUnit::kBlockLength; ++i)
                    {
                        const double s = std::sin(phase) * (0.4 + 0.3 * std::sin(phase * 0.0007));
                        phase += 2 * M_PI * 441.7 / 44100.0;
                        block[2 * i] = static_cast<int16_t>(s * 20000);
                        block[2 * i + 1] = static_cast<int16_t>(s * 12000);
                    }
                    unit.ProcessStereo16(block.data());
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
            });
        Pump(1500);
        ok &= Save(window, folder, "eq-expanded.png");
        stop = true;
        audio.join();

        CEqEditorDialog editor(unit.GetProfile(), &window);
        editor.show();
        Pump(200);
        ok &= Save(editor, folder, "eq-editor.png");
    }
    return ok ? 0 : 1;
}
