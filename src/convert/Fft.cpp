#include "convert/Fft.h"

#include <cmath>
#include <utility>

namespace
{
// The constants of the reference arithmetic.
constexpr double kPi = 3.14159265359;

int Log2Of(int n) { return static_cast<int>(std::floor(std::log2(static_cast<double>(n)) + 0.1)); }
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
    if (n < 2) return;
    for (int i = 0, j = 0; i < n; ++i)
    {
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

void CFft::Transform(double* re, double* im) const
{
    const int n = n_;
    if (n < 2) return;
    for (size_t s = 0; s < swaps_.size(); s += 2)
    {
        std::swap(re[swaps_[s]], re[swaps_[s + 1]]);
        std::swap(im[swaps_[s]], im[swaps_[s + 1]]);
    }
    // Span 2: twiddle 1.
    for (int i = 0; i < n; i += 2)
    {
        const double tr = re[i + 1], ti = im[i + 1];
        re[i + 1] = re[i] - tr;
        im[i + 1] = im[i] - ti;
        re[i] += tr;
        im[i] += ti;
    }
    // Span 4: twiddles 1 and -i.
    if (n >= 4)
    {
        for (int i = 0; i < n; i += 4)
        {
            double tr = re[i + 2], ti = im[i + 2];
            re[i + 2] = re[i] - tr;
            im[i + 2] = im[i] - ti;
            re[i] += tr;
            im[i] += ti;
            tr = im[i + 3];
            ti = -re[i + 3];
            re[i + 3] = re[i + 1] - tr;
            im[i + 3] = im[i + 1] - ti;
            re[i + 1] += tr;
            im[i + 1] += ti;
        }
    }
    for (int h = 4; h < n; h <<= 1)
    {
        const double* __restrict wr = twRe_.data() + h;
        const double* __restrict wi = twIm_.data() + h;
        for (int i0 = 0; i0 < n; i0 += 2 * h)
        {
            double* __restrict ar = re + i0;
            double* __restrict ai = im + i0;
            double* __restrict br = re + i0 + h;
            double* __restrict bi = im + i0 + h;
            for (int j = 0; j < h; ++j)
            {
                const double tr = wr[j] * br[j] - wi[j] * bi[j];
                const double ti = wr[j] * bi[j] + wi[j] * br[j];
                const double xr = ar[j], xi = ai[j];
                br[j] = xr - tr;
                bi[j] = xi - ti;
                ar[j] = xr + tr;
                ai[j] = xi + ti;
            }
        }
    }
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
}

void CRealFft::Forward(const double* in, double* re, double* im)
{
    const int h = n_ / 2;
    double* zr = zRe_.data();
    double* zi = zIm_.data();
    for (int k = 0; k < h; ++k)
    {
        zr[k] = in[2 * k];
        zi[k] = in[2 * k + 1];
    }
    half_.Forward(zr, zi);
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
        zr[k] = feR - foI;
        zi[k] = feI + foR;
    }
    half_.Inverse(zr, zi);
    for (int k = 0; k < h; ++k)
    {
        out[2 * k] = zr[k];
        out[2 * k + 1] = zi[k];
    }
}
