#include "eq/Compressor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int kBlock = 1024;
constexpr double kCeiling = 16383.0;

// A compressor as the unit sets it up for 16-bit audio at 44.1 kHz.
void SetUp16Bit(CCompressor& c, double depth, double maxGain, double attack = 0.01)
{
    c.SetBlockSize(kBlock);
    c.SetSampleRate(44100);
    c.SetAttackTime(attack);
    c.SetReleaseTime(0.1);
    c.SetUpperThreshold(kCeiling);
    c.SetLowerThreshold(kCeiling * depth);
    c.SetMaxGain(maxGain);
}
} // namespace

TEST(CompressorTest, SilenceStaysSilentWhileTheGainRisesTowardsItsMaximum)
{
    CCompressor c;
    SetUp16Bit(c, 0.5, 4.0);
    std::vector<double> block(kBlock, 0.0);
    c.Process(block.data());
    for (double v : block)
        ASSERT_EQ(v, 0.0);
    const double afterOne = c.GetGain();
    EXPECT_GT(afterOne, 1.0);
    for (int i = 0; i < 40; ++i)
        c.Process(block.data());
    EXPECT_GT(c.GetGain(), afterOne);
    EXPECT_LE(c.GetGain(), 4.0);
    EXPECT_NEAR(c.GetGain(), 4.0, 1e-3);
}

TEST(CompressorTest, OutputIsOneBlockLate)
{
    CCompressor c;
    SetUp16Bit(c, 0.1, 1.0); // floor far below the signal, no boost: gain stays 1
    std::vector<double> first(kBlock), second(kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        first[i] = 1000.0 + i;
        second[i] = -500.0 - i;
    }
    const std::vector<double> expected = first;
    c.Process(first.data());
    for (double v : first)
        ASSERT_EQ(v, 0.0) << "the delay line starts silent";
    c.Process(second.data());
    EXPECT_EQ(second, expected);
}

TEST(CompressorTest, GainFallsAheadOfAPeakByTheAttackTime)
{
    CCompressor c;
    SetUp16Bit(c, 0.1, 1.0);
    const int attack = c.GetAttackSamples();
    ASSERT_EQ(attack, 441);
    constexpr int kPeakAt = 600;
    constexpr double kQuiet = 100.0;
    std::vector<double> quiet(kBlock, kQuiet);
    std::vector<double> peaked(kBlock, kQuiet);
    peaked[kPeakAt] = 32767.0;
    std::vector<double> flush(kBlock, kQuiet);
    c.Process(quiet.data());
    c.Process(peaked.data()); // out: the quiet block
    for (double v : peaked)
        ASSERT_EQ(v, kQuiet);
    c.Process(flush.data()); // out: the block with the peak
    EXPECT_EQ(flush[kPeakAt - attack - 1], kQuiet)
        << "untouched before the look-ahead reaches the peak";
    EXPECT_LT(flush[kPeakAt - attack], 0.6 * kQuiet)
        << "the cut starts " << attack << " samples early";
    EXPECT_LT(flush[kPeakAt], 0.6 * 32767.0);
}

TEST(CompressorTest, FullDepthHoldsTheGainOnlyAtTheCeilingItself)
{
    struct Row
    {
        const char* name;
        double level;
        int direction; // 0: gain held; otherwise the sign of gain - 1 after a few blocks
    };
    const Row rows[] = {
        {"exactly at the ceiling", kCeiling, 0},
        {"just below: boosted", kCeiling - 50, +1},
        {"just above: cut", kCeiling + 50, -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CCompressor c;
        SetUp16Bit(c, 1.0, 4.0);
        std::vector<double> block(kBlock);
        double afterTwo = 0;
        for (int n = 0; n < 5; ++n)
        {
            for (int i = 0; i < kBlock; ++i)
                block[i] = (i % 2 ? row.level : -row.level);
            c.Process(block.data());
            if (n == 1) afterTwo = c.GetGain();
        }
        // The first block's look-ahead still saw the silent delay line and boosted; once
        // the envelope sits on the ceiling, that gain is held, neither raised nor cut.
        if (row.direction == 0)
            EXPECT_EQ(c.GetGain(), afterTwo);
        else if (row.direction > 0)
            EXPECT_GT(c.GetGain(), 1.0);
        else
            EXPECT_LT(c.GetGain(), 1.0);
    }
}

TEST(CompressorTest, WithoutBlockSizeTheBlockPassesUnchanged)
{
    CCompressor c;
    std::vector<double> block(kBlock, 123.0);
    c.Process(block.data());
    for (double v : block)
        ASSERT_EQ(v, 123.0);
}

TEST(CompressorTest, TimesBecomeWholeSamplesAndNeverZero)
{
    CCompressor c;
    c.SetSampleRate(8000);
    c.SetAttackTime(0.05);
    c.SetReleaseTime(2.0);
    EXPECT_EQ(c.GetAttackSamples(), 400);
    EXPECT_EQ(c.GetReleaseSamples(), 16000);
    c.SetSampleRate(0);
    c.SetAttackTime(0.05);
    EXPECT_EQ(c.GetAttackSamples(), 1);
}

TEST(CompressorTest, MaxGainReadsNeverRaceTheSetterWhileABlockHoldsTheLock)
{
    // A long block holds the compressor's lock past the setters' wait; the user-interface
    // thread's reads must still be safe and give a value that was set (the thread sanitizer
    // build checks the first part).
    CCompressor c;
    constexpr int kLongBlock = 1 << 21;
    c.SetBlockSize(kLongBlock);
    std::vector<double> block(kLongBlock, 1000.0);
    std::atomic<bool> done{false};
    std::thread processing(
        [&]
        {
            for (int i = 0; i < 4; ++i)
                c.Process(block.data());
            done = true;
        });
    std::thread setter(
        [&]
        {
            for (int i = 0; !done; ++i)
                c.SetMaxGain(i % 2 ? 2.0 : 3.0);
        });
    while (!done)
    {
        const double g = c.GetMaxGain();
        EXPECT_TRUE(g == 10.0 || g == 2.0 || g == 3.0) << g;
    }
    processing.join();
    setter.join();
}
