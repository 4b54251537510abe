/*
 * Tests the equalizer window's helpers without opening a window: slider positions to values and
 * back, status line texts, the cleaning of typed profile names, and the band editor's checks.
 * Position 0 is the top of each slider and gives its largest value. Most tests are tables whose
 * rows carry a name for SCOPED_TRACE, so a failing row names itself. ApplyEqEditorValues is
 * checked both for the message it returns and for whether it changed the profile.
 */
#include "eq/EqControls.h"
#include "eq/EqEditor.h"
#include "eq/EqProfileFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

TEST(EqControlsTest, SlidersMapPositionsToValues)
{
    struct Row
    {
        const char* name;
        std::function<double(int)> map;
        int position;
        double expected;
    };
    // Position 70 on the compressor gain gives 10^0.3, about 2.0 V/V or +6 dB. A band spans +range
    // at the top to −range at the bottom with 0 dB at 50, so position 25 with a 12 dB range gives
    // +6 dB, which is 10^(6/20) ≈ 1.995 in linear terms.
    const Row rows[] = {
        {"master top", MasterGainFromPosition, 0, 1.0},
        {"master middle", MasterGainFromPosition, 50, 0.5},
        {"master bottom", MasterGainFromPosition, 100, 0.0},
        {"comp gain top", CompMaxGainFromPosition, 0, 10.0},
        {"comp gain bottom", CompMaxGainFromPosition, 100, 1.0},
        {"comp gain 6 dB", CompMaxGainFromPosition, 70, std::pow(10.0, 0.3)},
        {"depth top", CompDepthFromPosition, 0, 1.0},
        {"depth bottom", CompDepthFromPosition, 100, 0.1},
        {"attack top", AttackSecondsFromPosition, 0, 0.1},
        {"attack bottom", AttackSecondsFromPosition, 100, 0.01},
        {"release top", ReleaseSecondsFromPosition, 0, 2.0},
        {"release bottom", ReleaseSecondsFromPosition, 100, 0.01},
        {"peak top", PeakLevelFromPosition, 0, 2.0},
        {"peak bottom", PeakLevelFromPosition, 100, 0.1},
        {"band +20 dB", [](int p) { return BandGainDb(20, p); }, 0, 20.0},
        {"band -20 dB", [](int p) { return BandGainDb(20, p); }, 100, -20.0},
        {"band 0 dB", [](int p) { return BandGainLinear(20, p); }, 50, 1.0},
        {"band +6 dB of 12", [](int p) { return BandGainLinear(12, p); }, 25,
         std::pow(10.0, 6.0 / 20.0)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The 1e-9 tolerance absorbs rounding from pow.
        EXPECT_NEAR(row.map(row.position), row.expected, 1e-9);
    }
}

TEST(EqControlsTest, LoadedValuesSetTheSlidersBack)
{
    struct Row
    {
        const char* name;
        std::function<int(double)> inverse;
        double value;
        int expected;
    };
    // The inverse maps clamp: a master gain above 1.0 gives position 0 and one below 0 gives 100.
    const Row rows[] = {
        {"master full", MasterPositionFromGain, 1.0, 0},
        {"master limited", MasterPositionFromGain, 32596.2 / 32767, 0},
        {"master half", MasterPositionFromGain, 0.5, 50},
        {"master above full", MasterPositionFromGain, 2.0, 0},
        {"master below zero", MasterPositionFromGain, -1.0, 100},
        {"comp gain 10", CompGainPositionFromGain, 10.0, 0},
        {"comp gain 1", CompGainPositionFromGain, 1.0, 100},
        {"depth 1", CompDepthPositionFromDepth, 1.0, 0},
        {"depth 0.1", CompDepthPositionFromDepth, 0.1, 100},
        {"attack default", AttackPositionFromSeconds, 0.1, 0},
        {"attack short", AttackPositionFromSeconds, 0.01, 100},
        {"release default", ReleasePositionFromSeconds, 0.1, 96},
        {"release long (the product rounds just below 100)", ReleasePositionFromSeconds, 2.0, 1},
        {"peak default", PeakLevelPositionFromLevel, 1.0, 53},
        {"peak low", PeakLevelPositionFromLevel, 0.1, 100},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Positions are compared exactly, so any change in rounding shows.
        EXPECT_EQ(row.inverse(row.value), row.expected);
    }
}

TEST(EqControlsTest, StatusTextsReadAsTheWindowShowsThem)
{
    struct Row
    {
        const char* name;
        std::string text;
        const char* expected;
    };
    // A band with a 20 dB range at position 25 reads +10.0 dB; at 50 % the master reads -6.0 dB;
    // the mute text keeps its odd spacing because rows are compared character by character.
    const Row rows[] = {
        {"band", BandStatusText(1000, 20, 25), "Filter Frequency: 1000 Hz, Gain: 10.0 dB"},
        {"band cut", BandStatusText(60, 12, 100), "Filter Frequency: 60 Hz, Gain: -12.0 dB"},
        {"master", MasterGainStatusText(0.5), "Master Gain: -6.0 dB (50.0 %)"},
        {"master full", MasterGainStatusText(1.0), "Master Gain: 0.0 dB (100.0 %)"},
        {"master mute", MasterGainStatusText(0.0), "Master Gain: MUTE ( 0% ) "},
        {"comp gain", CompGainStatusText(70), "Maximum Compressor Gain = 6.0 dB ( 2.00 V/V )"},
        {"depth", CompDepthStatusText(30), "Compressor Depth = -6.0 dB, = 0.50 V/V"},
        {"attack", AttackStatusText(50), "Attack Time-Constant = 0.055 s"},
        {"release", ReleaseStatusText(0), "Release Time-Constant = 2.000 s"},
        {"peak", PeakLevelStatusText(100), "Compressor Peak Output Level = -20.0 dBu, 10.0 %"},
        {"limiter on", LimiterStatusText(true), "HARD LIMITER ENABLED"},
        {"limiter off", LimiterStatusText(false), "HARD LIMITER DISABLED -- Clipping is possible!"},
        {"comp on", CompressorStatusText(true), "COMPRESSOR ON"},
        {"comp off", CompressorStatusText(false), "COMPRESSOR OFF"},
        {"eq on", EqStatusText(true), "EQ ENABLED"},
        {"eq off", EqStatusText(false), "EQ BYPASSED."},
        {"saved", SavedProfileStatusText("Rock"), "Saved equalizer profile \"Rock\""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.text, row.expected);
    }
}

TEST(EqControlsTest, NewProfileNamesAreCutAndCleaned)
{
    struct Row
    {
        const char* name;
        std::string typed;
        std::optional<std::string> expected;
    };
    // Names shorter than two characters give nullopt. Longer ones are cut to 20 characters first,
    // and then each disallowed character, including every byte of 128 or more, becomes '_'. So the
    // two-byte "é" gives "caf__", and the last row keeps "abcdefghijklmnopqrs/" before its slash
    // is replaced.
    const Row rows[] = {
        {"plain", "Rock", "Rock"},
        {"empty", "", std::nullopt},
        {"one character", "R", std::nullopt},
        {"two characters", "Rx", "Rx"},
        {"30 characters cut to 20", "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrst"},
        {"slash and question mark", "a/b?", "a_b?"},
        {"every replaced punctuation", "!$%*./:\\^@", "__________"},
        {"blank, tilde and braces", "a b~{}", "a_b___"},
        {"bytes of 128 and more", "caf\xc3\xa9", "caf__"},
        {"kept punctuation", "#&()+,-;<=>?[]_`", "#&()+,-;<=>?[]_`"},
        {"replacement after the cut", "abcdefghijklmnopqrs/t/", "abcdefghijklmnopqrs_"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NewProfileName(row.typed), row.expected);
    }
}

TEST(EqControlsTest, EditorOpensOnlyForOneTo25Bands)
{
    // An empty string means the editor may open; 1 to 25 bands are allowed, and zero or negative
    // counts get the no-sliders message.
    EXPECT_EQ(EqEditorOpenError(26), "Error: Too many sliders in equalizer to edit.");
    EXPECT_EQ(EqEditorOpenError(0), "Error: There are no sliders in this equalizer.");
    EXPECT_EQ(EqEditorOpenError(-3), "Error: There are no sliders in this equalizer.");
    EXPECT_EQ(EqEditorOpenError(1), "");
    EXPECT_EQ(EqEditorOpenError(25), "");
}

TEST(EqControlsTest, EditorRefusesBadFrequenciesAndRanges)
{
    // Messages use \r\n line breaks and are compared exactly.
    const std::string again = " is invalid.\r\nPlease correct, then click OK again.";
    const std::string rangeMessage = "The dB range should be between\r\n3 and 80 decibels.";
    struct Row
    {
        const char* name;
        std::vector<std::string> freqs;
        std::string range;
        std::string expected;
    };
    // Frequencies must be numbers rising strictly from left to right, with the first above 1 and
    // none above 99999; the range must be 3 to 80 dB. A refusal names the value at fault.
    const Row rows[] = {
        {"valid", {"50", "100", "20000"}, "12", ""},
        {"equal neighbours", {"100", "100"}, "20", "The frequency value of 100" + again},
        {"descending", {"100", "90"}, "20", "The frequency value of 90" + again},
        {"first must exceed 1", {"1", "100"}, "20", "The frequency value of 1" + again},
        {"not a number", {"abc"}, "20", "The frequency value of abc" + again},
        {"too high", {"100000"}, "20", "The frequency value of 100000" + again},
        {"highest allowed", {"99999"}, "20", ""},
        {"range too small", {"100"}, "2", rangeMessage},
        {"range too large", {"100"}, "81", rangeMessage},
        {"range limits", {"100"}, "80", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EqProfile p;
        const EqProfile before = p;
        EXPECT_EQ(ApplyEqEditorValues(p, row.freqs, row.range), row.expected);
        if (row.expected.empty())
        {
            // On acceptance the range and each given frequency are stored as integers.
            EXPECT_EQ(p.rangeDb, std::stoi(row.range));
            for (size_t i = 0; i < row.freqs.size(); ++i)
                EXPECT_EQ(p.bandFrequency[i], std::stoi(row.freqs[i]));
        }
        else
        {
            // Profiles are compared through their byte form, so every field counts.
            EXPECT_EQ(ProfileToBytes(p), ProfileToBytes(before))
                << "a refused edit changes nothing";
        }
    }
}
