// Block filtering and the resampler in memory, without file I/O.
#include "convert/FirFilter.h"
#include "convert/Resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<double> Noise(size_t n)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> d(-30000.0, 30000.0);
    std::vector<double> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// The equalizer's filter: 1025 taps, blocks of 1024.
void BM_FilterBlock1025(benchmark::State& state)
{
    CFirFilter f(CFirFilter::kLowPass, 1024, 0.2);
    f.PrepareConvolver();
    const auto x = Noise(static_cast<size_t>(f.GetBlockLength()));
    for (auto _ : state)
    {
        std::copy(x.begin(), x.end(), f.GetBuffer());
        f.FilterBlock();
        benchmark::DoNotOptimize(f.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * f.GetBlockLength());
}
BENCHMARK(BM_FilterBlock1025);

// One channel of one second of audio at the input rate; the rate counter is x-real-time.
void BM_Resample(benchmark::State& state)
{
    const int l = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
    const int inputRate = static_cast<int>(state.range(2));
    CResampler r(l, m, 0.45);
    const int b = r.GetBlockLength();
    const auto x = Noise(static_cast<size_t>(inputRate));
    for (auto _ : state)
    {
        for (int off = 0; off + b <= inputRate; off += b)
            benchmark::DoNotOptimize(r.Process(x.data() + off, b));
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample)
    ->Args({1, 2, 44100})
    ->Args({2, 1, 22050})
    ->Args({4, 1, 11025})
    ->Args({3, 2, 32000});
} // namespace

BENCHMARK_MAIN();
