// MP3 encoding and decoding through CAudioFile: 5 minutes of 44.1 kHz stereo at 128 kbps,
// quality 5. bench/mp3_compare.sh times the same work against the lame command-line tool.
#include "files/AudioFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace
{
// The sample rate is also handed to the encoder settings, so the source is generated for exactly
// 44.1 kHz.
constexpr int kRate = 44100;
// 300 s × 44100 = 13,230,000 frames, which fits comfortably in uint32_t.
constexpr uint32_t kFrames = 300 * kRate;
constexpr uint32_t kBlock = 8192;

// A sweep plus a little noise, generated once with a fixed seed.
const std::vector<uint32_t>& Source()
{
    // The function-local static runs the lambda once, on first call; later calls return the same
    // vector without regenerating it.
    static const std::vector<uint32_t> pcm = []
    {
        std::vector<uint32_t> v(kFrames);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0, 600);
        double phase = 0;
        for (uint32_t i = 0; i < kFrames; ++i)
        {
            // The instantaneous frequency climbs linearly from 220 Hz toward 3520 Hz over the run.
            // Accumulating the phase, rather than computing it from i, keeps the sweep free of
            // jumps.
            phase += 2 * M_PI * (220.0 + 3300.0 * i / kFrames) / kRate;
            const auto l = static_cast<int16_t>(9000 * std::sin(phase) + noise(rng));
            const auto r = static_cast<int16_t>(7000 * std::sin(1.5 * phase) + noise(rng));
            // Each frame packs left into the low 16 bits and right into the high 16. The left
            // sample is cast through uint16_t so its sign does not spill into the right half.
            v[i] = static_cast<uint16_t>(l) | static_cast<uint32_t>(static_cast<uint16_t>(r)) << 16;
        }
        return v;
    }();
    return pcm;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("tessaro-bench-") + name))
        .string();
}

bool Encode(const std::string& path)
{
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(2, kRate, 16));
    f.SetMp3EncodeSettings(2, kRate, 128);
    f.SetMp3Quality(5);
    if (f.Open(path, MODE_MP3_WRITE) != 0) return false;
    const auto& pcm = Source();
    for (uint32_t at = 0; at < kFrames; at += kBlock)
    {
        // 13,230,000 = 1614 × 8192 + 8112, so the final write carries 8112 frames.
        const uint32_t n = std::min(kBlock, kFrames - at);
        // A short write fails the whole encode, and the benchmark then reports an error.
        if (f.WriteFrames32(pcm.data() + at, n) != n) return false;
    }
    f.Close();
    return true;
}

void BM_Mp3Encode5MinStereo128(benchmark::State& state)
{
    // Builds the source before the timed loop, so its generation cost is not counted in the first
    // iteration.
    Source();
    const std::string path = TempPath("encode.mp3");
    for (auto _ : state)
        if (!Encode(path)) state.SkipWithError("encoding failed");
    // Counting frames as items makes the reported rate audio frames encoded per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFrames);
    std::filesystem::remove(path);
}

void BM_Mp3Decode5MinStereo128(benchmark::State& state)
{
    const std::string path = TempPath("decode.mp3");
    // The input is encoded once, outside the timed loop, so only decoding is measured.
    if (!Encode(path))
    {
        state.SkipWithError("could not make the input");
        return;
    }
    std::vector<uint32_t> block(kBlock);
    uint64_t frames = 0;
    for (auto _ : state)
    {
        CAudioFile f;
        // The read mode is requested even for the MP3 file; mp3_tool's Decode relies on the same
        // call reporting MODE_MP3_READ afterwards.
        if (f.Open(path, MODE_WAVE_READ) != 0)
        {
            state.SkipWithError("open failed");
            break;
        }
        while (uint32_t n = f.ReadFrames32(block.data(), kBlock))
        {
            frames += n;
            // Reading the decoded buffer stops the compiler from treating it as unused.
            benchmark::DoNotOptimize(block[0]);
        }
    }
    // Frames actually returned are summed over all iterations rather than assuming kFrames each
    // time.
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    std::filesystem::remove(path);
}
} // namespace

BENCHMARK(BM_Mp3Encode5MinStereo128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3Decode5MinStereo128)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
