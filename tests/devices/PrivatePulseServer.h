#pragma once
// A sound server of the tests' own: the device tests play and record through it, the mixer
// tests move its volumes through ALSA's pulse plug-in.
#include "ProcessUtil.h"
#include "TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

inline bool IsExecutable(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A PulseAudio server of our own on an anonymous socket in a temporary folder, stopped when
// the object goes. As root it runs in system mode (it drops to the pulse user); otherwise as
// a user daemon whose home and runtime folders are the temporary folder, so that a desktop's
// own server is never touched.
class CPrivatePulseServer
{
public:
    static constexpr const char* kSink = "tessaro_sink";
    static constexpr int kSinkRate = 44100;

    ~CPrivatePulseServer() { Stop(); }
    // Ends the server (clients then lose it).
    void Stop() { server_.Stop(SIGTERM, 3.0); }

    // Empty on success, else why the server could not start.
    std::string Start()
    {
        if (!IsExecutable("pulseaudio")) return "the pulseaudio program is not installed";
        if (!IsExecutable("pactl")) return "pactl (pulseaudio-utils) is not installed";
        // The server may drop to its own user, which must be able to make its socket here.
        ::chmod(dir_.Path().c_str(), 0777);
        socket_ = dir_.File("native");
        std::vector<std::string> args{"pulseaudio",
                                      "--daemonize=no",
                                      "-n",
                                      "--exit-idle-time=-1",
                                      "--use-pid-file=no",
                                      "--log-target=stderr",
                                      "--log-level=error",
                                      "--disallow-exit",
                                      "-L",
                                      std::string("module-null-sink sink_name=") + kSink +
                                          " rate=" + std::to_string(kSinkRate) + " channels=2",
                                      "-L",
                                      "module-native-protocol-unix socket=" + socket_ +
                                          " auth-anonymous=1"};
        CChildProcess::Env env;
        if (::geteuid() == 0)
            args.insert(args.begin() + 1, "--system");
        else
        {
            const std::string run = dir_.File("run");
            ::mkdir(run.c_str(), 0700);
            env = {{"HOME", dir_.Path()},
                   {"XDG_RUNTIME_DIR", run},
                   {"XDG_CONFIG_HOME", dir_.File("config")},
                   {"PULSE_RUNTIME_PATH", run},
                   {"PULSE_STATE_PATH", dir_.File("state")},
                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
        }
        if (!server_.Start(args, env, dir_.File("server.log")))
            return "pulseaudio could not be started";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (!server_.Running())
                return "pulseaudio exited: " + ReadText(dir_.File("server.log"));
            const RunResult r =
                RunCommand({"pactl", "info"}, ClientEnv(), dir_.File("pactl.log"), 5);
            if (r.finished && r.exitCode == 0) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "pulseaudio did not answer within 10 s: " + ReadText(dir_.File("server.log"));
    }

    // What a client needs to reach this server and no other.
    CChildProcess::Env ClientEnv() const
    {
        // ALSA's pulse plug-in leaks about 12 KB when the library shuts down (a bare PortAudio
        // program shows the same); in sanitizer builds that is not ours to report.
        const char* asan = std::getenv("ASAN_OPTIONS");
        return {{"PULSE_SERVER", "unix:" + socket_},
                {"TESSARO_AUDIO", "portaudio"},
                {"JACK_NO_START_SERVER", "1"},
                {"ALSA_CONFIG_PATH", std::nullopt},
                {"ASAN_OPTIONS",
                 std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0"}};
    }
    const CTempDir& Dir() const { return dir_; }

    // Runs pactl with these arguments on this server; true when it succeeded.
    bool Pactl(std::vector<std::string> args) const
    {
        args.insert(args.begin(), "pactl");
        const RunResult r = RunCommand(args, ClientEnv(), dir_.File("pactl.log"), 10);
        return r.finished && r.exitCode == 0;
    }
    // The raw left and right volumes of the sink (-1 when pactl does not say).
    std::pair<long, long> SinkVolume() const
    {
        const RunResult r = RunCommand({"pactl", "get-sink-volume", kSink}, ClientEnv(),
                                       dir_.File("get-volume.log"), 10);
        auto after = [&](const std::string& key) -> long
        {
            const size_t at = r.output.find(key);
            return at == std::string::npos ? -1 : std::atol(r.output.c_str() + at + key.size());
        };
        return {after("front-left:"), after("front-right:")};
    }

private:
    CTempDir dir_;
    std::string socket_;
    CChildProcess server_;
};
