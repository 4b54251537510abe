#pragma once
#include "convert/FirFilter.h"
#include "eq/EqProfile.h"

#include <span>
#include <vector>

// One channel of the graphic equalizer: the settings record, the magnitude response the
// band settings give, and the linear-phase FIR filter designed from it.
class CEqFilterBank
{
public:
    static constexpr int kResponsePoints = 4097; // bins 0..4096 of an 8192-point spectrum
    static constexpr int kOrder = 1024;          // 1025 taps, 512 samples of delay

    CEqFilterBank();

    EqProfile& Profile() { return profile_; }
    const EqProfile& Profile() const { return profile_; }

    // Rebuilds the sampled response from the bands for the sample rate: linear in amplitude
    // between band centres, 0 dB at 0 Hz, the last used band's gain up to half the rate.
    void BuildResponse(int sampleRate);
    // Designs the filter from the response and starts from silence.
    void Design();
    // Designs the filter from the response, keeping the history of the running signal.
    void Redesign();

    const std::vector<double>& Response() const { return response_; }
    CFirFilter& Filter() { return filter_; }
    const CFirFilter& Filter() const { return filter_; }

    // How many bands take part in the response at this rate: those below half the rate, up
    // to the first that is not.
    static int UsedBands(const EqProfile& p, int sampleRate);

    // The magnitude (linear) of a filter with these taps at a frequency in cycles per sample.
    static double AmplitudeAt(std::span<const double> taps, double cyclesPerSample);

private:
    EqProfile profile_;
    std::vector<double> response_;
    CFirFilter filter_;
};
