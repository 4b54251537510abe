// Feeds arbitrary bytes to the equalizer as a .teq profile; a profile the loader takes must
// then design and process without faults. Bytes after the record choose the sample rate.
#include "FuzzTempFile.h"
#include "eq/EqualizerUnit.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CEqualizerUnit unit(CFuzzFolder::Path() + "/profiles/");
    const CFuzzInputFile input(data, size, "in.teq");
    const std::string& path = input.Path();

    int32_t rate = CEqualizerUnit::kDefaultSampleRate;
    if (size >= kEqProfileBytes + 4) std::memcpy(&rate, data + kEqProfileBytes, 4);
    if (rate != unit.GetSampleRate()) unit.SetSampleRate(rate);
    if (unit.LoadProfileFile(path) != 0) return 0;

    // Loud enough to reach the limiter and the compressor's ceiling.
    std::vector<int16_t> stereo(2 * CEqualizerUnit::kBlockLength);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    std::vector<uint8_t> mono(CEqualizerUnit::kBlockLength);
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<uint8_t>(i * 31);
    unit.ProcessStereo16(stereo.data());
    unit.ProcessMono8(mono.data());
    const EqProfile p = unit.GetProfile();
    if (!std::isfinite(p.masterGain)) __builtin_trap();
    for (double v : unit.LeftBank().Response())
        if (!std::isfinite(v)) __builtin_trap();
    return 0;
}
