// Remote control on loopback: the round trip of "SHOW STATE" (median and 99th percentile)
// with one client and with ten busy ones, against a host that receives the way the original
// design does (one byte at a time, 100 ms sleeps when nothing is waiting), and the CPU an
// idle host spends per hour.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "../tests/remote/RemoteTestUtil.h"
#include "app/MainController.h"
#include "app/RemoteControl.h"
#include "devices/FileBackend.h"
#include "remote/RemoteServer.h"
#include "remote/TcpListener.h"

namespace
{
using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

RemoteServerOptions LoopbackOptions()
{
    RemoteServerOptions o;
    o.port = 0;
    o.loopbackOnly = true;
    o.dialogue.echoplex = true;
    return o;
}

void Report(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
}

// Times one command line per iteration on a greeted client. A pause before each command, as
// a person or a polling program leaves one, lets the host fall back into its idle wait.
void RoundTrips(benchmark::State& state, CTestClient& c, std::vector<double>& us)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        c.Send("SHOW STATE\r");
        const std::string got = c.ReadUntil("CMD:");
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (got.find("01 State: STOPPED") == std::string::npos) state.SkipWithError("wrong reply");
    }
}

void BM_ShowStateRoundTrip(benchmark::State& state)
{
    CFakeTarget target;
    CRemoteServer server(target);
    server.Start(LoopbackOptions());
    CTestClient c(server.Port());
    c.ReadUntil("CMD:");
    std::vector<double> us;
    RoundTrips(state, c, us);
    Report(state, us);
}
BENCHMARK(BM_ShowStateRoundTrip)->Iterations(2000)->UseRealTime();

// The same through the real controller: each command hops to the controller's thread and back.
void BM_ShowStateRoundTripOnController(benchmark::State& state)
{
    char folder[] = "/tmp/tessaro-bench-XXXXXX";
    if (!::mkdtemp(folder)) return state.SkipWithError("no temporary folder");
    CMainController::Options o;
    o.settingsFolder = std::string(folder) + "/config";
    o.backend = std::make_shared<CFileAudioBackend>("", "", 1.0);
    o.cpuSpeedFigure = 1000;
    CMainController controller(o);
    std::atomic<bool> opened{false};
    std::thread owner(
        [&]
        {
            controller.Open();
            opened = true;
            controller.RunHeadless();
        });
    while (!opened)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        CRemoteControl remote(controller);
        remote.Start(LoopbackOptions());
        CTestClient c(remote.Server().Port());
        c.ReadUntil("CMD:");
        std::vector<double> us;
        RoundTrips(state, c, us);
        Report(state, us);
    }
    controller.Invoke([&] { controller.Exit(); });
    owner.join();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ShowStateRoundTripOnController)->Iterations(2000)->UseRealTime();

void BM_ShowStateRoundTripTenBusyClients(benchmark::State& state)
{
    CFakeTarget target;
    CRemoteServer server(target);
    server.Start(LoopbackOptions());
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < CRemoteServer::kMaxClients - 1; ++i)
        busy.emplace_back(
            [&]
            {
                CTestClient b(server.Port());
                b.ReadUntil("CMD:");
                while (!stop)
                {
                    b.Send(i % 2 ? "SHOW PLAYLIST\r" : "GETFORMAT\r");
                    b.ReadUntil("CMD:");
                }
            });
    CTestClient c(server.Port());
    c.ReadUntil("CMD:");
    std::vector<double> us;
    RoundTrips(state, c, us);
    stop = true;
    for (auto& t : busy)
        t.join();
    Report(state, us);
}
BENCHMARK(BM_ShowStateRoundTripTenBusyClients)->Iterations(2000)->UseRealTime();

// The original receive loop, reduced to what decides its latency.
void BM_ShowStateRoundTripSleepPollingDesign(benchmark::State& state)
{
    CTcpListener listener;
    listener.Open(0, INADDR_LOOPBACK);
    listener.SetWaitTime(2000);
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            std::unique_ptr<CTcpConnection> conn = listener.Accept();
            if (!conn) return;
            conn->Send("CMD:");
            std::string line;
            while (!stop)
            {
                char b;
                const int n = conn->Receive(&b, 1);
                if (n == CTcpConnection::kNoData)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                if (n < 0) return;
                if (b == '\r')
                {
                    conn->Send("SHOW STATE\r\n01 State: STOPPED\r\nCMD:");
                    line.clear();
                }
                else
                    line += b;
            }
        });
    CTestClient c(listener.Port());
    c.ReadUntil("CMD:");
    std::vector<double> us;
    RoundTrips(state, c, us);
    stop = true;
    c.Close();
    host.join();
    Report(state, us);
}
BENCHMARK(BM_ShowStateRoundTripSleepPollingDesign)->Iterations(50)->UseRealTime();

// An idle host (program settings: 1 s poll interval, advertisement off) with one client
// sitting at the prompt, for 10 s; CPU time scaled to an hour.
void BM_IdleHostCpuPerHour(benchmark::State& state)
{
    for (auto _ : state)
    {
        CFakeTarget target;
        CRemoteServer server(target);
        RemoteServerOptions o = LoopbackOptions();
        o.pollIntervalMs = 1000;
        server.Start(o);
        CTestClient c(server.Port());
        c.ReadUntil("CMD:");
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_ms_per_hour"] = cpu * 1000.0 * 3600.0 / wall;
    }
}
BENCHMARK(BM_IdleHostCpuPerHour)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
