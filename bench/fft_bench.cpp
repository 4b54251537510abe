// The FFT facility: one forward and one inverse real transform, in double (filters,
// resampler, spectrum display) and single precision (vocoder), at the sizes the program uses.
#include "dsp/RealFft.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
template <typename Real> void BM_RealFftPair(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CRealFft<Real> fft(n);
    for (int t = 0; t < n; ++t)
        fft.Time()[t] = static_cast<Real>(std::sin(t * 0.0627) + std::sin(t * 0.0941));
    const Real scale = Real(1) / static_cast<Real>(n);
    for (auto _ : state)
    {
        fft.Forward();
        fft.Inverse();
        for (int t = 0; t < n; ++t)
            fft.Time()[t] *= scale; // keeps the values bounded
        benchmark::DoNotOptimize(fft.Time());
    }
}
BENCHMARK(BM_RealFftPair<double>)->Arg(256)->Arg(512)->Arg(2048)->Arg(8192);
BENCHMARK(BM_RealFftPair<float>)->Arg(2048)->Arg(4096);

// Making an object: what a filter, resampler or analyzer pays once when it is built.
void BM_RealFftPlan(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        CRealFft<double> fft(n);
        benchmark::DoNotOptimize(fft.Time());
    }
}
BENCHMARK(BM_RealFftPlan)->Arg(2048)->Arg(8192);
} // namespace

BENCHMARK_MAIN();
