/*
 * Checks the fixed binary layout of an EqProfile record. ProfileToBytes turns a profile into a
 * kEqProfileBytes array, and OverlayProfileBytes copies a byte span, possibly shorter than a
 * record, back over an existing profile. SetProfileName and ProfileName manage the fixed-size name
 * field. The two helpers read int32 and double values at byte offsets, so the tests can pin the
 * layout field by field. CheckLoadedProfile is driven by a table of single-field changes to a
 * default profile, and each change must be accepted (empty result) or rejected.
 */
#include "eq/EqProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Copies with memcpy rather than casting a pointer, since offsets such as 4 + 4 * i need not be
// aligned for the type; values are read in host byte order.
int32_t I32At(const std::array<uint8_t, kEqProfileBytes>& b, size_t offset)
{
    int32_t v;
    std::memcpy(&v, &b[offset], 4);
    return v;
}
double F64At(const std::array<uint8_t, kEqProfileBytes>& b, size_t offset)
{
    double v;
    std::memcpy(&v, &b[offset], 8);
    return v;
}
} // namespace

TEST(EqProfileTest, DefaultRecordHasTheDocumentedBytes)
{
    EqProfile p;
    SetProfileName(p, "Flat");
    const auto b = ProfileToBytes(p);
    // The first int32 is the band count, 15 by default.
    EXPECT_EQ(I32At(b, 0), 15);
    const int32_t freqs[] = {60,   100,  125,  250,  400,   800,   1000, 1600,
                             2000, 3150, 4000, 6300, 10000, 12500, 15000};
    // There are 32 band slots, each 4 bytes. Frequencies run from byte 4 to 131, with 15 set and
    // the other 17 zero. Positions run from byte 132 to 259, and every one is 50, the centre. For
    // example, slot 31 has its frequency at 4 + 124 = 128 and its position at 132 + 124 = 256.
    for (size_t i = 0; i < 32; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(I32At(b, 4 + 4 * i), i < 15 ? freqs[i] : 0);
        EXPECT_EQ(I32At(b, 132 + 4 * i), 50);
    }
    EXPECT_EQ(I32At(b, 260), 0);
    EXPECT_EQ(F64At(b, 264), 1.0);
    // Offset 272 is rangeDb, which the short-input test below relies on when it cuts a span at
    // 272.
    EXPECT_EQ(I32At(b, 272), 20);
    EXPECT_EQ(I32At(b, 276), 0);
    // The name starts at 280, and bytes 284 to 407 are zero, so the name field is 128 bytes (280 +
    // 128 = 408). That matches the 127-character cut plus a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[280])), "Flat");
    for (size_t i = 284; i < 408; ++i)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(I32At(b, 408), 0);
    EXPECT_EQ(I32At(b, 412), 0);
    EXPECT_EQ(F64At(b, 416), 1.0);
    EXPECT_EQ(F64At(b, 424), 0.1);
    EXPECT_EQ(F64At(b, 432), 0.1);
    EXPECT_EQ(F64At(b, 440), 1.0);
    EXPECT_EQ(I32At(b, 448), 1);
    EXPECT_EQ(I32At(b, 452), 0);
    EXPECT_EQ(F64At(b, 456), 0.995);
    EXPECT_EQ(F64At(b, 464), 1.0);
    // Every remaining byte up to 591 is zero in a default record.
    for (size_t i = 472; i < 592; ++i)
        ASSERT_EQ(b[i], 0) << i;
}

// Sets non-default values across the record; serialising, overlaying onto a default profile and
// serialising again must give identical bytes, so every written byte is read back.
TEST(EqProfileTest, BytesRoundTripExactly)
{
    EqProfile p;
    p.bandCount = 3;
    // Clears the 15 default frequencies so that only slots 0 to 2 hold a value and the rest stay
    // zero.
    p.bandFrequency = {};
    p.bandFrequency[0] = 30;
    p.bandFrequency[1] = 900;
    p.bandFrequency[2] = 17000;
    p.bandPosition[1] = 7;
    p.masterGain = 0.37;
    p.rangeDb = 12;
    p.eqEnabled = 1;
    p.compEnabled = 1;
    p.compMaxGain = 3.98;
    p.attackSeconds = 0.055;
    p.releaseSeconds = 1.2;
    p.compDepth = 0.5;
    p.limiterEnabled = 0;
    p.compPeakLevel = 1.43;
    SetProfileName(p, "Rock");
    const auto bytes = ProfileToBytes(p);

    EqProfile back;
    OverlayProfileBytes(back, bytes);
    EXPECT_EQ(ProfileToBytes(back), bytes);
    EXPECT_EQ(ProfileName(back), "Rock");
    EXPECT_EQ(back.bandFrequency[2], 17000);
    EXPECT_EQ(back.compPeakLevel, 1.43);
}

TEST(EqProfileTest, ShortInputKeepsTheFieldsBeyondItsEnd)
{
    EqProfile source;
    source.bandCount = 4;
    source.masterGain = 0.25;
    const auto bytes = ProfileToBytes(source);
    EqProfile target;
    target.masterGain = 0.75;
    target.rangeDb = 40;
    // A 272-byte span covers bandCount and masterGain but stops where rangeDb begins. The target
    // therefore takes 4 bands and gain 0.25 but keeps its own rangeDb of 40.
    OverlayProfileBytes(target, std::span(bytes.data(), 272)); // ends just before rangeDb
    EXPECT_EQ(target.bandCount, 4);
    EXPECT_EQ(target.masterGain, 0.25);
    EXPECT_EQ(target.rangeDb, 40);
}

TEST(EqProfileTest, NameIsCutTo127Characters)
{
    EqProfile p;
    // A 200-character name keeps its first 127 characters, and index 127 holds the terminator.
    SetProfileName(p, std::string(200, 'x'));
    EXPECT_EQ(ProfileName(p).size(), 127u);
    EXPECT_EQ(p.name[127], '\0');
}

TEST(EqProfileTest, LoadedRecordsAreCheckedBeforeUse)
{
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        const char* name;
        void (*change)(EqProfile&);
        bool accepted;
    };
    // The accepted rows mark the edges: 1 and 32 bands, strictly ascending frequencies from 20 Hz
    // in 10 Hz steps up to 330 Hz, positions 0 and 100, and the control extremes. Rejected rows
    // include a band count outside 1 to 32, non-positive or non-ascending frequencies, positions
    // above 100, and range 0 or INT_MAX. Also rejected are NaN or infinite doubles, a negative
    // release and master gain above 1. For example, bandFrequency[5] = 300 falls below the default
    // 400 at slot 4, and bandFrequency[2] = 100 equals slot 1.
    const Row rows[] = {
        {"defaults", [](EqProfile&) {}, true},
        {"one band", [](EqProfile& p) { p.bandCount = 1; }, true},
        {"all 32 bands",
         [](EqProfile& p)
         {
             p.bandCount = 32;
             for (int i = 0; i < 32; ++i)
                 p.bandFrequency[i] = 20 + 10 * i;
         },
         true},
        {"slider extremes",
         [](EqProfile& p)
         {
             p.bandPosition[0] = 0;
             p.bandPosition[1] = 100;
         },
         true},
        {"control extremes",
         [](EqProfile& p)
         {
             p.masterGain = 0;
             p.compMaxGain = 10;
             p.attackSeconds = 0.01;
             p.releaseSeconds = 2.0;
             p.compDepth = 0.1;
         },
         true},
        {"no bands", [](EqProfile& p) { p.bandCount = 0; }, false},
        {"negative band count", [](EqProfile& p) { p.bandCount = -5; }, false},
        {"33 bands", [](EqProfile& p) { p.bandCount = 33; }, false},
        {"zero frequency", [](EqProfile& p) { p.bandFrequency[0] = 0; }, false},
        {"negative frequency", [](EqProfile& p) { p.bandFrequency[3] = -250; }, false},
        {"equal frequencies", [](EqProfile& p) { p.bandFrequency[2] = p.bandFrequency[1]; }, false},
        {"descending frequencies", [](EqProfile& p) { p.bandFrequency[5] = 300; }, false},
        {"position above 100", [](EqProfile& p) { p.bandPosition[0] = 101; }, false},
        {"huge position", [](EqProfile& p) { p.bandPosition[31] = 2000000000; }, false},
        {"range of 0 dB", [](EqProfile& p) { p.rangeDb = 0; }, false},
        {"huge range", [](EqProfile& p) { p.rangeDb = 2147483647; }, false},
        {"NaN master gain", [](EqProfile& p) { p.masterGain = nan; }, false},
        {"infinite compressor gain", [](EqProfile& p) { p.compMaxGain = inf; }, false},
        {"NaN attack", [](EqProfile& p) { p.attackSeconds = nan; }, false},
        {"negative release", [](EqProfile& p) { p.releaseSeconds = -1; }, false},
        {"infinite depth", [](EqProfile& p) { p.compDepth = -inf; }, false},
        {"NaN limiter ceiling", [](EqProfile& p) { p.limiterPeak = nan; }, false},
        {"master gain above 1", [](EqProfile& p) { p.masterGain = 5; }, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EqProfile p;
        row.change(p);
        // An empty string means accepted; otherwise the text is the reason, printed when a row
        // fails.
        const std::string problem = CheckLoadedProfile(p);
        EXPECT_EQ(problem.empty(), row.accepted) << problem;
    }
}
