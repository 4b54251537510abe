// The program without windows (see HeadlessRun.h).
#include "app/HeadlessRun.h"

#include "app/MainController.h"
#include "app/RemoteControl.h"
#include "app/SingleInstance.h"
#include "app/StartupOptions.h"
#include "core/SettingsStore.h"
#include "core/TerminalText.h"
#include "desktop/MixerSliders.h"
#include "remote/HeadlessOptions.h"
#include "remote/RemoteDialogue.h"
#include "remote/TerminationSignal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Messages of a run without windows go to the error stream.
class CConsoleMessageSink : public IMessageSink
{
public:
    void ErrorDialog(const std::string& message, const std::string& caption, int) override
    {
        std::fprintf(stderr, "tessaro: %s: %s\n", caption.c_str(), message.c_str());
    }
    void MessageBox(const std::string& text, const std::string& caption) override
    {
        std::fprintf(stderr, "tessaro: %s: %s\n", caption.c_str(), text.c_str());
    }
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        std::fprintf(stderr, "tessaro: %s (no one to answer: no)\n", text.c_str());
        return false;
    }
    bool CanAsk() const override { return false; }
};

class CHeadlessShell : public IMainWindowShell
{
public:
    void RunConversionDialog(const std::string& file) override
    {
        std::fprintf(stderr, "tessaro: the conversion dialog needs the window; %s not converted\n",
                     file.c_str());
    }
};

constexpr const char* kUsage =
    "Usage: tessaro [options] [file] [switches]\n"
    "Records, plays, shows and converts audio. While one instance runs, a later start hands\n"
    "its file and switches to it and ends.\n"
    "\n"
    "Options:\n"
    "  --headless      run without windows: the controller and the remote control host\n"
    "  --port N        the remote control's TCP port for this run (with --headless)\n"
    "  --listen-any    listen on every address, not only 127.0.0.1 (with --headless)\n"
    "  --output-device NAME, --input-device NAME\n"
    "                  the sound devices for this run (with --headless)\n"
    "  --help          show this text and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Switches, after the file:\n"
    "  /add /play      make the file playlist item 1 and play it (a running instance adds it)\n"
    "  /close          exit when the file has played\n"
    "  /convert        open the conversion dialog for the file\n"
    "  /scope /spectra /mini   show the scope, the spectrum, start minimized\n"
    "  /stop /pause /prev /next /rew /rest /show /hide /terminate   steer a running instance\n";

// What the program takes before anything else: --help and --version print and end; an
// unknown option ends with a usage error. -1 when the run goes on.
int EarlyExit(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version")
        {
            std::printf("tessaro %s\n", kRemoteProductVersion);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i)
    {
        // The run's own options, with their values.
        if (const int n = HeadlessOptions::SwitchLength(argc, argv, i); n > 0)
        {
            i += n - 1;
            continue;
        }
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0)
        {
            std::fprintf(stderr, "tessaro: unknown option %s (tessaro --help lists them)\n",
                         EscapeForTerminal(a).c_str());
            return 2;
        }
    }
    return -1;
}

// One argument as a token of the command line: quoted when it holds separators, and a
// relative file name made absolute, since the running instance has another working folder.
std::string CommandToken(const std::string& arg)
{
    std::string text = arg;
    const bool isSwitch = !arg.empty() && arg[0] == '/' && arg.find('/', 1) == std::string::npos;
    std::error_code ec;
    if (!isSwitch && !arg.empty() && arg[0] != '/' && std::filesystem::exists(arg, ec))
        text = std::filesystem::absolute(arg, ec).lexically_normal().string();
    bool plain = !text.empty();
    for (char c : text)
        if (c == ',' || static_cast<signed char>(c) <= 32 || c == '"' || c == '\'') plain = false;
    if (plain) return text;
    if (text.find('"') == std::string::npos) return "\"" + text + "\"";
    if (text.find('\'') == std::string::npos) return "'" + text + "'";
    return text; // holds both quote marks: cannot be kept whole
}
} // namespace

int RunHeadlessProgram(int argc, char** argv, const WindowedRun& windowed,
                       const HeadlessCompanionStart& companion)
{
    if (const int code = EarlyExit(argc, argv); code >= 0) return code;
    const HeadlessOptions headless = HeadlessOptions::Parse(argc, argv);
    if (!headless.error.empty())
    {
        std::fprintf(stderr, "tessaro: %s\n", headless.error.c_str());
        return 2;
    }
    const bool display =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    const bool withWindows = windowed && !headless.headless && display;
    // Before any thread starts: SIGTERM and SIGINT then arrive here. The windows take the
    // two signals their own way.
    std::optional<CTerminationSignal> stopHolder;
    if (!withWindows) stopHolder.emplace();

    std::vector<std::string> parts;
    for (int i = 1; i < argc; ++i)
    {
        if (const int n = HeadlessOptions::SwitchLength(argc, argv, i); n > 0)
        {
            i += n - 1;
            continue;
        }
        parts.push_back(CommandToken(argv[i]));
    }
    std::string commandLine;
    for (const auto& p : parts)
        commandLine += (commandLine.empty() ? "" : " ") + p;

    // A later start hands over only what a first start would take.
    if (const std::string problem = StartupOptions::Check(commandLine); !problem.empty())
    {
        std::fprintf(stderr, "tessaro: %s (tessaro --help lists the switches)\n",
                     EscapeForTerminal(problem).c_str());
        return 2;
    }

    CSingleInstance instance;
    if (!instance.TryBecomeFirst())
    {
        // Whatever happens, a later start ends here, saying so when its command was not run.
        const int result = instance.Forward(commandLine);
        if (result == CSingleInstance::kForwarded) return 0;
        std::fprintf(stderr, "tessaro: %s\n", CSingleInstance::ForwardFailureText(result).c_str());
        return 1;
    }
    if (withWindows) return windowed(commandLine, instance);
    if (windowed && !headless.headless)
        std::fprintf(stderr, "tessaro: no display reachable, running without windows\n");
    CTerminationSignal& stop = *stopHolder;

    CConsoleMessageSink messages;
    CHeadlessShell shell;
    CMainController::Options options;
    options.messages = &messages;
    options.shell = &shell;
    options.outputDevice = headless.outputDevice;
    options.inputDevice = headless.inputDevice;
    CMainController controller(options);

    instance.StartServing(
        [&](const std::string& text)
        {
            return controller.Invoke(
                [&]
                {
                    controller.OnJamCommand(text);
                    const auto& pl = controller.Playlist();
                    std::printf("forwarded: %s -> state %d, items %d, file %s\n",
                                EscapeForTerminal(text).c_str(), controller.GetState(),
                                pl.itemCount,
                                EscapeForTerminal(controller.GetCurrentFile()).c_str());
                    std::fflush(stdout);
                },
                std::chrono::milliseconds(CSingleInstance::kWaitMs));
        });

    controller.Open(StartupOptions::Parse(commandLine));

    // The remote VOLUME command moves the sound card's master level, as the Volume slider of
    // the windows does. Bound here, on the thread that runs the controller and so the fader;
    // declared before the remote control, which uses it until it is gone.
    CMixerSliders mixer;
    mixer.BindOne(CMixerSliders::kVolume,
                  CMixerSliders::ChooseDevice(controller.Settings().mixerDevice));
    auto remote = std::make_unique<CRemoteControl>(controller);
    remote->Target().ConnectVolumeFader(mixer.Volume());
    std::unique_ptr<IHeadlessCompanion> beside =
        companion ? companion(controller, remote->Target()) : nullptr;
    int code = 0;
    if (headless.headless)
    {
        const CSettingsStore settings;
        if (remote->Start(headless.ServerOptions(settings)) != 0)
        {
            std::fprintf(stderr, "tessaro: %s\n", CRemoteServer::kTcpFailureText);
            code = 1;
        }
        else
        {
            std::printf("%s\n", remote->Server().StartLine().c_str());
        }
    }
    else
    {
        remote->ApplySettings(CSettingsStore());
        std::printf("tessaro: running without windows (file %s)\n",
                    controller.GetCurrentFile().c_str());
    }
    std::fflush(stdout);

    std::atomic<bool> interrupted{code != 0};
    std::thread watcher(
        [&]
        {
            stop.Wait(-1);
            interrupted = true;
        });
    controller.RunHeadless(&interrupted); // ends through Exit, which saves the settings
    stop.Request();
    watcher.join();
    if (beside) beside->Detach();
    // A client may be inside a command that waits for the controller's thread: keep serving
    // it (the target turns operations after the exit into no-ops) until the host is gone.
    std::atomic<bool> gone{false};
    std::thread stopper(
        [&]
        {
            if (beside) beside->Stop();
            remote.reset();
            gone = true;
        });
    while (!gone)
    {
        controller.WaitForWork(std::chrono::milliseconds(20));
        controller.DeliverPending();
    }
    stopper.join();
    beside.reset();
    instance.StopServing();
    if (code == 0 && controller.SettingsSaveFailed()) code = 1;
    return code;
}
