#pragma once
#include "effects/EffectCommon.h"

#include <string>

// Fades the start and the end of a WAVE file in place with exponential curves and can
// append silence. All of it is permanent.
class CTaperEffect
{
public:
    static constexpr int kLeadInMinMs = 10, kLeadInMaxMs = 1000, kLeadInDefaultMs = 50;
    static constexpr int kLeadOutMinMs = 1000, kLeadOutMaxMs = 4000, kLeadOutDefaultMs = 2000;
    static constexpr int kSilenceMinMs = 1000, kSilenceMaxMs = 4000, kSilenceDefaultMs = 2000;
    static constexpr int kMinPlaySeconds = 5;

    std::string file;
    bool leadIn = true;
    int leadInMs = kLeadInDefaultMs;
    bool leadOut = true;
    int leadOutMs = kLeadOutDefaultMs;
    bool addSilence = true;
    int silenceMs = kSilenceDefaultMs;

    // kEffectDone (the dialog's OK) or an error (its Cancel). Slider values outside their
    // ranges are held at the nearest end.
    int Run(const EffectCallbacks& cb);

    // The gain of frame i of a fade of len frames: 1 - e^(-i/tau) in, e^(-i/tau) out, tau = len/6.
    static double LeadInGain(uint32_t i, uint32_t len);
    static double LeadOutGain(uint32_t i, uint32_t len);
    // Frames of a stretch of ms milliseconds at rate.
    static uint32_t FramesFor(int ms, uint32_t rate);
};
