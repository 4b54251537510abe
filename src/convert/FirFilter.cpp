#include "convert/FirFilter.h"
#include "convert/Multiversion.h"

#include <algorithm>
#include <cmath>

namespace
{
// The design uses these rounded constants so that coefficients match the stored designs.
constexpr double kTwoPi = 6.28318530718;

// z *= h over n complex values stored as (re, im) pairs. Written out rather than with
// std::complex, whose operator* checks every result for infinities and does not vectorise.
TESSARO_MULTIVERSION
void MultiplySpectra(double* __restrict z, const double* __restrict h, int n)
{
    for (int k = 0; k < 2 * n; k += 2)
    {
        const double r = z[k] * h[k] - z[k + 1] * h[k + 1];
        const double i = z[k] * h[k + 1] + z[k + 1] * h[k];
        z[k] = r;
        z[k + 1] = i;
    }
}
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
            const double w =
                0.42 - 0.5 * std::cos(kTwoPi * i / n) + 0.08 * std::cos(2.0 * kTwoPi * i / n);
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
            for (auto& h : coeffs_)
                h /= sum;
    }
    if (type == kHighPass)
    {
        for (auto& h : coeffs_)
            h = -h;
        coeffs_[static_cast<size_t>(c)] += 1.0;
    }
}

void CFirFilter::SetCoefficients(std::span<const double> taps)
{
    coeffs_.assign(taps.begin(), taps.end());
    order_ = coeffs_.empty() ? 0 : static_cast<int>(coeffs_.size()) - 1;
}

void CFirFilter::PrepareConvolver()
{
    Prepare(false);
}

void CFirFilter::PrepareConvolverKeepTail()
{
    Prepare(true);
}

void CFirFilter::Prepare(bool keepTail)
{
    if (coeffs_.empty()) coeffs_.assign(1, 1.0);
    const int taps = static_cast<int>(coeffs_.size());
    const int m =
        1 << (static_cast<int>(std::floor(std::log2(static_cast<double>(taps)) + 0.5)) + 1);
    const bool sameTail = keepTail && tail_.size() == static_cast<size_t>(taps - 1);
    // Plans are made here, never while blocks are filtered.
    if (fftSize_ != m) fft_ = CRealFft<double>(m);
    fftSize_ = m;
    blockLength_ = m - taps + 1;
    double* x = fft_.Time();
    std::fill_n(x, m, 0.0);
    std::copy(coeffs_.begin(), coeffs_.end(), x);
    fft_.Forward();
    // The inverse transform's 1/M goes into the filter's spectrum once, not into every block.
    const int bins = fft_.BinCount();
    spectrum_.resize(2 * static_cast<size_t>(bins));
    const double scale = 1.0 / m;
    for (int k = 0; k < bins; ++k)
    {
        spectrum_[2 * static_cast<size_t>(k)] = fft_.Bins()[k].real() * scale;
        spectrum_[2 * static_cast<size_t>(k) + 1] = fft_.Bins()[k].imag() * scale;
    }
    std::fill_n(x, m, 0.0);
    if (!sameTail) tail_.assign(static_cast<size_t>(taps - 1), 0.0);
}

void CFirFilter::FilterBlock()
{
    if (fftSize_ == 0) return;
    const int m = fftSize_;
    const int b = blockLength_;
    double* x = fft_.Time();
    std::fill(x + b, x + m, 0.0);
    fft_.Forward();
    MultiplySpectra(reinterpret_cast<double*>(fft_.Bins()), spectrum_.data(), fft_.BinCount());
    fft_.Inverse();
    // Add the old tail first and store the new one afterwards: when the block is shorter
    // than the tail, part of the old tail belongs to the next block too.
    const int n = static_cast<int>(tail_.size());
    double* t = tail_.data();
    for (int i = 0; i < n; ++i)
        x[i] += t[i];
    std::copy(x + b, x + m, t);
}

void CFirFilter::ClearTail()
{
    std::fill(tail_.begin(), tail_.end(), 0.0);
}

void CFirFilter::CopyFrom(const CFirFilter& other)
{
    if (this == &other) return;
    const bool sameTail = tail_.size() == other.tail_.size();
    order_ = other.order_;
    coeffs_ = other.coeffs_;
    // Same size (the equalizer's case): the plan and the work buffer stay where they are.
    if (fftSize_ != other.fftSize_) fft_ = CRealFft<double>(other.fftSize_);
    fftSize_ = other.fftSize_;
    blockLength_ = other.blockLength_;
    spectrum_ = other.spectrum_;
    if (!sameTail) tail_.assign(other.tail_.size(), 0.0);
}
