/*
 * Checks CFirFilter against results that can be worked out by hand: the windowed-sinc design (tap
 * count, gain at 0 Hz, symmetry), the FFT and block sizes chosen by PrepareConvolver, and block
 * filtering compared with direct convolution and with CTextbookFilter. Each filtering test calls
 * PrepareConvolver first, writes GetBlockLength() values into GetBuffer(), calls FilterBlock and
 * reads the result back from the same buffer. The last test checks that CopyFrom replaces the
 * coefficients but keeps the overlap tail until ClearTail.
 */
#include "convert/FirFilter.h"
#include "TextbookFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// Sums from 0.0, so the sum of a design's taps is its gain at 0 Hz.
double Sum(std::span<const double> v)
{
    return std::accumulate(v.begin(), v.end(), 0.0);
}
} // namespace

TEST(FirFilterTest, WindowedSincHasUnityGainAndSymmetry)
{
    struct Row
    {
        const char* name;
        int type;
        int length;
        double cutoff;
        int order;
        double sum;
    };
    // An odd length gives one tap fewer: 201 yields order 200 and 201 taps, while 100 yields order
    // 100 and 101 taps; a low-pass passes 0 Hz unchanged (sum 1), a high-pass blocks it (sum 0).
    const Row rows[] = {
        {"low-pass even length", CFirFilter::kLowPass, 100, 0.225, 100, 1.0},
        {"low-pass odd length drops one", CFirFilter::kLowPass, 201, 0.1, 200, 1.0},
        {"high-pass has no gain at 0 Hz", CFirFilter::kHighPass, 100, 0.1, 100, 0.0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CFirFilter f(row.type, row.length, row.cutoff);
        EXPECT_EQ(f.GetOrder(), row.order);
        ASSERT_EQ(f.GetTapCount(), row.order + 1);
        EXPECT_NEAR(Sum(f.GetCoefficients()), row.sum, 1e-12);
        auto h = f.GetCoefficients();
        // Linear phase: tap i must equal tap order - i.
        for (int i = 0; i <= row.order; ++i)
            EXPECT_NEAR(h[i], h[row.order - i], 1e-12);
    }
    // The Blackman window ends at zero, so the outer taps vanish.
    CFirFilter lp(CFirFilter::kLowPass, 100, 0.225);
    EXPECT_NEAR(lp.GetCoefficients()[0], 0.0, 1e-12);
}

TEST(FirFilterTest, ConvolverSizesFollowTheTapCount)
{
    struct Row
    {
        int length, fft, block;
    };
    // Every row keeps block = fft - taps + 1 with taps = length + 1, e.g. 100 gives 101 taps, an
    // FFT of 256 and 256 - 101 + 1 = 156; 300 still fits a 512 FFT and so gets a shorter block
    // than 200.
    const Row rows[] = {{100, 256, 156},   {200, 512, 312},   {300, 512, 212},
                        {400, 1024, 624},  {600, 1024, 424},  {1024, 2048, 1024},
                        {1446, 2048, 602}, {1900, 4096, 2196}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.length);
        CFirFilter f(CFirFilter::kLowPass, row.length, 0.2);
        f.PrepareConvolver();
        EXPECT_EQ(f.GetFftSize(), row.fft);
        EXPECT_EQ(f.GetBlockLength(), row.block);
    }
}

// Five consecutive blocks of one random sequence are compared, every 37th output, with the sum of
// h[k] * x[n - k] taken with zero history; outputs past the first block match only if each block's
// tail is carried into the following ones.
TEST(FirFilterTest, BlockFilteringEqualsDirectConvolutionAcrossBlocks)
{
    // Includes a filter whose block is shorter than its tail.
    for (int length : {100, 1446})
    {
        SCOPED_TRACE(length);
        // 1446 gives 1447 taps, an FFT of 2048 and a block of 602, so a tail of 1446 samples
        // reaches across more than two following blocks.
        CFirFilter f(CFirFilter::kLowPass, length, 0.2);
        f.PrepareConvolver();
        const int b = f.GetBlockLength();
        const auto h = f.GetCoefficients();
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> x(static_cast<size_t>(5 * b));
        for (auto& v : x)
            v = dist(rng);
        std::vector<double> y;
        for (int blk = 0; blk < 5; ++blk)
        {
            std::copy_n(x.begin() + blk * b, b, f.GetBuffer());
            f.FilterBlock();
            y.insert(y.end(), f.GetBuffer(), f.GetBuffer() + b);
        }
        for (size_t n = 0; n < y.size(); n += 37)
        {
            double direct = 0.0;
            for (size_t k = 0; k < h.size() && k <= n; ++k)
                direct += h[k] * x[n - k];
            EXPECT_NEAR(y[n], direct, 1e-10) << n;
        }
    }
}

TEST(FirFilterTest, FilteredSamplesStayWithinOneStepOfTheTextbookTransform)
{
    struct Row
    {
        const char* name;
        int type;
        int length;
        double cutoff;
        int signal; // 0 random full scale, 1 alternating extremes, 2 full-scale steps
    };
    const Row rows[] = {
        {"resampler low-pass, random", CFirFilter::kLowPass, 100, 0.225, 0},
        {"resampler low-pass, alternating extremes", CFirFilter::kLowPass, 100, 0.225, 1},
        {"long low-pass, steps", CFirFilter::kLowPass, 1900, 0.0237, 2},
        {"high-pass, alternating extremes", CFirFilter::kHighPass, 600, 0.05, 1},
        {"equalizer-sized, random", CFirFilter::kLowPass, 1024, 0.3, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CFirFilter fast(row.type, row.length, row.cutoff);
        fast.PrepareConvolver();
        // Both filters get the same coefficients, so only the transform arithmetic differs, and
        // both must pick the same block length.
        CTextbookFilter slow({fast.GetCoefficients().begin(), fast.GetCoefficients().end()});
        const int b = fast.GetBlockLength();
        ASSERT_EQ(b, slow.BlockLength());
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> dist(-32768, 32767);
        for (int blk = 0; blk < 8; ++blk)
        {
            std::vector<double> block(static_cast<size_t>(b));
            for (int i = 0; i < b; ++i)
            {
                const int n = blk * b + i;
                double v = 0;
                // Signal 1 swaps extremes every sample at three times full scale; signal 2 holds
                // each extreme for 97 samples.
                if (row.signal == 0)
                    v = dist(rng);
                else if (row.signal == 1)
                    v = (n % 2) ? -32768.0 * 3 : 32767.0 * 3; // interpolator gain
                else
                    v = ((n / 97) % 2) ? -32768.0 : 32767.0;
                block[static_cast<size_t>(i)] = v;
            }
            std::copy(block.begin(), block.end(), fast.GetBuffer());
            fast.FilterBlock();
            const auto want = slow.Filter(block);
            for (int i = 0; i < b; ++i)
            {
                const double got = fast.GetBuffer()[i];
                // Truncation toward zero models conversion to integer samples: the two results may
                // land at most one step apart, while the second check bounds the real difference
                // by 1e-6.
                ASSERT_LE(std::abs(std::trunc(got) - std::trunc(want[i])), 1.0)
                    << "block " << blk << " sample " << i;
                ASSERT_NEAR(got, want[i], 1e-6);
            }
        }
    }
}

TEST(FirFilterTest, CopyFromTakesTheDesignAndKeepsTheTail)
{
    // a and b differ only in cut-off, so tap 50 shows whose design b holds.
    CFirFilter a(CFirFilter::kLowPass, 100, 0.1);
    a.PrepareConvolver();
    CFirFilter b(CFirFilter::kLowPass, 100, 0.4);
    b.PrepareConvolver();
    CFirFilter reference = b;
    // Give both b and its reference the same history, then switch b to a's design.
    for (CFirFilter* f : {&b, &reference})
    {
        std::fill_n(f->GetBuffer(), f->GetBlockLength(), 1000.0);
        f->FilterBlock();
    }
    b.CopyFrom(a);
    reference.CopyFrom(a);
    std::fill_n(b.GetBuffer(), b.GetBlockLength(), 0.0);
    b.FilterBlock();
    // Zero input after a history of 1000s can only produce output from the saved tail.
    EXPECT_GT(std::abs(b.GetBuffer()[0]), 1.0) << "the tail was kept";
    b.ClearTail();
    std::fill_n(b.GetBuffer(), b.GetBlockLength(), 0.0);
    b.FilterBlock();
    // With the tail cleared, zero input gives exactly 0, not just a small value.
    for (int i = 0; i < b.GetBlockLength(); ++i)
        ASSERT_EQ(b.GetBuffer()[i], 0.0);
    EXPECT_EQ(b.GetCoefficients()[50], a.GetCoefficients()[50]);
}
