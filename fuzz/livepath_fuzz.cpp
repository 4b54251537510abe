// The live hooks on buffers of any length and content: every byte they touch lies inside the
// buffer they were given (the buffer is exactly as long as its frames), whatever the flags.
#include "devices/LiveSignalPath.h"
#include "display/LevelMeterModel.h"
#include "eq/EqualizerUnit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
class CFuzzHost : public ILiveSignalHost
{
public:
    LiveFlags flags;
    bool playing = true;
    LiveFlags GetLiveFlags() const override { return flags; }
    bool IsPlayerPlaying() const override { return playing; }
    int GetPlayerPosition() const override { return 0; }
    void SetPosition(int) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t bits = data[0];
    static CFuzzHost host;
    static CLiveSignalPath path(&host, nullptr);
    static CLevelMeterModel left, right;
    static CEqualizerUnit unit;
    path.SetMeters(&left, &right);
    path.SetEqualizerUnit(bits & 128 ? &unit : nullptr);
    host.flags = {bool(bits & 1), bool(bits & 2),  bool(bits & 4),
                  bool(bits & 8), bool(bits & 16), bool(bits & 32)};
    host.playing = bits & 64;
    const auto kind = static_cast<SampleLayout>(1 + data[1] % 4);
    const size_t frameBytes = kind == SampleLayout::Mono8      ? 1
                              : kind == SampleLayout::Stereo16 ? 4
                                                               : 2;
    std::vector<uint8_t> buffer(data + 2, data + size);
    const auto frames = static_cast<uint32_t>(buffer.size() / frameBytes);
    buffer.resize(frames * frameBytes);
    buffer.shrink_to_fit();
    path.OnRecordBuffer(buffer.data(), frames, kind);
    path.OnPlayDisplayBuffer(buffer.data(), frames, kind);
    path.OnPlayProcessBuffer(buffer.data(), frames, kind);
    path.PlotPending(0);
    return 0;
}
