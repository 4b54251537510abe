#pragma once
#include <string>

// What the equalizer window's sliders mean and what its caption says. Sliders run 0..100
// with 0 at the top; the window calls these and shows the texts.

// Band slider: gain in dB at a position for a slider range of rangeDb.
double BandGainDb(int rangeDb, int position);
// Linear gain of a band: 10^(dB / 20).
double BandGainLinear(int rangeDb, int position);

double MasterGainFromPosition(int position);
double CompMaxGainFromPosition(int position);
double CompDepthFromPosition(int position);
double AttackSecondsFromPosition(int position);
double ReleaseSecondsFromPosition(int position);
double PeakLevelFromPosition(int position);

// Slider positions set back from a loaded record.
int MasterPositionFromGain(double gain); // clamped to 0..100
int CompGainPositionFromGain(double gain);
int CompDepthPositionFromDepth(double depth);
int AttackPositionFromSeconds(double seconds);
int ReleasePositionFromSeconds(double seconds);
int PeakLevelPositionFromLevel(double level);

// Status texts.
std::string BandStatusText(int frequency, int rangeDb, int position);
std::string MasterGainStatusText(double gain);
std::string CompGainStatusText(int position);
std::string CompDepthStatusText(int position);
std::string AttackStatusText(int position);
std::string ReleaseStatusText(int position);
std::string PeakLevelStatusText(int position);
// The same texts for a value the record holds (a slider set back to its default).
std::string CompGainStatusTextFor(double gain);
std::string CompDepthStatusTextFor(double depth);
std::string AttackStatusTextFor(double seconds);
std::string ReleaseStatusTextFor(double seconds);
std::string PeakLevelStatusTextFor(double level);
std::string LimiterStatusText(bool on);
std::string CompressorStatusText(bool on);
std::string EqStatusText(bool on);
std::string SavedProfileStatusText(const std::string& name);
std::string BypassStatusText(bool on);

// Readouts under the sliders, from the values a record holds. A value and its unit are
// apart, as the window sets them on two lines where a slider's column is narrow.
struct EqReadout
{
    std::string value;
    std::string unit;
};
EqReadout BandGainReadout(int rangeDb, int position); // "+4.0", "dB"
EqReadout GainReadout(double linear);                 // "-3.5", "dB"; 0 is "MUTE"
EqReadout TimeReadout(double seconds);                // "55", "ms" below a second, else "1.25", "s"

inline constexpr const char* kEqWindowCaption = "Graphic Equalizer";
inline constexpr const char* kModifiedMark = " *"; // after a profile name that is not saved
inline constexpr const char* kResetStatusText = "EQ SLIDERS RESET TO 0 dB POSITIONS";
