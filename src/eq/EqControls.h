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
std::string LimiterStatusText(bool on);
std::string CompressorStatusText(bool on);
std::string EqStatusText(bool on);
std::string SavedProfileStatusText(const std::string& name);

inline constexpr const char* kEqWindowCaption = "Graphic Equalizer";
inline constexpr const char* kResetStatusText = "EQ SLIDERS RESET TO 0 dB POSITIONS";
