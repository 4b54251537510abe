#include "effects/PitchShifter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// Peaks weaker than this share of the frame's strongest (power, -120 dB) are rounding noise.
constexpr float kPeakFloor = 1e-12f;
// A region whose target bin held less than this share of its power in the previous frame
// starts a new partial: it keeps its analysis phase, so onsets stay where they were.
constexpr float kContinuityFloor = 1e-6f;

// Share of a steady partial's level kept when its lobe sits `offset` bins away from the
// frequency its phase runs at: overlap-adding the grains under the squared Hann window weighs
// the mismatch with that window's spectrum.
double LobeOffsetGain(double offset)
{
    const double x = std::fabs(offset);
    if (x < 1e-6) return 1.0;
    // sin(pi (x + k)) is (-1)^k sin(pi x): one sine serves all five terms.
    const double s = std::sin(kPi * x) / kPi;
    const double h =
        0.375 * s / x - 0.25 * (s / (x - 1) + s / (x + 1)) + 0.0625 * (s / (x - 2) + s / (x + 2));
    return h / 0.375;
}

// Brings a phase into [-pi, pi).
double Wrap(double p)
{
    return p - kTwoPi * std::floor((p + kPi) / kTwoPi);
}

bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

CPitchShifter::CPitchShifter()
    : inFifo_(kMaxFrame), outFifo_(kMaxFrame), outAccum_(2 * kMaxFrame), anaRe_(kMaxFrame / 2 + 1),
      anaIm_(kMaxFrame / 2 + 1), lastRe_(kMaxFrame / 2 + 1), lastIm_(kMaxFrame / 2 + 1),
      synRe_(kMaxFrame / 2 + 1), synIm_(kMaxFrame / 2 + 1), lastSynRe_(kMaxFrame / 2 + 1),
      lastSynIm_(kMaxFrame / 2 + 1), power_(kMaxFrame / 2 + 1)
{
    peaks_.reserve(kMaxFrame / 2 + 1);
    regionStart_.reserve(kMaxFrame / 2 + 2);
    peakFreq_.reserve(kMaxFrame / 2 + 1);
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
    // Planning is the costly part; the transform keeps no state between frames.
    if (fft_.Size() != n_) fft_ = CRealFft<float>(n_);
    window_.resize(static_cast<size_t>(n_));
    synthScale_.resize(static_cast<size_t>(n_));
    double sumSquares = 0;
    for (int k = 0; k < n_; ++k)
    {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * k / n_);
        window_[static_cast<size_t>(k)] = static_cast<float>(w);
        sumSquares += w * w;
    }
    // Grains are windowed twice (analysis and synthesis); at a step of n / o their squared
    // windows add up to sumSquares / step on average, which the output is divided by so that
    // an unshifted signal comes out at its own level. The transform's inverse adds n.
    const double gain = sumSquares / step_ * n_;
    for (int k = 0; k < n_; ++k)
        synthScale_[static_cast<size_t>(k)] =
            static_cast<float>(window_[static_cast<size_t>(k)] / gain);
    for (auto* v : {&inFifo_, &outFifo_, &outAccum_, &anaRe_, &anaIm_, &lastRe_, &lastIm_, &synRe_,
                    &synIm_, &lastSynRe_, &lastSynIm_, &power_})
        std::fill(v->begin(), v->end(), 0.0f);
}

void CPitchShifter::Shift(float ratio, long count, int frameSize, int oversampling,
                          float sampleRate, const float* in, float* out)
{
    if (count <= 0) return;
    if (!IsPowerOfTwo(frameSize) || frameSize < 4 || frameSize > kMaxFrame || oversampling < 1 ||
        oversampling > frameSize || !(ratio > 0.0f) || !std::isfinite(ratio) ||
        !(sampleRate > 0.0f))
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
        std::memmove(&inFifo_[static_cast<size_t>(rover_)], in + i,
                     static_cast<size_t>(run) * sizeof(float));
        std::memmove(out + i, &outFifo_[static_cast<size_t>(rover_ - latency_)],
                     static_cast<size_t>(run) * sizeof(float));
        rover_ += static_cast<int>(run);
        i += run;
        if (rover_ >= n_)
        {
            rover_ = latency_;
            ProcessFrame(ratio);
        }
    }
}

void CPitchShifter::ProcessFrame(float ratio)
{
    const int n = n_;
    const int half = n / 2;

    // Window the frame and turn it by half its length, so that every bin's phase refers to the
    // frame's centre: the bins of one partial's lobe then share one phase instead of
    // alternating, and a lobe can be moved by any number of bins.
    {
        float* __restrict frame = fft_.Time();
        const float* __restrict inFifo = inFifo_.data();
        const float* __restrict window = window_.data();
        for (int k = 0; k < half; ++k)
        {
            frame[k] = inFifo[k + half] * window[k + half];
            frame[k + half] = inFifo[k] * window[k];
        }
    }
    float* __restrict re = anaRe_.data();
    float* __restrict im = anaIm_.data();
    fft_.Forward();
    {
        // The bin loops below work on split real and imaginary arrays, which they vectorise.
        const float* __restrict bins = reinterpret_cast<const float*>(fft_.Bins());
        for (int k = 0; k <= half; ++k)
        {
            re[k] = bins[2 * k];
            im[k] = bins[2 * k + 1];
        }
    }

    float* __restrict power = power_.data();
    float strongest = 0.0f;
    for (int k = 0; k <= half; ++k)
    {
        power[k] = re[k] * re[k] + im[k] * im[k];
        strongest = std::max(strongest, power[k]);
    }

    // Peaks: bins above both neighbours. Each owns the bins down to the weakest bin between it
    // and the next peak. (A wider test would merge partials two or three bins apart, as the
    // tempo tool's correction meets them after it has lowered a chord by two octaves.)
    peaks_.clear();
    const float floor = std::max(strongest * kPeakFloor, 1e-30f);
    for (int k = 0; k <= half; ++k)
    {
        const float p = power[k];
        if (p <= floor) continue;
        if (k >= 1 && !(p > power[k - 1])) continue;
        if (k + 1 <= half && !(p >= power[k + 1])) continue;
        peaks_.push_back(k);
    }

    const float* __restrict lastRe = lastRe_.data();
    const float* __restrict lastIm = lastIm_.data();
    const double omega = kTwoPi * step_ / n; // phase advance of one bin's frequency over a step
    // Each peak's true frequency (in bins) from its phase advance since the last frame.
    peakFreq_.clear();
    for (const int kp : peaks_)
    {
        const double cr =
            static_cast<double>(re[kp]) * lastRe[kp] + static_cast<double>(im[kp]) * lastIm[kp];
        const double ci =
            static_cast<double>(im[kp]) * lastRe[kp] - static_cast<double>(re[kp]) * lastIm[kp];
        peakFreq_.push_back(kp + Wrap(std::atan2(ci, cr) - kp * omega) / omega);
    }

    regionStart_.clear();
    regionStart_.push_back(0);
    for (size_t i = 1; i < peaks_.size(); ++i)
    {
        const int a = peaks_[i - 1], b = peaks_[i];
        const double fa = peakFreq_[i - 1], fb = peakFreq_[i];
        int start;
        if (std::fabs(fa - a) <= 1.0 && std::fabs(fb - b) <= 1.0)
        {
            // Two partials: the bins nearer the lower one's frequency are its. When the lobes
            // overlap, the weakest bin between the peaks may still carry much of one of them.
            start = std::clamp(static_cast<int>(std::floor(0.5 * (fa + fb))) + 1, a + 1, b);
        }
        else
        {
            start = a + 1;
            for (int k = start + 1; k < b; ++k)
                if (power[k] < power[start]) start = k;
        }
        regionStart_.push_back(start);
    }
    regionStart_.push_back(half + 1);

    float* __restrict synRe = synRe_.data();
    float* __restrict synIm = synIm_.data();
    std::fill(synRe, synRe + half + 1, 0.0f);
    std::fill(synIm, synIm + half + 1, 0.0f);
    const float* __restrict lastSynRe = lastSynRe_.data();
    const float* __restrict lastSynIm = lastSynIm_.data();

    for (size_t i = 0; i < peaks_.size(); ++i)
    {
        const int kp = peaks_[i];
        const double freq = peakFreq_[i];
        const double target = ratio * freq;
        const long move = std::lround(target - freq);
        const int to = kp + static_cast<int>(move);
        if (to < 0 || to > half) continue;

        // Its phase in the output runs on from where this bin's output stood a frame ago, at
        // the shifted frequency; a partial with nothing before it keeps its analysis phase.
        // The turn is e^(i (last output phase + advance - analysis phase)), formed from unit
        // vectors rather than angles.
        // The moved lobe is centred on freq + move rather than on the target; the grains'
        // overlap-add loses the share LobeOffsetGain of the level, which is given back.
        const double gain = 1.0 / LobeOffsetGain(target - freq - static_cast<double>(move));
        double rotRe = gain, rotIm = 0.0;
        const double lastPow = static_cast<double>(lastSynRe[to]) * lastSynRe[to] +
                               static_cast<double>(lastSynIm[to]) * lastSynIm[to];
        if (lastPow > kContinuityFloor * power[kp])
        {
            const double advance = std::fmod(target * omega, kTwoPi);
            const double ar = std::cos(advance), ai = std::sin(advance);
            // Last output phase times the advance...
            const double pr = lastSynRe[to] * ar - lastSynIm[to] * ai;
            const double pi = lastSynRe[to] * ai + lastSynIm[to] * ar;
            // ...times the conjugate of the analysis phase, each scaled to unit length.
            const double qr = pr * re[kp] + pi * im[kp];
            const double qi = pi * re[kp] - pr * im[kp];
            const double scale = gain / std::sqrt(lastPow * power[kp]);
            rotRe = qr * scale;
            rotIm = qi * scale;
        }
        const auto rr = static_cast<float>(rotRe), ri = static_cast<float>(rotIm);

        const int from = std::max(regionStart_[i], -static_cast<int>(move));
        const int end = std::min(regionStart_[i + 1], half + 1 - static_cast<int>(move));
        for (int k = from; k < end; ++k)
        {
            const int j = k + static_cast<int>(move);
            synRe[j] += re[k] * rr - im[k] * ri;
            synIm[j] += re[k] * ri + im[k] * rr;
        }
    }

    std::memcpy(lastRe_.data(), re, static_cast<size_t>(half + 1) * sizeof(float));
    std::memcpy(lastIm_.data(), im, static_cast<size_t>(half + 1) * sizeof(float));
    std::memcpy(lastSynRe_.data(), synRe, static_cast<size_t>(half + 1) * sizeof(float));
    std::memcpy(lastSynIm_.data(), synIm, static_cast<size_t>(half + 1) * sizeof(float));

    // Back to a grain, turned back by half a frame, windowed again and overlap-added.
    {
        float* __restrict bins = reinterpret_cast<float*>(fft_.Bins());
        for (int k = 0; k <= half; ++k)
        {
            bins[2 * k] = synRe[k];
            bins[2 * k + 1] = synIm[k];
        }
    }
    fft_.Inverse();
    {
        const float* __restrict frame = fft_.Time();
        float* __restrict accum = outAccum_.data();
        const float* __restrict scale = synthScale_.data();
        for (int k = 0; k < half; ++k)
        {
            accum[k] += scale[k] * frame[k + half];
            accum[k + half] += scale[k + half] * frame[k];
        }
    }

    std::memcpy(outFifo_.data(), outAccum_.data(), static_cast<size_t>(step_) * sizeof(float));
    std::memmove(outAccum_.data(), outAccum_.data() + step_,
                 static_cast<size_t>(n) * sizeof(float));
    std::memmove(inFifo_.data(), inFifo_.data() + step_,
                 static_cast<size_t>(latency_) * sizeof(float));
}
