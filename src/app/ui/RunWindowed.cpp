#include "app/ui/RunWindowed.h"

#include "app/RemoteControl.h"
#include "app/SingleInstance.h"
#include "app/StartupOptions.h"
#include "app/ui/AboutBox.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MprisService.h"
#include "core/Version.h"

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
// Only the flag is safe to touch in a signal handler.
void OnSignal(int)
{
    gInterrupted = true;
}
} // namespace

void ExitOnSignals(CMainWindow& window)
{
    gInterrupted = false;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    auto* watch = new QTimer(&window);
    QObject::connect(watch, &QTimer::timeout, &window,
                     [&window]
                     {
                         if (gInterrupted.exchange(false)) window.close();
                     });
    watch->start(250);
}

int RunWindowed(int argc, char** argv, const std::string& commandLine, CSingleInstance& instance)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tessaro"));
    app.setApplicationVersion(QString::fromUtf8(kTessaroVersion));
    app.setWindowIcon(CAboutBox::ProgramIcon()); // every window, the dialogs included
    app.setQuitOnLastWindowClosed(false);

    CMainWindow window{CMainController::Options{}};
    CMainController& controller = window.Controller();
    QObject::connect(&window, &CMainWindow::Exited, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    instance.StartServing(
        [&](const std::string& text)
        {
            return controller.Invoke([&] { controller.OnJamCommand(text); },
                                     std::chrono::milliseconds(CSingleInstance::kWaitMs));
        });
    ExitOnSignals(window);
    const StartupOptions startup = StartupOptions::Parse(commandLine);
    window.show();
    window.Open(startup); // moves it to its saved place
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
    // The desktop's media keys and controls, on this thread as the buttons are.
    CMprisService mpris(
        controller,
        CMprisService::Hooks{remote.Target().readVolume, remote.Target().onVolume, true},
        QDBusConnection::sessionBus());
    if (const QString why = mpris.Publish(); !why.isEmpty())
        std::fprintf(stderr, "tessaro: %s\n", why.toUtf8().constData());
    else
        mpris.Attach();
    const int rc = app.exec();
    mpris.Detach();
    window.onRemoteSettingsChanged = nullptr;
    remote.Target().onTagBoxText = nullptr;
    remote.Stop();
    instance.StopServing();
    return rc;
}
