// Measures what a pitch or tempo tool did to a signal, from the input and output WAVE files:
//   effect_measure_tool IN.wav OUT.wav STRETCH RATIO [HZ...]
// STRETCH: output length / input length the tool was asked for; RATIO: the pitch ratio the
// output should have; HZ: the input's tones (one: dominant frequency and THD+N; two: the
// level of each note). Prints one line of name=value pairs:
//   level   mean power of the sounding part, output against input, dB
//   thdn    THD+N: power outside +-2 % of the tone against the whole, dB (one tone)
//   fit     power left after the best-fitting steady sinusoid is taken out, dB (one tone)
//   note1, note2  level of each note against the input's, dB (two tones)
//   freq    fitted frequency of the output's tone, Hz
//   onset   output onset minus the input onset scaled by STRETCH, ms
//   length  output frames minus input frames times STRETCH
#include "files/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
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
            s.x.push_back(block[i * fmt.channels] / 32768.0);
        if (n < 8192) break;
    }
    return true;
}

// Where the sound starts and stops: the first and last sample whose 2 ms RMS envelope
// (centred) reaches -30 dB of the envelope's peak. The envelope does not depend on the
// phases of the partials, which a pitch shifter is free to change.
void Span(const std::vector<double>& x, double rate, size_t& on, size_t& off)
{
    const auto half = static_cast<size_t>(0.001 * rate);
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

double FitFrequency(const std::vector<double>& x, size_t a, size_t b, double guess, double rate)
{
    double best = 0, hz = guess;
    for (double h = guess * 0.97; h <= guess * 1.03; h += guess * 0.001)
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

// THD+N as an analyser with a notch measures it: the power outside +-2 % of the tone
// (at least 4 bins of a 32768-point Blackman-Harris spectrum) against the whole, dB.
double ThdN(const std::vector<double>& x, size_t a, size_t b, double hz, double rate)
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
    const double width = std::max(0.02 * hz, 4 * bin);
    double tone = 0, total = 0;
    for (size_t k = 1; k < kSize / 2; ++k)
    {
        const double p = std::norm(v[k]);
        total += p;
        if (std::fabs(static_cast<double>(k) * bin - hz) <= width) tone += p;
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
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: effect_measure_tool IN.wav OUT.wav STRETCH RATIO [HZ...]\n");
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
    for (int i = 5; i < argc; ++i)
        tones.push_back(std::atof(argv[i]));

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
    std::printf("level=%.2f", level);

    // Tone measures on at most one second from the middle of the sounding part.
    const auto second = static_cast<size_t>(out.rate);
    size_t ma = oa, mb = ob;
    if (mb - ma > second) ma = (oa + ob - second) / 2, mb = ma + second;
    size_t na = ia, nb = ib;
    if (nb - na > second) na = (ia + ib - second) / 2, nb = na + second;
    if (tones.size() == 1 && mb > ma)
    {
        const double hz = FitFrequency(out.x, ma, mb, tones[0] * ratio, out.rate);
        std::printf(" freq=%.2f thdn=%.1f fit=%.1f", hz, ThdN(out.x, oa, ob, hz, out.rate),
                    FitResidual(out.x, ma, mb, hz, out.rate));
    }
    else if (tones.size() >= 2 && mb > ma && nb > na)
    {
        for (size_t t = 0; t < 2; ++t)
        {
            const double a = Amp(out.x, ma, mb, tones[t] * ratio, out.rate);
            const double b = Amp(in.x, na, nb, tones[t], in.rate);
            std::printf(" note%zu=%.2f", t + 1,
                        20 * std::log10(std::max(a, 1e-12) / std::max(b, 1e-12)));
        }
    }
    std::printf(" onset=%.1f length=%lld\n",
                (static_cast<double>(outOn) - stretch * static_cast<double>(inOn)) * 1000.0 /
                    out.rate,
                static_cast<long long>(out.x.size()) -
                    std::llround(stretch * static_cast<double>(in.x.size())));
    return 0;
}
