/*
 * Checks how CEqFilterBank turns a profile into a target response over bins 0 to 4096 and then
 * into FIR taps. BuildResponse(rate) fills Response() from the bands of Profile(), so the tests
 * edit the profile first; Design() works from that response, so it comes after. Position 0 is +20
 * dB and 25 is +10 dB.
 */
#include "eq/EqFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
int Bin(int frequency, int rate)
{
    // 4097 × 2f / rate, truncated, in 64-bit so the product cannot overflow; at 44100 Hz, 60 Hz
    // gives 491640 / 44100 = 11 and 100 Hz gives 18.
    return static_cast<int>(int64_t{4097} * frequency * 2 / rate);
}
} // namespace

TEST(EqFilterBankTest, CentredBandsGiveAUnitImpulseAtTheMiddleTap)
{
    CEqFilterBank bank;
    bank.BuildResponse(44100);
    for (double v : bank.Response())
        ASSERT_EQ(v, 1.0);
    bank.Design();
    const auto taps = bank.Filter().GetCoefficients();
    // 1025 taps with the impulse at tap 512, so a flat profile gives a pure 512-sample delay.
    ASSERT_EQ(taps.size(), 1025u);
    for (size_t i = 0; i < taps.size(); ++i)
        ASSERT_NEAR(taps[i], i == 512 ? 1.0 : 0.0, 1e-12) << "tap " << i;
    EXPECT_EQ(bank.Filter().GetBlockLength(), 1024);
    EXPECT_EQ(bank.Filter().GetFftSize(), 2048);
}

TEST(EqFilterBankTest, ResponseRampsLinearlyBetweenBandCentres)
{
    CEqFilterBank bank;
    EqProfile& p = bank.Profile();
    p.bandPosition[0] = 0; // 60 Hz at +20 dB: gain 10
    bank.BuildResponse(44100);
    const auto& r = bank.Response();
    const int b0 = Bin(60, 44100), b1 = Bin(100, 44100);
    // Bin 0 stays at 1.0 even though the first band is boosted.
    EXPECT_EQ(r[0], 1.0);
    EXPECT_NEAR(r[b0], 10.0, 1e-12);
    EXPECT_NEAR(r[b1], 1.0, 1e-12);
    // With b0 = 11 and b1 = 18, bin 14 expects 10 − 9 × 3/7 ≈ 6.14.
    EXPECT_NEAR(r[(b0 + b1) / 2], 10.0 + (1.0 - 10.0) * ((b0 + b1) / 2 - b0) / (b1 - b0), 1e-12);
    EXPECT_NEAR(r[4096], 1.0, 1e-12);
}

TEST(EqFilterBankTest, BandsAtOrAboveHalfTheRateAreIgnored)
{
    CEqFilterBank bank;
    EqProfile& p = bank.Profile();
    p.bandPosition[12] = 0;   // 10 kHz: +20 dB
    p.bandPosition[13] = 100; // 12.5 kHz: would be -20 dB
    p.bandPosition[14] = 100; // 15 kHz
    // Half of 22050 is 11025, so 12.5 kHz and above are dropped and bins from 10 kHz (3716) to
    // 4096 hold that band's gain.
    EXPECT_EQ(CEqFilterBank::UsedBands(p, 22050), 13);
    bank.BuildResponse(22050);
    const auto& r = bank.Response();
    for (int k = Bin(10000, 22050); k <= 4096; ++k)
        ASSERT_NEAR(r[k], 10.0, 1e-12) << k;
    // A band at exactly half the rate is out too, and so is every band after it.
    p.bandFrequency[12] = 11025;
    EXPECT_EQ(CEqFilterBank::UsedBands(p, 22050), 12);
}

TEST(EqFilterBankTest, TwoBandsOnOneBinTakeTheLaterGain)
{
    CEqFilterBank bank;
    EqProfile& p = bank.Profile();
    p.bandCount = 2;
    p.bandFrequency = {};
    p.bandFrequency[0] = 100;
    p.bandFrequency[1] = 101;
    p.bandPosition[0] = 0;   // gain 10
    p.bandPosition[1] = 100; // gain 0.1
    // Both frequencies truncate to bin 18 at 44100 Hz.
    ASSERT_EQ(Bin(100, 44100), Bin(101, 44100));
    bank.BuildResponse(44100);
    const auto& r = bank.Response();
    // Two bands on one bin must leave no bin infinite or NaN.
    for (double v : r)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_NEAR(r[Bin(101, 44100)], 0.1, 1e-12);
    EXPECT_NEAR(r[4096], 0.1, 1e-12);
}

TEST(EqFilterBankTest, NoSampleRateLeavesTheResponseFlat)
{
    // A zero or negative rate leaves every bin at 1.0.
    for (int rate : {0, -44100})
    {
        SCOPED_TRACE(rate);
        CEqFilterBank bank;
        bank.Profile().bandPosition[3] = 0;
        bank.BuildResponse(rate);
        for (double v : bank.Response())
            ASSERT_EQ(v, 1.0);
    }
}

TEST(EqFilterBankTest, DesignFollowsTheResponse)
{
    // A boost at 1 kHz: the designed filter's gain there is close to the slider's.
    CEqFilterBank bank;
    EqProfile& p = bank.Profile();
    p.bandPosition[6] = 25; // 1000 Hz, +10 dB
    bank.BuildResponse(44100);
    bank.Design();
    const auto taps = bank.Filter().GetCoefficients();
    // Gives the magnitude of the taps' frequency response at hz by summing each tap times
    // e^(−jωn).
    auto gainAt = [&](double hz)
    {
        double re = 0, im = 0;
        for (size_t i = 0; i < taps.size(); ++i)
        {
            re += taps[i] * std::cos(2 * M_PI * hz / 44100 * i);
            im -= taps[i] * std::sin(2 * M_PI * hz / 44100 * i);
        }
        return std::hypot(re, im);
    };
    // The window smooths the sharp corner of the triangle a little.
    EXPECT_NEAR(gainAt(1000), std::pow(10.0, 0.5), 0.25);
    EXPECT_NEAR(gainAt(8000), 1.0, 0.02);
}
