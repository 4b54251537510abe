// The GUI thread while "Converting File..." works: a 10 ms timer ticks on the GUI thread for
// the whole conversion of a long file, and the longest gap between two ticks shows how long
// the window was ever unresponsive (aim: below 50 ms). For contrast the same conversion is
// also run on the GUI thread itself, as a dialog without a worker would.
// Usage: convert_ui_load INPUT.wav OUTPUT.mp3 "<seven numbers>"
//        (run under a virtual X server or QT_QPA_PLATFORM=offscreen)
#include "convert/FileConverter.h"
#include "convert/ui/ConvertDialog.h"
#include "core/MessageSink.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
struct Gaps
{
    std::vector<qint64> gaps; // microseconds between ticks
    qint64 last = -1;
    qint64 worstAt = 0; // when the longest gap ended, microseconds from the start
    QElapsedTimer clock;
    void Tick()
    {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (last >= 0)
        {
            if (gaps.empty() || now - last > *std::max_element(gaps.begin(), gaps.end()))
                worstAt = now;
            gaps.push_back(now - last);
        }
        last = now;
    }
    void Report(const char* what, qint64 wallMs)
    {
        std::sort(gaps.begin(), gaps.end());
        const double maxMs = gaps.empty() ? wallMs : gaps.back() / 1000.0;
        const double p99 = gaps.empty() ? wallMs : gaps[gaps.size() * 99 / 100] / 1000.0;
        std::printf("%-28s wall %6lld ms  ticks %6zu  longest gap %7.1f ms (ending at %6.0f ms)  "
                    "p99 %6.1f ms\n",
                    what, static_cast<long long>(wallMs), gaps.size(), maxMs, worstAt / 1000.0,
                    p99);
    }
};
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: convert_ui_load INPUT.wav OUTPUT.mp3 \"<seven numbers>\"\n");
        return 2;
    }
    CAudioFormat format;
    format.ScanText(argv[3]);
    CRecordingMessageSink sink;

    {
        Gaps g;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { g.Tick(); });
        CConvertDialog dialog(nullptr, &sink, argv[1], argv[2], format);
        // The window's first paint (fonts, button faces) is opening a window, not converting.
        dialog.show();
        QElapsedTimer warm;
        warm.start();
        while (warm.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        g.clock.start();
        timer.start();
        dialog.Start();
        dialog.exec(); // closes itself when the conversion ends
        timer.stop();
        g.Report("worker thread (the dialog)", g.clock.elapsed());
        if (dialog.ResultCode() != 0)
        {
            std::fprintf(stderr, "conversion failed: %s\n",
                         CFileConverter::GetErrorText(dialog.ResultCode()).c_str());
            return 1;
        }
    }
    {
        // The same work on the GUI thread: the timer cannot tick until it is over.
        Gaps g;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { g.Tick(); });
        CFileConverter engine;
        JobCallbacks job;
        job.sink = &sink;
        engine.inputName = argv[1];
        engine.outputName = argv[2];
        engine.outputFormat = format;
        g.clock.start();
        timer.start();
        QTimer::singleShot(20,
                           [&]
                           {
                               engine.Convert(job);
                               QTimer::singleShot(20, &app, &QApplication::quit);
                           });
        app.exec();
        g.Report("GUI thread (no worker)", g.clock.elapsed());
    }
    return sink.Entries().empty() ? 0 : 1;
}
