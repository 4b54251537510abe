#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class IMessageSink;

// Cuts a 44.1 kHz 16-bit stereo recording of an album into one WAVE file per track: finds
// each track's start after a silence, backs up to the first sound, fades it in, copies
// until a silence of the detection interval, trims that silence, fades out, appends dead
// time and writes trackNN.wav into the target folder. Runs on the calling thread.
class CTrackExtractor
{
public:
    static constexpr int kMinDeadTime = 1, kMaxDeadTime = 132300, kDefaultDeadTime = 66000;
    static constexpr int kMinInterval = 44100, kMaxInterval = 132300, kDefaultInterval = 88200;
    static constexpr int kMinTrack = 0, kMaxTrack = 100;
    static constexpr const char* kCaption = "Track Extractor";

    enum Result
    {
        kExtractDone = 0,      // the results were shown; the dialog closes with OK
        kExtractFailed = 1,    // a message said why; the dialog closes
        kExtractCancelled = 2, // stopped by the cancel flag or a track file that failed
    };

    std::string input;
    std::string folder;              // a separator is added when missing
    int deadTime = kDefaultDeadTime; // frames of silence after each track
    int interval = kDefaultInterval; // frames of quiet that end a track
    int startTrack = 1;

    IMessageSink* sink = nullptr;
    // All called on the running thread.
    std::function<void(int percent)> progress;
    std::function<void(const std::string& text)> caption;       // the dialog's title
    std::function<void(const std::string& name)> nowExtracting; // the "Now Extracting:" box
    const std::atomic<bool>* cancel = nullptr;                  // set from any thread

    int Run();

    // After a run: the first and the highest kept track numbers, or -1.
    int FirstTrack() const { return kept_ ? first_ : -1; }
    int LastTrack() const { return kept_ ? highest_ : -1; }

private:
    void Message(const std::string& text) const;
    void Caption(const std::string& text) const;
    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    int first_ = -1;
    int highest_ = -1;
    bool kept_ = false;
};
