/*
 * Checks how resampling is set up and what it produces: FindResampleFactors reduces a pair of
 * rates to an interpolation factor L and a decimation factor M or refuses the pair, CResampler
 * builds a low-pass whose sizes follow the CFirFilter rules, and Process output is compared with
 * CTextbookResampler sample by sample. Process handles at most one block of input per call,
 * returns how many outputs it wrote, and leaves those outputs in GetOutput().
 */
#include "convert/Resampler.h"
#include "TextbookFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

TEST(ResamplerTest, FactorsForCommonRatesFollowTheTable)
{
    const int rates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
    // "L/M" or "x" (refused); the diagonal is the same rate.
    const char* table[8][8] = {
        {"1/1", "x", "2/1", "x", "3/1", "4/1", "x", "6/1"},
        {"x", "1/1", "x", "2/1", "x", "x", "4/1", "x"},
        {"1/2", "x", "1/1", "x", "3/2", "2/1", "x", "3/1"},
        {"x", "1/2", "x", "1/1", "x", "x", "2/1", "x"},
        {"1/3", "x", "2/3", "x", "1/1", "4/3", "x", "2/1"},
        {"1/4", "x", "1/2", "x", "3/4", "1/1", "x", "3/2"},
        {"x", "1/4", "x", "1/2", "x", "x", "1/1", "x"},
        {"1/6", "x", "1/3", "x", "1/2", "2/3", "x", "1/1"},
    };
    for (int i = 0; i < 8; ++i)
    {
        for (int j = 0; j < 8; ++j)
        {
            SCOPED_TRACE(std::to_string(rates[i]) + " -> " + std::to_string(rates[j]));
            int l = 0, m = 0;
            const bool found = FindResampleFactors(rates[i], rates[j], l, m);
            // A refusal is shown as x, so a wrong refusal and a wrong ratio fail in the same
            // comparison.
            const std::string got = found ? std::to_string(l) + "/" + std::to_string(m) : "x";
            EXPECT_EQ(got, table[i][j]);
        }
    }
    int l = 0, m = 0;
    // Zero and negative rates are refused.
    EXPECT_FALSE(FindResampleFactors(0, 44100, l, m));
    EXPECT_FALSE(FindResampleFactors(44100, -22050, l, m));
    // Large rates do not overflow the products.
    EXPECT_TRUE(FindResampleFactors(2000000000, 1000000000, l, m));
    EXPECT_EQ(m, 2);
}

TEST(ResamplerTest, FilterSizesFollowTheInterpolationFactor)
{
    struct Row
    {
        int l, taps, fft, block;
    };
    // Taps are 100 * L + 1, and the FFT and block match the CFirFilter rows for lengths 100 to
    // 600, e.g. L = 3 gives 301 taps, an FFT of 512 and a block of 212.
    const Row rows[] = {{1, 101, 256, 156},
                        {2, 201, 512, 312},
                        {3, 301, 512, 212},
                        {4, 401, 1024, 624},
                        {6, 601, 1024, 424}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.l);
        CResampler r(row.l, 1, 0.45);
        EXPECT_EQ(r.GetFilter().GetTapCount(), row.taps);
        EXPECT_EQ(r.GetFilter().GetFftSize(), row.fft);
        EXPECT_EQ(r.GetBlockLength(), row.block);
    }
    // Factors below 1 become 1.
    CResampler clamped(0, -3, 0.45);
    EXPECT_EQ(clamped.GetInterpolation(), 1);
    EXPECT_EQ(clamped.GetDecimation(), 1);
}

TEST(ResamplerTest, HalvingAndDoublingUseTheSameCutoff)
{
    // 44100 -> 22050 is 1/2 with cut-off 0.45 / 2; 22050 -> 44100 is 2/1 with 0.45 / 2.
    CResampler down(1, 2, 0.45);
    CResampler up(2, 1, 0.45);
    // The expected designs: length 100 * L and cut-off 0.45 divided by the larger factor, 0.225 in
    // both cases; the coefficients must match exactly.
    const CFirFilter d(CFirFilter::kLowPass, 100, 0.225);
    const CFirFilter u(CFirFilter::kLowPass, 200, 0.225);
    ASSERT_EQ(down.GetFilter().GetTapCount(), 101);
    ASSERT_EQ(up.GetFilter().GetTapCount(), 201);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(down.GetFilter().GetCoefficients()[i], d.GetCoefficients()[i]);
    for (int i = 0; i < 201; ++i)
        EXPECT_EQ(up.GetFilter().GetCoefficients()[i], u.GetCoefficients()[i]);
}

TEST(ResamplerTest, OutputMatchesZeroInsertionAndBlockFilteringWithinOneStep)
{
    struct Row
    {
        int l, m;
    };
    // Covers pure up-sampling, pure down-sampling and ratios where neither factor is 1; each row
    // is seeded from L and M.
    const Row rows[] = {{1, 2}, {2, 1}, {3, 2}, {2, 3}, {4, 1},
                        {1, 4}, {6, 1}, {3, 4}, {1, 6}, {4, 3}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.l) + "/" + std::to_string(row.m));
        CResampler fast(row.l, row.m, 0.45);
        CTextbookResampler slow(row.l, row.m, 0.45);
        const int b = fast.GetBlockLength();
        ASSERT_EQ(b, slow.BlockLength());
        std::mt19937 rng(static_cast<unsigned>(row.l * 31 + row.m));
        std::uniform_int_distribution<int> dist(-32768, 32767);
        // Five whole calls, then a final short one (which only completes some blocks).
        for (int call = 0; call < 6; ++call)
        {
            // A whole call passes one block of inputs; the last call passes about two thirds of
            // one, e.g. 105 of 156.
            const int n = call < 5 ? b : b * 2 / 3 + 1;
            std::vector<double> in(static_cast<size_t>(n));
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = (call == 2) ? ((i % 2) ? -32768.0 : 32767.0)
                                    : dist(rng); // full-scale worst case
            const int count = fast.Process(in.data(), n);
            const auto want = slow.Process(in.data(), n);
            ASSERT_EQ(count, static_cast<int>(want.size())) << "call " << call;
            // GetOutputRoom bounds how many outputs one call may leave in GetOutput().
            ASSERT_LE(count, fast.GetOutputRoom());
            for (int i = 0; i < count; ++i)
            {
                const double got = fast.GetOutput()[i];
                ASSERT_LE(std::abs(std::trunc(got) - std::trunc(want[static_cast<size_t>(i)])), 1.0)
                    << "call " << call << " output " << i;
                ASSERT_NEAR(got, want[static_cast<size_t>(i)], 1e-6);
            }
        }
    }
}

TEST(ResamplerTest, FirstOutputsAreTheFilterRise)
{
    // Halving: the 101-tap filter delays by 50 interpolated samples, 25 kept ones.
    CResampler r(1, 2, 0.45);
    const int b = r.GetBlockLength();
    std::vector<double> step(static_cast<size_t>(b), 10000.0);
    const int count = r.Process(step.data(), b);
    // One block of b inputs halved yields b / 2 outputs.
    ASSERT_EQ(count, b / 2);
    const double* y = r.GetOutput();
    // Kept sample i is interpolated sample 2i: the step response, the running sum of taps.
    const auto h = r.GetFilter().GetCoefficients();
    double rise = 0.0;
    for (int i = 0; i < 25; ++i)
    {
        SCOPED_TRACE(i);
        // Moving from kept sample i - 1 to i adds h[2i - 1] and h[2i], so rise is the sum of
        // h[0..2i], the step response at interpolated sample 2i.
        rise += h[static_cast<size_t>(2 * i)] + (i > 0 ? h[static_cast<size_t>(2 * i - 1)] : 0.0);
        EXPECT_NEAR(y[i], 10000.0 * rise, 1e-6);
        // With symmetric taps summing to 1, h[0..49] sums to (1 - h[50]) / 2 and h[0..50] to (1 +
        // h[50]) / 2, so outputs 0..24 stay under half the step and output 25 passes it.
        EXPECT_LT(y[i], 5000.0);
    }
    EXPECT_GT(y[25], 5000.0);
    // Then it settles, ringing by less than half a percent.
    for (int i = 40; i < count; ++i)
        EXPECT_NEAR(y[i], 10000.0, 50.0) << i;
    for (int i = 60; i < count; ++i)
        EXPECT_NEAR(y[i], 10000.0, 5.0) << i;
}

TEST(ResamplerTest, CallsLongerThanABlockTakeOnlyOneBlock)
{
    CResampler r(2, 1, 0.45);
    const int b = r.GetBlockLength();
    std::vector<double> in(static_cast<size_t>(3 * b), 1000.0);
    // With L = 2, a call of 3b inputs uses only b of them and yields 2b outputs; zero and negative
    // counts yield nothing.
    EXPECT_EQ(r.Process(in.data(), 3 * b), 2 * b);
    EXPECT_EQ(r.Process(in.data(), 0), 0);
    EXPECT_EQ(r.Process(in.data(), -5), 0);
}
