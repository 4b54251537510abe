#include "display/FftAnalyzer.h"

#include <numbers>
#include <utility>

namespace
{
constexpr double kHammingA = 0.54;
constexpr double kHammingB = 0.46;

unsigned ReverseBits(unsigned v, int bits)
{
    unsigned r = 0;
    for (int b = 0; b < bits; ++b)
    {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}
} // namespace

CSpectrumAnalyzer::CSpectrumAnalyzer()
{
    for (int k = 0; k < kMaxPoints; ++k)
    {
        const double theta = 2.0 * std::numbers::pi * k / kMaxPoints;
        cos_[k] = std::cos(theta);
        sin_[k] = std::sin(theta);
    }
}

void CSpectrumAnalyzer::PrepareWindow(int n)
{
    if (windowPoints_ == n) return;
    for (int i = 0; i < n; ++i)
        window_[i] = kHammingA - kHammingB * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    windowPoints_ = n;
}

int CSpectrumAnalyzer::Analyze(const CSignalVector& input, CSignalVector& output, bool applyWindow)
{
    const int n = input.Count();
    const bool powerOfTwo = n >= 2 && (n & (n - 1)) == 0;
    if (!powerOfTwo || n > kMaxPoints || output.Count() != n / 2) return kRefused;

    int bits = 0;
    while ((1 << bits) < n) ++bits;

    if (applyWindow) PrepareWindow(n);
    for (int i = 0; i < n; ++i)
        work_[i] = CComplex(applyWindow ? window_[i] * input.RawValue(i) : input.RawValue(i), 0.0);

    // In-place Cooley–Tukey with one twiddle per group, groups taking their twiddles in
    // bit-reversed order; the result comes out bit-reversed and is put in order at the end.
    const int tableStep = kMaxPoints / n;
    for (int groups = 1, size = n; size >= 2; groups *= 2, size /= 2)
    {
        const int half = size / 2;
        for (int g = 0; g < groups; ++g)
        {
            const int r = static_cast<int>(ReverseBits(static_cast<unsigned>(g), bits) / 2);
            const CComplex twiddle(cos_[r * tableStep], sin_[r * tableStep]);
            const int start = g * size;
            for (int i = start; i < start + half; ++i)
            {
                const CComplex a = work_[i];
                const CComplex t = work_[i + half] * twiddle;
                work_[i + half] = a - t;
                work_[i] = a + t;
            }
        }
    }
    for (int i = 0; i < n; ++i)
    {
        const int j = static_cast<int>(ReverseBits(static_cast<unsigned>(i), bits));
        if (j > i) std::swap(work_[i], work_[j]);
    }

    const CComplex divisor(n, 0.0);
    for (int k = 0; k < n / 2; ++k) output.SetValue(k, (work_[k] / divisor).Modulus());
    return 0;
}
