#pragma once
#include "effects/EffectCommon.h"

#include <string>

// Changes the tempo of a file in steps of 25 %: stretches its time by L/M with the pitch
// shifter at an unchanged pitch, or, told not to keep the pitch, resamples it by L/M while
// keeping the rate in the header (duration and pitch change together). The result starts
// with the input's first sound and has L/M times its length.
class CTempoEffect
{
public:
    static constexpr int kMinIndex = 1;
    static constexpr int kMaxIndex = 8;
    static constexpr int kDefaultIndex = 4; // 100 %
    static constexpr int kDefaultQuality = 4;
    static constexpr double kCutoff = 0.45;
    static constexpr const char* kOutputSuffix = "_newtempo.wav";
    static constexpr const char* kUnknownTime = "??:??:??";

    // Interpolation L and decimation M for tempo index 1..8; false outside.
    static bool Factors(int index, int& interpolation, int& decimation);
    // "%3d%%" of 25 * index.
    static std::string TempoText(int index);
    // The Old and New Playtime boxes for an input at a tempo index.
    struct PlayTimes
    {
        std::string oldTime;
        std::string newTime;
    };
    static PlayTimes PlayTimesFor(const std::string& input, int index);

    std::string input;
    std::string output; // empty: derived from the input
    int quality = kDefaultQuality;
    int tempoIndex = kDefaultIndex;
    bool correctPitch = true;

    // Writes its progress to cb.log line by line, as the page's log box shows it.
    int Run(const EffectCallbacks& cb);

private:
    // Opens the input and a new output of its format; kEffectDone or the code, said in the log.
    int OpenFiles(CAudioFile& in, CAudioFile& out, const std::string& outName,
                  const EffectCallbacks& cb);
    int Resample(const std::string& outName, int l, int m, const EffectCallbacks& cb);
    int Stretch(const std::string& outName, int l, int m, const EffectCallbacks& cb);
};
