/*
 * Tests for CBatchConverter, which converts a list of input paths into one output format and
 * reports through the callbacks and message sink it is given. Each test fills a Batch with inputs,
 * an output format and a target folder, calls Run, and then checks the returned status, the exact
 * log text, the progress pairs, the number of transport stops and which files exist on disk. The
 * cases cover per-item failures that are only logged, outputs that already exist, an empty list
 * and a severe error that ends the batch. They also cover cancellation, output naming, and runs
 * with several jobs that must match a one-job run byte for byte.
 */
#include "convert/BatchConverter.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "core/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace
{
// Builds a 16-bit stereo WAVE holding the given number of frames from CountingFrames; rate
// defaults to 44100, so another rate forces a rate change when the output is at 44.1 kHz.
void WriteStereo(const std::string& path, uint32_t frames, int rate = 44100)
{
    CWaveBuilder().Header(2, rate, 16).Chunk("data", CountingFrames(frames)).Save(path);
}

// The log names this format 44.1 kHz 8 Bit Mono WAVE; the first argument is the encode type, 0
// giving WAVE and 1 giving MP3 in these tests.
const CAudioFormat kWave8Mono(0, 1, 8, 1, 44100, 5, 192);

// Bundles an engine with recorders for everything it reports: log text is appended, each progress
// call is kept as a (done, count) pair and each stopTransport call adds one to stops. The
// callbacks capture this, so a Batch must not be copied or moved once built.
struct Batch
{
    CBatchConverter engine;
    std::string log;
    std::vector<std::pair<int, int>> progress;
    int stops = 0;
    CRecordingMessageSink sink;

    Batch()
    {
        // Errors that reach the sink were shown as messages; errors that were only logged leave it
        // empty.
        engine.sink = &sink;
        engine.log = [this](const std::string& t) { log += t; };
        engine.progress = [this](int done, int count) { progress.emplace_back(done, count); };
        engine.stopTransport = [this] { ++stops; };
    }
};

bool Exists(const std::string& p)
{
    return std::filesystem::exists(p);
}
} // namespace

// e.wav holds plain text, so it cannot be opened; the other four differ in length by 100 frames
// each. The run must still return kBatchDone, count 4 completions, write no e.wav and log code 01
// for item 5 in its list position.
TEST(BatchConverterTest, UnreadableItemIsLoggedAndTheRestConverted)
{
    CTempDir dir;
    std::vector<std::string> names = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"};
    Batch b;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const std::string path = dir.File(names[i]);
        if (i == 4)
            std::ofstream(path) << "not audio at all";
        else
            WriteStereo(path, 5000 + 100 * static_cast<uint32_t>(i));
        b.engine.inputs.push_back(path);
    }
    b.engine.outputFormat = kWave8Mono;
    // With sameFolder false the outputs go to folder, which has no trailing slash here; the log
    // prints it as given.
    b.engine.folder = dir.File("out");
    b.engine.sameFolder = false;
    std::filesystem::create_directory(dir.File("out"));

    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchDone);
    EXPECT_EQ(b.engine.Completed(), 4);
    for (const char* out : {"a.wav", "b.wav", "c.wav", "d.wav"})
        EXPECT_TRUE(Exists(dir.File("out/") + out)) << out;
    EXPECT_FALSE(Exists(dir.File("out/e.wav")));
    // The whole log: a header with the file count, the folder and the format name, one [n] line
    // per item in list order with its two-digit result code and text, then a summary of submitted
    // and completed counts; every line ends in CRLF.
    const std::string expected = "*** CONVERSION STARTING ***\r\n\r\nNumber of files to process: "
                                 "5\r\nTarget Folder: " +
                                 dir.File("out") +
                                 "\r\nSelected Output Format: 44.1 kHz  8 Bit Mono WAVE\r\n"
                                 "[1] a.wav => a.wav: 00 Success\r\n"
                                 "[2] b.wav => b.wav: 00 Success\r\n"
                                 "[3] c.wav => c.wav: 00 Success\r\n"
                                 "[4] d.wav => d.wav: 00 Success\r\n"
                                 "[5] e.wav => e.wav: 01 Couldn't open input file.\r\n"
                                 "\r\nJob complete. Summary:\r\n5 Files submitted, 4 conversions "
                                 "completed.\r\n";
    EXPECT_EQ(b.log, expected);
    // stopTransport is called once for a run that has files; the empty-list test expects no call.
    EXPECT_EQ(b.stops, 1);
    ASSERT_FALSE(b.progress.empty());
    // Progress starts at (0, count) before any item and ends at (count, count), the failed item
    // included.
    EXPECT_EQ(b.progress.front(), std::make_pair(0, 5));
    EXPECT_EQ(b.progress.back(), std::make_pair(5, 5));
    // Without a window the input's failure is only logged.
    EXPECT_TRUE(b.sink.Entries().empty());
}

// a.mp3 already exists with other content, so item 1 gets code 15 and the file keeps its bytes
// while b.mp3 is made; the skip is not counted as a completion. sameFolder is left at its default,
// which the log shows as [Same as input file], and the outputs land beside the inputs.
TEST(BatchConverterTest, ExistingOutputIsSkippedAndLeftAlone)
{
    CTempDir dir;
    WriteStereo(dir.File("a.wav"), 3000);
    WriteStereo(dir.File("b.wav"), 3000);
    std::ofstream(dir.File("a.mp3")) << "keep me";
    Batch b;
    b.engine.inputs = {dir.File("a.wav"), dir.File("b.wav")};
    b.engine.outputFormat = CAudioFormat(1, 2, 16, 4, 44100, 5, 128);
    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchDone);
    EXPECT_NE(b.log.find("Target Folder: [Same as input file]\r\n"), std::string::npos);
    EXPECT_NE(b.log.find("[1] a.wav => a.mp3: 15 File exists; skipped\r\n[2] b.wav => b.mp3: "
                         "00 Success\r\n"),
              std::string::npos)
        << b.log;
    const auto kept = ReadFileBytes(dir.File("a.mp3"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
    EXPECT_TRUE(Exists(dir.File("b.mp3")));
    EXPECT_EQ(b.engine.Completed(), 1);
}

// With no inputs Run returns kBatchNoFiles, logs only the error text, with no CRLF after the last
// line, and never calls stopTransport.
TEST(BatchConverterTest, EmptyPlaylistConvertsNothing)
{
    Batch b;
    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchNoFiles);
    EXPECT_EQ(b.log, "*** CONVERSION ERROR ***\r\n\r\nNo files were selected for processing.\r\n"
                     "Please choose one or more input files by dropping\r\nthem into the "
                     "playlist.");
    EXPECT_EQ(b.stops, 0);
}

// a.wav is at 48000 and the output at 44100, a ratio refused with code 09. That code ends the
// batch with kBatchAborted before item 2 is logged and before any summary, and no output is left
// for either item.
TEST(BatchConverterTest, SevereErrorEndsTheBatch)
{
    CTempDir dir;
    WriteStereo(dir.File("a.wav"), 3000, 48000);
    WriteStereo(dir.File("b.wav"), 3000, 44100);
    Batch b;
    b.engine.inputs = {dir.File("a.wav"), dir.File("b.wav")};
    b.engine.outputFormat = CAudioFormat(0, 2, 16, 4, 44100, 5, 192);
    b.engine.folder = dir.File("out/");
    b.engine.sameFolder = false;
    std::filesystem::create_directory(dir.File("out"));
    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchAborted);
    EXPECT_NE(b.log.find("[1] a.wav => a.wav: 09 This ratio of sampling rates is not "
                         "supported.\r\nDue to severity of this error, conversion is "
                         "aborted.\r\n"),
              std::string::npos)
        << b.log;
    EXPECT_EQ(b.log.find("[2]"), std::string::npos);
    EXPECT_EQ(b.log.find("Summary"), std::string::npos);
    EXPECT_FALSE(Exists(dir.File("out/a.wav")));
    EXPECT_FALSE(Exists(dir.File("out/b.wav")));
    // The resampler's failure is shown even without a window.
    ASSERT_EQ(b.sink.Entries().size(), 1u);
    EXPECT_EQ(b.sink.Entries()[0].caption, "File Conversion Error");
}

// The log callback is replaced so that cancel turns true as soon as the line for item 2 begins.
// The engine must then return kBatchStopped, keep a.mp3, leave no b.mp3 and no partial file, and
// write nothing after item 2's unfinished line.
TEST(BatchConverterTest, CancelStopsWithoutSummaryOrHalfFile)
{
    CTempDir dir;
    WriteStereo(dir.File("a.wav"), 3000);
    WriteStereo(dir.File("b.wav"), 3000);
    Batch b;
    std::atomic<bool> cancel{false};
    b.engine.cancel = &cancel;
    b.engine.log = [&](const std::string& t)
    {
        b.log += t;
        if (t.rfind("[2]", 0) == 0) cancel = true; // the user stops during the second file
    };
    b.engine.inputs = {dir.File("a.wav"), dir.File("b.wav")};
    b.engine.outputFormat = CAudioFormat(1, 2, 16, 4, 44100, 5, 128);
    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchStopped);
    EXPECT_TRUE(Exists(dir.File("a.mp3")));
    EXPECT_FALSE(Exists(dir.File("b.mp3")));
    EXPECT_EQ(b.log.find("Summary"), std::string::npos);
    // The last 20 characters are exactly the prefix of item 2's line, so neither a result text nor
    // a summary follows it.
    EXPECT_EQ(b.log.substr(b.log.size() - 20), "[2] b.wav => b.mp3: ");
    // Partial outputs carry .tessaro-part- in their names; none may remain in the input folder,
    // where the default same-folder setting puts the outputs.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().filename().string().find(".tessaro-part-"), std::string::npos);
}

// OutputPath joins the input's name with the folder, or with the input's own directory when same
// is true, and adds Extension(format). The rows show that a slash is added when the folder lacks
// one, only the last extension is replaced (a.b.wav gives a.b.mp3), a name with no dot or only a
// leading dot is kept whole, encode type 2 gives .UNK and a bare name stays bare.
TEST(BatchConverterTest, OutputPathsAndExtensions)
{
    struct Row
    {
        const char* name;
        const char* input;
        const char* folder;
        bool same;
        int encode;
        const char* expected;
    } rows[] = {
        {"beside input", "/m/x/song.wav", "/o/", true, 1, "/m/x/song.mp3"},
        {"folder", "/m/x/song.mp3", "/o/", false, 0, "/o/song.wav"},
        {"folder without slash", "/m/x/song.mp3", "/o", false, 0, "/o/song.wav"},
        {"two dots keep the first", "/m/a.b.wav", "", true, 1, "/m/a.b.mp3"},
        {"no extension", "/m/tune", "", true, 0, "/m/tune.wav"},
        {"dot file", "/m/.hidden", "", true, 0, "/m/.hidden.wav"},
        {"other encode type", "/m/s.wav", "", true, 2, "/m/s.UNK"},
        {"bare name", "s.wav", "", true, 1, "s.mp3"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CAudioFormat f;
        // Only encodeType differs between rows; it selects the extension: 0 gives .wav, 1 .mp3 and
        // 2 .UNK.
        f.encodeType = row.encode;
        EXPECT_EQ(CBatchConverter::OutputPath(row.input, row.folder, row.same,
                                              CBatchConverter::Extension(f)),
                  row.expected);
    }
}

namespace
{
// Stereo 16-bit tones of different lengths, so that files finish out of their list order.
void WriteTone(const std::string& path, uint32_t frames, int rate = 44100)
{
    // Four bytes per frame, the left then the right 16-bit sample; the two sines differ in
    // frequency and level, so the channels hold different signals.
    std::vector<uint8_t> data(static_cast<size_t>(frames) * 4);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const auto l = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 441.7 * i / rate));
        const auto r = static_cast<int16_t>(7000 * std::sin(2 * M_PI * 1234.5 * i / rate));
        std::memcpy(&data[4 * static_cast<size_t>(i)], &l, 2);
        std::memcpy(&data[4 * static_cast<size_t>(i) + 2], &r, 2);
    }
    CWaveBuilder().Header(2, rate, 16).Chunk("data", data).Save(path);
}

// Sorted so the result can be compared whatever order the directory lists its entries in.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// Seven inputs and an existing e output are run with 1, 2 and 4 jobs for two formats. The log
// after its header, the counts, the final progress, the set of files and every output's bytes must
// be the same for each job count. d.wav is at 22050, so it needs a rate change in both rows.
TEST(BatchConverterTest, LogAndOutputsKeepTheListOrderWhateverTheNumberOfJobs)
{
    CTempDir dir;
    // A long file first, short ones behind it, an unreadable one and one whose output is
    // there already; the same output name twice (the second finds the first's file).
    const std::vector<std::pair<std::string, uint32_t>> files = {
        {"a.wav", 200000}, {"b.wav", 20000}, {"c.wav", 0},       {"d.wav", 30000},
        {"e.wav", 5000},   {"f.wav", 40000}, {"sub/b.wav", 1000}};
    // sub/b.wav maps to the same output name as b.wav; being later in the list it must find b's
    // file and be skipped, even when both run at the same time.
    std::filesystem::create_directory(dir.File("sub"));
    std::vector<std::string> inputs;
    for (const auto& [name, frames] : files)
    {
        if (frames == 0)
            std::ofstream(dir.File(name)) << "not audio at all";
        else
            WriteTone(dir.File(name), frames, name == "d.wav" ? 22050 : 44100);
        inputs.push_back(dir.File(name));
    }
    struct Row
    {
        const char* name;
        CAudioFormat format;
        std::string expected; // the log after its head
    } rows[] = {
        {"to MP3", CAudioFormat(1, 2, 16, 4, 44100, 5, 128),
         "[1] a.wav => a.mp3: 00 Success\r\n[2] b.wav => b.mp3: 00 Success\r\n"
         "[3] c.wav => c.mp3: 01 Couldn't open input file.\r\n"
         "[4] d.wav => d.mp3: 00 Success\r\n[5] e.wav => e.mp3: 15 File exists; skipped\r\n"
         "[6] f.wav => f.mp3: 00 Success\r\n[7] b.wav => b.mp3: 15 File exists; skipped\r\n"
         "\r\nJob complete. Summary:\r\n7 Files submitted, 4 conversions completed.\r\n"},
        {"to 22.05 kHz WAVE", CAudioFormat(0, 2, 16, 4, 22050, 5, 128),
         "[1] a.wav => a.wav: 00 Success\r\n[2] b.wav => b.wav: 00 Success\r\n"
         "[3] c.wav => c.wav: 01 Couldn't open input file.\r\n"
         "[4] d.wav => d.wav: 00 Success\r\n[5] e.wav => e.wav: 15 File exists; skipped\r\n"
         "[6] f.wav => f.wav: 00 Success\r\n[7] b.wav => b.wav: 15 File exists; skipped\r\n"
         "\r\nJob complete. Summary:\r\n7 Files submitted, 4 conversions completed.\r\n"},
    };
    for (const auto& row : rows)
    {
        // Bytes of each output from the one-job run; jobs 1 comes first in the loop, so the map is
        // filled before the later job counts compare against it.
        std::map<std::string, std::vector<uint8_t>> first;
        for (int jobs : {1, 2, 4})
        {
            SCOPED_TRACE(std::string(row.name) + ", jobs " + std::to_string(jobs));
            const std::string out = dir.File("out" + std::to_string(jobs));
            // Each job count gets a fresh folder, so outputs left by an earlier run cannot cause
            // extra skips.
            std::filesystem::remove_all(out);
            std::filesystem::create_directory(out);
            const std::string ext = CBatchConverter::Extension(row.format);
            // Existing e output, so item 5 is skipped with code 15 and its content stays.
            std::ofstream(out + "/e" + ext) << "keep me";
            Batch b;
            b.engine.inputs = inputs;
            b.engine.outputFormat = row.format;
            b.engine.folder = out;
            b.engine.sameFolder = false;
            b.engine.jobs = jobs;
            EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchDone);
            const size_t head = b.log.find("[1]");
            ASSERT_NE(head, std::string::npos) << b.log;
            EXPECT_EQ(b.log.substr(head), row.expected);
            EXPECT_EQ(b.engine.Completed(), 4);
            // Two skips: e's existing file and the second b; c's failure counts neither as
            // completed nor as skipped.
            EXPECT_EQ(b.engine.Skipped(), 2);
            ASSERT_FALSE(b.progress.empty());
            EXPECT_EQ(b.progress.back(), std::make_pair(7, 7));
            const std::vector<std::string> made = {"a" + ext, "b" + ext, "d" + ext, "e" + ext,
                                                   "f" + ext};
            EXPECT_EQ(FilesIn(out), made);
            // Every job count gives the same bytes.
            for (const auto& name : made)
            {
                const auto bytes = ReadFileBytes(out + "/" + name);
                if (jobs == 1)
                    first[name] = bytes;
                else
                    EXPECT_TRUE(bytes == first[name]) << name;
            }
        }
    }
}

// With four jobs, b.wav at 48000 fails with code 09 while other items may be running or finished
// already. The log must end at that failure, and the only output left is a.wav, the one item
// logged as a success; c, d and e are short and would finish early, yet none of their outputs may
// remain.
TEST(BatchConverterTest, SevereErrorLeavesOnlyTheOutputsTheLogReports)
{
    CTempDir dir;
    WriteTone(dir.File("a.wav"), 60000);
    WriteTone(dir.File("b.wav"), 60000, 48000); // no supported ratio to 44.1 kHz
    for (const char* name : {"c.wav", "d.wav", "e.wav"})
        WriteTone(dir.File(name), 2000, 22050);
    std::filesystem::create_directory(dir.File("out"));
    Batch b;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
        b.engine.inputs.push_back(dir.File(name));
    b.engine.outputFormat = CAudioFormat(0, 2, 16, 4, 44100, 5, 192);
    b.engine.folder = dir.File("out");
    b.engine.sameFolder = false;
    b.engine.jobs = 4;
    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchAborted);
    const size_t head = b.log.find("[1]");
    ASSERT_NE(head, std::string::npos) << b.log;
    EXPECT_EQ(b.log.substr(head), "[1] a.wav => a.wav: 00 Success\r\n[2] b.wav => b.wav: 09 This "
                                  "ratio of sampling rates is not supported.\r\nDue to severity "
                                  "of this error, conversion is aborted.\r\n");
    // The short files behind the failure were done long before it: they go again.
    EXPECT_EQ(FilesIn(dir.File("out")), std::vector<std::string>{"a.wav"});
}

// Five long 22050 inputs go to 44.1 kHz MP3 with four jobs, so each conversion uses a work file in
// TMPDIR, which points at tmp. Run must return kBatchStopped with no success logged and leave both
// the output folder and tmp empty.
TEST(BatchConverterTest, CancelStopsEveryJobAndLeavesNoPartialOutput)
{
    CTempDir dir, tmp;
    ::setenv("TMPDIR", tmp.Path().c_str(), 1);
    std::filesystem::create_directory(dir.File("out"));
    Batch b;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"})
    {
        WriteTone(dir.File(name), 1000000, 22050); // a rate change to MP3 goes through a work file
        b.engine.inputs.push_back(dir.File(name));
    }
    std::atomic<bool> cancel{false};
    b.engine.cancel = &cancel;
    b.engine.outputFormat = CAudioFormat(1, 2, 16, 4, 44100, 5, 128);
    b.engine.folder = dir.File("out");
    b.engine.sameFolder = false;
    b.engine.jobs = 4;
    std::thread user(
        [&]
        {
            // Stopped once several conversions have written something.
            for (int i = 0; i < 6000 && !cancel; ++i)
            {
                int busy = 0;
                for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
                    busy += std::filesystem::file_size(e.path()) > 100000;
                if (busy >= 2) cancel = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Setting cancel after the loop makes sure Run stops even if two large work files
            // never appear within the 6000 polls of 5 ms, about 30 seconds.
            cancel = true;
        });
    EXPECT_EQ(b.engine.Run(), CBatchConverter::kBatchStopped);
    // The thread is joined only after Run returns, so its last write to cancel has happened before
    // the checks.
    user.join();
    ::unsetenv("TMPDIR");
    EXPECT_EQ(b.log.find("Summary"), std::string::npos);
    EXPECT_EQ(b.log.find("Success"), std::string::npos) << b.log;
    EXPECT_TRUE(FilesIn(dir.File("out")).empty());
    EXPECT_TRUE(FilesIn(tmp.Path()).empty());
}
