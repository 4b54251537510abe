#pragma once
#include "effects/EffectCommon.h"

#include <string>

class CEqualizerUnit;

// Runs a file through the equalizer unit's processing chain with whatever the unit has
// switched on (equalizer, compressor, master gain, limiter) and writes the result as a new
// WAVE file or back into the input. The output is a whole number of the unit's blocks: the
// last, short block is padded with silence. The chain's delays are not flushed.
//
// Runs on the calling thread; no audio may flow through the unit meanwhile. Result codes of
// EffectResult: done, kEffectInputError, kEffectRefused (no unit, in-place on MP3, a sample
// format the chain cannot take), kEffectOutputError, kEffectWriteError, kEffectCancelled
// (only without overwrite; the partial output is removed).
int PostEqualize(CEqualizerUnit* unit, const std::string& input, const std::string& output,
                 bool overwrite, const EffectCallbacks& callbacks = {});

// The input's folder and base name followed by "_newEQ.wav".
std::string PostEqOutputName(const std::string& input);

inline constexpr const char* kPostEqNoUnitText =
    "An internal error has occured - EQ unit not available.\r\nCan't continue with post process "
    "step.";
inline constexpr const char* kPostEqInputText = "Error: Unable to open input file.";
inline constexpr const char* kPostEqMp3InPlaceText =
    "Sorry, can't do in-place equalization on an MP3 file.";
inline constexpr const char* kPostEqOutputText = "Error: Failed to open output file.";
inline constexpr const char* kPostEqReadWriteText =
    "Error: Failed to open input file for read/write access.";
inline constexpr const char* kPostEqFormatText =
    "Error: Only 8- or 16-bit mono or stereo audio can be equalized.";
inline constexpr const char* kPostEqWriteText = "Error: Writing the equalized audio failed.";
