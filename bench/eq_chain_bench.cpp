// The equalizer unit's processing chain on 16-bit stereo at 44.1 kHz, block by block as the
// live paths call it. "x_realtime" is how many times faster than real time one core runs it.
#include "eq/EqualizerUnit.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int kRate = 44100;

void Configure(CEqualizerUnit& unit, bool eq, bool comp, bool limiter)
{
    unit.SetEqEnabled(eq);
    unit.SetCompressorEnabled(comp);
    unit.SetLimiterEnabled(limiter);
    for (int band = 0; band < 15; ++band)
        unit.SetBandPosition(band, 20 + 4 * band);
}

void RunChain(benchmark::State& state, bool eq, bool comp, bool limiter)
{
    CEqualizerUnit unit("/nonexistent-profile-folder/");
    Configure(unit, eq, comp, limiter);
    std::vector<int16_t> block(2 * CEqualizerUnit::kBlockLength);
    std::mt19937 gen(1);
    std::uniform_int_distribution<int> dist(-12000, 12000);
    for (auto& s : block)
        s = static_cast<int16_t>(dist(gen));
    const std::vector<int16_t> source = block;
    for (auto _ : state)
    {
        block = source;
        unit.ProcessStereo16(block.data());
        benchmark::DoNotOptimize(block.data());
    }
    const double frames = static_cast<double>(state.iterations()) * CEqualizerUnit::kBlockLength;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

void BM_EqChainFull(benchmark::State& state)
{
    RunChain(state, true, true, true);
}
void BM_EqChainEqOnly(benchmark::State& state)
{
    RunChain(state, true, false, false);
}
void BM_EqChainLimiterOnly(benchmark::State& state)
{
    RunChain(state, false, false, true);
}

// One band-slider move while the audio flows: response, design and the right bank's copy.
void BM_EqBandSliderRedesign(benchmark::State& state)
{
    CEqualizerUnit unit("/nonexistent-profile-folder/");
    int position = 0;
    for (auto _ : state)
    {
        unit.SetBandPosition(6, position, CEqualizerUnit::kBandDragWait);
        position = (position + 1) % 101;
    }
}
} // namespace

BENCHMARK(BM_EqChainFull);
BENCHMARK(BM_EqChainEqOnly);
BENCHMARK(BM_EqChainLimiterOnly);
BENCHMARK(BM_EqBandSliderRedesign);
BENCHMARK_MAIN();
