/*
 * Checks the complex number type and the spectrum analyzer against a direct, term-by-term
 * transform. Analyze reads N samples from one signal vector and writes N/2 magnitudes, each
 * |DFT[k]| / N, into another, optionally applying a Hamming window first. It returns 0 on success,
 * or kRefused for sizes it does not take, in which case the output keeps its contents.
 */
#include "display/FftAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace
{
// |DFT(x)[k] / N| computed term by term.
std::vector<double> DirectMagnitudes(const std::vector<double>& x, bool window)
{
    // An O(N²) reference that weights each sample by 0.54 - 0.46 cos(2πi / (N - 1)) when windowing
    // is on.
    const int n = static_cast<int>(x.size());
    std::vector<double> out(static_cast<size_t>(n / 2));
    for (int k = 0; k < n / 2; ++k)
    {
        double re = 0, im = 0;
        for (int i = 0; i < n; ++i)
        {
            const double w =
                window ? 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (n - 1)) : 1.0;
            const double a = -2 * std::numbers::pi * k * i / n;
            re += w * x[i] * std::cos(a);
            im += w * x[i] * std::sin(a);
        }
        // Dividing by N puts a sine of amplitude A at about A / 2 in its bin.
        out[k] = std::hypot(re, im) / n;
    }
    return out;
}
} // namespace

TEST(SpectrumAnalyzerTest, ComplexArithmetic)
{
    const CComplex a(3, 4), b(1, -2);
    const CComplex q = a / b; // (3+4i)/(1-2i) = (-5+10i)/5
    EXPECT_DOUBLE_EQ(q.re, -1.0);
    EXPECT_DOUBLE_EQ(q.im, 2.0);
    const CComplex p = a * b; // 3 - 6i + 4i + 8
    EXPECT_DOUBLE_EQ(p.re, 11.0);
    EXPECT_DOUBLE_EQ(p.im, -2.0);
    EXPECT_DOUBLE_EQ((a - b).im, 6.0);
    EXPECT_DOUBLE_EQ((a + b).re, 4.0);
    EXPECT_DOUBLE_EQ(a.Modulus(), 5.0);
}

TEST(SpectrumAnalyzerTest, MatchesDirectTransformForEverySize)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-20000.0, 20000.0);
    CSpectrumAnalyzer analyzer;
    // Sizes run over every power of two from 2 to 512; 1024 is refused in the last test.
    for (int n = 2; n <= 512; n *= 2)
    {
        for (bool window : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "N=" << n << " window=" << window);
            // The output starts filled with -1 and the input has a scale of 16384. RawValue reads
            // the stored numbers without the scale, so neither of these values can leak into the
            // comparison.
            CSignalVector in(n, 16384.0, 0.0); // the scale must not enter the analysis
            std::vector<double> x(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i)
                in.SetValue(i, x[i] = sample(random));
            CSignalVector out(n / 2, 16384.0, -1.0);
            ASSERT_EQ(analyzer.Analyze(in, out, window), 0);
            const auto expected = DirectMagnitudes(x, window);
            for (int k = 0; k < n / 2; ++k)
                ASSERT_NEAR(out.RawValue(k), expected[k], 1e-6) << k;
        }
    }
}

TEST(SpectrumAnalyzerTest, SineLandsInItsBin)
{
    constexpr int kN = 512, kBin = 40;
    CSignalVector in(kN, 1.0, 0.0);
    for (int i = 0; i < kN; ++i)
        in.SetValue(i, 10000.0 * std::sin(2 * std::numbers::pi * kBin * i / kN));
    CSignalVector out(kN / 2, 1.0, 0.0);
    CSpectrumAnalyzer analyzer;
    ASSERT_EQ(analyzer.Analyze(in, out, true), 0);
    // Amplitude / 2 times the window's mean 0.54 (roughly, the window being symmetric).
    EXPECT_NEAR(out.RawValue(kBin), 10000.0 / 2 * 0.54, 30.0);
    // Five bins away, the windowed leakage stays below 1, and bin 0 is near zero because the sine
    // has no DC.
    EXPECT_LT(out.RawValue(kBin + 5), 1.0);
    EXPECT_LT(out.RawValue(0), 1.0);
}

TEST(SpectrumAnalyzerTest, RefusesBadSizesAndLeavesOutputUntouched)
{
    struct Row
    {
        const char* name;
        int in, out;
    } rows[] = {
        {"output one short", 512, 255},   {"output too long", 512, 257},
        {"not a power of two", 384, 192}, {"too large", 1024, 512},
        {"single point", 1, 0},           {"empty", 0, 0},
    };
    CSpectrumAnalyzer analyzer;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CSignalVector in(row.in, 1.0, 5.0);
        // The output is filled with 42 so that any write made before a refusal would show.
        CSignalVector out(row.out, 1.0, 42.0);
        EXPECT_EQ(analyzer.Analyze(in, out, true), CSpectrumAnalyzer::kRefused);
        for (int k = 0; k < row.out; ++k)
            ASSERT_EQ(out.RawValue(k), 42.0);
    }
}
