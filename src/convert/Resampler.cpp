#include "convert/Resampler.h"
#include "convert/Multiversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Vector helpers below are inlined into each build of the kernels; the ABI note about
// passing 256-bit vectors does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
constexpr int kMaxFactor = 19;

typedef double V4 __attribute__((vector_size(32)));
constexpr int kLanes = 4;

inline V4 Load(const double* p)
{
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline double Sum(V4 v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// The inner loops of every resampled sample: n (a multiple of 4) products summed. Several
// accumulators let the adds overlap; a build for processors with FMA is chosen at run
// time where the compiler supports it.

TESSARO_MULTIVERSION
double Dot(const double* a, const double* x, int n)
{
    V4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    int i = 0;
    for (; i + 4 * kLanes <= n; i += 4 * kLanes)
    {
        s0 += Load(a + i) * Load(x + i);
        s1 += Load(a + i + 4) * Load(x + i + 4);
        s2 += Load(a + i + 8) * Load(x + i + 8);
        s3 += Load(a + i + 12) * Load(x + i + 12);
    }
    for (; i < n; i += kLanes)
        s0 += Load(a + i) * Load(x + i);
    return Sum((s0 + s1) + (s2 + s3));
}

// Two outputs over the same inputs: each input load serves both.
TESSARO_MULTIVERSION
void Dot2(const double* a, const double* b, const double* x, int n, double& ya, double& yb)
{
    V4 a0 = {0, 0, 0, 0}, a1 = a0, b0 = a0, b1 = a0;
    int i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes)
    {
        const V4 x0 = Load(x + i), x1 = Load(x + i + 4);
        a0 += Load(a + i) * x0;
        a1 += Load(a + i + 4) * x1;
        b0 += Load(b + i) * x0;
        b1 += Load(b + i + 4) * x1;
    }
    for (; i < n; i += kLanes)
    {
        const V4 x0 = Load(x + i);
        a0 += Load(a + i) * x0;
        b0 += Load(b + i) * x0;
    }
    ya = Sum(a0 + a1);
    yb = Sum(b0 + b1);
}
// Two phases at two neighbouring input positions (windows x and x + 1): each coefficient
// and input load serves two of the four sums.
TESSARO_MULTIVERSION
void Dot2x2(const double* a, const double* b, const double* x, int n, double* ya, double* yb)
{
    V4 a0 = {0, 0, 0, 0}, a1 = a0, b0 = a0, b1 = a0;
    for (int i = 0; i < n; i += kLanes)
    {
        const V4 ca = Load(a + i), cb = Load(b + i);
        const V4 x0 = Load(x + i), x1 = Load(x + i + 1);
        a0 += ca * x0;
        b0 += cb * x0;
        a1 += ca * x1;
        b1 += cb * x1;
    }
    ya[0] = Sum(a0);
    yb[0] = Sum(b0);
    ya[1] = Sum(a1);
    yb[1] = Sum(b1);
}

// Pure decimation: one set of taps at four windows `stride` inputs apart. Each coefficient
// load serves four products, so the loop waits less on memory than four single dot products.
TESSARO_MULTIVERSION
void Dot4Strided(const double* a, const double* x, int stride, int n, double* y)
{
    V4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    const double* x1 = x + stride;
    const double* x2 = x + 2 * stride;
    const double* x3 = x + 3 * stride;
    for (int i = 0; i < n; i += kLanes)
    {
        const V4 c = Load(a + i);
        s0 += c * Load(x + i);
        s1 += c * Load(x1 + i);
        s2 += c * Load(x2 + i);
        s3 += c * Load(x3 + i);
    }
    y[0] = Sum(s0);
    y[1] = Sum(s1);
    y[2] = Sum(s2);
    y[3] = Sum(s3);
}

// One phase at two neighbouring input positions.
TESSARO_MULTIVERSION
void Dot1x2(const double* a, const double* x, int n, double* y)
{
    V4 s0 = {0, 0, 0, 0}, s1 = s0, t0 = s0, t1 = s0;
    int i = 0;
    for (; i + 2 * kLanes <= n; i += 2 * kLanes)
    {
        const V4 c0 = Load(a + i), c1 = Load(a + i + 4);
        s0 += c0 * Load(x + i);
        s1 += c1 * Load(x + i + 4);
        t0 += c0 * Load(x + i + 1);
        t1 += c1 * Load(x + i + 5);
    }
    for (; i < n; i += kLanes)
    {
        const V4 c0 = Load(a + i);
        s0 += c0 * Load(x + i);
        t0 += c0 * Load(x + i + 1);
    }
    y[0] = Sum(s0 + s1);
    y[1] = Sum(t0 + t1);
}
} // namespace

CResampler::CResampler(int interpolation, int decimation, double cutoff)
    : l_(std::max(1, interpolation)), m_(std::max(1, decimation)),
      filter_(CFirFilter::kLowPass, kTapsPerFactor * l_, l_ < m_ ? cutoff / m_ : cutoff / l_)
{
    filter_.PrepareConvolver();
    blockLength_ = filter_.GetBlockLength();
    const auto h = filter_.GetCoefficients();
    const int taps = static_cast<int>(h.size());
    // Every phase gets the same length, a whole number of vector lanes, by leading zero
    // taps; all phases of one input position then read the same window of inputs.
    const int perPhase = (taps + l_ - 1) / l_;
    phaseLength_ = (perPhase + kLanes - 1) / kLanes * kLanes;
    phases_.assign(static_cast<size_t>(l_) * phaseLength_, 0.0);
    for (int r = 0; r < l_; ++r)
    {
        double* p = phases_.data() + static_cast<size_t>(r) * phaseLength_;
        for (int t = 0; r + t * l_ < taps; ++t)
            p[phaseLength_ - 1 - t] =
                h[static_cast<size_t>(r) + static_cast<size_t>(t) * static_cast<size_t>(l_)];
    }
    historyLength_ = phaseLength_ - 1;
    history_.assign(static_cast<size_t>(historyLength_) + static_cast<size_t>(blockLength_), 0.0);

    byTransform_ = m_ == 1 && l_ > 1;
    if (byTransform_)
    {
        int f = 4;
        while (f < historyLength_ + blockLength_)
            f *= 2;
        transformSize_ = f;
        forward_ = CRealFft<double>(f);
        inverse_ = CRealFft<double>(f);
        const int bins = forward_.BinCount();
        phaseBins_.assign(2 * static_cast<size_t>(bins) * static_cast<size_t>(l_), 0.0);
        // The inverse transform's 1/F is folded into each phase's spectrum.
        const double scale = 1.0 / f;
        for (int r = 0; r < l_; ++r)
        {
            double* padded = forward_.Time();
            std::fill_n(padded, f, 0.0);
            for (int t = 0; r + t * l_ < taps; ++t)
                padded[t] =
                    h[static_cast<size_t>(r) + static_cast<size_t>(t) * static_cast<size_t>(l_)];
            forward_.Forward();
            double* spectrum =
                phaseBins_.data() + 2 * static_cast<size_t>(bins) * static_cast<size_t>(r);
            for (int k = 0; k < bins; ++k)
            {
                spectrum[2 * k] = forward_.Bins()[k].real() * scale;
                spectrum[2 * k + 1] = forward_.Bins()[k].imag() * scale;
            }
        }
    }
    outputRoom_ = static_cast<int>(static_cast<double>(l_) / m_ * blockLength_) + kOutputSpare;
    output_.assign(static_cast<size_t>(outputRoom_), 0.0);
}

int CResampler::Process(const double* values, int n)
{
    n = std::clamp(n, 0, blockLength_);
    const int l = l_;
    const int m = m_;
    // Interpolated positions of this call that fill whole filter blocks.
    const int span = l * n / blockLength_ * blockLength_;
    const int inputs = (span + l - 1) / l;
    double* x = history_.data() + historyLength_;
    const double gain = static_cast<double>(l);
    for (int k = 0; k < inputs; ++k)
        x[k] = gain * values[k];

    int count = 0;
    double* out = output_.data();
    if (byTransform_ && span > 0) count = InterpolateByTransform(span, inputs);
    const int len = phaseLength_;
    const double* taps = phases_.data();
    int p = countdown_;
    if (byTransform_)
    {
        p = span;
    }
    else if (m == 1)
    {
        // Every interpolated position is kept (the countdown stays 0), so output p is
        // position p: take two input positions at a time and their phases in pairs.
        const int pairs = span / (2 * l);
        for (int q = 0; q < 2 * pairs; q += 2)
        {
            const double* window = x + q - (len - 1);
            double* y = out + q * l;
            int r = 0;
            for (; r + 1 < l; r += 2)
            {
                double ya[2], yb[2];
                Dot2x2(taps + r * len, taps + (r + 1) * len, window, len, ya, yb);
                y[r] = ya[0];
                y[r + 1] = yb[0];
                y[l + r] = ya[1];
                y[l + r + 1] = yb[1];
            }
            if (r < l)
            {
                double y2[2];
                Dot1x2(taps + r * len, window, len, y2);
                y[r] = y2[0];
                y[l + r] = y2[1];
            }
        }
        p = 2 * pairs * l;
        count = p;
    }
    else if (l == 1)
    {
        // Every position is an input and every output uses the same taps: four at a time.
        for (; p + 3 * m < span; p += 4 * m, count += 4)
            Dot4Strided(taps, x + p - (len - 1), m, len, out + count);
    }
    for (; p < span;)
    {
        const int q = p / l;
        const int r = p - q * l;
        const double* window = x + q - (len - 1);
        if (m == 1 && r + 1 < l && p + 1 < span)
        {
            Dot2(taps + r * len, taps + (r + 1) * len, window, len, out[count], out[count + 1]);
            count += 2;
            p += 2;
        }
        else
        {
            out[count++] = Dot(taps + r * len, window, len);
            p += m;
        }
    }
    countdown_ = ((countdown_ - span) % m + m) % m;

    if (span % l == 0)
    {
        // Keep the newest inputs as the history of the next call.
        std::memmove(history_.data(), x + inputs - historyLength_,
                     sizeof(double) * static_cast<size_t>(historyLength_));
    }
    else
    {
        // A short call broke the input grid: what follows starts from silence.
        std::fill_n(history_.data(), historyLength_, 0.0);
    }
    return count;
}

int CResampler::InterpolateByTransform(int span, int inputs)
{
    // Overlap-save: the transform covers the kept history and this call's inputs; output q
    // of phase r is the circular convolution at history length + q, where no wrap reaches.
    const int f = transformSize_;
    const int d = historyLength_;
    const int l = l_;
    double* padded = forward_.Time();
    std::copy_n(history_.begin(), d + inputs, padded);
    std::fill(padded + d + inputs, padded + f, 0.0);
    forward_.Forward();
    const int bins = forward_.BinCount();
    const double* __restrict x = reinterpret_cast<const double*>(forward_.Bins());
    double* __restrict z = reinterpret_cast<double*>(inverse_.Bins());
    const double* y = inverse_.Time();
    double* out = output_.data();
    for (int r = 0; r < l; ++r)
    {
        const double* __restrict hp =
            phaseBins_.data() + 2 * static_cast<size_t>(bins) * static_cast<size_t>(r);
        for (int k = 0; k < 2 * bins; k += 2)
        {
            z[k] = x[k] * hp[k] - x[k + 1] * hp[k + 1];
            z[k + 1] = x[k] * hp[k + 1] + x[k + 1] * hp[k];
        }
        inverse_.Inverse();
        const int count = std::min(inputs, (span - r + l - 1) / l);
        for (int q = 0; q < count; ++q)
            out[q * l + r] = y[d + q];
    }
    return span;
}

bool FindResampleFactors(int in, int out, int& interpolation, int& decimation)
{
    if (in <= 0 || out <= 0) return false;
    for (int i = 1; i <= kMaxFactor; ++i)
    {
        for (int j = 1; j <= kMaxFactor; ++j)
        {
            if (static_cast<int64_t>(in) * i / j == out)
            {
                interpolation = i;
                decimation = j;
                return true;
            }
        }
    }
    return false;
}
