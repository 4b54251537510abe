// Whole seconds through the phase vocoder at the oversampling of qualities 2 and 8.
#include "effects/PitchShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> Tone(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0.3f * static_cast<float>(std::sin(i * 0.0627) + std::sin(i * 0.0941));
    return v;
}
} // namespace

// One second of 44.1 kHz mono through a shifter; quality q means oversampling 4q.
static void BM_PitchShiftSecond(benchmark::State& state)
{
    const int quality = static_cast<int>(state.range(0));
    CPitchShifter shifter;
    std::vector<float> in = Tone(44100), out(44100);
    for (auto _ : state)
    {
        shifter.Shift(1.0594631f, 44100, 2048, 4 * quality, 44100.0f, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 44100);
}
BENCHMARK(BM_PitchShiftSecond)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
