#include "convert/FirFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The design uses these rounded constants so that coefficients match the stored designs.
constexpr double kTwoPi = 6.28318530718;
} // namespace

CFirFilter::CFirFilter(int type, int length, double cutoff)
{
    const int n = std::max(0, length % 2 != 0 ? length - 1 : length);
    order_ = n;
    coeffs_.assign(static_cast<size_t>(n) + 1, 0.0);
    const int c = n / 2;
    if (n == 0)
    {
        coeffs_[0] = 1.0;
    }
    else
    {
        double sum = 0.0;
        for (int i = 0; i <= n; ++i)
        {
            const double w = 0.42 - 0.5 * std::cos(kTwoPi * i / n) + 0.08 * std::cos(2.0 * kTwoPi * i / n);
            double h;
            if (i == c)
                h = kTwoPi * cutoff * w;
            else
                h = w * std::sin(kTwoPi * cutoff * (i - c)) / (i - c);
            coeffs_[static_cast<size_t>(i)] = h;
            sum += h;
        }
        // A zero sum (cut-off 0) has no unity-gain scaling; leave the taps at zero.
        if (sum != 0.0)
            for (auto& h : coeffs_) h /= sum;
    }
    if (type == kHighPass)
    {
        for (auto& h : coeffs_) h = -h;
        coeffs_[static_cast<size_t>(c)] += 1.0;
    }
}

void CFirFilter::SetCoefficients(std::span<const double> taps)
{
    coeffs_.assign(taps.begin(), taps.end());
    order_ = coeffs_.empty() ? 0 : static_cast<int>(coeffs_.size()) - 1;
}

void CFirFilter::PrepareConvolver() { Prepare(false); }

void CFirFilter::PrepareConvolverKeepTail() { Prepare(true); }

void CFirFilter::Prepare(bool keepTail)
{
    if (coeffs_.empty()) coeffs_.assign(1, 1.0);
    const int taps = static_cast<int>(coeffs_.size());
    const int m = 1 << (static_cast<int>(std::floor(std::log2(static_cast<double>(taps)) + 0.5)) + 1);
    const bool sameTail = keepTail && tail_.size() == static_cast<size_t>(taps - 1);
    if (fftSize_ != m) fft_ = CRealFft(m);
    fftSize_ = m;
    blockLength_ = m - taps + 1;
    const size_t bins = static_cast<size_t>(m / 2 + 1);
    specRe_.assign(bins, 0.0);
    specIm_.assign(bins, 0.0);
    binRe_.assign(bins, 0.0);
    binIm_.assign(bins, 0.0);
    work_.assign(static_cast<size_t>(m), 0.0);
    std::copy(coeffs_.begin(), coeffs_.end(), work_.begin());
    fft_.Forward(work_.data(), specRe_.data(), specIm_.data());
    std::fill(work_.begin(), work_.end(), 0.0);
    if (!sameTail) tail_.assign(static_cast<size_t>(taps - 1), 0.0);
}

void CFirFilter::FilterBlock()
{
    if (fftSize_ == 0) return;
    const int m = fftSize_;
    const int b = blockLength_;
    double* x = work_.data();
    std::fill(x + b, x + m, 0.0);
    fft_.Forward(x, binRe_.data(), binIm_.data());
    const int bins = m / 2 + 1;
    double* __restrict xr = binRe_.data();
    double* __restrict xi = binIm_.data();
    const double* __restrict hr = specRe_.data();
    const double* __restrict hi = specIm_.data();
    for (int k = 0; k < bins; ++k)
    {
        const double r = xr[k] * hr[k] - xi[k] * hi[k];
        const double i = xr[k] * hi[k] + xi[k] * hr[k];
        xr[k] = r;
        xi[k] = i;
    }
    fft_.Inverse(xr, xi, x);
    // Add the old tail first and store the new one afterwards: when the block is shorter
    // than the tail, part of the old tail belongs to the next block too.
    const int n = static_cast<int>(tail_.size());
    double* t = tail_.data();
    for (int i = 0; i < n; ++i) x[i] += t[i];
    std::copy(x + b, x + m, t);
}

void CFirFilter::ClearTail() { std::fill(tail_.begin(), tail_.end(), 0.0); }

void CFirFilter::CopyFrom(const CFirFilter& other)
{
    if (this == &other) return;
    const bool sameTail = tail_.size() == other.tail_.size();
    order_ = other.order_;
    coeffs_ = other.coeffs_;
    if (fftSize_ != other.fftSize_) fft_ = other.fft_;
    fftSize_ = other.fftSize_;
    blockLength_ = other.blockLength_;
    specRe_ = other.specRe_;
    specIm_ = other.specIm_;
    binRe_.assign(other.binRe_.size(), 0.0);
    binIm_.assign(other.binIm_.size(), 0.0);
    if (work_.size() != other.work_.size()) work_.assign(other.work_.size(), 0.0);
    if (!sameTail) tail_.assign(other.tail_.size(), 0.0);
}
