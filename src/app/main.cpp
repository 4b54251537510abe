// tessaro: the program. Enforces one instance per user (a later start hands its command line
// to the running one and ends), then runs the controller: with the main window when the build
// has windows and a display is reachable, else without any (also with --headless), serving
// forwarded command lines and the transport until "/terminate", SIGINT or SIGTERM.
#include "app/MainController.h"
#include "app/SingleInstance.h"
#include "app/StartupOptions.h"
#ifdef TESSARO_WINDOWS
#include "app/ui/RunWindowed.h"
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
std::atomic<bool> gInterrupted{false};
void OnSignal(int)
{
    gInterrupted = true;
}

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

int main(int argc, char** argv)
{
    std::vector<std::string> parts;
    bool headless = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--headless") == 0)
        {
            headless = true;
            continue;
        }
        parts.push_back(CommandToken(argv[i]));
    }
    std::string commandLine;
    for (const auto& p : parts)
        commandLine += (commandLine.empty() ? "" : " ") + p;

    CSingleInstance instance;
    if (!instance.TryBecomeFirst())
    {
        // Whatever happens, a later start ends here; a command nobody took is dropped.
        instance.Forward(commandLine);
        return 0;
    }

#ifdef TESSARO_WINDOWS
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!headless && display) return RunWindowed(argc, argv, commandLine, instance);
    if (!headless) std::fprintf(stderr, "tessaro: no display reachable, running without windows\n");
#else
    (void)headless;
#endif
    CConsoleMessageSink messages;
    CHeadlessShell shell;
    CMainController::Options options;
    options.messages = &messages;
    options.shell = &shell;
    CMainController controller(options);

    instance.StartServing(
        [&](const std::string& text)
        {
            controller.Invoke(
                [&]
                {
                    controller.OnJamCommand(text);
                    const auto& pl = controller.Playlist();
                    std::printf("forwarded: %s -> state %d, items %d, file %s\n", text.c_str(),
                                controller.GetState(), pl.itemCount,
                                controller.GetCurrentFile().c_str());
                    std::fflush(stdout);
                },
                std::chrono::milliseconds(CSingleInstance::kWaitMs));
        });

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    controller.Open(StartupOptions::Parse(commandLine));
    std::printf("tessaro: running without windows (file %s)\n",
                controller.GetCurrentFile().c_str());
    std::fflush(stdout);
    controller.RunHeadless(&gInterrupted);
    instance.StopServing();
    return 0;
}
