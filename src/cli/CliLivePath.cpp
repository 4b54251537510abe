/*
 * Sets up and drives the terminal's live signal path. Setup loads an optional equalizer profile
 * and tunes it to the sample rate, then turns the channel options into fixed live flags. When
 * meters are asked for, it also starts one meter thread per channel and schedules the first
 * report. Poll then prints both needles on its own half-second schedule. The host queries read the
 * player through an atomic pointer that SetPlayer stores.
 */
#include "cli/CliLivePath.h"

#include "cli/CliUtil.h"
#include "devices/WavePlayer.h"
#include "eq/EqualizerUnit.h"

#include <cstdio>

namespace
{
constexpr auto kMeterReport = std::chrono::milliseconds(500);
}

CCliLivePath::CCliLivePath() = default;

CCliLivePath::~CCliLivePath()
{
    // Hooks may still name the path until the engine is gone; the owner closes it first.
    leftThread_.Stop();
    rightThread_.Stop();
}

bool CCliLivePath::Setup(const CliArgs& args, bool forRecord, int sampleRate)
{
    // Play and record read different option names, so one command line can name a profile for
    // each.
    const auto profile = OptionValue(args, forRecord ? "--record-eq" : "--eq");
    if (profile)
    {
        eq_ = std::make_unique<CEqualizerUnit>();
        if (const int rc = eq_->LoadProfileFile(*profile); rc != 0)
        {
            std::fprintf(stderr, "Load failed. Reason: %d\n", rc);
            if (!eq_->GetLoadProblem().empty())
                std::fprintf(stderr, "%s\n", eq_->GetLoadProblem().c_str());
            // On a load failure the unit is kept but never attached to the path, and the caller is
            // expected to stop.
            return false;
        }
        eq_->SetSampleRate(sampleRate);
        path_.SetEqualizerUnit(eq_.get());
    }
    LiveOptions options;
    // This follows only whether a profile was named, in play mode as well as record mode.
    options.equalizeRecording = profile.has_value();
    options.invertLeft = HasFlag(args, "--invert-left");
    options.lrDifference = HasFlag(args, "--lr");
    options.mono = HasFlag(args, "--mono");
    flags_ = LiveFlagsFor(options, forRecord);

    meters_ = HasFlag(args, "--meters");
    if (meters_)
    {
        const int block = CLevelMeterModel::BlockLengthForRate(sampleRate);
        left_.SetBlockLength(block);
        right_.SetBlockLength(block);
        path_.SetMeters(&left_, &right_);
        leftThread_.Start(left_, {});
        rightThread_.Start(right_, {});
        // Poll prints nothing until this time is reached.
        nextMeters_ = std::chrono::steady_clock::now() + kMeterReport;
    }
    return true;
}

void CCliLivePath::Poll()
{
    if (!meters_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextMeters_) return;
    std::printf("meters L %3d R %3d\n", left_.GetDrawnPosition(), right_.GetDrawnPosition());
    std::fflush(stdout);
    // Missed periods are skipped rather than printed in a burst: with a report due at 500 ms and a
    // poll at 1700 ms, one line prints and the next is due at 2000 ms.
    while (nextMeters_ <= now)
        nextMeters_ += kMeterReport;
}

bool CCliLivePath::IsPlayerPlaying() const
{
    const CWavePlayer* p = player_.load();
    // A paused player counts as playing; with no player set the answer is false.
    return p && (p->IsPlaying() || p->IsPaused());
}

int CCliLivePath::GetPlayerPosition() const
{
    const CWavePlayer* p = player_.load();
    return p ? p->GetPosition() : 0;
}
