#pragma once
#include "core/JobCallbacks.h"
#include "files/AudioFormat.h"
#include "files/Id3Tag.h"

#include <cstdint>
#include <string>

class CAudioFile;

// Result codes of a conversion. GetErrorText turns each into the line the batch log prints.
enum ConvertResult
{
    CONVERT_OK = 0,
    CONVERT_CANT_OPEN_INPUT = 1,
    CONVERT_BOTH_MP3 = 2,
    CONVERT_RESOLUTION = 3,
    CONVERT_CANT_OPEN_OUTPUT = 4,
    CONVERT_NO_MEMORY = 5,
    CONVERT_RESAMPLE_BITS = 6,
    CONVERT_RESAMPLE_CHANNELS = 7,
    CONVERT_UNKNOWN_OUTPUT = 8,
    CONVERT_RATIO = 9,
    CONVERT_WRITE_FAILED = 10,
    CONVERT_CANCELLED = 11,
};

// The conversion engine of the "Converting File..." dialog: turns one audio file (WAVE,
// MP3, AAC or MP4) into another in a chosen CAudioFormat (WAVE or MP3), changing the rate
// when needed and carrying an ID3v1 tag over to MP3 outputs. The dialog window, the batch
// worker and the reversal tool all drive this object; it never shows a window itself:
// texts, the progress bar and the status text go through the job record.
// Runs on the calling thread; may block on file I/O. One conversion at a time per object;
// objects share nothing, so several threads may each run their own.
class CFileConverter
{
public:
    static constexpr const char* kErrorCaption = "File Conversion Error";
    static constexpr int kErrorSeconds = 2;
    static constexpr int kProgressRange = JobCallbacks::kProgressRange;

    // Set by the caller before Convert().
    std::string inputName;
    std::string outputName;
    CAudioFormat outputFormat;
    // 1 while the dialog is on screen: most messages are shown only then.
    bool showMessages = false;
    // The conversion's files keep their MP3 decoder and encoder to themselves instead of
    // taking the program's one MP3 slot, so several conversions can run at once.
    bool ownMp3State = false;

    // Filled from the opened input.
    CAudioFormat inputFormat;
    uint32_t GetTotalFrames() const { return totalFrames_; }
    bool TagFound() const { return tagFound_; }
    const CId3Tag& GetTag() const { return tag_; }

    // Converts inputName into outputName in outputFormat; returns a ConvertResult. Progress
    // (the input read so far; a rate change runs through it once more), the status text,
    // messages and the cancel flag go through job: a cancelled conversion makes no output.
    int Convert(const JobCallbacks& job);

    static std::string GetErrorText(int code);
    // Moves the running job's progress to done / total of its range.
    void ReportProgress(uint64_t done, uint64_t total);
    // The auto-closing error dialog with the conversion caption.
    void ShowConversionError(const std::string& text);

    // Resample a mono or stereo, 8- or 16-bit file into a WAVE file of the same channels and
    // bits at `rate` (truncated to an integer). Both return 0, 1, 4, 6, 7, 9, 10 or 11; a
    // rate equal to the input's returns 0 and writes nothing.
    int Interpolate(const std::string& input, const std::string& output, double rate,
                    const JobCallbacks& job);
    int Decimate(const std::string& input, const std::string& output, double rate,
                 const JobCallbacks& job);

    // The MP3 rate for a requested rate: the rate itself when it is 8000, 11025, 22050, 44100
    // or 48000, otherwise the largest of them not above it (8000 below 11025).
    static int NearestMp3Rate(int rate);

private:
    int Resample(const std::string& input, const std::string& output, double rate, const char* verb,
                 const JobCallbacks& job);
    int ResampleInto(const std::string& output, int convertCode);
    void FillInputFormat(const CAudioFile& file);
    void ShowStatus(const std::string& text);
    void ShowIfShowing(const std::string& text);
    int CopyLoop(CAudioFile& in, CAudioFile& out);
    // Frames passed through unchanged, for outputs of the input's own layout.
    int StraightCopy(CAudioFile& in, CAudioFile& out);
    bool Cancelled() const { return job_ && job_->Cancelled(); }

    // The record of the job under way (Convert, Interpolate or Decimate), else null.
    const JobCallbacks* job_ = nullptr;
    uint32_t totalFrames_ = 0;
    bool tagFound_ = false;
    CId3Tag tag_;
};
