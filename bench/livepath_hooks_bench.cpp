// CPU spent in the live signal path per second of audio: one 44.1 kHz 16-bit stereo buffer
// of 8192 frames (about 186 ms) through the hooks, as the engines call them.
// "cpu_pct" is the share of one core the hooks take while audio flows in real time (CPU time,
// so that a busy machine does not inflate it). Google Benchmark prints an inverted counter with
// a time suffix: "cpu_pct=0.022s" reads as 0.022 %, "9.8ms" as 0.0098 %.
#include "devices/LiveSignalPath.h"
#include "display/LevelMeterModel.h"
#include "eq/EqualizerUnit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr uint32_t kFrames = 8192;
constexpr double kBufferSeconds = static_cast<double>(kFrames) / kRate;

class CBenchHost : public ILiveSignalHost
{
public:
    explicit CBenchHost(LiveFlags f) : flags_(f) {}
    LiveFlags GetLiveFlags() const override { return flags_; }
    bool IsPlayerPlaying() const override { return true; }
    int GetPlayerPosition() const override { return 0; }
    void SetPosition(int) override {}

private:
    LiveFlags flags_;
};

class CNullPlot : public ISignalPlot
{
public:
    void Plot(CSignalVector&, double, Rgb, double) override {}
};

std::vector<uint8_t> Music()
{
    std::vector<uint8_t> b(kFrames * 4);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        const auto l = static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 220 * t) +
                                            3000 * std::sin(2 * std::numbers::pi * 3100 * t));
        const auto r = static_cast<int16_t>(7000 * std::sin(2 * std::numbers::pi * 330 * t));
        std::memcpy(&b[4 * i], &l, 2);
        std::memcpy(&b[4 * i + 2], &r, 2);
    }
    return b;
}

void Report(benchmark::State& state)
{
    // Audio seconds handled per second of CPU; its inverse is the share of a core.
    state.counters["audio_x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBufferSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBufferSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunPlay(benchmark::State& state, LiveFlags flags, bool withEq)
{
    CBenchHost host(flags);
    CLiveSignalPath path(&host, nullptr);
    CLevelMeterModel left, right;
    CNullPlot scope, spectrum;
    path.SetMeters(&left, &right);
    path.SetPlotTargets(&scope, &spectrum);
    CEqualizerUnit unit;
    if (withEq)
    {
        unit.SetSampleRate(kRate);
        unit.SetEqEnabled(true);
        unit.SetCompressorEnabled(true);
        unit.SetLimiterEnabled(true);
        unit.SetBandPosition(0, 20);
        unit.SetBandPosition(8, 70);
        path.SetEqualizerUnit(&unit);
    }
    const auto music = Music();
    auto display = music;
    auto play = music;
    for (auto _ : state)
    {
        path.OnPlayDisplayBuffer(display.data(), kFrames, SampleLayout::Stereo16);
        path.OnPlayProcessBuffer(play.data(), kFrames, SampleLayout::Stereo16);
        path.PlotPending(0);
        benchmark::DoNotOptimize(play.data());
        benchmark::ClobberMemory();
        std::memcpy(play.data(), music.data(), music.size());
    }
    Report(state);
}

void BM_PlayHooks_ScopeAndSpectrum(benchmark::State& state)
{
    LiveFlags f;
    f.scopeVisible = f.spectrumVisible = true;
    RunPlay(state, f, false);
}
BENCHMARK(BM_PlayHooks_ScopeAndSpectrum)->Unit(benchmark::kMicrosecond);

void BM_PlayHooks_ScopeSpectrumLrMono(benchmark::State& state)
{
    LiveFlags f;
    f.scopeVisible = f.spectrumVisible = f.lrPlay = f.renderAsMono = true;
    RunPlay(state, f, false);
}
BENCHMARK(BM_PlayHooks_ScopeSpectrumLrMono)->Unit(benchmark::kMicrosecond);

void BM_PlayHooks_WindowsHidden(benchmark::State& state)
{
    RunPlay(state, LiveFlags{}, false);
}
BENCHMARK(BM_PlayHooks_WindowsHidden)->Unit(benchmark::kMicrosecond);

void BM_PlayHooks_WithEqualizerChain(benchmark::State& state)
{
    LiveFlags f;
    f.scopeVisible = f.spectrumVisible = true;
    RunPlay(state, f, true);
}
BENCHMARK(BM_PlayHooks_WithEqualizerChain)->Unit(benchmark::kMillisecond);

// The chain alone on the same buffer, to set the hooks' overhead against it.
void BM_EqualizerChainAlone(benchmark::State& state)
{
    CEqualizerUnit unit;
    unit.SetSampleRate(kRate);
    unit.SetEqEnabled(true);
    unit.SetCompressorEnabled(true);
    unit.SetLimiterEnabled(true);
    unit.SetBandPosition(0, 20);
    unit.SetBandPosition(8, 70);
    const auto music = Music();
    auto play = music;
    for (auto _ : state)
    {
        for (uint32_t k = 0; k < kFrames; k += 1024)
            unit.ProcessStereo16(reinterpret_cast<int16_t*>(play.data() + k * 4));
        benchmark::ClobberMemory();
        std::memcpy(play.data(), music.data(), music.size());
    }
    Report(state);
}
BENCHMARK(BM_EqualizerChainAlone)->Unit(benchmark::kMillisecond);

void BM_RecordHook_ScopeAndSpectrum(benchmark::State& state)
{
    LiveFlags f;
    f.scopeVisible = f.spectrumVisible = f.leftPhaseInvert = true;
    CBenchHost host(f);
    CLiveSignalPath path(&host, nullptr);
    CLevelMeterModel left, right;
    path.SetMeters(&left, &right);
    auto buffer = Music();
    for (auto _ : state)
    {
        path.OnRecordBuffer(buffer.data(), kFrames, SampleLayout::Stereo16);
        path.PlotPending(0);
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_RecordHook_ScopeAndSpectrum)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
