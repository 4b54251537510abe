// Frequency-sampling design for the equalizer: a sampled magnitude response becomes a
// linear-phase FIR filter with a Hamming window.
#include "convert/FirFilter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The rounded constant the stored designs were computed with.
constexpr double kTwoPi = 6.28318530718;

bool IsPowerOfTwo(size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// x[m] = 1/S sum over the even, real spectrum of cos(2 pi k m / S): the inverse transform
// of a real even spectrum, for spectra whose size is no power of two.
void InverseEvenDft(std::span<const double> response, size_t s, std::vector<double>& x)
{
    const size_t k = response.size();
    std::vector<double> cosines(s);
    for (size_t q = 0; q < s; ++q)
        cosines[q] = std::cos(kTwoPi * static_cast<double>(q) / static_cast<double>(s));
    for (size_t m = 0; m < s; ++m)
    {
        double sum = 0.0;
        for (size_t b = 0; b < s; ++b)
        {
            const size_t mirrored = b < k ? b : s - b;
            sum += response[mirrored] * cosines[(b * m) % s];
        }
        x[m] = sum / static_cast<double>(s);
    }
}
} // namespace

void CFirFilter::DesignFromResponse(std::span<const double> response, int order)
{
    const size_t k = response.size();
    const size_t s = response.size() < 2 ? 0 : 2 * response.size() - 2;
    // Odd orders have no centre tap, and the taps cannot outnumber the spectrum's points.
    size_t n = order < 2 ? 0 : static_cast<size_t>(order) & ~static_cast<size_t>(1);
    if (s > 0 && n > s - 1) n = (s - 1) & ~static_cast<size_t>(1);
    if (n < 2)
    {
        // Nothing to sample: a unit impulse passes the signal unchanged.
        const double unit[1] = {1.0};
        SetCoefficients(unit);
        return;
    }

    // 1-2. Even, real spectrum of S points; its inverse transform is real.
    std::vector<double> x(s);
    if (IsPowerOfTwo(s) && s >= 4)
    {
        // Planned on the first design and kept: a band slider redesigns while it is dragged.
        if (designFft_.Size() != static_cast<int>(s))
            designFft_ = CRealFft<double>(static_cast<int>(s));
        for (size_t b = 0; b < k; ++b)
            designFft_.Bins()[b] = response[b];
        designFft_.Inverse();
        const double scale = 1.0 / static_cast<double>(s);
        for (size_t t = 0; t < s; ++t)
            x[t] = designFft_.Time()[t] * scale;
    }
    else
    {
        InverseEvenDft(response, s, x);
    }

    // 3-5. Rotate by n/2 so that the peak sits at the centre tap, then window the n + 1 taps.
    std::vector<double> taps(n + 1);
    const size_t half = n / 2;
    for (size_t j = 0; j <= n; ++j)
    {
        const double w =
            0.54 - 0.46 * std::cos(kTwoPi * static_cast<double>(j) / static_cast<double>(n));
        taps[j] = x[(j + s - half) % s] * w;
    }
    SetCoefficients(taps);
}
