#include "effects/PitchShifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.141592653589793;
constexpr double kRate = 44100.0;

// Amplitude of the component at hz over [a, b), Hann-weighted.
double ToneAmplitude(const std::vector<float>& x, size_t a, size_t b, double hz)
{
    std::complex<double> sum;
    double weights = 0;
    for (size_t i = a; i < b; ++i)
    {
        const double w =
            0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i - a) / static_cast<double>(b - a));
        sum += w * x[i] * std::polar(1.0, -2 * kPi * hz * static_cast<double>(i) / kRate);
        weights += w;
    }
    return 2 * std::abs(sum) / weights;
}

double Rms(const std::vector<float>& x, size_t a, size_t b)
{
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Power left over [a, b) once the best-fitting sinusoid at hz is taken out, against the
// whole, in dB: distortion and noise, and any energy that is not at hz.
double ResidualDb(const std::vector<float>& x, size_t a, size_t b, double hz)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = a; i < b; ++i)
    {
        const double s = std::sin(2 * kPi * hz * i / kRate), c = std::cos(2 * kPi * hz * i / kRate);
        ss += s * s, cc += c * c, sc += s * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double sa = (xs * cc - xc * sc) / det, ca = (xc * ss - xs * sc) / det;
    double residual = 0, total = 0;
    for (size_t i = a; i < b; ++i)
    {
        const double e = x[i] - sa * std::sin(2 * kPi * hz * i / kRate) -
                         ca * std::cos(2 * kPi * hz * i / kRate);
        residual += e * e, total += static_cast<double>(x[i]) * x[i];
    }
    return 10 * std::log10(std::max(residual, 1e-30) / std::max(total, 1e-30));
}

double Db(double ratio)
{
    return 20 * std::log10(std::max(ratio, 1e-12));
}

std::vector<float> NoisyTone(size_t count, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = 0.4f * static_cast<float>(std::sin(2 * kPi * 523.0 * i / 44100.0)) + noise(gen);
    return v;
}
} // namespace

TEST(PitchShifterTest, TonesAndChordsMoveByTheIntervalAtTheirLevel)
{
    // Tones between the 21.5 Hz bins of the 2048-point frame and a two-note chord, moved by
    // intervals up to an octave either way: each partial must land on its new frequency at
    // the level it had, the chord's notes in the balance they had.
    struct Input
    {
        const char* name;
        double hz[2]; // second 0: a single tone
    };
    const Input inputs[] = {{"440 Hz", {440.0, 0}},
                            {"1 kHz", {1000.0, 0}},
                            {"3 kHz", {3000.0, 0}},
                            {"chord A4 + E5", {440.0, 659.26}}};
    const int intervals[] = {-12, -7, -3, -1, 0, 1, 3, 7, 12};
    const size_t count = 32768, from = 8192, to = 30720; // measured after the lag and the onset
    for (int quality : {2, 8})
        for (const auto& input : inputs)
            for (int interval : intervals)
            {
                SCOPED_TRACE(std::string(input.name) + ", interval " + std::to_string(interval) +
                             ", quality " + std::to_string(quality));
                const bool chord = input.hz[1] != 0;
                const double amplitude = chord ? 0.3 : 0.5;
                std::vector<float> in(count), out(count);
                for (size_t i = 0; i < count; ++i)
                    for (double hz : input.hz)
                        if (hz != 0)
                            in[i] +=
                                static_cast<float>(amplitude * std::sin(2 * kPi * hz * i / kRate));
                const float ratio = static_cast<float>(std::pow(2.0, interval / 12.0));
                CPitchShifter shifter;
                shifter.Shift(ratio, static_cast<long>(count), 2048, 4 * quality,
                              static_cast<float>(kRate), in.data(), out.data());

                EXPECT_NEAR(Db(Rms(out, from, to) / Rms(in, from, to)), 0.0, 1.0);
                if (chord)
                {
                    const double first =
                        Db(ToneAmplitude(out, from, to, input.hz[0] * ratio) / amplitude);
                    const double second =
                        Db(ToneAmplitude(out, from, to, input.hz[1] * ratio) / amplitude);
                    EXPECT_NEAR(first, 0.0, 1.0);
                    EXPECT_NEAR(second, 0.0, 1.0);
                    EXPECT_NEAR(first - second, 0.0, 1.0);
                }
                else
                {
                    EXPECT_NEAR(Db(ToneAmplitude(out, from, to, input.hz[0] * ratio) / amplitude),
                                0.0, 1.0);
                    // Nearly all of the output is the one moved tone.
                    EXPECT_LT(ResidualDb(out, from, to, input.hz[0] * ratio), -40.0);
                }
            }
}

TEST(PitchShifterTest, RatiosOfTheTempoCorrectionKeepTheLevel)
{
    // The tempo tool corrects by up to two octaves up (25 %) and one down (200 %).
    for (float ratio : {4.0f, 2.0f, 1.3333334f, 0.8f, 0.5f})
    {
        SCOPED_TRACE(ratio);
        const double hz = 1000.0 / ratio;
        const size_t count = 32768;
        std::vector<float> in(count), out(count);
        for (size_t i = 0; i < count; ++i)
            in[i] = static_cast<float>(0.5 * std::sin(2 * kPi * hz * i / kRate));
        CPitchShifter shifter;
        shifter.Shift(ratio, static_cast<long>(count), 2048, 8, static_cast<float>(kRate),
                      in.data(), out.data());
        EXPECT_NEAR(Db(ToneAmplitude(out, 8192, 30720, 1000.0) / 0.5), 0.0, 1.0);
        EXPECT_LT(ResidualDb(out, 8192, 30720, 1000.0), -40.0);
    }
}

TEST(PitchShifterTest, UnshiftedSignalComesBackUnchanged)
{
    // Ratio 1 with noise on top: the resynthesis gives the input back at its own level.
    const std::vector<float> in = NoisyTone(6 * 2048, 11);
    std::vector<float> out(in.size());
    CPitchShifter shifter;
    shifter.Shift(1.0f, static_cast<long>(in.size()), 2048, 8, 44100.0f, in.data(), out.data());
    const int lag = CPitchShifter::Lag(2048);
    double worst = 0;
    for (size_t i = 3 * 2048; i < in.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::fabs(out[i] - in[i - lag])));
    EXPECT_LT(worst, 1e-4);
}

TEST(PitchShifterTest, OutputLagsInputByTheFrameSize)
{
    // The frame steps hand a sample out n samples after it went in, whatever the oversampling.
    for (int o : {4, 8, 32})
    {
        SCOPED_TRACE(o);
        CPitchShifter shifter;
        std::vector<float> in(6 * 2048, 0.0f);
        // Three unrelated tones, so that only the true lag lines the waves up.
        for (size_t i = 3000; i < in.size(); ++i)
            in[i] = static_cast<float>(0.2 * std::sin(2 * kPi * 441.0 * i / 44100.0) +
                                       0.2 * std::sin(2 * kPi * 613.0 * i / 44100.0) +
                                       0.2 * std::sin(2 * kPi * 1033.0 * i / 44100.0));
        std::vector<float> out(in.size());
        shifter.Shift(1.0f, static_cast<long>(in.size()), 2048, o, 44100.0f, in.data(), out.data());
        for (size_t i = 0; i < 2048 + 3000 - 2048; ++i)
            ASSERT_EQ(out[i], 0.0f) << i;
        // Best alignment of output against input.
        int bestLag = -1;
        double best = -1;
        for (int lag = 1900; lag <= 2200; ++lag)
        {
            double sum = 0;
            for (size_t i = 8000; i < in.size(); ++i)
                sum += out[i] * in[i - lag];
            if (sum > best) best = sum, bestLag = lag;
        }
        EXPECT_NEAR(bestLag, 2048, 1);
    }
}

TEST(PitchShifterTest, NewOversamplingStartsFromCleanState)
{
    // A shifter left mid-frame at a small step must not read its output FIFO with the old
    // position when the step grows.
    CPitchShifter shifter;
    std::vector<float> noise = NoisyTone(5000, 3);
    std::vector<float> out(noise.size());
    shifter.Shift(1.5f, 5000, 2048, 32, 44100.0f, noise.data(), out.data());
    std::vector<float> silence(4096, 0.0f), out2(4096, 1.0f);
    shifter.Shift(1.5f, 4096, 2048, 4, 44100.0f, silence.data(), out2.data());
    for (float v : out2)
        ASSERT_EQ(v, 0.0f);
}

TEST(PitchShifterTest, ArgumentsOutOfRangeGiveSilence)
{
    CPitchShifter shifter;
    std::vector<float> in(100, 0.5f), out(100, 1.0f);
    shifter.Shift(1.2f, 100, 1000, 4, 44100.0f, in.data(), out.data()); // not a power of two
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    std::fill(out.begin(), out.end(), 1.0f);
    shifter.Shift(0.0f, 100, 2048, 4, 44100.0f, in.data(), out.data());
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}
