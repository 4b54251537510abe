// Whole seconds of stereo through the shifter as the pitch and tempo effects drive it: the
// frame sizes they choose at 44.1 kHz and the overlap of qualities 2 and 8.
#include "effects/PitchEffect.h"
#include "effects/PitchShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> Tone(size_t n, double phase)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0.3f * static_cast<float>(std::sin(i * 0.0627 + phase) + std::sin(i * 0.0941));
    return v;
}

// range(0): quality; range(1): 0 for a pitch shift, 1 for a tempo change.
void RunSecond(benchmark::State& state)
{
    constexpr long kRate = 44100;
    const int quality = static_cast<int>(state.range(0));
    const bool tempo = state.range(1) != 0;
    const int frame = CPitchEffect::FrameSizeFor(quality, kRate, tempo);
    std::vector<float> left = Tone(kRate, 0.0), right = Tone(kRate, 0.7);
    std::vector<float> outL(kRate), outR(kRate);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    CPitchShifter shifter;
    for (auto _ : state)
    {
        shifter.Start(2, tempo ? 1.0f : 1.0594631f, tempo ? 1.25 : 1.0, frame,
                      CPitchEffect::OversamplingFor(quality), static_cast<float>(kRate));
        shifter.Push(in, kRate);
        while (shifter.Pull(out, kRate) > 0)
        {
        }
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * kRate);
}
} // namespace

static void BM_ShiftStereoSecond(benchmark::State& state)
{
    RunSecond(state);
}
BENCHMARK(BM_ShiftStereoSecond)
    ->ArgsProduct({{2, 8}, {0, 1}})
    ->ArgNames({"quality", "tempo"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
