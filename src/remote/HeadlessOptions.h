#pragma once
#include <optional>
#include <string>

#include "remote/RemoteServer.h"

class CSettingsStore;

// The switches of a run without windows: `--headless [--port N] [--listen-any]
// [--output-device NAME] [--input-device NAME]`.
// A headless main is then a few lines:
//     CTerminationSignal stop;                 // first, before any thread starts
//     HeadlessOptions o = HeadlessOptions::Parse(argc, argv);
//     ... settings, controller, and an IRemoteTarget on it whose Terminate calls stop.Request()
//     CRemoteServer server(target);
//     if (server.Start(o.ServerOptions(settings)) != 0) return 1;
//     std::printf("%s\n", server.StartLine().c_str()); std::fflush(stdout);
//     while (!stop.Wait(50)) controller.DeliverQueuedCommands();
//     server.Stop(); save the settings; return 0;
struct HeadlessOptions
{
    bool headless = false;
    std::optional<int> port;
    bool listenAny = false;
    // Sound devices by name for this run, instead of the settings' choice.
    std::optional<std::string> outputDevice;
    std::optional<std::string> inputDevice;
    // Not empty when a switch was malformed (the run should end with this message).
    std::string error;

    // Picks these switches out of argv; other arguments are left to the caller.
    static HeadlessOptions Parse(int argc, const char* const* argv);
    // How many arguments from argv[i] on are one of these switches and their values (0 for
    // any other argument).
    static int SwitchLength(int argc, const char* const* argv, int i);

    // The host as a headless run serves it: on "TCP_Port" or --port whatever "Run_TCP"
    // says, and on 127.0.0.1 only unless "RequirePassword" is set or --listen-any is given,
    // since a daemon without a password would otherwise be open to the whole network.
    RemoteServerOptions ServerOptions(const CSettingsStore& settings) const;
};
