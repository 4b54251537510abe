#include "convert/Multiversion.h"
#include "convert/Fft.h"

// Vector helpers are inlined into each build of the kernels; the ABI note about passing
// 256-bit vectors does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The constants of the reference arithmetic.
constexpr double kPi = 3.14159265359;

int Log2Of(int n) { return static_cast<int>(std::floor(std::log2(static_cast<double>(n)) + 0.1)); }

// Four lanes of j at a time; spans of 4 and more are whole multiples of it.
typedef double V4 __attribute__((vector_size(32)));
inline V4 Ld(const double* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void St(double* p, V4 v) { std::memcpy(p, &v, sizeof v); }


// Two radix-2 stages in one pass over the data: half spans h and 2h (h >= 4).
TESSARO_MULTIVERSION
void FusedStagesImpl(double* re, double* im, int n, int h, const double* twr, const double* twi)
{
    const double* w1r = twr + h;
    const double* w1i = twi + h;
    const double* w2r = twr + 2 * h;
    const double* w2i = twi + 2 * h;
    for (int i0 = 0; i0 < n; i0 += 4 * h)
    {
        double* r0 = re + i0;
        double* q0 = im + i0;
        double* r1 = r0 + h;
        double* q1 = q0 + h;
        double* r2 = r0 + 2 * h;
        double* q2 = q0 + 2 * h;
        double* r3 = r0 + 3 * h;
        double* q3 = q0 + 3 * h;
        for (int j = 0; j < h; j += 4)
        {
            // First stage: (0, 1) and (2, 3) with the twiddle of span 2h.
            const V4 wr = Ld(w1r + j), wi = Ld(w1i + j);
            const V4 x1r = Ld(r1 + j), x1i = Ld(q1 + j), x3r = Ld(r3 + j), x3i = Ld(q3 + j);
            const V4 x0r = Ld(r0 + j), x0i = Ld(q0 + j), x2r = Ld(r2 + j), x2i = Ld(q2 + j);
            V4 tr = wr * x1r - wi * x1i;
            V4 ti = wr * x1i + wi * x1r;
            const V4 ar = x0r + tr, ai = x0i + ti;
            const V4 br = x0r - tr, bi = x0i - ti;
            tr = wr * x3r - wi * x3i;
            ti = wr * x3i + wi * x3r;
            const V4 cr = x2r + tr, ci = x2i + ti;
            const V4 dr = x2r - tr, di = x2i - ti;
            // Second stage: (0, 2) and (1, 3) with the twiddles of span 4h.
            const V4 ur = Ld(w2r + j), ui = Ld(w2i + j);
            const V4 vr = Ld(w2r + j + h), vi = Ld(w2i + j + h);
            tr = ur * cr - ui * ci;
            ti = ur * ci + ui * cr;
            St(r0 + j, ar + tr);
            St(q0 + j, ai + ti);
            St(r2 + j, ar - tr);
            St(q2 + j, ai - ti);
            tr = vr * dr - vi * di;
            ti = vr * di + vi * dr;
            St(r1 + j, br + tr);
            St(q1 + j, bi + ti);
            St(r3 + j, br - tr);
            St(q3 + j, bi - ti);
        }
    }
}

// One radix-2 stage of half span h over the whole array (the last one, h >= 4).
TESSARO_MULTIVERSION
void LastStageImpl(double* re, double* im, int h, const double* twr, const double* twi)
{
    const double* wr = twr + h;
    const double* wi = twi + h;
    for (int j = 0; j < h; j += 4)
    {
        const V4 cr = Ld(wr + j), ci = Ld(wi + j);
        const V4 br = Ld(re + h + j), bi = Ld(im + h + j);
        const V4 xr = Ld(re + j), xi = Ld(im + j);
        const V4 tr = cr * br - ci * bi;
        const V4 ti = cr * bi + ci * br;
        St(re + h + j, xr - tr);
        St(im + h + j, xi - ti);
        St(re + j, xr + tr);
        St(im + j, xi + ti);
    }
}
} // namespace

void FftTextbook(double* re, double* im, int n)
{
    if (n < 2) return;
    const int m = Log2Of(n);
    // Bit-reversal permutation.
    for (int i = 0, j = 0; i < n; ++i)
    {
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int bit = n >> 1;
        while (bit >= 1 && (j & bit))
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    for (int l = 1; l <= m; ++l)
    {
        const int e = 1 << l;
        const int h = e / 2;
        double ur = 1.0, ui = 0.0;
        const double sr = std::cos(kPi / h), si = -std::sin(kPi / h);
        for (int j = 0; j < h; ++j)
        {
            for (int i = j; i < n; i += e)
            {
                const int k = i + h;
                const double tr = ur * re[k] - ui * im[k];
                const double ti = ur * im[k] + ui * re[k];
                re[k] = re[i] - tr;
                im[k] = im[i] - ti;
                re[i] += tr;
                im[i] += ti;
            }
            const double nr = ur * sr - ui * si;
            ui = ur * si + ui * sr;
            ur = nr;
        }
    }
}

void InverseFftTextbook(double* re, double* im, int n)
{
    for (int i = 0; i < n; ++i) im[i] = -im[i];
    FftTextbook(re, im, n);
    for (int i = 0; i < n; ++i)
    {
        re[i] /= n;
        im[i] = -(im[i] / n);
    }
}

CFft::CFft(int n) : n_(n)
{
    reversed_.assign(static_cast<size_t>(std::max(n, 1)), 0);
    if (n < 2) return;
    for (int i = 0, j = 0; i < n; ++i)
    {
        reversed_[static_cast<size_t>(i)] = j;
        if (i < j)
        {
            swaps_.push_back(i);
            swaps_.push_back(j);
        }
        int bit = n >> 1;
        while (bit >= 1 && (j & bit))
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
    twRe_.assign(static_cast<size_t>(n), 0.0);
    twIm_.assign(static_cast<size_t>(n), 0.0);
    for (int h = 1; h < n; h <<= 1)
    {
        for (int j = 0; j < h; ++j)
        {
            // Computed directly rather than by recurrence: no error builds up along a stage.
            const double a = M_PI * j / h;
            twRe_[static_cast<size_t>(h + j)] = std::cos(a);
            twIm_[static_cast<size_t>(h + j)] = -std::sin(a);
        }
    }
}

void CFft::Butterflies(double* re, double* im) const
{
    const int n = n_;
    if (n < 2) return;
    int h = 1;
    if (n >= 4)
    {
        // Spans 2 and 4 together: twiddles 1 and -i only.
        for (int i = 0; i < n; i += 4)
        {
            const double ar = re[i] + re[i + 1], ai = im[i] + im[i + 1];
            const double br = re[i] - re[i + 1], bi = im[i] - im[i + 1];
            const double cr = re[i + 2] + re[i + 3], ci = im[i + 2] + im[i + 3];
            const double dr = re[i + 2] - re[i + 3], di = im[i + 2] - im[i + 3];
            re[i] = ar + cr;
            im[i] = ai + ci;
            re[i + 2] = ar - cr;
            im[i + 2] = ai - ci;
            // d times -i is (di, -dr).
            re[i + 1] = br + di;
            im[i + 1] = bi - dr;
            re[i + 3] = br - di;
            im[i + 3] = bi + dr;
        }
        h = 4;
    }
    else
    {
        const double tr = re[1], ti = im[1];
        re[1] = re[0] - tr;
        im[1] = im[0] - ti;
        re[0] += tr;
        im[0] += ti;
        return;
    }
    // Two stages per pass (half spans h and 2h) while both fit, so the data is walked half
    // as often; a last single stage when the count is odd.
    for (; 4 * h <= n; h *= 4) FusedStages(re, im, h);
    if (2 * h <= n) LastStage(re, im, h);
}

void CFft::FusedStages(double* re, double* im, int h) const
{
    FusedStagesImpl(re, im, n_, h, twRe_.data(), twIm_.data());
}

void CFft::LastStage(double* re, double* im, int h) const { LastStageImpl(re, im, h, twRe_.data(), twIm_.data()); }

void CFft::Transform(double* re, double* im) const
{
    for (size_t s = 0; s < swaps_.size(); s += 2)
    {
        std::swap(re[swaps_[s]], re[swaps_[s + 1]]);
        std::swap(im[swaps_[s]], im[swaps_[s + 1]]);
    }
    Butterflies(re, im);
}

void CFft::Forward(double* re, double* im) const { Transform(re, im); }

void CFft::Inverse(double* re, double* im) const
{
    // Exchanging the real and imaginary parts turns the forward transform into the inverse.
    Transform(im, re);
    const double scale = 1.0 / n_;
    for (int i = 0; i < n_; ++i)
    {
        re[i] *= scale;
        im[i] *= scale;
    }
}

CRealFft::CRealFft(int n) : n_(n), half_(n / 2)
{
    if (n < 2) return;
    const int h = n / 2;
    wRe_.resize(static_cast<size_t>(h));
    wIm_.resize(static_cast<size_t>(h));
    for (int k = 0; k < h; ++k)
    {
        const double a = 2.0 * M_PI * k / n;
        wRe_[static_cast<size_t>(k)] = std::cos(a);
        wIm_[static_cast<size_t>(k)] = -std::sin(a);
    }
    zRe_.assign(static_cast<size_t>(h), 0.0);
    zIm_.assign(static_cast<size_t>(h), 0.0);
    reversed_.resize(static_cast<size_t>(h));
    for (int k = 0; k < h; ++k) reversed_[static_cast<size_t>(k)] = half_.Reversed(k);
}

void CRealFft::Forward(const double* in, double* re, double* im)
{
    const int h = n_ / 2;
    double* zr = zRe_.data();
    double* zi = zIm_.data();
    // Packing the pairs straight into bit-reversed order saves the permutation pass.
    const int* rev = reversed_.data();
    for (int k = 0; k < h; ++k)
    {
        zr[rev[k]] = in[2 * k];
        zi[rev[k]] = in[2 * k + 1];
    }
    half_.Butterflies(zr, zi);
    re[0] = zr[0] + zi[0];
    im[0] = 0.0;
    re[h] = zr[0] - zi[0];
    im[h] = 0.0;
    for (int k = 1; k < h; ++k)
    {
        const double feR = 0.5 * (zr[k] + zr[h - k]);
        const double feI = 0.5 * (zi[k] - zi[h - k]);
        const double foR = 0.5 * (zi[k] + zi[h - k]);
        const double foI = -0.5 * (zr[k] - zr[h - k]);
        const double wr = wRe_[static_cast<size_t>(k)], wi = wIm_[static_cast<size_t>(k)];
        re[k] = feR + wr * foR - wi * foI;
        im[k] = feI + wr * foI + wi * foR;
    }
}

void CRealFft::Inverse(const double* re, const double* im, double* out)
{
    const int h = n_ / 2;
    double* zr = zRe_.data();
    double* zi = zIm_.data();
    const int* rev = reversed_.data();
    zr[0] = 0.5 * (re[0] + re[h]);
    zi[0] = 0.5 * (re[0] - re[h]);
    for (int k = 1; k < h; ++k)
    {
        // Even and odd half spectra from bin k and the conjugate of bin h - k.
        const double feR = 0.5 * (re[k] + re[h - k]);
        const double feI = 0.5 * (im[k] - im[h - k]);
        const double dR = 0.5 * (re[k] - re[h - k]);
        const double dI = 0.5 * (im[k] + im[h - k]);
        const double wr = wRe_[static_cast<size_t>(k)], wi = -wIm_[static_cast<size_t>(k)];
        const double foR = dR * wr - dI * wi;
        const double foI = dR * wi + dI * wr;
        zr[rev[k]] = feR - foI;
        zi[rev[k]] = feI + foR;
    }
    // Exchanging real and imaginary parts turns the forward butterflies into the inverse.
    half_.Butterflies(zi, zr);
    const double scale = 1.0 / h;
    for (int k = 0; k < h; ++k)
    {
        out[2 * k] = zr[k] * scale;
        out[2 * k + 1] = zi[k] * scale;
    }
}
