#pragma once
// CSpectrumAnalyzer: the FFT that turns a scope buffer into the spectrum display's magnitudes.
#include "display/Complex.h"
#include "display/SignalVector.h"
#include "dsp/RealFft.h"

#include <array>

// Magnitude spectrum of a block of samples by a Hamming-windowed FFT. The transforms of
// every accepted size are planned when the object is made, so Analyze allocates nothing and
// may run on an audio thread. One thread at a time per object.
class CSpectrumAnalyzer
{
public:
    static constexpr int kMaxPoints = 512;
    static constexpr int kRefused = 1;

    CSpectrumAnalyzer();

    // Writes |X[k] / N| for k = 0 … N/2 − 1 of the N input values (as stored, unscaled)
    // into output. Returns 0, or kRefused (output untouched) unless N is a power of two in
    // 2 … kMaxPoints and output holds N/2 values.
    int Analyze(const CSignalVector& input, CSignalVector& output, bool applyWindow);

private:
    static constexpr int kSizes = 9; // 2, 4, … kMaxPoints

    void PrepareWindow(int n);

    std::array<CRealFft<double>, kSizes> ffts_; // ffts_[b] has 2^(b+1) points
    std::array<double, kMaxPoints> window_;
    int windowPoints_ = 0;
};
