#pragma once
#include "files/AudioFormat.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

class IMessageSink;

// The batch converter's worker: converts every playlist file into one output format, several
// files at once (one per core unless told otherwise), writing a running log in the list's
// order. Existing outputs are skipped, never overwritten; codes 1 to 4 go on to the next file,
// 5 and above end the batch. Whatever way a batch ends, the outputs it leaves are those of the
// entries its log reports, as if the files had been converted one after the other: files that
// were converted ahead of an abort or a cancel are removed again, and no half-written file is
// left anywhere. Run() blocks the calling thread (the batch dialog's worker, the command line's
// main thread) until every conversion thread has ended; log, progress and stopTransport are
// called on that thread only, the message sink from the conversion threads one at a time.
class CBatchConverter
{
public:
    static constexpr const char* kHaltedText = "\r\n** Conversion halted by user. **";
    static constexpr const char* kSameFolderText = "[Same as original file]";
    static constexpr int kSkippedCode = 15;
    static constexpr int kLastMinorCode = 4; // codes above this end the batch

    enum Result
    {
        kBatchDone = 0,    // every file was tried; the summary was logged
        kBatchNoFiles = 1, // empty playlist: the error text was logged
        kBatchStopped = 2, // the cancel flag stopped it; no summary
        kBatchAborted = 3, // a severe conversion error ended it
    };

    // Set by the caller before Run().
    std::vector<std::string> inputs; // the playlist's paths, in order
    CAudioFormat outputFormat;
    std::string folder;           // target folder, used when sameFolder is false
    bool sameFolder = true;       // write beside each input
    IMessageSink* sink = nullptr; // the messages a conversion shows even without a window
    const std::atomic<bool>* cancel = nullptr;         // set from any thread: stop soon
    std::function<void(const std::string& text)> log;  // appends to the log
    std::function<void(int done, int count)> progress; // files finished of count
    std::function<void()> stopTransport;               // playback must let go of its files first
    int jobs = 0; // files converted at once; 0 or less: one per core

    // The number of files run at once for a setting of jobs (0 or less: the cores).
    static int JobsFor(int jobs);

    int Run();
    int Completed() const { return completed_; }
    // Entries whose output was there already.
    int Skipped() const { return skipped_; }

    // ".wav" for WAVE, ".mp3" for MP3, ".UNK" for anything else.
    static std::string Extension(const CAudioFormat& format);
    // Where one input's output goes.
    static std::string OutputPath(const std::string& input, const std::string& folder,
                                  bool sameFolder, const std::string& extension);

private:
    struct Entry;
    class CPool;

    bool Stopped() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool Log(const std::string& text);
    // Converts one entry on a conversion thread; returns its code for the log.
    int ConvertEntry(Entry& entry, const std::atomic<bool>& halt, IMessageSink* messages) const;

    int completed_ = 0;
    int skipped_ = 0;
};
