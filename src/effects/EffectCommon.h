#pragma once
#include "core/JobCallbacks.h"
#include "core/SafeOutput.h"
#include "core/SampleLayout.h"
#include "files/AudioFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Result of a file tool's run.
enum EffectResult
{
    kEffectDone = 0,
    kEffectNoChange = 1,    // nothing to do (ratio near 1, tempo 100 %, ...)
    kEffectInputError = 2,  // the input could not be opened or read
    kEffectRefused = 3,     // the request cannot be carried out on this input
    kEffectOutputError = 4, // the output could not be created or opened
    kEffectWriteError = 5,  // writing the output failed part-way
    kEffectCancelled = 6,
};

// One line for a tool's result, for messages and logs.
const char* ResultText(EffectResult code);

// The file tools report through the one job record shared with the conversion engine and the
// track extractor.
using EffectCallbacks = JobCallbacks;

inline constexpr const char* kEffectsCaption = JobCallbacks::kInfoCaption;
inline constexpr const char* kEffectsErrorCaption = JobCallbacks::kErrorCaption;

// Ends a run that wrote out (opened on target.Path()): closes it and, when rc is kEffectDone,
// puts it in place. Returns rc, or kEffectWriteError when finishing the file or the rename
// failed. On any other outcome the temporary file goes and the target stays as it was.
int FinishOutput(CAudioFile& out, CSafeOutput& target, int rc);

// The input's folder and base name followed by suffix ("_newpitch.wav").
std::string DerivedOutputName(const std::string& input, const std::string& suffix);

// The layout of a file the tools process: exactly one or two channels of 8 or 16 bits.
SampleLayout LayoutOf(const WaveFormatBlock& format);

// Reads or writes whole frames of a layout through the matching CAudioFile call, so that one
// item is always one frame. The buffer holds frames * channels samples of the layout's width
// (uint8_t for 8-bit, int16_t for 16-bit).
uint32_t ReadLayoutFrames(CAudioFile& file, SampleLayout layout, void* buffer, uint32_t frames);
uint32_t WriteLayoutFrames(CAudioFile& file, SampleLayout layout, const void* buffer,
                           uint32_t frames);

// A block of frames in one of the layouts, held as raw samples.
class CFrameBlock
{
public:
    CFrameBlock(SampleLayout layout, uint32_t frames);
    SampleLayout Layout() const { return layout_; }
    uint32_t Capacity() const { return capacity_; }
    void* Data()
    {
        return IsEightBit(layout_) ? static_cast<void*>(bytes_.data())
                                   : static_cast<void*>(words_.data());
    }
    uint8_t* Bytes() { return bytes_.data(); }
    int16_t* Words() { return words_.data(); }
    uint32_t Read(CAudioFile& file, uint32_t frames)
    {
        return ReadLayoutFrames(file, layout_, Data(), frames);
    }
    uint32_t Write(CAudioFile& file, uint32_t frames)
    {
        return WriteLayoutFrames(file, layout_, Data(), frames);
    }

private:
    SampleLayout layout_;
    uint32_t capacity_;
    std::vector<uint8_t> bytes_;
    std::vector<int16_t> words_;
};

// Sample conversions of the pitch tools: full scale is 1.0; values beyond it saturate.
inline float Sample8ToFloat(uint8_t x)
{
    return static_cast<float>(static_cast<int>(x) - 128) * 0.0078125f;
}
inline float Sample16ToFloat(int16_t x)
{
    return static_cast<float>(x) * 0.000030517578125f;
}
// Saturating and truncating toward zero, as SaturatedSample8/16.
inline uint8_t FloatToSample8(float y)
{
    // Offset and scaled in float, as the shifters' output always was.
    return SaturatedSample8(static_cast<double>((y + 1.0f) * 128.0f) - 128.0);
}
inline int16_t FloatToSample16(float y)
{
    return SaturatedSample16(static_cast<double>(y) * 32768.0);
}
