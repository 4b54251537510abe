#pragma once
#include "eq/EqProfile.h"

#include <string>
#include <vector>

// The rules of the equalizer editor (frequencies and slider range), without the dialog.

// The editor edits 1..25 bands; otherwise the message it shows before closing with Cancel,
// or empty when it may open.
std::string EqEditorOpenError(int bandCount);

// Checks the typed frequencies (one per band, in order) and the dB range and, when all are
// valid, stores them in the record. Otherwise returns the message the editor shows while it
// stays open, and leaves the record unchanged.
std::string ApplyEqEditorValues(EqProfile& record, const std::vector<std::string>& frequencyTexts,
                                const std::string& rangeText);

inline constexpr int kMaxEditorBands = 25;
