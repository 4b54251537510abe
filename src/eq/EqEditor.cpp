/*
 * Checks the equalizer editor's typed band frequencies and dB range and writes them into a profile
 * only when every value passes, returning the message to show otherwise. Each box is read like
 * atoi after being cut to 20 characters.
 */
#include "eq/EqEditor.h"

#include <cstdlib>

namespace
{
constexpr size_t kMaxTextChars = 20; // the editor reads this much of each box
constexpr long kMaxFrequency = 99999;
constexpr long kMinRangeDb = 3;
constexpr long kMaxRangeDb = 80;

// The integer a box shows, read like atoi: leading blanks, a sign, then digits.
long ReadInteger(const std::string& text)
{
    const std::string cut = text.substr(0, kMaxTextChars);
    // Text with no leading digits gives 0, which fails both the frequency test and the range test.
    const long v = std::strtol(cut.c_str(), nullptr, 10);
    return v;
}
} // namespace

std::string EqEditorOpenError(int bandCount)
{
    if (bandCount > kMaxEditorBands) return "Error: Too many sliders in equalizer to edit.";
    if (bandCount <= 0) return "Error: There are no sliders in this equalizer.";
    return {};
}

std::string ApplyEqEditorValues(EqProfile& record, const std::vector<std::string>& frequencyTexts,
                                const std::string& rangeText)
{
    std::vector<int32_t> values;
    // Starting at 1 means the first frequency must be at least 2 Hz. Each later one must be above
    // the one before, so duplicates are refused.
    long previous = 1;
    for (const auto& text : frequencyTexts)
    {
        const long v = ReadInteger(text);
        if (v <= previous || v > kMaxFrequency)
            return "The frequency value of " + text.substr(0, kMaxTextChars) +
                   " is invalid.\r\nPlease correct, then click OK again.";
        values.push_back(static_cast<int32_t>(v));
        previous = v;
    }
    const long range = ReadInteger(rangeText);
    if (range < kMinRangeDb || range > kMaxRangeDb)
        return "The dB range should be between\r\n3 and 80 decibels.";
    // This is checked before any field is written, so a refused call leaves the record as it was.
    if (values.size() > record.bandFrequency.size())
        return "Error: Too many sliders in equalizer to edit.";
    record.rangeDb = static_cast<int32_t>(range);
    for (size_t i = 0; i < values.size(); ++i)
        record.bandFrequency[i] = values[i];
    return {};
}
