// The controller's own costs: the half-second timer with the display value, loading and
// saving a full playlist, and handing a command line to the running instance.
#include "app/MainController.h"
#include "app/Playlist.h"
#include "app/SingleInstance.h"
#include "devices/WaveDevice.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
std::string BenchFolder()
{
    static const std::string dir = []
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaro-app-bench-XXXXXX").string();
        return std::string(::mkdtemp(pattern.data()));
    }();
    return dir;
}

// 510 small WAVE files and a TPL naming them.
const std::string& ListOf510()
{
    static const std::string list = []
    {
        CPlaylist p;
        for (int i = 0; i < 510; ++i)
        {
            const std::string f = BenchFolder() + "/item" + std::to_string(i) + ".wav";
            std::ofstream out(f, std::ios::binary);
            const unsigned char header[44] = {
                'R', 'I', 'F', 'F', 36 + 64, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                ' ', 16,  0,   0,   0,       1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
                2,   0,   4,   0,   16,      0, 'd', 'a', 't', 'a',  64,   0,   0,   0};
            out.write(reinterpret_cast<const char*>(header), 44);
            out.write(std::string(64, '\0').data(), 64);
            out.close();
            p.AppendItem(f);
        }
        const std::string path = BenchFolder() + "/list.tpl";
        p.WriteTpl(path);
        return path;
    }();
    return list;
}

void BM_TickWithDisplay(benchmark::State& state)
{
    ::setenv("XDG_MUSIC_DIR", BenchFolder().c_str(), 1);
    CMainController::Options o;
    o.settingsFolder = BenchFolder() + "/config";
    o.backend = CreateAudioBackend("null:speed=1000");
    o.cpuSpeedFigure = 1000;
    CMainController c(o);
    c.Open();
    c.LoadPlaylist(ListOf510());
    for (auto _ : state)
    {
        c.Tick();
        benchmark::DoNotOptimize(c.Display().position.data());
    }
}
BENCHMARK(BM_TickWithDisplay);

void BM_PlaylistLoad510(benchmark::State& state)
{
    const std::string& path = ListOf510();
    CPlaylist p;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Load(path));
    state.SetItemsProcessed(state.iterations() * 510);
}
BENCHMARK(BM_PlaylistLoad510)->Unit(benchmark::kMillisecond);

void BM_PlaylistSave510(benchmark::State& state)
{
    CPlaylist p;
    p.Load(ListOf510());
    const std::string out = BenchFolder() + "/saved.tpl";
    for (auto _ : state)
        benchmark::DoNotOptimize(p.WriteTpl(out));
    state.SetItemsProcessed(state.iterations() * 510);
}
BENCHMARK(BM_PlaylistSave510)->Unit(benchmark::kMicrosecond);

// A list of a million lines, none naming a file that exists (each one is looked up).
const std::string& MillionLineList()
{
    static const std::string list = []
    {
        const std::string path = BenchFolder() + "/million.m3u";
        std::ofstream out(path, std::ios::binary);
        out << "#EXTM3U\n";
        for (int i = 0; i < 1000000; ++i)
            out << "gone/" << i << ".wav\n";
        return path;
    }();
    return list;
}

// Reading the whole list at once: how long the controller's thread was held when lists were
// read in one go.
void BM_MillionLineListWhole(benchmark::State& state)
{
    const std::string& path = MillionLineList();
    CPlaylist p;
    for (auto _ : state)
        benchmark::DoNotOptimize(p.Load(path));
}
BENCHMARK(BM_MillionLineListWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

// The controller reading it in slices: the longest single hold of its thread (what another
// remote client may have to wait) and the whole time to the end of the list.
void BM_MillionLineListLongestHold(benchmark::State& state)
{
    ::setenv("XDG_MUSIC_DIR", BenchFolder().c_str(), 1);
    CMainController::Options o;
    o.settingsFolder = BenchFolder() + "/config";
    o.backend = CreateAudioBackend("null:speed=1000");
    o.cpuSpeedFigure = 1000;
    CMainController c(o);
    c.Open();
    const std::string& path = MillionLineList();
    double longest = 0;
    for (auto _ : state)
    {
        using Clock = std::chrono::steady_clock;
        auto hold = [&](auto&& fn)
        {
            const auto t0 = Clock::now();
            fn();
            longest = std::max(
                longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        };
        hold([&] { c.LoadPlaylist(path); });
        while (c.IsLoadingPlaylist())
            hold([&] { c.DeliverPending(); });
    }
    state.counters["longest_hold_ms"] = longest;
}
BENCHMARK(BM_MillionLineListLongestHold)->Unit(benchmark::kMillisecond)->Iterations(3);

// A later start's hand-over to a running instance whose owner runs the command at once.
void BM_ForwardRoundTrip(benchmark::State& state)
{
    const std::string run = BenchFolder() + "/run";
    ::mkdir(run.c_str(), 0700);
    CSingleInstance first(run);
    first.TryBecomeFirst();
    first.StartServing([](const std::string&) {});
    CSingleInstance later(run);
    for (auto _ : state)
        if (later.Forward("/tmp/some file.wav /add") != CSingleInstance::kForwarded)
            state.SkipWithError("not forwarded");
}
BENCHMARK(BM_ForwardRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
} // namespace

BENCHMARK_MAIN();
