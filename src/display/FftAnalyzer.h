#pragma once
// CSpectrumAnalyzer: the FFT that turns a scope buffer into the spectrum display's magnitudes.
#include "display/Complex.h"
#include "display/SignalVector.h"

#include <array>

// Magnitude spectrum of a block of samples by a Hamming-windowed radix-2 FFT. All work
// arrays live in the object, so Analyze allocates nothing and may run on an audio thread.
// One thread at a time per object.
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
    void PrepareWindow(int n);

    std::array<CComplex, kMaxPoints> work_;
    std::array<double, kMaxPoints> cos_; // cos(2πk / kMaxPoints)
    std::array<double, kMaxPoints> sin_;
    std::array<double, kMaxPoints> window_;
    int windowPoints_ = 0;
};
