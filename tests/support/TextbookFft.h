#pragma once
#include <cmath>
#include <utility>

// The plain radix-2 transform with a recurrence twiddle, as the filters' arithmetic is
// written down: the reference the fast transform is checked against.

// In-place forward transform (sign -1, no scaling) of n = 2^m points on split arrays.
inline void FftTextbook(double* re, double* im, int n)
{
    constexpr double kPi = 3.14159265359;
    if (n < 2) return;
    const int m = static_cast<int>(std::floor(std::log2(static_cast<double>(n)) + 0.1));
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

// Inverse: negate the imaginary parts, transform forward, divide by n and negate back.
inline void InverseFftTextbook(double* re, double* im, int n)
{
    for (int i = 0; i < n; ++i)
        im[i] = -im[i];
    FftTextbook(re, im, n);
    for (int i = 0; i < n; ++i)
    {
        re[i] /= n;
        im[i] = -(im[i] / n);
    }
}
