#pragma once
#include "effects/EffectCommon.h"

#include <string>

// Shifts the pitch of a whole file by a ratio with the process-wide CPitchShifter and
// writes a new WAVE file, or rewrites the input in place.
class CPitchEffect
{
public:
    static constexpr int kDefaultQuality = 4;
    static constexpr int kPageQuality = 2; // what the page shows on opening
    static constexpr int kMinQuality = 1;
    static constexpr int kMaxQuality = 8;
    static constexpr double kMaxInterval = 12.0; // semitones either way
    static constexpr float kMinRatio = 0.5f;
    static constexpr float kMaxRatio = 2.0f;
    static constexpr uint32_t kBlockFrames = 8192;
    static constexpr const char* kOutputSuffix = "_newpitch.wav";

    // The page's boxes: quality 1..8 (else 4), interval -12..12 semitones (else 0), ratio
    // clamped to 0.5..2.0.
    static int QualityFromText(const std::string& text);
    static double IntervalFromText(const std::string& text);
    static float RatioFromInterval(double semitones);
    static float RatioFromText(const std::string& text);
    static double IntervalFromRatio(float ratio);
    static std::string RatioText(float ratio);        // "%.6f"
    static std::string IntervalText(double interval); // "%.3f"
    // A ratio this close to 1 is not worth a run.
    static bool IsNoChange(float ratio);
    // The shifter's frame size and oversampling for a quality setting; stretching: a tempo
    // change rather than a pitch shift.
    static int FrameSizeFor(int quality, uint32_t sampleRate, bool stretching);
    static int OversamplingFor(int quality);

    std::string input;
    std::string output; // empty: derived from the input
    bool overwrite = false;
    int quality = kDefaultQuality;
    float ratio = 1.0f;
    // Fine tuning: a ratio within the no-change band is applied too (only exactly 1 is not).
    bool anyShift = false;

    // Runs the shift; see EffectResult.
    int Run(const EffectCallbacks& cb);
};

// Runs a file through the shared shifter block by block, both channels together: from source
// into target, or back into source when target is null (source then open with
// MODE_WAVE_MODIFY, and stretch 1). The result lines up with the input (output frame t stands
// for input frame t / stretch) and has `wanted` frames. A cancel is honoured only when
// allowCancel is set (a file the caller may throw away). Returns kEffectDone,
// kEffectWriteError or kEffectCancelled.
int StretchFileFrames(CAudioFile& source, CAudioFile* target, float ratio, double stretch,
                      uint64_t wanted, int quality, const EffectCallbacks& cb, bool allowCancel);
