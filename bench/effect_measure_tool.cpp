// Measures what a pitch or tempo tool did to a signal, from the input and output WAVE files:
//   effect_measure_tool IN.wav OUT.wav STRETCH RATIO [speech] [hits] [HZ... | hF0]
// STRETCH: output length / input length the tool was asked for; RATIO: the pitch ratio the
// output should have; HZ: the input's notes; hF0: a harmonic tone on F0 (all its harmonics
// count as the tone). `speech` adds the periodic-frame count, `hits` the
// pre-echo before each hit of a hit train. Prints one line of name=value pairs:
//   level   mean power of the sounding part, output against input, dB
//   thdn    THD+N: power outside +-2 % of every note (or harmonic) against the whole, dB
//   fit     power left after the best-fitting steady sinusoid is taken out, dB (one tone)
//   cents   largest distance of a note (or the fundamental) from where it belongs, cents
//   note1, note2  level of each note against the input's, dB (two notes or more)
//   freq    fitted frequency of the output's first note, Hz
//   crest, crestin  peak against RMS of the sounding part of output and input, dB
//   corr, mono  stereo input: L/R correlation of the output (the input's as corrin), and
//           the mono sum's level change less the channels' (dB)
//   periodic, held  speech: frames the output keeps periodic / the input's periodic frames,
//           and the share of them within 50 cents of the input's pitch times RATIO (%)
//   pre, prelevel  hits: median time before a hit where the output first rises above -50 dB
//           of the hit's peak (ms), and the median loudest pre-echo level up to 1 ms before it (dB)
//   onset   output onset minus the input onset scaled by STRETCH, ms
//   length  output frames minus input frames times STRETCH
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
// Low enough that a quiet first syllable counts as the start of speech.
constexpr double kOnsetShare = 0.0316;

struct Sound
{
    std::vector<double> x; // first channel, -1..1
    std::vector<double> y; // second channel when stereo
    double rate = 0;
};

bool Load(const char* path, Sound& s)
{
    CAudioFile f;
    if (f.Open(path, MODE_WAVE_READ) != 0) return false;
    const WaveFormatBlock fmt = f.GetFormat();
    if (fmt.bitsPerSample != 16) return false;
    s.rate = fmt.samplesPerSec;
    std::vector<int16_t> block(8192 * 2);
    for (;;)
    {
        const uint32_t n = fmt.channels == 2
                               ? f.ReadFrames32(reinterpret_cast<uint32_t*>(block.data()), 8192)
                               : f.ReadSamples16(block.data(), 8192);
        for (uint32_t i = 0; i < n; ++i)
        {
            s.x.push_back(block[i * fmt.channels] / 32768.0);
            if (fmt.channels == 2) s.y.push_back(block[i * 2 + 1] / 32768.0);
        }
        if (n < 8192) break;
    }
    return true;
}

// RMS envelope over +-half samples (centred).
std::vector<double> Envelope(const std::vector<double>& x, size_t half)
{
    std::vector<double> env(x.size());
    double sum = 0;
    for (size_t i = 0; i < x.size() + half; ++i)
    {
        if (i < x.size()) sum += x[i] * x[i];
        if (i >= 2 * half + 1 && i - 2 * half - 1 < x.size())
            sum -= x[i - 2 * half - 1] * x[i - 2 * half - 1];
        if (i >= half)
            env[i - half] = std::sqrt(std::max(sum, 0.0) / static_cast<double>(2 * half + 1));
    }
    return env;
}

// Where the sound starts and stops: the first and last sample whose 2 ms RMS envelope
// (centred) reaches -30 dB of the envelope's peak. The envelope does not depend on the
// phases of the partials, which a pitch shifter is free to change.
void Span(const std::vector<double>& x, double rate, size_t& on, size_t& off)
{
    const std::vector<double> env = Envelope(x, static_cast<size_t>(0.001 * rate));
    const double peak = *std::max_element(env.begin(), env.end());
    on = 0;
    off = x.size();
    while (on < x.size() && env[on] < kOnsetShare * peak)
        ++on;
    while (off > on && env[off - 1] < kOnsetShare * peak)
        --off;
}

double Power(const std::vector<double>& x, size_t a, size_t b)
{
    double s = 0;
    for (size_t i = a; i < b; ++i)
        s += x[i] * x[i];
    return b > a ? s / static_cast<double>(b - a) : 0;
}

// Amplitude of the component at hz, Hann-weighted.
double Amp(const std::vector<double>& x, size_t a, size_t b, double hz, double rate)
{
    std::complex<double> s;
    double ws = 0;
    const std::complex<double> step = std::polar(1.0, -2 * kPi * hz / rate);
    std::complex<double> rot = std::polar(1.0, -2 * kPi * hz * static_cast<double>(a) / rate);
    for (size_t i = a; i < b; ++i, rot *= step)
    {
        const double w =
            0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i - a) / static_cast<double>(b - a));
        s += w * x[i] * rot;
        ws += w;
    }
    return 2 * std::abs(s) / ws;
}

// The strongest frequency within +-span (a share) of guess.
double FitFrequency(const std::vector<double>& x, size_t a, size_t b, double guess, double rate,
                    double span = 0.03)
{
    double best = 0, hz = guess;
    for (double h = guess * (1 - span); h <= guess * (1 + span); h += guess * 0.001)
        if (const double v = Amp(x, a, b, h, rate); v > best) best = v, hz = h;
    for (double step = guess * 0.0005; step > 1e-4; step /= 2)
        for (double h : {hz - step, hz + step})
            if (const double v = Amp(x, a, b, h, rate); v > best) best = v, hz = h;
    return hz;
}

// In-place radix-2 FFT of n complex values (n a power of two).
void Fft(std::vector<std::complex<double>>& v)
{
    const size_t n = v.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(v[i], v[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; ++k, t *= w)
            {
                const auto u = v[i + k], z = v[i + k + len / 2] * t;
                v[i + k] = u + z;
                v[i + k + len / 2] = u - z;
            }
        }
    }
}

// THD+N as an analyser with notches measures it: the power outside +-2 % of every note (at
// least 4 bins of a 32768-point Blackman-Harris spectrum) against the whole, dB.
double ThdN(const std::vector<double>& x, size_t a, size_t b, const std::vector<double>& notes,
            double rate)
{
    constexpr size_t kSize = 32768;
    if (b - a < kSize) return 0;
    const size_t start = a + (b - a - kSize) / 2;
    std::vector<std::complex<double>> v(kSize);
    for (size_t i = 0; i < kSize; ++i)
    {
        const double t = 2 * kPi * static_cast<double>(i) / kSize;
        const double w =
            0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        v[i] = w * x[start + i];
    }
    Fft(v);
    const double bin = rate / kSize;
    double tone = 0, total = 0;
    for (size_t k = 1; k < kSize / 2; ++k)
    {
        const double p = std::norm(v[k]);
        total += p;
        const double f = static_cast<double>(k) * bin;
        for (double hz : notes)
            if (std::fabs(f - hz) <= std::max(0.02 * hz, 4 * bin))
            {
                tone += p;
                break;
            }
    }
    return 10 * std::log10(std::max(total - tone, 1e-30 * total) / std::max(total, 1e-30));
}

// Power left after the least-squares sinusoid at hz is taken out, against the total, dB:
// also counts slow wobble of the tone's frequency or level.
double FitResidual(const std::vector<double>& x, size_t a, size_t b, double hz, double rate)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = a; i < b; ++i)
    {
        const double s = std::sin(2 * kPi * hz * i / rate), c = std::cos(2 * kPi * hz * i / rate);
        ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double A = (xs * cc - xc * sc) / det, B = (xc * ss - xs * sc) / det;
    double r = 0, t = 0;
    for (size_t i = a; i < b; ++i)
    {
        const double e =
            x[i] - A * std::sin(2 * kPi * hz * i / rate) - B * std::cos(2 * kPi * hz * i / rate);
        r += e * e, t += x[i] * x[i];
    }
    return 10 * std::log10(std::max(r, 1e-30) / std::max(t, 1e-30));
}

double CrestDb(const std::vector<double>& x, size_t a, size_t b)
{
    double peak = 0;
    for (size_t i = a; i < b; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return 20 * std::log10(std::max(peak, 1e-12) / std::sqrt(std::max(Power(x, a, b), 1e-30)));
}

double Correlation(const std::vector<double>& x, const std::vector<double>& y, size_t a, size_t b)
{
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = a; i < b; ++i)
        xy += x[i] * y[i], xx += x[i] * x[i], yy += y[i] * y[i];
    return xy / std::sqrt(std::max(xx * yy, 1e-30));
}

// Pitch of a 50 ms frame starting at a from its normalised autocorrelation (40..400 Hz):
// 0 when the frame is quiet (below `floor` RMS) or not periodic (peak below 0.8).
double FramePitch(const std::vector<double>& x, size_t a, double rate, double floor)
{
    const auto len = static_cast<size_t>(0.05 * rate);
    const auto minLag = static_cast<size_t>(rate / 400), maxLag = static_cast<size_t>(rate / 40);
    if (a + len + maxLag > x.size()) return 0;
    if (std::sqrt(Power(x, a, a + len)) < floor) return 0;
    std::vector<double> r(maxLag + 2, 0.0);
    double e0 = 0;
    for (size_t i = 0; i < len; ++i)
        e0 += x[a + i] * x[a + i];
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double c = 0, e1 = 0;
        for (size_t i = 0; i < len; ++i)
            c += x[a + i] * x[a + i + lag], e1 += x[a + i + lag] * x[a + i + lag];
        r[std::min(lag, maxLag + 1)] = c / std::sqrt(std::max(e0 * e1, 1e-30));
    }
    double best = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[lag]);
    if (best < 0.8) return 0;
    // The shortest lag with a local peak near the best, to keep octave errors alike.
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const double d = r[lag - 1] - 2 * r[lag] + r[lag + 1];
            const double off = d < 0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / d : 0;
            return rate / (static_cast<double>(lag) + off);
        }
    return 0;
}

// Median of v (0 for none).
double Median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: effect_measure_tool IN.wav OUT.wav STRETCH RATIO "
                             "[speech] [hits] [HZ... | hF0]\n");
        return 2;
    }
    Sound in, out;
    if (!Load(argv[1], in) || !Load(argv[2], out) || in.x.empty() || out.x.empty())
    {
        std::printf("unreadable\n");
        return 1;
    }
    const double stretch = std::atof(argv[3]);
    const double ratio = std::atof(argv[4]);
    std::vector<double> tones;
    double harmonic = 0;
    bool speech = false, hits = false;
    for (int i = 5; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "speech") == 0)
            speech = true;
        else if (std::strcmp(argv[i], "hits") == 0)
            hits = true;
        else if (argv[i][0] == 'h')
            harmonic = std::atof(argv[i] + 1);
        else
            tones.push_back(std::atof(argv[i]));
    }

    size_t inOn, inOff, outOn, outOff;
    Span(in.x, in.rate, inOn, inOff);
    Span(out.x, out.rate, outOn, outOff);
    // The sounding part, without the first and last 100 ms where the tools fade.
    const auto margin = static_cast<size_t>(0.1 * in.rate);
    auto inner = [&](size_t on, size_t off, size_t& a, size_t& b)
    {
        a = on + margin;
        b = off > a + margin ? off - margin : a;
    };
    size_t ia, ib, oa, ob;
    inner(inOn, inOff, ia, ib);
    inner(outOn, outOff, oa, ob);
    const double level = 10 * std::log10(std::max(Power(out.x, oa, ob), 1e-30) /
                                         std::max(Power(in.x, ia, ib), 1e-30));
    std::printf("level=%.2f crest=%.1f crestin=%.1f", level, CrestDb(out.x, oa, ob),
                CrestDb(in.x, ia, ib));

    // Tone measures on at most one second from the middle of the sounding part.
    const auto second = static_cast<size_t>(out.rate);
    size_t ma = oa, mb = ob;
    if (mb - ma > second) ma = (oa + ob - second) / 2, mb = ma + second;
    size_t na = ia, nb = ib;
    if (nb - na > second) na = (ia + ib - second) / 2, nb = na + second;
    if (harmonic > 0 && mb > ma)
    {
        std::vector<double> notes;
        for (double h = harmonic * ratio; h < 0.45 * out.rate; h += harmonic * ratio)
            notes.push_back(h);
        const double hz = FitFrequency(out.x, ma, mb, harmonic * ratio, out.rate);
        std::printf(" freq=%.2f thdn=%.1f cents=%.1f", hz, ThdN(out.x, oa, ob, notes, out.rate),
                    1200 * std::log2(hz / (harmonic * ratio)));
    }
    else if (!tones.empty() && mb > ma && nb > na)
    {
        std::vector<double> notes;
        double worst = 0;
        for (double t : tones)
        {
            notes.push_back(t * ratio);
            // Close notes: search no further than a third of the way to the nearest other.
            double span = 0.03;
            for (double u : tones)
                if (u != t) span = std::min(span, std::fabs(u - t) / t / 3);
            const double hz = FitFrequency(out.x, ma, mb, t * ratio, out.rate, span);
            const double c = 1200 * std::log2(hz / (t * ratio));
            if (std::fabs(c) > std::fabs(worst)) worst = c;
            if (notes.size() == 1) std::printf(" freq=%.2f", hz);
        }
        std::printf(" thdn=%.1f cents=%.1f", ThdN(out.x, oa, ob, notes, out.rate), worst);
        if (tones.size() == 1)
            std::printf(" fit=%.1f",
                        FitResidual(out.x, ma, mb,
                                    FitFrequency(out.x, ma, mb, tones[0] * ratio, out.rate),
                                    out.rate));
        else
            for (size_t t = 0; t < 2; ++t)
            {
                const double a = Amp(out.x, ma, mb, tones[t] * ratio, out.rate);
                const double b = Amp(in.x, na, nb, tones[t], in.rate);
                std::printf(" note%zu=%.2f", t + 1,
                            20 * std::log10(std::max(a, 1e-12) / std::max(b, 1e-12)));
            }
    }
    if (!in.y.empty() && !out.y.empty())
    {
        std::vector<double> inSum(in.x.size()), outSum(out.x.size());
        for (size_t i = 0; i < in.x.size(); ++i)
            inSum[i] = in.x[i] + in.y[i];
        for (size_t i = 0; i < out.x.size(); ++i)
            outSum[i] = out.x[i] + out.y[i];
        const double mono = 10 * std::log10(std::max(Power(outSum, oa, ob), 1e-30) /
                                            std::max(Power(inSum, ia, ib), 1e-30));
        std::printf(" corr=%.3f corrin=%.3f mono=%.2f", Correlation(out.x, out.y, oa, ob),
                    Correlation(in.x, in.y, ia, ib), mono - level);
    }
    if (speech)
    {
        // Frames every 20 ms of the input's sounding part, and the output's frames at the
        // same places scaled by STRETCH (after lining up the onsets).
        const double floorIn = 0.03 * std::sqrt(Power(in.x, ia, ib));
        const double floorOut = 0.03 * std::sqrt(Power(out.x, oa, ob));
        const auto hop = static_cast<size_t>(0.02 * in.rate);
        int periodicIn = 0, periodicOut = 0, held = 0;
        for (size_t a = inOn; a + hop < inOff; a += hop)
        {
            const double f0 = FramePitch(in.x, a, in.rate, floorIn);
            if (f0 <= 0) continue;
            ++periodicIn;
            const auto b = static_cast<size_t>(static_cast<double>(outOn) +
                                               stretch * static_cast<double>(a - inOn));
            const double f1 = FramePitch(out.x, b, out.rate, floorOut);
            if (f1 <= 0) continue;
            ++periodicOut;
            if (std::fabs(1200 * std::log2(f1 / (f0 * ratio))) <= 50) ++held;
        }
        std::printf(" periodic=%d/%d held=%.0f", periodicOut, periodicIn,
                    periodicIn ? 100.0 * held / periodicIn : 0.0);
    }
    if (hits)
    {
        // Each hit of the input (a rise of its 0.5 ms envelope past a tenth of the peak after
        // at least 100 ms below it) is looked for in the output near where it belongs.
        const auto half = static_cast<size_t>(0.0005 * in.rate);
        const std::vector<double> ein = Envelope(in.x, half), eout = Envelope(out.x, half);
        const double peakIn = *std::max_element(ein.begin(), ein.end());
        const auto quiet = static_cast<size_t>(0.1 * in.rate);
        const auto look = static_cast<size_t>(0.06 * out.rate);
        std::vector<double> pre, preLevel;
        size_t lastLoud = 0;
        bool first = true;
        for (size_t i = 0; i < ein.size(); ++i)
        {
            if (ein[i] < 0.1 * peakIn) continue;
            const bool isHit = first || i - lastLoud > quiet;
            lastLoud = i;
            first = false;
            if (!isHit) continue;
            const auto at = static_cast<size_t>(static_cast<double>(outOn) +
                                                stretch * static_cast<double>(i - inOn));
            if (at < 2 * look || at + look > eout.size()) continue;
            // The output's hit: its peak within +-20 ms, its onset where it first reaches a
            // tenth of that peak.
            size_t pk = at - look / 3;
            for (size_t k = at - look / 3; k < at + look / 3; ++k)
                if (eout[k] > eout[pk]) pk = k;
            size_t on = pk;
            while (on > at - look && eout[on] >= 0.1 * eout[pk])
                --on;
            double loud = 0;
            size_t firstAbove = on;
            const auto guard = static_cast<size_t>(0.001 * out.rate);
            for (size_t k = on - look; k < on; ++k)
            {
                if (k + guard < on) loud = std::max(loud, eout[k]);
                if (eout[k] >= 0.00316 * eout[pk] && firstAbove == on) firstAbove = k;
            }
            pre.push_back(static_cast<double>(on - firstAbove) * 1000.0 / out.rate);
            preLevel.push_back(20 * std::log10(std::max(loud, 1e-12) / eout[pk]));
        }
        std::printf(" pre=%.1f prelevel=%.1f", Median(pre), Median(preLevel));
    }
    std::printf(" onset=%.1f length=%lld\n",
                (static_cast<double>(outOn) - stretch * static_cast<double>(inOn)) * 1000.0 /
                    out.rate,
                static_cast<long long>(out.x.size()) -
                    std::llround(stretch * static_cast<double>(in.x.size())));
    return 0;
}
