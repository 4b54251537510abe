#pragma once
#include "cli/Commands.h"
#include "devices/LiveSignalPath.h"
#include "devices/SampleCallback.h"
#include "display/LevelMeterModel.h"
#include "display/LevelMeterThread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CEqualizerUnit;
class CWavePlayer;

// The live signal path for play and record in a terminal: an equalizer profile (--eq for
// play, --record-eq for record), the channel effects (--lr, --mono, --invert-left) and the two
// level meters (--meters prints both needle positions every 500 ms). The flags the main
// window would hold are fixed by the options.
class CCliLivePath : public ILiveSignalHost
{
public:
    // Options that take a value, for Positionals.
    static inline const std::vector<std::string> kValueOptions = {"--eq", "--record-eq"};

    CCliLivePath();
    ~CCliLivePath() override;
    CCliLivePath(const CCliLivePath&) = delete;
    CCliLivePath& operator=(const CCliLivePath&) = delete;

    // Reads the options; false after printing why (a profile that cannot be loaded).
    bool Setup(const CliArgs& args, bool forRecord, int sampleRate);
    // The player the processing hook reports on; set before it starts.
    void SetPlayer(const CWavePlayer* player) { player_.store(player); }

    SampleCallback RecordHook() { return path_.RecordHook(); }
    SampleCallback PlayDisplayHook() { return path_.PlayDisplayHook(); }
    void OnPlayProcess(uint8_t* b, uint32_t f, SampleLayout k)
    {
        path_.OnPlayProcessBuffer(b, f, k);
    }

    // The command's poll loop: prints the needles when their half second is due.
    void Poll();

    LiveFlags GetLiveFlags() const override { return flags_; }
    bool IsPlayerPlaying() const override;
    int GetPlayerPosition() const override;
    void SetPosition(int) override {}

private:
    LiveFlags flags_;
    std::unique_ptr<CEqualizerUnit> eq_;
    std::atomic<const CWavePlayer*> player_{nullptr};
    CLiveSignalPath path_{this, nullptr};
    CLevelMeterModel left_, right_;
    CLevelMeterThread leftThread_, rightThread_;
    bool meters_ = false;
    std::chrono::steady_clock::time_point nextMeters_;
};
