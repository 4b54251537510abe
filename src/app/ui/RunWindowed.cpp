#include "app/ui/RunWindowed.h"

#include "app/RemoteControl.h"
#include "app/SingleInstance.h"
#include "app/StartupOptions.h"
#include "app/ui/MainWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <atomic>

#include <csignal>
#include <cstdio>

namespace
{
std::atomic<bool> gInterrupted{false};
// Only the flag is safe to touch in a signal handler; a timer turns it into the "X" button.
void OnSignal(int)
{
    gInterrupted = true;
}
} // namespace

int RunWindowed(int argc, char** argv, const std::string& commandLine, CSingleInstance& instance)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tessaro"));
    app.setQuitOnLastWindowClosed(false);

    CMainWindow window{CMainController::Options{}};
    CMainController& controller = window.Controller();
    QObject::connect(&window, &CMainWindow::Exited, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    instance.StartServing(
        [&](const std::string& text)
        {
            controller.Invoke([&] { controller.OnJamCommand(text); },
                              std::chrono::milliseconds(CSingleInstance::kWaitMs));
        });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QTimer signalWatch;
    QObject::connect(
        &signalWatch, &QTimer::timeout, &window,
        [&window]
        {
            if (gInterrupted)
                window.close(); // exits as the "X" button: settings saved, engines closed
        });
    signalWatch.start(250);

    // Centred on the primary screen; the window keeps no caption, so the manager won't place it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QRect area = screen->availableGeometry();
        window.move(area.center() -
                    QPoint(CMainWindow::kStandardWidth / 2, CMainWindow::kStandardHeight / 2));
    }
    const StartupOptions startup = StartupOptions::Parse(commandLine);
    window.show();
    window.Open(startup);
    // The remote-control host follows the settings ("Run_TCP", "TCP_Port") on any address.
    CRemoteControl remote(controller);
    window.ConnectRemoteVolume(remote.Target());
    // Remote-control problems show in the tag box and, for whoever started the program from a
    // terminal, on the error stream.
    remote.Target().onTagBoxText = [&window](const std::string& text)
    {
        std::fprintf(stderr, "tessaro: %s\n", text.c_str());
        QMetaObject::invokeMethod(&window, [&window, text] { window.ShowTagBoxMessage(text); });
    };
    remote.ApplySettings(controller.Settings());
    // The configuration dialog's OK: stop, and start again as the new values say.
    window.onRemoteSettingsChanged = [&] { remote.ApplySettings(controller.Settings()); };
    const int rc = app.exec();
    window.onRemoteSettingsChanged = nullptr;
    remote.Target().onTagBoxText = nullptr;
    remote.Stop();
    instance.StopServing();
    return rc;
}
