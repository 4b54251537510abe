#include "effects/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kPiF = 3.14159265f;
constexpr float kInvPi = 0.3183098861837907f;
constexpr float kInvTwoPi = 0.15915494309189535f;

// Polynomial arctangent and sine/cosine accurate to a few float ulps. The library calls do
// not vectorise, and with four of them per bin they would cost as much as the transforms.
inline float FastAtan2(float y, float x)
{
    // Written without branches or conditional divisions so that the bin loop vectorises.
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float mx = std::max(ax, ay), mn = std::min(ax, ay);
    const float a = mn / std::max(mx, 1e-30f); // 0..1, and 0 for a silent bin
    // Below tan(pi/8) take the series directly; above it, rotate by pi/4.
    const float rotated = (a - 1.0f) / (a + 1.0f);
    const bool big = a > 0.41421356f;
    const float t = big ? rotated : a;
    const float z = t * t;
    float r = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * t + t;
    r += big ? 0.78539816f : 0.0f;
    r = ay > ax ? 1.57079633f - r : r;
    r = x < 0.0f ? kPiF - r : r;
    return std::copysign(r, y < 0.0f ? -1.0f : 1.0f);
}

inline void FastSinCos(float x, float& s, float& c)
{
    // Quadrant by round-to-nearest (the magic constant avoids a library call).
    const float qf = (x * 0.63661977f + 12582912.0f) - 12582912.0f;
    const int q = static_cast<int>(qf);
    const float r = (x - qf * 1.5707963705062866f) - qf * -4.37113900018624283e-8f;
    const float z = r * r;
    const float sr = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float cr = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                     0.5f * z + 1.0f;
    const bool swap = (q & 1) != 0;
    const float s0 = swap ? cr : sr;
    const float c0 = swap ? sr : cr;
    s = (q & 2) ? -s0 : s0;
    c = ((q + 1) & 2) ? -c0 : c0;
}

// Brings a phase into (-pi, pi]; the sine and cosine of the result are those of the input.
inline float ReducePhase(float p)
{
    const float k = (p * kInvTwoPi + 12582912.0f) - 12582912.0f;
    return (p - k * 6.28318548f) - k * -1.7484555e-7f;
}

// The per-bin loops live in functions of their own so that the restrict qualifiers hold and
// the compiler vectorises them.
void AnalyseBins(const float* __restrict re, const float* __restrict im, float* __restrict lastPhase,
                 const float* __restrict expected, float* __restrict anaMag, float* __restrict anaFreq, int count,
                 float freqPerRad, float binHz)
{
    for (int k = 0; k < count; ++k)
    {
        const float mag = 2.0f * std::sqrt(re[k] * re[k] + im[k] * im[k]);
        const float phase = FastAtan2(im[k], re[k]);
        float d = phase - lastPhase[k];
        lastPhase[k] = phase;
        d -= expected[k];
        // Wrap into +-pi as the frame steps do: truncate, then round the odd count away from 0.
        int qpd = static_cast<int>(d * kInvPi);
        const int odd = qpd & 1;
        qpd += qpd >= 0 ? odd : -odd;
        d -= kPiF * static_cast<float>(qpd);
        anaFreq[k] = (static_cast<float>(k) + freqPerRad * d) * binHz;
        anaMag[k] = mag;
    }
}

void SynthesiseBins(const float* __restrict synMag, const float* __restrict synFreq, const float* __restrict expected,
                    float* __restrict sumPhase, float* __restrict re, float* __restrict im, int count, float binHz,
                    float invBinHz, float radPerBin)
{
    for (int j = 0; j < count; ++j)
    {
        float d = (synFreq[j] - static_cast<float>(j) * binHz) * invBinHz;
        d = radPerBin * d + expected[j];
        // Kept reduced: the sum grows without bound over a long file and would lose the
        // precision of a float, while its sine and cosine do not change.
        const float p = ReducePhase(sumPhase[j] + d);
        sumPhase[j] = p;
        float s, c;
        FastSinCos(p, s, c);
        re[j] = synMag[j] * c;
        im[j] = synMag[j] * s;
    }
}

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
} // namespace

CPitchShifter::CPitchShifter()
    : inFifo_(kMaxFrame), outFifo_(kMaxFrame), outAccum_(2 * kMaxFrame), frame_(kMaxFrame),
      specRe_(kMaxFrame / 2 + 1), specIm_(kMaxFrame / 2 + 1), lastPhase_(kMaxFrame / 2 + 1),
      sumPhase_(kMaxFrame / 2 + 1), anaMag_(kMaxFrame / 2 + 1), anaFreq_(kMaxFrame / 2 + 1),
      synMag_(kMaxFrame / 2 + 1), synFreq_(kMaxFrame / 2 + 1)
{
}

CPitchShifter& CPitchShifter::ForChannel(int channel)
{
    // The two shifters of the program; their state carries from one run to the next.
    static CPitchShifter shifters[2];
    return shifters[channel == 1 ? 1 : 0];
}

void CPitchShifter::Setup(int frameSize, int oversampling)
{
    // A new frame size or oversampling changes the step and the latency, so the FIFO read
    // position of the old setting would be meaningless: start from clean state.
    n_ = frameSize;
    osamp_ = oversampling;
    step_ = n_ / osamp_;
    latency_ = n_ - step_;
    rover_ = latency_;
    fft_ = std::make_unique<CVocoderFft>(n_);
    window_.resize(static_cast<size_t>(n_));
    synthScale_.resize(static_cast<size_t>(n_));
    for (int k = 0; k < n_; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * k / n_);
        window_[static_cast<size_t>(k)] = static_cast<float>(w);
        synthScale_[static_cast<size_t>(k)] = static_cast<float>(w / ((n_ / 2) * static_cast<double>(osamp_)));
    }
    const int bins = n_ / 2 + 1;
    expected_.resize(static_cast<size_t>(bins));
    const double omega = kTwoPi * step_ / n_;
    for (int k = 0; k < bins; ++k)
        expected_[static_cast<size_t>(k)] = static_cast<float>(std::remainder(k * omega, kTwoPi));
    for (auto* v : {&inFifo_, &outFifo_, &outAccum_, &frame_, &specRe_, &specIm_, &lastPhase_, &sumPhase_,
                    &anaMag_, &anaFreq_, &synMag_, &synFreq_})
        std::fill(v->begin(), v->end(), 0.0f);
}

void CPitchShifter::Shift(float ratio, long count, int frameSize, int oversampling, float sampleRate,
                          const float* in, float* out)
{
    if (count <= 0) return;
    if (!IsPowerOfTwo(frameSize) || frameSize < 4 || frameSize > kMaxFrame || oversampling < 1 ||
        oversampling > frameSize || !(ratio > 0.0f) || !std::isfinite(ratio) || !(sampleRate > 0.0f))
    {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (frameSize != n_ || oversampling != osamp_) Setup(frameSize, oversampling);

    long i = 0;
    while (i < count)
    {
        // Move a run of samples up to the end of the frame; the input is taken before the
        // output is written, so in and out may be one buffer.
        const long run = std::min<long>(count - i, n_ - rover_);
        std::memmove(&inFifo_[static_cast<size_t>(rover_)], in + i, static_cast<size_t>(run) * sizeof(float));
        std::memmove(out + i, &outFifo_[static_cast<size_t>(rover_ - latency_)],
                     static_cast<size_t>(run) * sizeof(float));
        rover_ += static_cast<int>(run);
        i += run;
        if (rover_ >= n_)
        {
            rover_ = latency_;
            ProcessFrame(ratio, sampleRate);
        }
    }
}

void CPitchShifter::ProcessFrame(float ratio, float sampleRate)
{
    const int n = n_;
    const int half = n / 2;
    const float binHz = sampleRate / static_cast<float>(n);
    const float osamp = static_cast<float>(osamp_);

    float* __restrict frame = frame_.data();
    const float* __restrict inFifo = inFifo_.data();
    const float* __restrict window = window_.data();
    for (int k = 0; k < n; ++k) frame[k] = inFifo[k] * window[k];
    float* __restrict re = specRe_.data();
    float* __restrict im = specIm_.data();
    fft_->Forward(frame, re, im);

    // Analysis: magnitude and true frequency of every bin.
    float* __restrict lastPhase = lastPhase_.data();
    float* __restrict anaMag = anaMag_.data();
    float* __restrict anaFreq = anaFreq_.data();
    const float* __restrict expected = expected_.data();
    const float freqPerRad = osamp * 0.15915494309189535f;
    AnalyseBins(re, im, lastPhase, expected, anaMag, anaFreq, half + 1, freqPerRad, binHz);

    // Each output bin pulls from the analysis bin j / ratio; bins beyond the top stay silent.
    float* __restrict synMag = synMag_.data();
    float* __restrict synFreq = synFreq_.data();
    const float top = static_cast<float>(half);
    for (int j = 0; j <= half; ++j)
    {
        const float src = static_cast<float>(j) / ratio;
        if (src < top + 1.0f)
        {
            const int idx = static_cast<int>(src);
            if (idx <= half)
            {
                synMag[j] = anaMag[idx];
                synFreq[j] = ratio * anaFreq[idx];
                continue;
            }
        }
        synMag[j] = 0.0f;
        synFreq[j] = 0.0f;
    }

    // Synthesis: accumulate each bin's phase and go back to rectangular form.
    float* __restrict sumPhase = sumPhase_.data();
    const float radPerBin = static_cast<float>(kTwoPi) / osamp;
    const float invBinHz = 1.0f / binHz;
    SynthesiseBins(synMag, synFreq, expected, sumPhase, re, im, half + 1, binHz, invBinHz, radPerBin);

    // Inverse transform of the upper half zeroed: its real part is half the Hermitian
    // inverse plus the DC and Nyquist bins once more.
    fft_->InverseReal(re, im, frame);
    const float even = re[0] + re[half];
    const float odd = re[0] - re[half];
    float* __restrict accum = outAccum_.data();
    const float* __restrict scale = synthScale_.data();
    for (int k = 0; k < n; k += 2)
    {
        accum[k] += scale[k] * (frame[k] + even);
        accum[k + 1] += scale[k + 1] * (frame[k + 1] + odd);
    }

    std::memcpy(outFifo_.data(), accum, static_cast<size_t>(step_) * sizeof(float));
    std::memmove(accum, accum + step_, static_cast<size_t>(n) * sizeof(float));
    std::memmove(inFifo_.data(), inFifo_.data() + step_, static_cast<size_t>(latency_) * sizeof(float));
}
