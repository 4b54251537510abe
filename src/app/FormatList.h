#pragma once
#include "files/AudioFormat.h"

#include <string>
#include <vector>

class CSettingsStore;

// The list of named recording formats (at most 32) shown in drop-down 1066. The list box
// shows entry i's description in the same order. One thread: the controller's owner.
class CFormatList
{
public:
    static constexpr int kMaxFormats = 32;
    static constexpr const char* kFullMessage =
        "No more new formats may be declared. To declare a new format,\r\nplease delete one or "
        "more "
        "existing formats, then add the new format definition.";
    static constexpr const char* kDuplicateMessage = "This recording format is already defined!";
    static constexpr const char* kNotRecordableMessage =
        "This format cannot be recorded.\r\nRecordings are WAVE of 8, 16, 24 or 32 bits or "
        "16-bit MP3,\r\nmono or stereo, at 1000 to 384000 Hz.";

    enum class Result
    {
        Ok,
        Full,
        Duplicate,
        NotRecordable, // CAudioFormat::IsRecordable says no: the list holds only what records
        Refused
    };

    // The four built-in formats.
    static std::vector<CAudioFormat> BuiltIn();
    void SetBuiltIn();

    int Count() const { return static_cast<int>(formats_.size()); }
    const CAudioFormat& At(int i) const { return formats_.at(static_cast<size_t>(i)); }
    const std::vector<CAudioFormat>& All() const { return formats_; }
    // Descriptions for the list box, in order.
    std::vector<std::string> Descriptions() const;
    int Selected() const { return selected_; }
    void Select(int i);

    // A format from the dialog's six values; block align = (channels & 3) × (bits ÷ 8).
    static CAudioFormat FromDialog(int encodeType, int kbps, int bits, int channels, int quality,
                                   int sampleRate);
    // New...: Full or Duplicate leave the list unchanged; Ok appends (selection stays).
    Result AddNew(const CAudioFormat& format);
    // Add: the current format (quality outside 1..9 stored as 5).
    Result AddCurrent(const CAudioFormat& current);
    // Edit...: replaces entry i unless another entry is the same format.
    Result Edit(int i, const CAudioFormat& format);
    // Delete...: only with more than one entry; selects entry 0.
    Result Delete(int i);
    // The question asked before deleting entry i.
    std::string DeleteQuestion(int i) const;

    // NumFormats and Format%d; at most 32 loaded, the built-in list when there are none.
    void Load(const CSettingsStore& store);
    void Save(CSettingsStore& store) const;

private:
    int FindSame(const CAudioFormat& format, int except = -1) const;
    std::vector<CAudioFormat> formats_ = BuiltIn();
    int selected_ = 0;
};
