/*
 * Checks CRealFft in both float and double against FftTextbook, a complex reference transform. The
 * tests compare every bin of the half spectrum, check that Forward leaves the samples in place,
 * and check that Inverse returns the input scaled by n. They also cover the real DC and Nyquist
 * bins, copy and move semantics, empty objects, and objects planned and run on several threads.
 */
#include "dsp/RealFft.h"
#include "TextbookFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
// Random full-scale samples plus an off-centre sine with harmonics, so that both the
// broadband and the tonal parts of a spectrum are checked.
std::vector<double> TestSignal(int n, unsigned seed)
{
    // The generator is seeded from n, so each size sees the same signal on every run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-16384.0, 16383.0);
    std::vector<double> x(static_cast<size_t>(n));
    for (int t = 0; t < n; ++t)
    {
        // 13.37 cycles per block fall between bins, so the tone spreads over many bins rather than
        // one.
        const double phase = 2.0 * M_PI * 13.37 * t / n;
        x[static_cast<size_t>(t)] =
            dist(rng) + 8000.0 * std::sin(phase) + 4000.0 * std::sin(3 * phase + 0.3);
    }
    return x;
}

template <typename Real> void CheckAgainstTextbook(int n, double relativeTolerance)
{
    const auto x = TestSignal(n, static_cast<unsigned>(n));
    // The reference is a complex transform, so the real signal goes in with zero imaginary parts.
    std::vector<double> re = x, im(x.size(), 0.0);
    FftTextbook(re.data(), im.data(), n);

    CRealFft<Real> fft(n);
    ASSERT_EQ(fft.Size(), n);
    // A real transform of n samples has n/2 + 1 bins; for n = 8 that is 5.
    ASSERT_EQ(fft.BinCount(), n / 2 + 1);
    for (int t = 0; t < n; ++t)
        fft.Time()[t] = static_cast<Real>(x[static_cast<size_t>(t)]);
    fft.Forward();
    double peak = 0.0;
    for (int k = 0; k <= n / 2; ++k)
        peak = std::max(peak, std::hypot(re[k], im[k]));
    // The tolerance scales with the largest bin magnitude, so one relative bound works for every
    // size.
    const double tolerance = relativeTolerance * peak;
    for (int k = 0; k <= n / 2; ++k)
    {
        ASSERT_NEAR(fft.Bins()[k].real(), re[k], tolerance) << "bin " << k;
        ASSERT_NEAR(fft.Bins()[k].imag(), im[k], tolerance) << "bin " << k;
    }
    // Forward leaves the samples alone.
    for (int t = 0; t < n; ++t)
        ASSERT_EQ(fft.Time()[t], static_cast<Real>(x[static_cast<size_t>(t)]));

    // The round trip multiplies by n.
    fft.Inverse();
    // Samples are divided by n before comparing. The tolerance is scaled to the 16-bit full scale
    // of 32768.
    for (int t = 0; t < n; ++t)
        ASSERT_NEAR(fft.Time()[t] / n, x[static_cast<size_t>(t)], relativeTolerance * 32768.0)
            << "sample " << t;
}
} // namespace

TEST(RealFftTest, MatchesTheTextbookTransformBothWays)
{
    // Sizes run from the smallest, 2, to 8192, each in double and in float with looser bounds.
    for (int n : {2, 4, 8, 256, 512, 2048, 8192})
    {
        SCOPED_TRACE(testing::Message() << "n=" << n);
        CheckAgainstTextbook<double>(n, 1e-12);
        CheckAgainstTextbook<float>(n, 2e-6);
    }
}

TEST(RealFftTest, InverseIgnoresTheImaginaryPartsOfTheRealBins)
{
    constexpr int kN = 16;
    CRealFft<double> fft(kN);
    // The DC and Nyquist bins are given imaginary parts, and Inverse must disregard them.
    fft.Bins()[0] = {2.0, 5.0};
    fft.Bins()[kN / 2] = {1.0, -7.0};
    for (int k = 1; k < kN / 2; ++k)
        fft.Bins()[k] = 0.0;
    fft.Inverse();
    // DC 2 plus the Nyquist bin 1 alternating in sign; the imaginary parts add nothing.
    for (int t = 0; t < kN; ++t)
        EXPECT_NEAR(fft.Time()[t], 2.0 + (t % 2 ? -1.0 : 1.0), 1e-12) << t;
}

TEST(RealFftTest, CopiesAndMovesOwnTheirArrays)
{
    CRealFft<double> a(64);
    for (int t = 0; t < 64; ++t)
        a.Time()[t] = t;
    CRealFft<double> b = a;
    // A copy gets its own sample array, so changing b must not change a.
    ASSERT_NE(b.Time(), a.Time());
    EXPECT_EQ(b.Time()[10], 10.0);
    b.Time()[0] = 99.0;
    EXPECT_EQ(a.Time()[0], 0.0);
    a.Forward();
    b.Time()[0] = 0.0;
    b.Forward();
    // Once b's first sample is put back, both objects hold the same samples and must give
    // identical bins.
    EXPECT_EQ(a.Bins()[5], b.Bins()[5]);

    CRealFft<double> c = std::move(a);
    EXPECT_EQ(c.Size(), 64);
    // A move leaves the source with size 0.
    EXPECT_EQ(a.Size(), 0);
    a.Forward(); // an emptied object does nothing rather than crash
    a = c;       // and can be planned again by assignment
    EXPECT_EQ(a.Size(), 64);
    EXPECT_EQ(a.Time()[10], 10.0);

    // A default-constructed object has no bins, and both transforms on it must be harmless.
    CRealFft<float> empty;
    EXPECT_EQ(empty.BinCount(), 0);
    empty.Forward();
    empty.Inverse();
}

TEST(RealFftTest, ObjectsMayBeMadeAndUsedOnSeveralThreadsAtOnce)
{
    // Planning goes through one lock; transforms of different objects run side by side.
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int w = 0; w < 4; ++w)
    {
        threads.emplace_back(
            [w, &failures]
            {
                for (int round = 0; round < 20; ++round)
                {
                    // Sizes cycle through 64, 128, 256, 512 and 1024. For example, w = 2 and round
                    // = 4 give 6 % 5 = 1, which is 128.
                    const int n = 64 << ((w + round) % 5);
                    CRealFft<double> fft(n);
                    for (int t = 0; t < n; ++t)
                        fft.Time()[t] = (t % 7) - 3.0;
                    fft.Forward();
                    fft.Inverse();
                    for (int t = 0; t < n; ++t)
                        if (std::abs(fft.Time()[t] / n - ((t % 7) - 3.0)) > 1e-9)
                            ++failures[static_cast<size_t>(w)];
                }
            });
    }
    for (auto& t : threads)
        t.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}
