// tessaro: the program. One instance per user (a later start hands its command line to the
// running one and ends); with the main window when the build has windows and a display is
// reachable, else without any (also with --headless), see HeadlessRun.h.
#include "app/HeadlessRun.h"
#ifdef TESSARO_WINDOWS
#include "app/ui/MprisHeadlessHost.h"
#include "app/ui/RunWindowed.h"
#endif

int main(int argc, char** argv)
{
#ifdef TESSARO_WINDOWS
    return RunHeadlessProgram(
        argc, argv,
        [&](const std::string& commandLine, CSingleInstance& instance)
        { return RunWindowed(argc, argv, commandLine, instance); },
        &CMprisHeadlessHost::Start);
#else
    return RunHeadlessProgram(argc, argv, nullptr);
#endif
}
