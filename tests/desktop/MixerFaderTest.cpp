// The fader arithmetic between a slider position and the mixer's left and right values.
#include "desktop/MixerFader.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using G = CMixerFader::Geometry;
constexpr int kLeft = CMixerFader::MIXFAD_LEFT, kRight = CMixerFader::MIXFAD_RIGHT,
              kMain = CMixerFader::MIXFAD_MAIN, kBalance = CMixerFader::MIXFAD_BALANCE;
// A typical card: 0 ... 65535 in 65535 steps, and a coarse one: 0 ... 65535 in 31 steps.
G Fine(int kind, bool vertical)
{
    return {kind, 65535, 65535, 1, vertical};
}
G Coarse(int kind, bool vertical)
{
    // 65535 / 31 truncates to 2114, and 31 × 2114 = 65534, so the coarse scale tops out one short
    // of 65535.
    return {kind, 65535, 31, 65535 / 31, vertical};
}
} // namespace

TEST(MixerFaderTest, MixerValuesGiveTheSliderPositionAndBalance)
{
    struct Row
    {
        const char* name;
        G g;
        std::vector<long> values;
        int position;
        double balance; // expected after the call (starts at 0.25)
    };
    // The balance comes from the louder channel. {40000, 20000} gives (20000 − 40000) / 40000 =
    // −0.5, and {10000, 40000} gives 30000 / 40000 = 0.75. Silence or a single channel leaves it
    // as it was. A coarse position counts steps: 40000 / 2114 truncates to 18.
    const Row rows[] = {
        {"main takes the larger channel", Fine(kMain, false), {40000, 20000}, 40000, -0.5},
        {"right louder gives a positive balance", Fine(kMain, false), {10000, 40000}, 40000, 0.75},
        {"vertical counts from the top", Fine(kMain, true), {40000, 20000}, 65535 - 40000, -0.5},
        {"silence keeps the old balance", Fine(kMain, false), {0, 0}, 0, 0.25},
        {"one channel", Fine(kMain, false), {1234}, 1234, 0.25},
        {"left kind", Fine(kLeft, false), {40000, 20000}, 40000, -0.5},
        {"right kind", Fine(kRight, false), {40000, 20000}, 20000, -0.5},
        {"coarse steps truncate", Coarse(kMain, false), {40000, 40000}, 40000 / 2114, 0},
        {"balance kind centred", Fine(kBalance, false), {30000, 30000}, 32767, 0},
        {"balance kind to the left", Fine(kBalance, false), {40000, 20000}, 16383, -0.5},
        {"balance kind vertical", Fine(kBalance, true), {40000, 20000}, 65535 - 16383, -0.5},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from a known balance, so it can tell whether the call wrote it.
        double balance = 0.25;
        EXPECT_EQ(CMixerFader::PositionForValues(row.g, row.values, balance), row.position);
        EXPECT_DOUBLE_EQ(balance, row.balance);
    }
}

TEST(MixerFaderTest, SliderPositionGivesTheMixerValues)
{
    struct Row
    {
        const char* name;
        G g;
        int position;
        double balance;
        std::vector<long> before;
        std::vector<long> after;
    };
    // For the main kind, the louder side takes the position and the other side is scaled by 1 −
    // |balance|: 30000 at −0.5 gives {30000, 15000}. For the balance kind the louder channel keeps
    // its level. The expected 19999 equals 40000 × 16383 / 32767, truncated.
    const Row rows[] = {
        // Left 40000 and right 20000 (balance -0.5), the main fader moved to 30000.
        {"main keeps a left balance",
         Fine(kMain, false),
         30000,
         -0.5,
         {40000, 20000},
         {30000, 15000}},
        {"main keeps a right balance", Fine(kMain, false), 30000, 0.5, {0, 0}, {15000, 30000}},
        {"main centred", Fine(kMain, false), 30000, 0, {1, 2}, {30000, 30000}},
        {"vertical top is steps x step size",
         Coarse(kMain, true),
         0,
         0,
         {0, 0},
         {31 * 2114, 31 * 2114}},
        {"vertical bottom is silence", Coarse(kMain, true), 31, 0, {500, 500}, {0, 0}},
        {"one channel", Fine(kMain, true), 65535 - 777, 0.9, {5}, {777}},
        {"left kind leaves right", Fine(kLeft, false), 100, 0, {5, 6}, {100, 6}},
        {"right kind leaves left", Fine(kRight, false), 100, 0, {5, 6}, {5, 100}},
        {"balance right of centre",
         Fine(kBalance, false),
         49151,
         0,
         {20000, 40000},
         {20000, 40000}},
        {"balance full right", Fine(kBalance, false), 65535, 0, {40000, 40000}, {0, 40000}},
        {"balance left of centre", Fine(kBalance, false), 16383, 0, {40000, 10000}, {40000, 19999}},
        {"balance full left", Fine(kBalance, false), 0, 0, {40000, 40000}, {40000, 0}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // values is both read and written, so the left and right kinds can be checked for leaving
        // the other channel untouched.
        std::vector<long> values = row.before;
        CMixerFader::ValuesForPosition(row.g, row.position, row.balance, values);
        EXPECT_EQ(values, row.after);
    }
}

TEST(MixerFaderTest, RoundTripThroughTheSliderKeepsTheBalance)
{
    // What the user sees: moving the main fader of a panned stereo control keeps it panned.
    const G g = Fine(kMain, true);
    // The fader is vertical, so the first position is 65535 − 40000 and the balance comes out
    // −0.5. Feeding both back must restore the values exactly. A new position meaning 10000 keeps
    // the 2:1 ratio, giving {10000, 5000}.
    std::vector<long> values{40000, 20000};
    double balance = 0;
    const int position = CMixerFader::PositionForValues(g, values, balance);
    CMixerFader::ValuesForPosition(g, position, balance, values);
    EXPECT_EQ(values, (std::vector<long>{40000, 20000}));
    CMixerFader::ValuesForPosition(g, 65535 - 10000, balance, values);
    EXPECT_EQ(values, (std::vector<long>{10000, 5000}));
}

TEST(MixerFaderTest, WrongControlTypeOrKindLeavesTheFaderUnboundAndDisabled)
{
    struct Row
    {
        const char* name;
        uint32_t controlType;
        int kind;
        const char* trace;
    };
    using namespace MixerTypes;
    // The trace text is compared in full, including the marker printed for a type with no name.
    const Row rows[] = {
        {"a switch is no fader", MIXERCONTROL_CONTROLTYPE_MUTE, kMain,
         "CMixerFader::Init: Wrong control type for a fader control: "
         "MIXERCONTROL_CONTROLTYPE_MUTE"},
        {"an unknown type", 0x12345678, kMain,
         "CMixerFader::Init: Wrong control type for a fader control: ---- UNKNOWN CONTROL TYPE "
         "----"},
        {"a kind beyond balance", MIXERCONTROL_CONTROLTYPE_VOLUME, 4,
         "CMixerFader::Init: Wrong sub-type for a fader control: 4"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CMixerFader f;
        // Init answers 0 for each bad row, and the fader stays unbound and disabled.
        EXPECT_EQ(
            f.Init(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, NO_SOURCE, row.controlType, row.kind), 0);
        EXPECT_FALSE(f.IsBound());
        EXPECT_FALSE(f.Enabled());
        EXPECT_EQ(f.Trace(), row.trace);
    }
}
