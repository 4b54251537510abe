// CPU cost of the audio engines per second of 44.1 kHz stereo audio, without hooks, on the
// null backend at real time; and the cost of keeping a WAVE header up to date while recording.
#include "devices/FileBackend.h"
#include "devices/WavePlayer.h"
#include "devices/WaveRecorder.h"
#include "files/AudioFile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr double kAudioSeconds = 4.0;
// Passed only to BufferFramesFor, which sizes the engines' buffers.
constexpr int kCpuSpeedFigure = 1000;

// CPU time of every thread in the process, so work on the engines' own threads counts, not just
// this thread's.
double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The process id keeps the names used by concurrent runs apart.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("tessaro-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// Writes seconds * kRate identical 32-bit stereo frames of two 16-bit samples each, 176400 frames
// for 4 s.
std::string MakeTone(double seconds)
{
    const std::string path = TempPath("tone.wav");
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(2, kRate, 16));
    f.Open(path, MODE_WAVE_WRITE);
    std::vector<uint32_t> frames(static_cast<size_t>(seconds * kRate), 0x10002000u);
    f.WriteFrames32(frames.data(), static_cast<uint32_t>(frames.size()));
    f.Close();
    return path;
}

// The clock starts after the player is built, polls every 50 ms until playback ends and stops
// after Close, so shutdown is counted but construction is not.
void BM_PlaybackCpuPerAudioSecond(benchmark::State& state)
{
    const std::string tone = MakeTone(kAudioSeconds);
    auto backend = std::make_shared<CFileAudioBackend>("", "", 1.0);
    double cpu = 0, audio = 0;
    for (auto _ : state)
    {
        CWavePlayer player({}, {}, BufferFramesFor(kRate, kCpuSpeedFigure),
                           MakeWaveFormat(2, kRate, 16), 8, nullptr, backend);
        const double c0 = ProcessCpuSeconds();
        player.Start(tone, 0);
        while (player.IsPlaying())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        player.Close();
        cpu += ProcessCpuSeconds() - c0;
        audio += kAudioSeconds;
    }
    // CPU seconds per audio second: 0.08 s of CPU over two 4 s passes gives 1 %.
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / audio;
    std::filesystem::remove(tone);
}
// Two iterations measured in wall-clock time, since each pass lasts as long as its audio.
BENCHMARK(BM_PlaybackCpuPerAudioSecond)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The device stays open with no file for 4 s while this thread sleeps, so what is counted is
// mainly the other threads' work; opening and closing fall outside the clock.
void BM_MonitoringCpuPerAudioSecond(benchmark::State& state)
{
    auto backend = std::make_shared<CFileAudioBackend>("", "", 1.0);
    double cpu = 0, audio = 0;
    for (auto _ : state)
    {
        CWaveRecorder recorder({}, BufferFramesFor(kRate, kCpuSpeedFigure), 2, kRate, 16, 4,
                               nullptr, backend);
        recorder.OpenDevice();
        const double c0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(kAudioSeconds));
        cpu += ProcessCpuSeconds() - c0;
        audio += kAudioSeconds;
        recorder.CloseDevice();
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / audio;
}
BENCHMARK(BM_MonitoringCpuPerAudioSecond)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As with monitoring, but a file is being written; each pass reuses the same take path.
void BM_RecordingWaveCpuPerAudioSecond(benchmark::State& state)
{
    auto backend = std::make_shared<CFileAudioBackend>("", "", 1.0);
    const std::string take = TempPath("take.wav");
    double cpu = 0, audio = 0;
    for (auto _ : state)
    {
        CWaveRecorder recorder({}, BufferFramesFor(kRate, kCpuSpeedFigure), 2, kRate, 16, 4,
                               nullptr, backend);
        recorder.OpenDevice();
        recorder.StartNewFile(take);
        const double c0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(kAudioSeconds));
        cpu += ProcessCpuSeconds() - c0;
        audio += kAudioSeconds;
        recorder.CloseDevice();
    }
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / audio;
    std::filesystem::remove(take);
}
BENCHMARK(BM_RecordingWaveCpuPerAudioSecond)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One recorder buffer (8192 stereo frames, 186 ms of audio) written to a WAVE file, with and
// without the header update that keeps a cut-off recording readable.
void BM_WaveBufferWrite(benchmark::State& state)
{
    // Arg 0 writes data only, Arg 1 also updates the header after each buffer.
    const bool updateHeader = state.range(0) != 0;
    const std::string path = TempPath("write.wav");
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(2, kRate, 16));
    f.Open(path, MODE_WAVE_WRITE);
    std::vector<uint32_t> buffer(BufferFramesFor(kRate, kCpuSpeedFigure), 0x01000100u);
    uint64_t written = 0;
    // The file stays open across passes, so each write appends to one growing file.
    for (auto _ : state)
    {
        // Counts frames as WriteFrames32 reports them written.
        written += f.WriteFrames32(buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (updateHeader) f.UpdateWaveSizes();
        // Stay below the RIFF limit on long runs: start over every ten minutes of audio.
        if (written > 600ull * kRate)
        {
            // Ten minutes is 26460000 frames of 4 bytes, about 106 MB.
            f.Close();
            f.Open(path, MODE_WAVE_WRITE);
            written = 0;
        }
    }
    f.Close();
    std::filesystem::remove(path);
    state.SetLabel(updateHeader ? "with header update" : "data only");
}
BENCHMARK(BM_WaveBufferWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Times the header update alone on a file holding 8192 written frames; the file does not grow
// between passes.
void BM_WaveHeaderUpdate(benchmark::State& state)
{
    const std::string path = TempPath("header.wav");
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(2, kRate, 16));
    f.Open(path, MODE_WAVE_WRITE);
    std::vector<uint32_t> buffer(8192, 0);
    f.WriteFrames32(buffer.data(), static_cast<uint32_t>(buffer.size()));
    // DoNotOptimize keeps the result so the call is not dropped.
    for (auto _ : state)
        benchmark::DoNotOptimize(f.UpdateWaveSizes());
    f.Close();
    std::filesystem::remove(path);
}
BENCHMARK(BM_WaveHeaderUpdate)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
