// How the pitch and tempo tools sound on what listeners notice first: low and close notes,
// slow tempos, the stereo image, attacks, and the best quality against the page's default.
// Files go through the tools as the program runs them; the limits are loose, set to catch
// the faults these cases once showed (smeared thirds, a chord shifted two octaves, channels
// drifting apart, hits echoed ahead), not to restate the benchmark's figures.
#include "effects/PitchEffect.h"
#include "effects/TempoEffect.h"

#include "EffectTestUtil.h"
#include "TempDir.h"
#include "dsp/RealFft.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 44100;
constexpr double kPi = 3.141592653589793;

// Notes and harmonics of the test signals, none on a bin centre of the tools' frames.
std::vector<double> Harmonics(double f0, int count)
{
    std::vector<double> v;
    for (int k = 1; k <= count; ++k)
        v.push_back(k * f0);
    return v;
}

double Sines(const std::vector<double>& hz, bool falling, uint32_t i)
{
    double v = 0;
    for (size_t k = 0; k < hz.size(); ++k)
        v += (falling ? 1.0 / static_cast<double>(k + 1) : 1.0) *
             std::sin(2 * kPi * hz[k] * i / kRate + 0.7 * static_cast<double>(k));
    return v;
}

// Uniform noise in -1..1 from a seed, the same on every machine.
struct Noise
{
    uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Power outside +-2 % (at least 4 bins) of every note against the whole, dB, over 16384
// frames from `from` under a Blackman-Harris window: what an analyser with notches reads.
double NotchedDb(const Signal& s, int channel, uint32_t from, const std::vector<double>& notes)
{
    constexpr int kSize = 16384;
    CRealFft<double> fft(kSize);
    for (int i = 0; i < kSize; ++i)
    {
        const double t = 2 * kPi * i / kSize;
        fft.Time()[i] = (0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) -
                         0.01168 * std::cos(3 * t)) *
                        s.At(from + static_cast<uint32_t>(i), channel);
    }
    fft.Forward();
    const double bin = static_cast<double>(s.rate) / kSize;
    double tone = 0, total = 0;
    for (int k = 1; k < kSize / 2; ++k)
    {
        const double p = std::norm(fft.Bins()[k]);
        total += p;
        for (double hz : notes)
            if (std::fabs(k * bin - hz) <= std::max(0.02 * hz, 4 * bin))
            {
                tone += p;
                break;
            }
    }
    return 10 * std::log10(std::max(total - tone, 1e-30) / std::max(total, 1e-30));
}

// Amplitude at hz over [a, b), Hann-weighted.
double Amplitude(const Signal& s, int channel, uint32_t a, uint32_t b, double hz)
{
    std::complex<double> sum;
    const std::complex<double> step = std::polar(1.0, -2 * kPi * hz / s.rate);
    const std::complex<double> windowStep = std::polar(1.0, 2 * kPi / (b - a));
    std::complex<double> turn = 1.0, windowTurn = 1.0;
    for (uint32_t i = a; i < b; ++i, turn *= step, windowTurn *= windowStep)
        sum += (0.5 - 0.5 * windowTurn.real()) * s.At(i, channel) * turn;
    return 4 * std::abs(sum) / (b - a);
}

// Distance in cents of the strongest frequency within +-span (a share) of want from want.
double NoteErrorCents(const Signal& s, int channel, uint32_t a, uint32_t b, double want,
                      double span)
{
    double best = 0, hz = want;
    for (double h = want * (1 - span); h <= want * (1 + span); h += want * 0.0005)
        if (const double v = Amplitude(s, channel, a, b, h); v > best) best = v, hz = h;
    return 1200 * std::log2(hz / want);
}

std::vector<double> Scaled(std::vector<double> hz, double ratio)
{
    for (double& h : hz)
        h *= ratio;
    return hz;
}

int RunPitch(const std::string& input, int quality, double semitones)
{
    CPitchEffect effect;
    effect.input = input;
    effect.quality = quality;
    effect.ratio = CPitchEffect::RatioFromInterval(semitones);
    return effect.Run(EffectCallbacks());
}
} // namespace

TEST(PitchTempoSoundTest, LowAndCloseNotesStayApartAndInTune)
{
    // Partials 26 to 58 Hz apart: the A2 triad and major thirds on 110 and 147 Hz.
    struct Row
    {
        const char* name;
        std::vector<double> notes;
        double semitones;
        int quality;
    };
    const Row rows[] = {
        {"A2 triad -12", {110.0, 138.59, 164.81}, -12, 2},
        {"A2 triad +5", {110.0, 138.59, 164.81}, 5, 8},
        {"third on 110 Hz +5", {110.0, 138.59}, 5, 2},
        {"third on 147 Hz +5", {147.0, 185.21}, 5, 8},
    };
    const uint32_t frames = 60000;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        ASSERT_TRUE(WriteSignal(dir.File("in.wav"), 1, kRate, 16, frames,
                                [&](uint32_t i, int)
                                { return 0.25 * Sines(row.notes, false, i); }));
        ASSERT_EQ(RunPitch(dir.File("in.wav"), row.quality, row.semitones), kEffectDone);
        const Signal out = ReadSignal(dir.File("in_newpitch.wav"));
        ASSERT_EQ(out.frames, frames);
        const double ratio = std::pow(2.0, row.semitones / 12);
        const std::vector<double> want = Scaled(row.notes, ratio);
        EXPECT_LT(NotchedDb(out, 0, 20000, want), -40.0);
        for (size_t k = 0; k < want.size(); ++k)
        {
            SCOPED_TRACE(want[k]);
            EXPECT_NEAR(NoteErrorCents(out, 0, 20000, 50000, want[k], 0.06), 0.0, 5.0);
            EXPECT_NEAR(20 * std::log10(Amplitude(out, 0, 20000, 50000, want[k]) / 0.25), 0.0, 1.0);
        }
    }
}

TEST(PitchTempoSoundTest, SlowTempoKeepsAChordCleanAndInTune)
{
    // A4, C#5 and E5 at a quarter and half the tempo: once resampled and shifted up two
    // octaves, their partials had crowded into neighbouring bins.
    const std::vector<double> notes = {440.0, 554.37, 659.26};
    const uint32_t frames = 30000;
    for (int index : {1, 2})
    {
        SCOPED_TRACE(25 * index);
        CTempDir dir;
        ASSERT_TRUE(WriteSignal(dir.File("in.wav"), 1, kRate, 16, frames,
                                [&](uint32_t i, int) { return 0.25 * Sines(notes, false, i); }));
        CTempoEffect effect;
        effect.input = dir.File("in.wav");
        effect.tempoIndex = index;
        effect.quality = 2;
        ASSERT_EQ(effect.Run(EffectCallbacks()), kEffectDone);
        const Signal out = ReadSignal(dir.File("in_newtempo.wav"));
        ASSERT_EQ(out.frames, frames * 4 / index);
        EXPECT_LT(NotchedDb(out, 0, 20000, notes), -40.0);
        for (double hz : notes)
        {
            SCOPED_TRACE(hz);
            EXPECT_NEAR(NoteErrorCents(out, 0, 20000, 50000, hz, 0.05), 0.0, 5.0);
        }
    }
}

TEST(PitchTempoSoundTest, StereoImageAndMonoSumSurvive)
{
    // A voice in the middle with independent noise 40 dB down in each channel: its pitch
    // glides from 110 to 170 Hz and it falls silent four times a second, so that partials
    // keep starting afresh. The channels must stay together (correlation near 1, mono sum as
    // loud as before).
    const uint32_t frames = 50000;
    CTempDir dir;
    Noise left{1}, right{2};
    std::vector<double> voice(frames), noise(2 * static_cast<size_t>(frames));
    double phase = 0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * kPi * (110.0 + 60.0 * i / frames) / kRate;
        double v = 0;
        for (int k = 1; k <= 16; ++k)
            v += std::sin(k * phase) / k;
        voice[i] = 0.1 * v * (0.5 - 0.5 * std::cos(2 * kPi * 4 * t));
        noise[2 * i] = left.Next(), noise[2 * i + 1] = right.Next();
    }
    ASSERT_TRUE(WriteSignal(dir.File("in.wav"), 2, kRate, 16, frames,
                            [&](uint32_t i, int c)
                            { return voice[i] + 0.002 * noise[2 * static_cast<size_t>(i) + c]; }));
    auto correlation = [](const Signal& s, uint32_t a, uint32_t b)
    {
        double lr = 0, ll = 0, rr = 0;
        for (uint32_t i = a; i < b; ++i)
            lr += s.At(i, 0) * s.At(i, 1), ll += s.At(i, 0) * s.At(i, 0),
                rr += s.At(i, 1) * s.At(i, 1);
        return lr / std::sqrt(ll * rr);
    };
    auto monoLoss = [](const Signal& s, uint32_t a, uint32_t b)
    {
        double mono = 0, sides = 0;
        for (uint32_t i = a; i < b; ++i)
        {
            const double m = s.At(i, 0) + s.At(i, 1);
            mono += m * m;
            sides += s.At(i, 0) * s.At(i, 0) + s.At(i, 1) * s.At(i, 1);
        }
        return 10 * std::log10(mono / (2 * sides));
    };
    const Signal in = ReadSignal(dir.File("in.wav"));
    for (int quality : {2, 8})
    {
        SCOPED_TRACE(quality);
        ASSERT_EQ(RunPitch(dir.File("in.wav"), quality, -5), kEffectDone);
        const Signal out = ReadSignal(dir.File("in_newpitch.wav"));
        ASSERT_EQ(out.channels, 2);
        EXPECT_GT(correlation(out, 15000, 45000), 0.95);
        EXPECT_NEAR(monoLoss(out, 15000, 45000), monoLoss(in, 15000, 45000), 0.5);
    }
}

TEST(PitchTempoSoundTest, HitsHaveNoEchoAhead)
{
    // Drum-like hits that start at once and die away, every 0.3 s: before each, the shifted
    // and the slowed output stay quiet, as the input is.
    const uint32_t spacing = 13230, frames = 6 * spacing;
    Noise noise{7};
    std::vector<double> hits(frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const uint32_t t = i % spacing;
        const double since = static_cast<double>(t) / kRate;
        hits[i] = i < spacing / 2 ? 0.0
                                  : 0.5 * std::exp(-since / 0.03) *
                                        (0.6 * noise.Next() + std::sin(2 * kPi * 180.0 * since));
    }
    struct Row
    {
        const char* name;
        int tempoIndex; // 0: a pitch shift of -5 semitones
        double stretch;
    };
    const Row rows[] = {{"pitch -5", 0, 1.0}, {"tempo 50 %", 2, 2.0}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        ASSERT_TRUE(WriteSignal(dir.File("in.wav"), 1, kRate, 16, frames,
                                [&](uint32_t i, int) { return hits[i]; }));
        if (row.tempoIndex == 0)
            ASSERT_EQ(RunPitch(dir.File("in.wav"), 2, -5), kEffectDone);
        else
        {
            CTempoEffect effect;
            effect.input = dir.File("in.wav");
            effect.tempoIndex = row.tempoIndex;
            effect.quality = 2;
            ASSERT_EQ(effect.Run(EffectCallbacks()), kEffectDone);
        }
        const Signal out =
            ReadSignal(dir.File(row.tempoIndex == 0 ? "in_newpitch.wav" : "in_newtempo.wav"));
        const auto ms = [](double m) { return static_cast<uint32_t>(m * kRate / 1000); };
        for (uint32_t hit = spacing; hit < frames; hit += spacing)
        {
            SCOPED_TRACE(hit);
            const auto at = static_cast<uint32_t>(hit * row.stretch);
            double peak = 0, ahead = 0;
            for (uint32_t i = at; i < at + ms(20); ++i)
                peak = std::max(peak, std::fabs(out.At(i, 0)));
            for (uint32_t i = at - ms(40); i < at - ms(3); ++i)
                ahead = std::max(ahead, std::fabs(out.At(i, 0)));
            EXPECT_LT(20 * std::log10(std::max(ahead, 1e-9) / peak), -40.0);
        }
    }
}

TEST(PitchTempoSoundTest, BestQualityIsNoWorseThanTheDefault)
{
    // A vowel-like 140 Hz tone an octave up and down: quality 8 once put sidebands one bin
    // beside every harmonic, 30 dB above quality 2's distortion.
    const std::vector<double> vowel = Harmonics(140.0, 20);
    const uint32_t frames = 50000;
    CTempDir dir;
    ASSERT_TRUE(WriteSignal(dir.File("in.wav"), 1, kRate, 16, frames,
                            [&](uint32_t i, int) { return 0.15 * Sines(vowel, true, i); }));
    for (double semitones : {-12.0, 12.0})
    {
        SCOPED_TRACE(semitones);
        const std::vector<double> want = Scaled(vowel, std::pow(2.0, semitones / 12));
        double distortion[2];
        for (int q = 0; q < 2; ++q)
        {
            ASSERT_EQ(RunPitch(dir.File("in.wav"), q == 0 ? 2 : 8, semitones), kEffectDone);
            distortion[q] = NotchedDb(ReadSignal(dir.File("in_newpitch.wav")), 0, 20000, want);
        }
        EXPECT_LT(distortion[0], -40.0);
        EXPECT_LT(distortion[1], distortion[0] + 3.0);
    }
}
