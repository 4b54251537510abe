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
// A frame is a transient when its power has grown this much over a quarter frame...
constexpr double kTransientRise = 4.0;
// ...in at least this share of the bins that carry sound (bins above -60 dB of the strongest).
constexpr double kTransientShare = 0.5;
constexpr float kSoundFloor = 1e-6f;
// The output's level may exceed the input's at the same place by this factor (12 dB), measured
// over +-kEnvelopeSeconds, before it is held down: more is sound spread ahead of an onset or
// into a pause, which a long frame would otherwise smear by up to half its length.
constexpr double kEnvelopeHeadroom = 4.0;
constexpr double kEnvelopeSeconds = 0.01;
// Output lengths outside this range are not asked for by the tools.
constexpr double kMinStretch = 0.2, kMaxStretch = 5.0;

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

bool ValidShape(int frameSize, int oversampling, float ratio, float sampleRate)
{
    return IsPowerOfTwo(frameSize) && frameSize >= 4 && frameSize <= CPitchShifter::kMaxFrame &&
           oversampling >= 1 && oversampling <= frameSize && ratio > 0.0f && std::isfinite(ratio) &&
           sampleRate > 0.0f && std::isfinite(sampleRate);
}
} // namespace

CPitchShifter::CPitchShifter() = default;

CPitchShifter& CPitchShifter::Shared()
{
    // The file tools' shifter; each file starts it afresh.
    static CPitchShifter shifter;
    return shifter;
}

bool CPitchShifter::Start(int channels, float ratio, double stretch, int frameSize,
                          int oversampling, float sampleRate)
{
    return Begin(channels, ratio, stretch, frameSize, oversampling, sampleRate, true);
}

bool CPitchShifter::Begin(int channels, float ratio, double stretch, int frameSize,
                          int oversampling, float sampleRate, bool aligned)
{
    started_ = false;
    aligned_ = aligned;
    if (channels < 1 || channels > kMaxChannels ||
        !ValidShape(frameSize, oversampling, ratio, sampleRate) || !(stretch >= kMinStretch) ||
        !(stretch <= kMaxStretch))
        return false;
    channels_ = channels;
    n_ = frameSize;
    osamp_ = oversampling;
    step_ = n_ / osamp_;
    ratio_ = ratio;
    stretch_ = stretch;
    const int half = n_ / 2;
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
    // an unchanged signal comes out at its own level. The transform's inverse adds n.
    const double gain = sumSquares / step_ * n_;
    for (int k = 0; k < n_; ++k)
        synthScale_[static_cast<size_t>(k)] =
            static_cast<float>(window_[static_cast<size_t>(k)] / gain);

    const auto bins = static_cast<size_t>(half) + 1;
    for (int c = 0; c < kMaxChannels; ++c)
    {
        // The stream starts with a frame of silence, so the first frame ends at the first sample.
        inBuf_[c].assign(static_cast<size_t>(n_), 0.0f);
        accum_[c].assign(static_cast<size_t>(n_), 0.0f);
        outQueue_[c].clear();
        for (auto* v : {&re_[c], &im_[c], &synRe_[c], &synIm_[c]})
            v->assign(bins, 0.0f);
    }
    for (auto* v : {&refRe_, &refIm_, &lastSynRe_, &lastSynIm_, &power_})
        v->assign(bins, 0.0f);
    // Frequencies are measured over about a quarter frame: with small steps the phase turn of
    // one step is small against the wobble that neighbouring partials cause.
    const double anaStep = step_ / stretch_;
    const int depth = std::clamp(static_cast<int>(std::lround(0.25 * n_ / anaStep)), 1, 64) + 1;
    histRe_.assign(static_cast<size_t>(depth), std::vector<float>(bins));
    histIm_.assign(static_cast<size_t>(depth), std::vector<float>(bins));
    histStart_.assign(static_cast<size_t>(depth), -1);
    peaks_.reserve(bins);
    regionStart_.reserve(bins + 1);
    peakFreq_.reserve(bins);
    stepFreq_.reserve(bins);
    frames_ = 0;
    inBase_ = 0;
    outRead_ = 0;
    transientUntil_ = -1;
    // Analysis frame k starts at k * step / stretch in the stream (a frame of silence, then the
    // input); its grain at k * step in the output. Their centres meet when the output drops
    // n/2 + stretch * n/2 samples.
    dropLeft_ = aligned_ ? std::lround(0.5 * n_ + 0.5 * stretch_ * n_) : 0;
    outStart_ = 0;
    gated_ = 0;
    envHalf_ = std::max(1L, std::lround(kEnvelopeSeconds * sampleRate));
    sumOut_ = 0;
    outLo_ = 0;
    outHi_ = -1;
    // The same stretch of time at the input.
    inHalf_ = std::max(1L, std::lround(static_cast<double>(envHalf_) / stretch_));
    inLo_ = n_ - inHalf_;
    inMid_ = inHi_ = n_ - inHalf_ - 1;
    sumBefore_ = sumAfter_ = 0;
    gain_.clear();
    started_ = true;
    return true;
}

void CPitchShifter::Push(const float* const* in, long count)
{
    if (!started_ || count <= 0) return;
    for (int c = 0; c < channels_; ++c)
    {
        std::vector<float>& buf = inBuf_[c];
        const size_t at = buf.size();
        buf.resize(at + static_cast<size_t>(count));
        if (in && in[c])
            std::memcpy(buf.data() + at, in[c], static_cast<size_t>(count) * sizeof(float));
        else
            std::fill(buf.begin() + static_cast<long>(at), buf.end(), 0.0f);
    }
    const double anaStep = step_ / stretch_;
    for (;;)
    {
        const long start = std::lround(static_cast<double>(frames_) * anaStep);
        if (start + n_ > inBase_ + static_cast<long>(inBuf_[0].size())) break;
        ProcessFrame(start);
        ++frames_;
    }
    if (aligned_) Gate();
    // Input before the next frame and the level window is no longer needed.
    long next = std::lround(static_cast<double>(frames_) * anaStep);
    if (aligned_) next = std::min(next, inLo_);
    const long spent = std::min<long>(next - inBase_, static_cast<long>(inBuf_[0].size()));
    if (spent > 4 * n_)
    {
        for (int c = 0; c < channels_; ++c)
            inBuf_[c].erase(inBuf_[c].begin(), inBuf_[c].begin() + spent);
        inBase_ += spent;
    }
}

long CPitchShifter::Pull(float* const* out, long max)
{
    const long count = std::min(max, Available());
    if (count <= 0) return 0;
    for (int c = 0; c < channels_; ++c)
    {
        if (!out || !out[c]) continue;
        const float* from = outQueue_[c].data() + outRead_;
        if (aligned_)
        {
            const float* gain = gain_.data() + outRead_;
            for (long i = 0; i < count; ++i)
                out[c][i] = from[i] * gain[i];
        }
        else
            std::memcpy(out[c], from, static_cast<size_t>(count) * sizeof(float));
    }
    outRead_ += static_cast<size_t>(count);
    // The level window still reads from outLo_ on.
    const long keep = aligned_ ? outLo_ - outStart_ : static_cast<long>(outRead_);
    const long drop = std::min(static_cast<long>(outRead_), keep);
    if (drop > (1L << 16) || (drop > 0 && drop == static_cast<long>(outQueue_[0].size())))
    {
        for (int c = 0; c < channels_; ++c)
            outQueue_[c].erase(outQueue_[c].begin(), outQueue_[c].begin() + drop);
        if (aligned_) gain_.erase(gain_.begin(), gain_.begin() + drop);
        outRead_ -= static_cast<size_t>(drop);
        outStart_ += drop;
    }
    return count;
}

void CPitchShifter::Shift(float ratio, long count, int frameSize, int oversampling,
                          float sampleRate, const float* in, float* out)
{
    if (count <= 0) return;
    if (!ValidShape(frameSize, oversampling, ratio, sampleRate))
    {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (!started_ || aligned_ || channels_ != 1 || stretch_ != 1.0 || frameSize != n_ ||
        oversampling != osamp_)
    {
        Begin(1, ratio, 1.0, frameSize, oversampling, sampleRate, false);
    }
    ratio_ = ratio;
    // The input is taken before the output is written, so in and out may be one buffer; with
    // a frame of silence ahead of the input, count samples are always ready.
    const float* ins[1] = {in};
    float* outs[1] = {out};
    Push(ins, count);
    Pull(outs, count);
}

void CPitchShifter::Gate()
{
    // Output sample t stands for stream input sample n + t / stretch. Each gets the gain that
    // keeps its level (over +-envHalf_ samples, all channels) within the headroom of the
    // input's there; it is worked out once the output and input windows are complete.
    const long end = outStart_ + static_cast<long>(outQueue_[0].size());
    const long inEnd = inBase_ + static_cast<long>(inBuf_[0].size());
    const double outSpan = 2.0 * envHalf_ + 1.0;
    auto outPower = [&](long t)
    {
        double p = 0;
        for (int c = 0; c < channels_; ++c)
        {
            const double y = outQueue_[c][static_cast<size_t>(t - outStart_)];
            p += y * y;
        }
        return p;
    };
    auto inPower = [&](long i)
    {
        double p = 0;
        for (int c = 0; c < channels_; ++c)
        {
            const double x = inBuf_[c][static_cast<size_t>(i - inBase_)];
            p += x * x;
        }
        return p;
    };
    while (gated_ + envHalf_ < end)
    {
        const long t = gated_;
        const auto centre = n_ + static_cast<long>(std::floor(static_cast<double>(t) / stretch_));
        if (centre + inHalf_ >= inEnd) break;
        while (outHi_ < t + envHalf_)
            sumOut_ += outPower(++outHi_);
        while (outLo_ < t - envHalf_)
            sumOut_ -= outPower(outLo_++);
        while (inHi_ < centre + inHalf_)
            sumAfter_ += inPower(++inHi_);
        while (inMid_ < centre)
        {
            const double p = inPower(++inMid_);
            sumBefore_ += p;
            sumAfter_ -= p;
        }
        while (inLo_ < centre - inHalf_)
            sumBefore_ -= inPower(inLo_++);
        // The quieter side: sound spread ahead of an onset meets the quiet before it, sound
        // left after a stop the quiet after it.
        const double inLevel =
            std::min(std::max(sumBefore_, 0.0) / static_cast<double>(inHalf_ + 1),
                     std::max(sumAfter_, 0.0) / static_cast<double>(inHalf_));
        const double outLevel = std::max(sumOut_, 0.0) / outSpan;
        const double allowed = kEnvelopeHeadroom * kEnvelopeHeadroom * inLevel;
        gain_.push_back(outLevel > allowed ? static_cast<float>(std::sqrt(allowed / outLevel))
                                           : 1.0f);
        ++gated_;
    }
}

double CPitchShifter::PeakFrequency(int bin, long start, double& lastStep) const
{
    // The phase turn of the bin since an earlier frame, less what the bin's own frequency
    // turns over that span, in bins.
    const auto k = static_cast<size_t>(bin);
    auto deviation = [&](size_t slot, double expected)
    {
        const auto& hr = histRe_[slot];
        const auto& hi = histIm_[slot];
        const double cr =
            static_cast<double>(refRe_[k]) * hr[k] + static_cast<double>(refIm_[k]) * hi[k];
        const double ci =
            static_cast<double>(refIm_[k]) * hr[k] - static_cast<double>(refRe_[k]) * hi[k];
        const double omega = kTwoPi * static_cast<double>(start - histStart_[slot]) / n_;
        return expected + Wrap(std::atan2(ci, cr) - expected * omega) / omega;
    };
    // Over about a quarter frame, where neighbours' wobble weighs least; then over the last
    // step, unwrapped with that figure, for the phase to run on from.
    const double want = 0.25 * n_;
    int best = -1, last = -1;
    double bestMiss = 0;
    for (size_t j = 0; j < histStart_.size(); ++j)
    {
        if (histStart_[j] < 0 || histStart_[j] >= start) continue;
        const double miss = std::fabs(static_cast<double>(start - histStart_[j]) - want);
        if (best < 0 || miss < bestMiss) best = static_cast<int>(j), bestMiss = miss;
        if (last < 0 || histStart_[j] > histStart_[static_cast<size_t>(last)])
            last = static_cast<int>(j);
    }
    if (best < 0)
    {
        lastStep = bin;
        return bin;
    }
    const double quarter = deviation(static_cast<size_t>(best), bin);
    lastStep = deviation(static_cast<size_t>(last), quarter);
    return quarter;
}

void CPitchShifter::ProcessFrame(long start)
{
    const int n = n_;
    const int half = n / 2;
    const auto bins = static_cast<size_t>(half) + 1;
    const long offset = start - inBase_;

    // Window each channel's frame and turn it by half its length, so that every bin's phase
    // refers to the frame's centre: the bins of one partial's lobe then share one phase
    // instead of alternating, and a lobe can be moved by any number of bins.
    for (int c = 0; c < channels_; ++c)
    {
        float* __restrict frame = fft_.Time();
        const float* __restrict in = inBuf_[c].data() + offset;
        const float* __restrict window = window_.data();
        for (int k = 0; k < half; ++k)
        {
            frame[k] = in[k + half] * window[k + half];
            frame[k + half] = in[k] * window[k];
        }
        fft_.Forward();
        // The bin loops below work on split real and imaginary arrays, which they vectorise.
        const float* __restrict spectrum = reinterpret_cast<const float*>(fft_.Bins());
        float* __restrict re = re_[c].data();
        float* __restrict im = im_[c].data();
        for (int k = 0; k <= half; ++k)
        {
            re[k] = spectrum[2 * k];
            im[k] = spectrum[2 * k + 1];
        }
    }

    // The reference for phases and frequencies: the channels' sum.
    float* __restrict refRe = refRe_.data();
    float* __restrict refIm = refIm_.data();
    float* __restrict power = power_.data();
    if (channels_ == 1)
    {
        std::memcpy(refRe, re_[0].data(), bins * sizeof(float));
        std::memcpy(refIm, im_[0].data(), bins * sizeof(float));
        for (int k = 0; k <= half; ++k)
            power[k] = refRe[k] * refRe[k] + refIm[k] * refIm[k];
    }
    else
    {
        const float* __restrict r0 = re_[0].data();
        const float* __restrict i0 = im_[0].data();
        const float* __restrict r1 = re_[1].data();
        const float* __restrict i1 = im_[1].data();
        for (int k = 0; k <= half; ++k)
        {
            refRe[k] = r0[k] + r1[k];
            refIm[k] = i0[k] + i1[k];
            power[k] = r0[k] * r0[k] + i0[k] * i0[k] + r1[k] * r1[k] + i1[k] * i1[k];
        }
    }
    float strongest = 0.0f;
    for (int k = 0; k <= half; ++k)
        strongest = std::max(strongest, power[k]);

    // A transient: most of the sounding bins rose steeply since a quarter frame ago.
    const size_t histSlot = static_cast<size_t>(frames_ % static_cast<long>(histStart_.size()));
    if (stretch_ == 1.0)
    {
        const long back = std::max<long>(1, std::lround(0.25 * n / (step_ / stretch_)));
        const size_t slot =
            static_cast<size_t>((frames_ - back) % static_cast<long>(histStart_.size()) +
                                static_cast<long>(histStart_.size())) %
            histStart_.size();
        if (frames_ >= back && histStart_[slot] >= 0)
        {
            const std::vector<float>& hr = histRe_[slot];
            const std::vector<float>& hi = histIm_[slot];
            const float sound = strongest * kSoundFloor;
            int sounding = 0, rising = 0;
            double now = 0, then = 0;
            for (int k = 0; k <= half; ++k)
            {
                const float p = refRe[k] * refRe[k] + refIm[k] * refIm[k];
                const float q = hr[static_cast<size_t>(k)] * hr[static_cast<size_t>(k)] +
                                hi[static_cast<size_t>(k)] * hi[static_cast<size_t>(k)];
                now += p;
                then += q;
                if (power[k] <= sound) continue;
                ++sounding;
                if (p > kTransientRise * q) ++rising;
            }
            if (sounding > 8 && rising > kTransientShare * sounding && now > kTransientRise * then)
                transientUntil_ = start + n / 2 + n / 8;
        }
    }
    const bool keepPhases = start < transientUntil_;

    // Peaks: bins above both neighbours. Each owns the bins down to the weakest bin between it
    // and the next peak.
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

    peakFreq_.clear();
    stepFreq_.clear();
    for (const int kp : peaks_)
    {
        double step = 0;
        peakFreq_.push_back(PeakFrequency(kp, start, step));
        stepFreq_.push_back(step);
    }

    regionStart_.clear();
    regionStart_.push_back(0);
    for (size_t i = 1; i < peaks_.size(); ++i)
    {
        const int a = peaks_[i - 1], b = peaks_[i];
        const double fa = peakFreq_[i - 1], fb = peakFreq_[i];
        int from;
        if (std::fabs(fa - a) <= 1.0 && std::fabs(fb - b) <= 1.0)
        {
            // Two partials: the bins nearer the lower one's frequency are its. When the lobes
            // overlap, the weakest bin between the peaks may still carry much of one of them.
            from = std::clamp(static_cast<int>(std::floor(0.5 * (fa + fb))) + 1, a + 1, b);
        }
        else
        {
            from = a + 1;
            for (int k = from + 1; k < b; ++k)
                if (power[k] < power[from]) from = k;
        }
        regionStart_.push_back(from);
    }
    regionStart_.push_back(half + 1);

    for (int c = 0; c < channels_; ++c)
    {
        std::fill(synRe_[c].begin(), synRe_[c].end(), 0.0f);
        std::fill(synIm_[c].begin(), synIm_[c].end(), 0.0f);
    }
    const float* __restrict lastSynRe = lastSynRe_.data();
    const float* __restrict lastSynIm = lastSynIm_.data();
    const double omega = kTwoPi * step_ / n; // phase advance of one bin's frequency over a step
    const long long centre = static_cast<long long>(frames_) * step_ + half; // in the output

    for (size_t i = 0; i < peaks_.size(); ++i)
    {
        const int kp = peaks_[i];
        const double freq = peakFreq_[i];
        const double target = ratio_ * freq;
        const long move = std::lround(target - freq);
        const int to = kp + static_cast<int>(move);
        if (to < 0 || to > half) continue;

        // Its phase in the output runs on from where this bin's output stood a frame ago, at
        // the shifted frequency; a partial with nothing before it, or in a transient, keeps its
        // analysis phase. The turn is e^(i (last output phase + advance - analysis phase)),
        // formed from unit vectors rather than angles.
        // The moved lobe is centred on freq + move rather than on the target; the grains'
        // overlap-add loses the share LobeOffsetGain of the level, which is given back.
        const double gain = 1.0 / LobeOffsetGain(target - freq - static_cast<double>(move));
        // A lobe moved by m bins, taken with its analysis phase, is the partial modulated by
        // m bins about the frame's centre; turning it by m bins times the centre's place in the
        // output makes that modulation the same in every grain, so restarted grains add up.
        const long long turn = (static_cast<long long>(move) * centre) % n;
        double rotRe = gain * std::cos(kTwoPi * static_cast<double>(turn) / n);
        double rotIm = gain * std::sin(kTwoPi * static_cast<double>(turn) / n);
        const double lastPow = static_cast<double>(lastSynRe[to]) * lastSynRe[to] +
                               static_cast<double>(lastSynIm[to]) * lastSynIm[to];
        const double refPow =
            static_cast<double>(refRe[kp]) * refRe[kp] + static_cast<double>(refIm[kp]) * refIm[kp];
        // A sum near zero (channels in opposite phase) gives no phase to follow.
        if (!keepPhases && refPow > 1e-3 * power[kp] && lastPow > kContinuityFloor * refPow)
        {
            const double advance = std::fmod(ratio_ * stepFreq_[i] * omega, kTwoPi);
            const double ar = std::cos(advance), ai = std::sin(advance);
            // Last output phase times the advance...
            const double pr = lastSynRe[to] * ar - lastSynIm[to] * ai;
            const double pi = lastSynRe[to] * ai + lastSynIm[to] * ar;
            // ...times the conjugate of the analysis phase, each scaled to unit length.
            const double qr = pr * refRe[kp] + pi * refIm[kp];
            const double qi = pi * refRe[kp] - pr * refIm[kp];
            const double scale = gain / std::sqrt(lastPow * refPow);
            rotRe = qr * scale;
            rotIm = qi * scale;
        }
        const auto rr = static_cast<float>(rotRe), ri = static_cast<float>(rotIm);

        const int from = std::max(regionStart_[i], -static_cast<int>(move));
        const int end = std::min(regionStart_[i + 1], half + 1 - static_cast<int>(move));
        for (int c = 0; c < channels_; ++c)
        {
            const float* __restrict re = re_[c].data();
            const float* __restrict im = im_[c].data();
            float* __restrict synRe = synRe_[c].data();
            float* __restrict synIm = synIm_[c].data();
            for (int k = from; k < end; ++k)
            {
                const int j = k + static_cast<int>(move);
                synRe[j] += re[k] * rr - im[k] * ri;
                synIm[j] += re[k] * ri + im[k] * rr;
            }
        }
    }

    // What the next frame follows on from: the output's reference spectrum, and this frame's.
    if (channels_ == 1)
    {
        std::memcpy(lastSynRe_.data(), synRe_[0].data(), bins * sizeof(float));
        std::memcpy(lastSynIm_.data(), synIm_[0].data(), bins * sizeof(float));
    }
    else
        for (size_t k = 0; k < bins; ++k)
        {
            lastSynRe_[k] = synRe_[0][k] + synRe_[1][k];
            lastSynIm_[k] = synIm_[0][k] + synIm_[1][k];
        }
    std::memcpy(histRe_[histSlot].data(), refRe, bins * sizeof(float));
    std::memcpy(histIm_[histSlot].data(), refIm, bins * sizeof(float));
    histStart_[histSlot] = start;

    // Back to grains, turned back by half a frame, windowed again and overlap-added.
    for (int c = 0; c < channels_; ++c)
    {
        {
            float* __restrict spectrum = reinterpret_cast<float*>(fft_.Bins());
            const float* __restrict synRe = synRe_[c].data();
            const float* __restrict synIm = synIm_[c].data();
            for (int k = 0; k <= half; ++k)
            {
                spectrum[2 * k] = synRe[k];
                spectrum[2 * k + 1] = synIm[k];
            }
        }
        fft_.Inverse();
        const float* __restrict frame = fft_.Time();
        float* __restrict accum = accum_[c].data();
        const float* __restrict scale = synthScale_.data();
        for (int k = 0; k < half; ++k)
        {
            accum[k] += scale[k] * frame[k + half];
            accum[k + half] += scale[k + half] * frame[k];
        }
        // The first step of the accumulator is complete; the lead-in is dropped.
        const long skip = std::min<long>(dropLeft_, step_);
        outQueue_[c].insert(outQueue_[c].end(), accum + skip, accum + step_);
        std::memmove(accum, accum + step_, static_cast<size_t>(n - step_) * sizeof(float));
        std::fill(accum + n - step_, accum + n, 0.0f);
    }
    dropLeft_ -= std::min<long>(dropLeft_, step_);
}
