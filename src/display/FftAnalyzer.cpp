/*
 * Plans one real FFT for each accepted size up front, so each call only picks the transform that
 * matches the input length. It then fills that transform's time buffer with the samples, windowed
 * or not, runs it, and writes the scaled magnitude of the lower half of the bins.
 */
#include "display/FftAnalyzer.h"

#include <numbers>

namespace
{
constexpr double kHammingA = 0.54;
constexpr double kHammingB = 0.46;
} // namespace

CSpectrumAnalyzer::CSpectrumAnalyzer()
{
    // 2 << 8 is 512, so the nine transforms cover 2 … 512 points.
    static_assert(2 << (kSizes - 1) == kMaxPoints);
    for (int b = 0; b < kSizes; ++b)
        ffts_[static_cast<size_t>(b)] = CRealFft<double>(2 << b);
}

void CSpectrumAnalyzer::PrepareWindow(int n)
{
    // The window is recomputed only when the size changes.
    if (windowPoints_ == n) return;
    for (int i = 0; i < n; ++i)
        window_[static_cast<size_t>(i)] =
            kHammingA - kHammingB * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    windowPoints_ = n;
}

int CSpectrumAnalyzer::Analyze(const CSignalVector& input, CSignalVector& output, bool applyWindow)
{
    const int n = input.Count();
    const bool powerOfTwo = n >= 2 && (n & (n - 1)) == 0;
    if (!powerOfTwo || n > kMaxPoints || output.Count() != n / 2) return kRefused;

    int bits = 0;
    // For example, n = 8 leaves bits = 2, whose transform has 8 points.
    while ((2 << bits) < n)
        ++bits;
    CRealFft<double>& fft = ffts_[static_cast<size_t>(bits)];

    if (applyWindow) PrepareWindow(n);
    double* x = fft.Time();
    for (int i = 0; i < n; ++i)
        x[i] =
            applyWindow ? window_[static_cast<size_t>(i)] * input.RawValue(i) : input.RawValue(i);
    fft.Forward();

    // Dividing each bin by (n, 0) scales it by 1/n.
    const CComplex divisor(n, 0.0);
    for (int k = 0; k < n / 2; ++k)
    {
        const auto bin = fft.Bins()[k];
        output.SetValue(k, (CComplex(bin.real(), bin.imag()) / divisor).Modulus());
    }
    return 0;
}
