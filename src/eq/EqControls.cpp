/*
 * Maps the window's 0..100 slider positions (0 at the top) to the gains, times and levels the
 * equalizer and compressor use, maps stored values back to positions, and builds the caption texts
 * and the short value/unit readouts. The forward maps are linear or exponential in the position,
 * and each inverse multiplies by the reciprocal of the forward step and truncates, so a value
 * between two steps lands on a whole position. All numeric texts go through snprintf into fixed
 * buffers, so an over-long text is cut rather than overflowing.
 */
#include "eq/EqControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTop = 100;

// Always receives two doubles; a format with one conversion leaves the second unused. snprintf
// cuts the text at 127 characters and always ends it with a NUL.
std::string Format(const char* format, double a, double b)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

int Clamp(int position)
{
    return std::clamp(position, 0, kTop);
}

// trunc() of a double that may lie outside int; positions only need the 0..100 part.
int TruncInt(double v)
{
    // NaN fails this test and maps to the low bound; the two bounds keep the cast to int defined
    // for any double.
    if (!(v > -1e6)) return -1000000;
    if (v > 1e6) return 1000000;
    return static_cast<int>(std::trunc(v));
}
} // namespace

double BandGainDb(int rangeDb, int position)
{
    // Example: rangeDb 20 at position 30 gives 20 * 20 / 50 = +8 dB; position 100 gives -20 dB,
    // and position 50 gives 0.
    return static_cast<double>(rangeDb) * (50 - position) / 50.0;
}

double BandGainLinear(int rangeDb, int position)
{
    // 0.02 * 0.05 is /50 and then /20, so this is 10^(BandGainDb / 20); +8 dB gives about 2.51.
    return std::pow(10.0, static_cast<double>(rangeDb) * (50 - position) * 0.02 * 0.05);
}

double MasterGainFromPosition(int position)
{
    // Position 0 gives 1.0 and position 100 gives 0.0, which the status text shows as mute.
    return (kTop - position) * 0.01;
}
double CompMaxGainFromPosition(int position)
{
    // 0.2 dB per step: position 0 gives 20 dB (10.0 V/V), position 50 gives 10 dB (about 3.16),
    // and position 100 gives 1.0.
    return std::pow(10.0, (kTop - position) * 0.2 / 20.0);
}
double CompDepthFromPosition(int position)
{
    // Position 0 gives 1.0 and position 100 gives -20 dB, which is 0.1.
    return std::pow(10.0, -position * 0.2 / 20.0);
}
double AttackSecondsFromPosition(int position)
{
    // Position 0 gives 0.1 s and position 100 gives 0.01 s.
    return 0.01 + (kTop - position) * 0.0009;
}
double ReleaseSecondsFromPosition(int position)
{
    // Position 0 gives 2.0 s and position 100 gives 0.01 s.
    return 0.01 + (kTop - position) * 0.0199;
}
double PeakLevelFromPosition(int position)
{
    // Position 0 gives 2.0 and position 100 gives 0.1.
    return 0.1 + (kTop - position) * 0.019;
}

int MasterPositionFromGain(double gain)
{
    // Example: gain 0.333 gives trunc(66.7) = 66; NaN gives -1000000, which the clamp turns into
    // 0.
    return Clamp(TruncInt(100.0 - 100.0 * gain));
}
int CompGainPositionFromGain(double gain)
{
    // 100 * log10 is the dB value divided by the 0.2 dB step; gain 10 gives 0. The result is not
    // clamped, so a gain below 1 gives a position past 100.
    return TruncInt(100.0 - 100.0 * std::log10(gain));
}
int CompDepthPositionFromDepth(double depth)
{
    // Depth 0.1 gives 100 - trunc(0) = 100, and depth 1.0 gives 0.
    return kTop - TruncInt(100.0 * std::log10(depth) + 100.0);
}
int AttackPositionFromSeconds(double seconds)
{
    // 1111.11 is 1 / 0.0009; 0.1 s gives trunc(100), which is position 0.
    return kTop - TruncInt((seconds - 0.01) * 1111.111111111111);
}
int ReleasePositionFromSeconds(double seconds)
{
    // 50.25 is 1 / 0.0199, the inverse of ReleaseSecondsFromPosition.
    return kTop - TruncInt((seconds - 0.01) * 50.25125628140703);
}
int PeakLevelPositionFromLevel(double level)
{
    // 52.63 is 1 / 0.019, the inverse of PeakLevelFromPosition.
    return kTop - TruncInt((level - 0.1) * 52.631578947368425);
}

std::string BandStatusText(int frequency, int rangeDb, int position)
{
    return Format("Filter Frequency: %.0f Hz, Gain: %.1f dB", frequency,
                  BandGainDb(rangeDb, position));
}

std::string MasterGainStatusText(double gain)
{
    // A gain of exactly 0 would make log10 -inf, so it gets its own text.
    if (gain == 0.0) return "Master Gain: MUTE ( 0% ) ";
    // Example: gain 0.5 shows "Master Gain: -6.0 dB (50.0 %)".
    return Format("Master Gain: %.1f dB (%.1f %%)", 20.0 * std::log10(gain), 100.0 * gain);
}

namespace
{
std::string CompGainDbText(double db)
{
    return Format("Maximum Compressor Gain = %.1f dB ( %.2f V/V )", db, std::pow(10.0, db / 20.0));
}
std::string CompDepthDbText(double db)
{
    return Format("Compressor Depth = %.1f dB, = %.2f V/V", db, std::pow(10.0, db / 20.0));
}
} // namespace

std::string CompGainStatusText(int position)
{
    return CompGainDbText((kTop - position) * 0.2);
}
std::string CompGainStatusTextFor(double gain)
{
    return CompGainDbText(20.0 * std::log10(gain));
}

std::string CompDepthStatusText(int position)
{
    return CompDepthDbText(-position * 0.2);
}
std::string CompDepthStatusTextFor(double depth)
{
    return CompDepthDbText(20.0 * std::log10(depth));
}

std::string AttackStatusText(int position)
{
    return AttackStatusTextFor(AttackSecondsFromPosition(position));
}
std::string AttackStatusTextFor(double seconds)
{
    // The 0 fills the second argument that Format always passes.
    return Format("Attack Time-Constant = %.3f s", seconds, 0);
}

std::string ReleaseStatusText(int position)
{
    return ReleaseStatusTextFor(ReleaseSecondsFromPosition(position));
}
std::string ReleaseStatusTextFor(double seconds)
{
    return Format("Release Time-Constant = %.3f s", seconds, 0);
}

std::string PeakLevelStatusText(int position)
{
    return PeakLevelStatusTextFor(PeakLevelFromPosition(position));
}
std::string PeakLevelStatusTextFor(double level)
{
    return Format("Compressor Peak Output Level = %.1f dBu, %.1f %%", 20.0 * std::log10(level),
                  100.0 * level);
}

std::string LimiterStatusText(bool on)
{
    return on ? "HARD LIMITER ENABLED" : "HARD LIMITER DISABLED -- Clipping is possible!";
}

std::string CompressorStatusText(bool on)
{
    return on ? "COMPRESSOR ON" : "COMPRESSOR OFF";
}
std::string EqStatusText(bool on)
{
    return on ? "EQ ENABLED" : "EQ BYPASSED.";
}

std::string SavedProfileStatusText(const std::string& name)
{
    return "Saved equalizer profile \"" + name + "\"";
}

std::string BypassStatusText(bool on)
{
    return on ? "A/B: BYPASSED -- the audio passes unprocessed" : "A/B: PROCESSED";
}

namespace
{
// One decimal with its sign; a value that shows as zero has none.
std::string SignedTenths(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", v);
    // "%+.1f" writes "+0.0" for zero and "-0.0" for small negatives such as -0.04; skipping the
    // sign finds both and shows them unsigned.
    if (std::string(text + 1) == "0.0") return "0.0";
    return text;
}
} // namespace

EqReadout BandGainReadout(int rangeDb, int position)
{
    // Example: rangeDb 20 at position 40 gives {"+4.0", "dB"}.
    return {SignedTenths(BandGainDb(rangeDb, position)), "dB"};
}

EqReadout GainReadout(double linear)
{
    // Zero, negative values and NaN all fail this test, so none of them reach log10.
    if (!(linear > 0.0)) return {"MUTE", ""};
    return {SignedTenths(20.0 * std::log10(linear)), "dB"};
}

EqReadout TimeReadout(double seconds)
{
    char text[32];
    // Anything from 0.9995 s up would print as "1000" ms, so it switches to seconds there: 0.055
    // shows "55" ms, 0.9996 shows "1.00" s.
    if (seconds < 0.9995)
    {
        std::snprintf(text, sizeof text, "%.0f", seconds * 1000.0);
        return {text, "ms"};
    }
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return {text, "s"};
}
