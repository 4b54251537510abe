#pragma once
#include "effects/EffectCommon.h"

#include <string>

// Writes a copy of a file with all its frames in reverse order, in blocks of 1025 frames
// taken from the end backwards. Compressed input is first decoded into a work file.
class CReverseEffect
{
public:
    static constexpr uint32_t kBlockFrames = 1025;
    static constexpr const char* kOutputSuffix = "_reverse.wav";

    std::string input;
    std::string output; // empty: derived from the input

    int Run(const EffectCallbacks& cb);
    // Reverses a WAVE or other readable source into outName.
    static int ReverseInto(const std::string& source, const std::string& outName,
                           const EffectCallbacks& cb);
};
