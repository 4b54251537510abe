#pragma once
// A session bus of the test's own (dbus-daemon on a socket in a private folder), so that the
// media-player name and its signals never meet the desktop's bus.
#include "ProcessUtil.h"
#include "TempDir.h"

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <unistd.h>

class CPrivateSessionBus
{
public:
    // "" when the bus runs, else why not (dbus-daemon missing or failing).
    std::string Start()
    {
        if (!Installed()) return "dbus-daemon is not installed";
        address_ = "unix:path=" + dir_.File("bus");
        const std::string log = dir_.File("daemon.log");
        if (!daemon_.Start({"dbus-daemon", "--session", "--nofork", "--address=" + address_,
                            "--print-address=1"},
                           {}, log))
            return "dbus-daemon did not start";
        for (int i = 0; i < 500; ++i)
        {
            if (ReadText(log).find(address_) != std::string::npos) return {};
            if (!daemon_.Running()) return "dbus-daemon ended: " + ReadText(log);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "dbus-daemon gave no address: " + ReadText(log);
    }
    // The bus goes away, as when the session ends under a running program.
    void Stop() { daemon_.Stop(SIGTERM, 5.0); }
    const std::string& Address() const { return address_; }

    static bool Installed()
    {
        for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
            if (::access((std::string(dir) + "dbus-daemon").c_str(), X_OK) == 0) return true;
        return false;
    }

private:
    CTempDir dir_;
    CChildProcess daemon_;
    std::string address_;
};
