/*
 * Tests the CEqualizerUnit audio chain and its controls. Blocks of kBlockLength frames are
 * processed in place by ProcessMono8, ProcessStereo8, ProcessMono16 and ProcessStereo16. Comparing
 * output with input pins down the 512-frame EQ delay, bypass, the 8-bit midpoint, the limiter,
 * saturation, the compressor's one-block delay and meter feeding. Control setters are checked
 * through both channel records, the recorded status texts and GetControlPositions. Two tests run
 * an audio thread against control calls on the main thread, for a thread sanitizer to inspect.
 */
#include "eq/EqualizerUnit.h"

#include "EqTestViews.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int kBlock = CEqualizerUnit::kBlockLength;
// In frames, so in interleaved stereo the delay spans 2 * 512 = 1024 sample indices.
constexpr int kDelay = 512;

// Interleaved 16-bit stereo noise from a fixed seed, quiet enough for the limiter to stay out.
std::vector<int16_t> Noise16(int frames, int channels, unsigned seed, int amplitude = 20000)
{
    // A fixed seed makes every run produce the same samples, so exact comparisons between runs
    // hold.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(-amplitude, amplitude);
    std::vector<int16_t> v(static_cast<size_t>(frames * channels));
    for (auto& s : v)
        s = static_cast<int16_t>(dist(gen));
    return v;
}

void RunStereo16(CEqualizerUnit& unit, std::vector<int16_t>& samples)
{
    // Processes only whole stereo blocks; any trailing partial block is left untouched.
    for (size_t at = 0; at + 2 * kBlock <= samples.size(); at += 2 * kBlock)
        unit.ProcessStereo16(&samples[at]);
}

class EqualizerUnitTest : public ::testing::Test
{
protected:
    CTempDir dir_;
    CRecordingMessageSink sink_;
    CRecordingEqView view_;
};
} // namespace

TEST_F(EqualizerUnitTest, CentredSlidersDelayTheInputBy512Samples)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetEqEnabled(true);
    const auto input = Noise16(4 * kBlock, 2, 7);
    auto output = input;
    RunStereo16(unit, output);
    for (size_t i = 0; i < output.size(); ++i)
    {
        // The first 2 * kDelay output samples come out as zero. After that, each sample equals the
        // input 1024 indices earlier, within 1 for rounding.
        const long want = i < 2 * kDelay ? 0 : input[i - 2 * kDelay];
        ASSERT_LE(std::labs(output[i] - want), 1) << "sample " << i;
    }
}

TEST_F(EqualizerUnitTest, BypassedEqualizerPassesSamplesUndelayed)
{
    // A default unit has the EQ off, and the same unit serves both rows. Even at amplitude 32000,
    // samples return bit-identical and undelayed.
    CEqualizerUnit unit(dir_.Path(), &sink_);
    struct Row
    {
        const char* name;
        bool stereo;
    };
    for (const Row& row : {Row{"stereo", true}, Row{"mono", false}})
    {
        SCOPED_TRACE(row.name);
        const auto input = Noise16(2 * kBlock, row.stereo ? 2 : 1, 3, 32000);
        auto output = input;
        const int channels = row.stereo ? 2 : 1;
        for (size_t at = 0; at < output.size(); at += static_cast<size_t>(kBlock * channels))
            row.stereo ? unit.ProcessStereo16(&output[at]) : unit.ProcessMono16(&output[at]);
        EXPECT_EQ(output, input);
    }
}

TEST_F(EqualizerUnitTest, EightBitSilenceStaysAt128)
{
    struct Row
    {
        const char* name;
        bool stereo;
        bool allStages;
    };
    const Row rows[] = {
        {"mono, defaults", false, false},
        {"stereo, defaults", true, false},
        {"mono, every stage on", false, true},
        {"stereo, every stage on", true, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CEqualizerUnit unit(dir_.Path(), &sink_);
        // Boosting silence as hard as possible and lifting a band by 20 dB must still leave 128,
        // so 8-bit samples are processed as offsets from 128.
        if (row.allStages)
        {
            unit.SetEqEnabled(true);
            unit.SetCompressorEnabled(true);
            unit.SetCompGainPosition(0); // boost silence as hard as it can
            unit.SetBandPosition(3, 0);
        }
        std::vector<uint8_t> block(static_cast<size_t>(kBlock * (row.stereo ? 2 : 1)), 128);
        for (int n = 0; n < 3; ++n)
        {
            row.stereo ? unit.ProcessStereo8(block.data()) : unit.ProcessMono8(block.data());
            for (uint8_t v : block)
                ASSERT_EQ(v, 128);
        }
    }
}

TEST_F(EqualizerUnitTest, LimiterLowersTheMasterGainForGood)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetView(&view_);
    std::vector<int16_t> block(2 * kBlock, 0);
    // The limiter is on by default. A full-scale 32767 is cut to a ceiling of 32596.2, stored as
    // 32596, and the master gain drops to 32596.2 / 32767, about 0.9948.
    block[0] = 32767;
    block[1] = 100;
    unit.ProcessStereo16(block.data());
    EXPECT_EQ(block[0], 32596);
    const double lowered = 32596.2 / 32767;
    EXPECT_NEAR(unit.GetProfile().masterGain, lowered, 1e-12);
    EXPECT_NEAR(unit.GetRightProfile().masterGain, lowered, 1e-12);
    // The lowered gain maps to a slider position of about 0.5, which becomes 0. It is handed out
    // once, and the second take returns kNoMasterPosition.
    EXPECT_EQ(unit.TakeMasterSliderPosition(), 0);
    EXPECT_EQ(unit.TakeMasterSliderPosition(), CEqualizerUnit::kNoMasterPosition)
        << "taken once per block";

    // The next, quiet block is still played at the lowered gain.
    std::vector<int16_t> quiet(2 * kBlock, 10000);
    unit.ProcessStereo16(quiet.data());
    // 10000 * 0.9948 truncates to 9947.
    EXPECT_EQ(quiet[0], static_cast<int16_t>(10000 * lowered));
    EXPECT_NEAR(unit.GetProfile().masterGain, lowered, 1e-12);
}

TEST_F(EqualizerUnitTest, LimiterActsFromTheFrameOfThePeakOn)
{
    // A peak in mid-block on the right channel: the frames before it keep the full gain, its
    // own frame (both channels) and every later one get the lowered gain.
    CEqualizerUnit unit(dir_.Path(), &sink_);
    std::vector<int16_t> block(2 * kBlock, 10000);
    block[2 * 100 + 1] = -32767;
    unit.ProcessStereo16(block.data());
    const double lowered = 32596.2 / 32767;
    // Frame 99 keeps 10000 on both channels. Frame 100 is where the right channel's -32767 is cut
    // to -32596 and the left drops to 9947.
    EXPECT_EQ(block[2 * 99], 10000);
    EXPECT_EQ(block[2 * 99 + 1], 10000);
    EXPECT_EQ(block[2 * 100], static_cast<int16_t>(10000 * lowered));
    EXPECT_EQ(block[2 * 100 + 1], -32596);
    EXPECT_EQ(block[2 * kBlock - 1], static_cast<int16_t>(10000 * lowered));
    EXPECT_NEAR(unit.GetProfile().masterGain, lowered, 1e-12);
}

TEST_F(EqualizerUnitTest, LimiterCeilingsPerFormat)
{
    struct Row
    {
        const char* name;
        int sampleIn;
        int sampleOut;
        bool eightBit;
        bool stereo;
        bool limiter;
    };
    // The ceiling is symmetric, so -32768 becomes -32596. An 8-bit 255 is 127 above the midpoint
    // and is cut to 125, giving 253. An 8-bit 0 is -128 and is cut to -126, giving 2. With the
    // limiter off, peaks pass unchanged.
    const Row rows[] = {
        {"16-bit mono peak", -32768, -32596, false, false, true},
        {"8-bit stereo peak", 255, 128 + 125, true, true, true},
        {"8-bit mono trough (128 added before the cut)", 0, 2, true, false, true},
        {"16-bit without limiter", 32767, 32767, false, true, false},
        {"8-bit without limiter", 255, 255, true, false, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CEqualizerUnit unit(dir_.Path(), &sink_);
        unit.SetLimiterEnabled(row.limiter);
        const size_t n = static_cast<size_t>(kBlock * (row.stereo ? 2 : 1));
        if (row.eightBit)
        {
            std::vector<uint8_t> b(n, 128);
            b[0] = static_cast<uint8_t>(row.sampleIn);
            row.stereo ? unit.ProcessStereo8(b.data()) : unit.ProcessMono8(b.data());
            EXPECT_EQ(b[0], row.sampleOut);
        }
        else
        {
            std::vector<int16_t> b(n, 0);
            b[0] = static_cast<int16_t>(row.sampleIn);
            row.stereo ? unit.ProcessStereo16(b.data()) : unit.ProcessMono16(b.data());
            EXPECT_EQ(b[0], row.sampleOut);
        }
        // The master gain falls below 1 exactly when the limiter acted.
        EXPECT_EQ(unit.GetProfile().masterGain < 1.0, row.limiter);
    }
}

TEST_F(EqualizerUnitTest, BoostWithoutLimiterSaturates)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetLimiterEnabled(false);
    unit.SetEqEnabled(true);
    for (int b = 0; b < 15; ++b)
        unit.SetBandPosition(b, 0); // +20 dB everywhere
    auto samples = Noise16(3 * kBlock, 2, 11, 30000);
    RunStereo16(unit, samples);
    int extremes = 0;
    for (int16_t s : samples)
        extremes += (s == 32767 || s == -32768);
    EXPECT_GT(extremes, 100) << "out-of-range values clip at the sample range instead of wrapping";
}

TEST_F(EqualizerUnitTest, MovingABandSliderKeepsTheSignalFlowing)
{
    // Redesigning with the same response between blocks must not disturb the output: the
    // history is kept and the right channel takes the left design with its own tail.
    const auto input = Noise16(6 * kBlock, 2, 5);
    auto steady = input;
    auto moved = input;
    CEqualizerUnit a(dir_.Path(), &sink_), b(dir_.Path(), &sink_);
    for (CEqualizerUnit* u : {&a, &b})
    {
        u->SetEqEnabled(true);
        u->SetBandPosition(4, 20);
    }
    // Unit a is never touched between blocks. Unit b re-sets band 4 to the same position before
    // every block, and its output must match a sample for sample.
    for (size_t at = 0; at < input.size(); at += 2 * kBlock)
    {
        a.ProcessStereo16(&steady[at]);
        b.SetBandPosition(4, 20, CEqualizerUnit::kBandDragWait);
        b.ProcessStereo16(&moved[at]);
    }
    EXPECT_EQ(moved, steady);
}

TEST_F(EqualizerUnitTest, BandSliderShowsItsStatusAndHoverChangesNothing)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetView(&view_);
    // ShowBandStatus only reports. Band 6 defaults to 1000 Hz at position 50, which is 0.0 dB.
    unit.ShowBandStatus(6);
    EXPECT_EQ(unit.GetProfile().bandPosition[6], 50);
    // With the default range of 20 dB, position 25 gives (50 - 25) / 50 * 20 = 10 dB on both
    // channel records.
    unit.SetBandPosition(6, 25);
    EXPECT_EQ(unit.GetProfile().bandPosition[6], 25);
    EXPECT_EQ(unit.GetRightProfile().bandPosition[6], 25);
    ASSERT_EQ(view_.statuses.size(), 2u);
    EXPECT_EQ(view_.statuses[0], "Filter Frequency: 1000 Hz, Gain: 0.0 dB");
    EXPECT_EQ(view_.statuses[1], "Filter Frequency: 1000 Hz, Gain: 10.0 dB");
    // Indices 15 and -1 are ignored and post no status.
    unit.SetBandPosition(15, 0); // no such slider
    unit.SetBandPosition(-1, 0);
    EXPECT_EQ(view_.statuses.size(), 2u);
}

TEST_F(EqualizerUnitTest, MasterGainSliderScalesTheOutput)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetView(&view_);
    // Position 50 gives gain 0.5, and 20 * log10(0.5) is about -6.0 dB. The left record changes at
    // once.
    unit.SetMasterGainPosition(50);
    EXPECT_EQ(view_.statuses.back(), "Master Gain: -6.0 dB (50.0 %)");
    EXPECT_EQ(unit.GetRightProfile().masterGain, 1.0)
        << "the right bank follows with the next block";
    std::vector<int16_t> block(2 * kBlock, 1001);
    unit.ProcessStereo16(block.data());
    // 1001 * 0.5 = 500.5 truncates to 500. After the block the right record has followed, and the
    // slider position 50 can be taken.
    EXPECT_EQ(block[0], 500);
    EXPECT_EQ(unit.GetRightProfile().masterGain, 0.5);
    EXPECT_EQ(unit.TakeMasterSliderPosition(), 50);
    unit.SetMasterGainPosition(100);
    EXPECT_EQ(view_.statuses.back(), "Master Gain: MUTE ( 0% ) ");
}

TEST_F(EqualizerUnitTest, CompressorControlsWriteBothBanks)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetView(&view_);
    // Gain position 70 gives 10^0.3, about 2.0 V/V or 6.0 dB. Depth 30 gives 10^-0.3, about 0.5.
    // Attack 50 gives 0.055 s, release 0 gives 2.0 s, and peak position 100 gives 0.1, which is
    // -20 dBu.
    unit.SetCompGainPosition(70);
    unit.SetCompDepthPosition(30);
    unit.SetAttackPosition(50);
    unit.SetReleasePosition(0);
    unit.SetPeakLevelPosition(100);
    unit.SetCompressorEnabled(true);
    unit.SetLimiterEnabled(false);
    unit.SetEqEnabled(true);
    for (const EqProfile& p : {unit.GetProfile(), unit.GetRightProfile()})
    {
        EXPECT_NEAR(p.compMaxGain, std::pow(10.0, 0.3), 1e-12);
        EXPECT_NEAR(p.compDepth, std::pow(10.0, -0.3), 1e-12);
        EXPECT_NEAR(p.attackSeconds, 0.055, 1e-12);
        EXPECT_NEAR(p.releaseSeconds, 2.0, 1e-12);
        EXPECT_NEAR(p.compPeakLevel, 0.1, 1e-12);
        EXPECT_EQ(p.compEnabled, 1);
        EXPECT_EQ(p.limiterEnabled, 0);
        EXPECT_EQ(p.eqEnabled, 1);
    }
    EXPECT_NEAR(unit.LeftCompressor().GetMaxGain(), std::pow(10.0, 0.3), 1e-12);
    const std::vector<std::string> expected = {"Maximum Compressor Gain = 6.0 dB ( 2.00 V/V )",
                                               "Compressor Depth = -6.0 dB, = 0.50 V/V",
                                               "Attack Time-Constant = 0.055 s",
                                               "Release Time-Constant = 2.000 s",
                                               "Compressor Peak Output Level = -20.0 dBu, 10.0 %",
                                               "COMPRESSOR ON",
                                               "HARD LIMITER DISABLED -- Clipping is possible!",
                                               "EQ ENABLED"};
    // The eight setters post one status each, in call order.
    EXPECT_EQ(view_.statuses, expected);
    const EqControlPositions c = unit.GetControlPositions();
    EXPECT_EQ(c.compGain, 70);
    EXPECT_TRUE(c.compressor);
    EXPECT_FALSE(c.limiter);
}

TEST_F(EqualizerUnitTest, CompressorDelaysTheChainByOneBlock)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetCompressorEnabled(true);
    // With depth position 100 the floor is 10^-1 = 0.1, and with gain position 100 the boost is
    // 10^0 = 1, so moderate samples keep their value.
    unit.SetCompDepthPosition(100); // floor at 0.1 of the ceiling: moderate signals pass at gain 1
    unit.SetCompGainPosition(100);  // no boost
    std::vector<int16_t> first(2 * kBlock, 4000), second(2 * kBlock, 0);
    unit.ProcessStereo16(first.data());
    // The first block comes out silent, and its 4000s emerge in the next block, one block later.
    for (int16_t s : first)
        ASSERT_EQ(s, 0);
    unit.ProcessStereo16(second.data());
    for (int16_t s : second)
        ASSERT_EQ(s, 4000);
}

TEST_F(EqualizerUnitTest, SampleRateDecidesWhichBandSlidersWork)
{
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetView(&view_);
    unit.SetSampleRate(22050);
    EXPECT_EQ(unit.GetSampleRate(), 22050);
    // At 22050 Hz, 10000 Hz still works while 12500 Hz and 15000 Hz are disabled, and the view is
    // told to refresh its controls.
    EXPECT_TRUE(unit.IsBandEnabled(12));  // 10 kHz
    EXPECT_FALSE(unit.IsBandEnabled(13)); // 12.5 kHz
    EXPECT_FALSE(unit.IsBandEnabled(14));
    EXPECT_GE(view_.controlUpdates, 1);
    unit.SetSampleRate(0); // no rate: flat response, still the 512-sample delay
    unit.SetEqEnabled(true);
    const auto input = Noise16(2 * kBlock, 2, 9);
    auto output = input;
    RunStereo16(unit, output);
    // Index 2 * kDelay + 10 is input index 10 shifted by the 512-frame delay.
    EXPECT_LE(std::abs(output[2 * kDelay + 10] - input[10]), 1);
}

TEST_F(EqualizerUnitTest, OutputMetersGetEveryOtherFrameWhileShown)
{
    // A 0 dB peak (18022) on an even frame reaches the meter, one on an odd frame does not;
    // 8-bit output goes every 8th frame. The block length makes one block one measurement.
    struct Row
    {
        const char* name;
        bool shown;
        bool eightBit;
        int peakFrame;
        int leftTarget, rightTarget;
    } rows[] = {
        {"16-bit, peak on a fed frame", true, false, 6, 65, 65},
        {"16-bit, peak on a skipped frame", true, false, 7, 0, 0},
        {"hidden meters are not fed", false, false, 6, 0, 0},
        {"8-bit mono, every 8th frame", true, true, 16, 65, 0},
        {"8-bit mono, skipped frame", true, true, 12, 0, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CEqualizerUnit unit(dir_.Path(), &sink_);
        unit.SetLimiterEnabled(false);
        unit.SetOutputMetersShown(row.shown);
        // Stereo 16-bit feeds every other frame, kBlock / 2 per block, and 8-bit feeds every 8th
        // frame, kBlock / 8. Matching the meter's block length to this count makes one processed
        // block one measurement.
        const int fed = row.eightBit ? kBlock / 8 : kBlock / 2;
        for (int c : {0, 1})
            unit.OutputMeter(c).SetBlockLength(fed);
        if (row.eightBit)
        {
            // 128 + 82 gives (82) * 220 = 18040, just over the 0 dB level.
            std::vector<uint8_t> mono(kBlock, 128);
            // Frame 16 is a multiple of 8 and reaches the left meter. Frame 12 is not, and mono
            // output leaves the right meter at 0.
            mono[static_cast<size_t>(row.peakFrame)] = 128 + 82;
            unit.ProcessMono8(mono.data());
        }
        else
        {
            std::vector<int16_t> block(2 * kBlock, 0);
            block[static_cast<size_t>(2 * row.peakFrame)] = 18022;
            block[static_cast<size_t>(2 * row.peakFrame + 1)] = -18022;
            unit.ProcessStereo16(block.data());
        }
        // A 0 dB peak on a fed frame sets a target of 65.
        EXPECT_EQ(unit.OutputMeter(0).GetTarget(), row.leftTarget);
        EXPECT_EQ(unit.OutputMeter(1).GetTarget(), row.rightTarget);
    }
}

TEST_F(EqualizerUnitTest, ViewMayBeDetachedWhileAudioFlows)
{
    // The chain publishes into the unit and never calls a view, so a view may go away at any
    // time; a thread sanitizer run checks that nothing is shared with it.
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetOutputMetersShown(true);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            auto samples = Noise16(kBlock, 2, 33, 32000);
            while (!stop)
            {
                auto b = samples;
                unit.ProcessStereo16(b.data());
                ++blocks;
            }
        });
    for (int round = 0; round < 20; ++round)
    {
        auto view = std::make_unique<CRecordingEqView>();
        // Each round attaches a fresh view, drives two controls and detaches it. The view is
        // destroyed at the end of the round while the audio thread keeps running.
        unit.SetView(view.get());
        unit.SetBandPosition(round % 15, round * 5);
        unit.SetMasterGainPosition(round);
        (void)unit.TakeMasterSliderPosition();
        unit.SetView(nullptr);
        // Control setters report to the view attached at the time of the call.
        EXPECT_FALSE(view->statuses.empty());
    }
    // Waits for at least 10 blocks so the audio thread really overlapped the view changes.
    while (blocks < 10)
        std::this_thread::yield();
    stop = true;
    audio.join();
}

TEST_F(EqualizerUnitTest, ControlsMayMoveWhileAudioFlows)
{
    // The audio thread runs the chain while this thread works every control and loads a
    // profile; a thread sanitizer run checks the shared fields.
    CEqualizerUnit unit(dir_.Path(), &sink_);
    unit.SetView(&view_);
    unit.SetEqEnabled(true);
    unit.SetCompressorEnabled(true);
    // Saves "Live" before the audio thread starts, so every later LoadProfile has a file to read
    // and must return 0.
    ASSERT_TRUE(unit.NewProfile("Live"));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            auto samples = Noise16(kBlock, 2, 21, 30000);
            while (!stop)
            {
                unit.ProcessStereo16(samples.data());
                ++blocks;
            }
        });
    for (int i = 0; i < 40; ++i)
    {
        // Positions (i * 17) % 101 cover 0 to 100, and the wait argument alternates between
        // kBandDragWait and kBandSettleWait.
        unit.SetBandPosition(i % 15, (i * 17) % 101,
                             i % 2 ? CEqualizerUnit::kBandDragWait
                                   : CEqualizerUnit::kBandSettleWait);
        unit.SetMasterGainPosition(i % 30);
        unit.SetCompGainPosition(i % 100);
        unit.SetAttackPosition(i % 100);
        unit.SetLimiterEnabled(i % 3 != 0);
        unit.SetEqEnabled(i % 4 != 0);
        if (i % 10 == 0)
        {
            EXPECT_EQ(unit.LoadProfile("Live"), 0);
        }
        if (i % 10 == 5) unit.ResetBands();
        (void)unit.GetControlPositions();
    }
    while (blocks < 20)
        std::this_thread::yield();
    stop = true;
    audio.join();
    // After all the concurrent changes, the master gain must still be a finite number.
    EXPECT_TRUE(std::isfinite(unit.GetProfile().masterGain));
}
