#pragma once
#include "core/JobCallbacks.h"

#include <cstdint>
#include <string>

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
    // What a cancel does with the track under way: the dialog keeps it as far as it was
    // written; the command line drops it, so that every track file left is a whole track.
    bool keepCancelledTrack = true;

    // Extracts with the settings above. Messages go to job's sink with kCaption, progress
    // through the input to job.progress, the captions the dialog shows in its title to
    // job.status and each track file's name (the "Now Extracting:" box) to job.log. A cancel
    // keeps the track under way as far as it was written, or drops it (keepCancelledTrack).
    int Run(const JobCallbacks& job);

    // After a run: the first and the highest kept track numbers, or -1.
    int FirstTrack() const { return kept_ ? first_ : -1; }
    int LastTrack() const { return kept_ ? highest_ : -1; }
    // After a cancelled run: the name of the track that was under way and was not kept, or "".
    const std::string& DroppedTrack() const { return dropped_; }

private:
    int first_ = -1;
    int highest_ = -1;
    bool kept_ = false;
    std::string dropped_;
};
