/*
 * Tests a level meter model that gathers samples in blocks and turns each block's peak into a
 * needle target on a 0 to 95 scale. Tick moves the needle toward that target. Tick also returns
 * whether anything needs redrawing and counts idle ticks since the last sample; after ten idle
 * ticks the target drops to 0 and the needle halves on each tick. A separate thread drives Tick
 * and reports positions through a callback, and a latched clip lamp stays lit until it is cleared.
 */
#include "display/LevelMeterModel.h"
#include "display/LevelMeterThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
// One block of the meter's length: a single peak sample, the rest silence.
void FeedBlockWithPeak(CLevelMeterModel& m, int16_t peak)
{
    // The peak comes first, so the block completes exactly on its GetBlockLength-th sample.
    m.FeedSample(peak);
    for (int i = 1; i < m.GetBlockLength(); ++i)
        m.FeedSample(0);
}
} // namespace

TEST(LevelMeterModelTest, PeakToTargetFollowsTheFaceScale)
{
    struct Row
    {
        const char* name;
        int16_t peak;
        int target;
    } rows[] = {
        {"silence", 0, 0},
        {"just below -50 dB", 56, 0},
        {"just above -50 dB", 57, 12},
        {"-20 dB", 1802, 24},
        {"0 dB", 18022, 65},
        {"full scale", 32767, 95},
        {"negative full scale", -32768, 95},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CLevelMeterModel m;
        m.SetBlockLength(64);
        FeedBlockWithPeak(m, row.peak);
        EXPECT_EQ(m.GetTarget(), row.target);
    }
}

TEST(LevelMeterModelTest, TargetIsSetOnlyWhenABlockCompletes)
{
    CLevelMeterModel m;
    m.SetBlockLength(4);
    // Three of four samples leave the target unset.
    for (int i = 0; i < 3; ++i)
        m.FeedSample(32767);
    EXPECT_EQ(m.GetTarget(), 0);
    m.FeedSample(32767);
    EXPECT_EQ(m.GetTarget(), 95);
}

TEST(LevelMeterModelTest, ConstantInputIsCancelledAfterTheFirstBlock)
{
    CLevelMeterModel m;
    m.SetBlockLength(64);
    // The first block has no DC estimate, so a constant 10000 reads as a peak. In the second block
    // the constant counts as DC and reads as silence.
    for (int i = 0; i < 64; ++i)
        m.FeedSample(10000);
    EXPECT_GT(m.GetTarget(), 0); // no DC estimate yet
    for (int i = 0; i < 64; ++i)
        m.FeedSample(10000);
    EXPECT_EQ(m.GetTarget(), 0);
}

TEST(LevelMeterModelTest, EightBitSamplesAreScaledAroundTheirMiddle)
{
    struct Row
    {
        const char* name;
        uint8_t x;
        int target;
    } rows[] = {{"silence 128", 128, 0},
                {"255 gives 27940", 255, CLevelMeterModel::TargetForPeak(27940)},
                {"0 gives -28160", 0, CLevelMeterModel::TargetForPeak(28160)}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CLevelMeterModel m;
        // With a block length of 1, every sample sets the target.
        m.SetBlockLength(1);
        m.FeedSample8(row.x);
        EXPECT_EQ(m.GetTarget(), row.target);
    }
    EXPECT_NE(CLevelMeterModel::TargetForPeak(27940), CLevelMeterModel::TargetForPeak(28160));
}

TEST(LevelMeterModelTest, NeedleRisesToTwoBelowASteadyTarget)
{
    CLevelMeterModel m;
    m.SetBlockLength(64);
    FeedBlockWithPeak(m, 32767);
    ASSERT_EQ(m.GetTarget(), 95);
    std::vector<int> path;
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_TRUE(m.Tick());
        path.push_back(m.GetPosition());
    }
    // The steps shrink as the needle nears the target, and it settles at 93, two below 95.
    EXPECT_EQ(path, (std::vector<int>{33, 54, 68, 77, 83, 87, 89, 91, 92, 93}));
    EXPECT_EQ(m.GetDrawnPosition(), 93);
}

TEST(LevelMeterModelTest, TargetDropsAfterTenIdleTicksAndTheNeedleHalves)
{
    CLevelMeterModel m;
    m.SetBlockLength(64);
    FeedBlockWithPeak(m, 32767);
    for (int i = 0; i < 10; ++i)
        m.Tick();
    EXPECT_EQ(m.GetTarget(), 95); // ten idle ticks still hold it
    EXPECT_EQ(m.GetPosition(), 93);
    std::vector<int> fall;
    for (int i = 0; i < 4; ++i)
    {
        m.Tick();
        fall.push_back(m.GetPosition());
    }
    EXPECT_EQ(m.GetTarget(), 0);
    // From 93 the needle halves on each tick, rounding down: 46, 23, 11, 5.
    EXPECT_EQ(fall, (std::vector<int>{46, 23, 11, 5}));
}

TEST(LevelMeterModelTest, FeedingResetsTheIdleCount)
{
    CLevelMeterModel m;
    m.SetBlockLength(64);
    FeedBlockWithPeak(m, 32767);
    for (int i = 0; i < 10; ++i)
        m.Tick();
    // Any fed sample, even silence, restarts the idle count, so the eleventh tick does not drop
    // the target.
    m.FeedSample(0);
    EXPECT_EQ(m.GetIdleTicks(), 0);
    m.Tick();
    EXPECT_EQ(m.GetTarget(), 95);
}

TEST(LevelMeterModelTest, SetBlockLengthRestartsTheBlockAndClearsTheTarget)
{
    CLevelMeterModel m;
    m.SetBlockLength(8);
    FeedBlockWithPeak(m, 32767);
    ASSERT_EQ(m.GetTarget(), 95);
    for (int i = 0; i < 5; ++i)
        m.FeedSample(0);
    // Changing the length discards the five samples already gathered.
    m.SetBlockLength(4);
    EXPECT_EQ(m.GetTarget(), 0);
    EXPECT_EQ(m.GetBlockLength(), 4);
    for (int i = 0; i < 3; ++i)
        m.FeedSample(32767);
    EXPECT_EQ(m.GetTarget(), 0); // the block began anew: 3 of 4
    m.FeedSample(32767);
    EXPECT_EQ(m.GetTarget(), 95);

    m.SetBlockLength(0); // refused: a block of no samples would divide by zero
    m.SetBlockLength(-5);
    EXPECT_EQ(m.GetBlockLength(), 4);
    // The length is still 4, so four samples complete a block.
    for (int i = 0; i < 4; ++i)
        m.FeedSample(32767);
}

TEST(LevelMeterModelTest, BlockLengthFollowsSampleRate)
{
    struct Row
    {
        int rate, length;
    } rows[] = {{8000, 64},   {8001, 128},  {20000, 128}, {20001, 256},
                {40000, 256}, {44100, 512}, {96000, 512}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        EXPECT_EQ(CLevelMeterModel::BlockLengthForRate(row.rate), row.length);
    }
}

TEST(LevelMeterModelTest, NeedleStartsOnTheFaceEdgeAndSwingsRight)
{
    // The needle's base lies on the face's bottom edge. At position 100 the tip is 178 pixels from
    // (105, 220) at 1.134 rad.
    const auto rest = CLevelMeterModel::NeedleLine(0);
    EXPECT_EQ(rest.y0, CLevelMeterModel::kFaceHeight);
    EXPECT_LT(rest.x1, CLevelMeterModel::kFaceWidth / 2); // 115°: left of the pivot
    const auto full = CLevelMeterModel::NeedleLine(100);
    EXPECT_GT(full.x1, CLevelMeterModel::kFaceWidth / 2);
    EXPECT_EQ(full.x1, 105 + static_cast<int>(178 * std::cos(1.134)));
    EXPECT_EQ(full.y1, 220 - static_cast<int>(178 * std::sin(1.134)));
}

TEST(LevelMeterThreadTest, TicksTheNeedleAndStopsPromptly)
{
    CLevelMeterModel m;
    m.SetBlockLength(1);
    m.FeedSample(32767);
    std::atomic<int> last{0};
    CLevelMeterThread thread;
    // The callback runs on the meter thread, which is why last is atomic.
    thread.Start(m, [&](int position) { last = position; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits up to five seconds for the first position the thread reports.
    while (last == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto before = std::chrono::steady_clock::now();
    // Stop must return within a second.
    thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));
    EXPECT_GT(last.load(), 0);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(LevelMeterModelTest, TheClipLampLatchesUntilClearedAndAsksForOneRedraw)
{
    CLevelMeterModel m;
    m.Tick();
    EXPECT_FALSE(m.Tick()) << "nothing to redraw at rest";
    m.NoteClip();
    EXPECT_TRUE(m.IsClipped());
    EXPECT_TRUE(m.Tick()) << "the lamp lit";
    EXPECT_TRUE(m.IsClipDrawn());
    // Quiet input and idle ticks do not put it out.
    for (int i = 0; i < 3 * CLevelMeterModel::kIdleTicksBeforeFall; ++i)
    {
        m.FeedSample(0);
        m.Tick();
    }
    EXPECT_TRUE(m.IsClipped());
    m.ClearClip();
    EXPECT_FALSE(m.IsClipped());
    // Clearing the lamp asks for one redraw and then for none.
    EXPECT_TRUE(m.Tick()) << "the lamp went out";
    EXPECT_FALSE(m.Tick());
}
