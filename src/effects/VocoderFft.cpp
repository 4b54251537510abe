/*
 * Computes an unscaled real FFT of n points through a complex FFT of n/2 points. The constructor
 * builds every table once: the bit-reversal map, per-stage twiddles that share one cosine table
 * between both directions, the split twiddles and the scratch arrays. Forward packs even and odd
 * samples as the real and imaginary parts, transforms them, then splits the result into bins
 * 0..n/2. InverseReal runs those steps backwards. Both directions write zr_ and zi_, so two calls
 * on one object must not overlap.
 */
#include "effects/VocoderFft.h"

#include <cmath>

namespace
{
constexpr double kPi = 3.141592653589793;
}

CVocoderFft::CVocoderFft(int n) : n_(n), half_(n / 2)
{
    const int N = half_;
    // bits becomes log2(N). For example, N = 8 gives 3 bits, and index 1 (001) maps to 4 (100).
    int bits = 0;
    while ((1 << bits) < N) ++bits;
    bitrev_.resize(static_cast<size_t>(N));
    for (int m = 0; m < N; ++m)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (m & (1 << b)) r |= 1 << (bits - 1 - b);
        bitrev_[static_cast<size_t>(m)] = r;
    }
    // Twiddles are taken from a table computed in double rather than advanced by repeated
    // multiplication, which loses accuracy along each stage.
    for (int h = 1; h < N; h *= 2)
    {
        // Stage h's twiddles start at offset h - 1, because the earlier stages hold 1 + 2 + ... +
        // h/2 = h - 1 values. For example, h = 4 occupies indices 3..6, which is what Transform
        // reads.
        for (int j = 0; j < h; ++j)
        {
            const double a = kPi * j / h;
            twRe_.push_back(static_cast<float>(std::cos(a)));
            twIm_.push_back(static_cast<float>(-std::sin(a)));
            twImInv_.push_back(static_cast<float>(std::sin(a)));
        }
    }
    // The table holds N + 1 entries, k = 0..N, so that k = N is present as well.
    for (int k = 0; k <= N; ++k)
    {
        const double a = 2.0 * kPi * k / n;
        splitRe_.push_back(static_cast<float>(std::cos(a)));
        splitIm_.push_back(static_cast<float>(-std::sin(a)));
    }
    zr_.resize(static_cast<size_t>(N));
    zi_.resize(static_cast<size_t>(N));
}

// Runs an in-place radix-2 butterfly network over input already in bit-reversed order. The
// direction is chosen only by twIm, since both directions share twRe_.
void CVocoderFft::Transform(float* __restrict re, float* __restrict im, const float* __restrict twIm) const
{
    const int N = half_;
    // First stage: butterflies of neighbours, twiddle 1.
    for (int i = 0; i < N; i += 2)
    {
        const float ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
        re[i] = ar + br;
        im[i] = ai + bi;
        re[i + 1] = ar - br;
        im[i + 1] = ai - bi;
    }
    for (int h = 2; h < N; h *= 2)
    {
        const float* __restrict wr = twRe_.data() + (h - 1);
        const float* __restrict wi = twIm + (h - 1);
        for (int g = 0; g < N; g += 2 * h)
        {
            float* __restrict xr = re + g;
            float* __restrict xi = im + g;
            float* __restrict yr = re + g + h;
            float* __restrict yi = im + g + h;
            for (int j = 0; j < h; ++j)
            {
                const float tr = wr[j] * yr[j] - wi[j] * yi[j];
                const float ti = wr[j] * yi[j] + wi[j] * yr[j];
                yr[j] = xr[j] - tr;
                yi[j] = xi[j] - ti;
                xr[j] = xr[j] + tr;
                xi[j] = xi[j] + ti;
            }
        }
    }
}

void CVocoderFft::Forward(const float* __restrict x, float* __restrict re, float* __restrict im)
{
    const int N = half_;
    float* __restrict zr = zr_.data();
    float* __restrict zi = zi_.data();
    for (int m = 0; m < N; ++m)
    {
        const int r = bitrev_[static_cast<size_t>(m)];
        // Packs the input as z[m] = x[2m] + i x[2m+1], placed at its bit-reversed slot.
        zr[r] = x[2 * m];
        zi[r] = x[2 * m + 1];
    }
    Transform(zr, zi, twIm_.data());

    // Split the transform of the even and odd samples apart and join them into bins.
    re[0] = zr[0] + zi[0];
    // For real input, bins 0 and n/2 are E[0] + O[0] and E[0] - O[0], where E[0] = zr[0] and O[0]
    // = zi[0]; both bins are real.
    im[0] = 0.0f;
    re[N] = zr[0] - zi[0];
    im[N] = 0.0f;
    const float* __restrict wr = splitRe_.data();
    const float* __restrict wi = splitIm_.data();
    for (int k = 1; k < N; ++k)
    {
        const float ar = zr[k], ai = zi[k];
        const float br = zr[N - k], bi = -zi[N - k];
        // Takes E[k] = (Z[k] + conj Z[N-k]) / 2 and O[k] = (Z[k] - conj Z[N-k]) / 2i, then X[k] =
        // E[k] + e^(-2 pi i k / n) O[k].
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        re[k] = er + wr[k] * orr - wi[k] * oi;
        im[k] = ei + wr[k] * oi + wi[k] * orr;
    }
}

void CVocoderFft::InverseReal(const float* __restrict re, const float* __restrict im, float* __restrict y)
{
    const int N = half_;
    float* __restrict zr = zr_.data();
    float* __restrict zi = zi_.data();
    // Bins 0 and N fold into one complex point, the mirror of the forward split. The imaginary
    // parts of both bins are not read.
    zr[0] = re[0] + re[N];
    zi[0] = re[0] - re[N];
    const float* __restrict wr = splitRe_.data();
    const float* __restrict wi = splitIm_.data();
    for (int k = 1; k < N; ++k)
    {
        const float ar = re[k], ai = im[k];
        const float br = re[N - k], bi = -im[N - k];
        const float er = ar + br, ei = ai + bi;
        const float dr = ar - br, di = ai - bi;
        // (A - B) times e^(+2 pi i k / n), the conjugate of the forward split twiddle.
        const float orr = dr * wr[k] + di * wi[k];
        const float oi = di * wr[k] - dr * wi[k];
        const int r = bitrev_[static_cast<size_t>(k)];
        // Computes (A + B) + i(A - B)w, written straight to the bit-reversed slot that Transform
        // expects.
        zr[r] = er - oi;
        zi[r] = ei + orr;
    }
    Transform(zr, zi, twImInv_.data());
    for (int m = 0; m < N; ++m)
    {
        // Each complex output point yields two neighbouring real samples.
        y[2 * m] = zr[m];
        y[2 * m + 1] = zi[m];
    }
}
