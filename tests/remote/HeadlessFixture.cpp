// A run without windows as the program's headless main makes it, with a recording fake in
// place of the controller: the remote pieces working together in a real process.
#include <cstdio>

#include "RemoteTestUtil.h"
#include "core/SettingsStore.h"
#include "remote/HeadlessOptions.h"
#include "remote/RemoteServer.h"
#include "remote/TerminationSignal.h"

namespace
{
class CEndingTarget : public CFakeTarget
{
public:
    explicit CEndingTarget(CTerminationSignal& stop) : stop_(stop) {}
    void Terminate() override
    {
        CFakeTarget::Terminate();
        stop_.Request();
    }

private:
    CTerminationSignal& stop_;
};
} // namespace

int main(int argc, char** argv)
{
    CTerminationSignal stop;
    const HeadlessOptions options = HeadlessOptions::Parse(argc, argv);
    if (!options.error.empty())
    {
        std::fprintf(stderr, "%s\n", options.error.c_str());
        return 2;
    }
    CSettingsStore settings;
    CEndingTarget target(stop);
    target.SetWorkFile(settings.GetString("LastFile", "/music/current.wav"));
    CRemoteServer server(target);
    if (server.Start(options.ServerOptions(settings)) != 0)
    {
        std::fprintf(stderr, "%s\n", CRemoteServer::kTcpFailureText);
        return 1;
    }
    std::printf("%s\n", server.StartLine().c_str());
    std::fflush(stdout);
    while (!stop.Wait(-1))
    {
    }
    server.Stop();
    settings.WriteString("LastFile", target.WorkFile());
    settings.WriteInt("EndedBySignal", stop.Signal());
    return settings.Save() ? 0 : 1;
}
