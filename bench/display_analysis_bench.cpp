// The display arithmetic on its own: one 512-point spectrum, one trace of a 1024-value vector
// across a 210-pixel plot, and a second of meter feeding at the live path's decimation.
#include "display/FftAnalyzer.h"
#include "display/LevelMeterModel.h"
#include "display/SignalWindowModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
void BM_Analyze512(benchmark::State& state)
{
    CSignalVector in(512, 16384.0, 0.0), out(256, 16384.0, 0.0);
    for (int i = 0; i < 512; ++i)
        in.SetValue(i, 10000 * std::sin(2 * std::numbers::pi * 17.3 * i / 512));
    CSpectrumAnalyzer analyzer;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(analyzer.Analyze(in, out, true));
    }
}
BENCHMARK(BM_Analyze512);

void BM_TracePoints1024On210(benchmark::State& state)
{
    CSignalWindowModel m;
    m.SetGrid(10, 8, 0);
    m.SetXAxis(0, 23.2, "Time (mS)", "%.2lf", 0);
    m.Resize(215, 220);
    m.SetTrace(0.0, MakeRgb(16, 200, 200), 18000.0);
    CSignalVector v(1024, 16384.0, 0.0);
    for (int i = 0; i < 1024; ++i)
        v.SetValue(i, 9000 * std::sin(i * 0.05));
    std::vector<CSignalWindowModel::Point> points(256);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m.TracePoints(v, points));
    }
}
BENCHMARK(BM_TracePoints1024On210);

void BM_TracePointsLogMode(benchmark::State& state)
{
    CSignalWindowModel m;
    m.Resize(215, 220);
    m.SetLogRange(100.0);
    m.SetTrace(-0.98, 255, 2500.0);
    CSignalVector v(256, 16384.0, 0.0);
    for (int i = 0; i < 256; ++i)
        v.SetValue(i, 100.0 + i);
    std::vector<CSignalWindowModel::Point> points(256);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m.TracePoints(v, points));
    }
}
BENCHMARK(BM_TracePointsLogMode);

// 44100 frames of 16-bit stereo fed every 8th frame: one second of one meter's work.
void BM_MeterFeedOneSecond(benchmark::State& state)
{
    CLevelMeterModel meter;
    for (auto _ : state)
    {
        for (int i = 0; i < 44100 / 8; ++i)
            meter.FeedSample(static_cast<int16_t>((i * 37) % 20000 - 10000));
        benchmark::DoNotOptimize(meter.GetTarget());
    }
}
BENCHMARK(BM_MeterFeedOneSecond);
} // namespace

BENCHMARK_MAIN();
