/*
 * Runs CTrackExtractor end to end on WAVE files written here: a synthetic album of 440 Hz tone
 * pieces and digital silence is split into track files in a temporary folder. A run reports
 * through JobCallbacks: the sink collects the closing message, status receives captions, log
 * receives each track file name, progress gets a position out of kProgressRange, and cancel points
 * to a flag the run checks. The tests check the files left on disk, the numbering from FirstTrack,
 * LastTrack and DroppedTrack, the result code and the message. A separate test checks the running
 * mean and level of CLevelTracker.
 */
#include "convert/TrackExtractor.h"
#include "convert/LevelTracker.h"

#include "TempDir.h"
#include "WaveFixture.h"
#include "core/MessageSink.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
constexpr uint32_t kRate = 44100;

// Pieces of a synthetic album: tones (seconds > 0) and digital silence (seconds < 0).
bool WriteAlbum(const std::string& path, const std::vector<double>& pieces)
{
    CAudioFile f;
    f.SetFormatCode(0);
    if (f.Open(path, MODE_WAVE_WRITE) != 0) return false;
    std::vector<uint32_t> frames;
    for (double piece : pieces)
    {
        // A piece lasts |seconds| * 44100 frames, truncated, and each tone piece restarts at phase
        // 0.
        const auto n = static_cast<uint32_t>(std::fabs(piece) * kRate);
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto v = piece > 0
                               ? static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440 * i / kRate))
                               : int16_t{0};
            // The same 16-bit sample fills the low and the high half of each 32-bit frame, so both
            // channels are identical.
            frames.push_back(static_cast<uint16_t>(v) |
                             static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16);
        }
    }
    // Succeeds only if the file opened and every frame was written.
    const bool ok =
        f.WriteFrames32(frames.data(), static_cast<uint32_t>(frames.size())) == frames.size();
    f.Close();
    return ok;
}

// Two songs with a 1.5 s pause between them (one track), a 3 s gap, a second track, a piece
// too short to keep, and a last track that ends near the end of the recording.
const std::vector<double> kAlbum = {-1, 12, -1.5, 12, -3, 15, -3, 3, -3, 15, -3};

// Collects what a run reports: the sink's texts, every status caption and the bare file name of
// every logged track.
struct Recorder
{
    CRecordingMessageSink sink;
    std::vector<std::string> captions;
    std::vector<std::string> names;
};

// The record of a run that keeps what the dialog would show.
JobCallbacks Attach(Recorder& r)
{
    JobCallbacks job;
    job.sink = &r.sink;
    job.status = [&r](const std::string& t) { r.captions.push_back(t); };
    job.log = [&r](const std::string& n) { r.names.push_back(fs::path(n).filename().string()); };
    return job;
}

uint32_t FrameCount(const std::string& path)
{
    CAudioFile f;
    // A file that cannot be opened counts as 0 frames.
    return f.Open(path, MODE_WAVE_READ) == 0 ? f.GetLength() : 0;
}
} // namespace

TEST(LevelTrackerTest, MeasuresDeviationFromTheRunningMean)
{
    // Full scale 32767 and a window of 4; the level is the summed absolute deviation divided by
    // full scale times the window, in thousandths, truncated.
    CLevelTracker t(32767, 4);
    for (int i = 0; i < 4; ++i)
        t.Push(1000);
    EXPECT_EQ(t.GetMean(), 1000);
    // The first pushes deviate from the mean that was still climbing.
    EXPECT_EQ(t.GetLevel(), static_cast<int>((1000 + 750 + 500 + 250) / (32767.0 * 4) * 1000));
    for (int i = 0; i < 4; ++i)
        t.Push(1000);
    EXPECT_EQ(t.GetLevel(), 0);
    for (int i = 0; i < 4; ++i)
        t.Push(i % 2 ? 3000 : -1000);
    // The values -1000, 3000, -1000 and 3000 average 1000.
    EXPECT_EQ(t.GetMean(), 1000);
    t.Reset();
    EXPECT_EQ(t.GetLevel(), 0);
    EXPECT_EQ(t.GetMean(), 1000); // the mean survives a reset
    t.Push(5000);                 // replaces the oldest value, -1000
    // Only the push after the reset counts: 5000 against the mean of 1000 is 4000, a level of 4000
    // / 131068 * 1000 = 30; the new mean is 10000 / 4 = 2500.
    EXPECT_EQ(t.GetLevel(), static_cast<int>(4000 / (32767.0 * 4) * 1000));
    EXPECT_EQ(t.GetMean(), (5000 + 3000 - 1000 + 3000) / 4);
}

TEST(TrackExtractorTest, SplitsAnAlbumAtLongGapsAndDropsShortPieces)
{
    CTempDir dir;
    ASSERT_TRUE(WriteAlbum(dir.File("album.wav"), kAlbum));
    fs::create_directory(dir.File("cd"));
    CTrackExtractor x;
    x.input = dir.File("album.wav");
    x.folder = dir.File("cd"); // the separator is added
    Recorder r;
    JobCallbacks job = Attach(r);
    int lastPercent = -1;
    // Turns each position into percent of kProgressRange; only the last one is checked.
    job.progress = [&](int p) { lastPercent = p * 100 / JobCallbacks::kProgressRange; };
    ASSERT_EQ(x.Run(job), CTrackExtractor::kExtractDone);

    // A single result message names the range of kept tracks.
    EXPECT_EQ(r.sink.Texts(),
              std::vector<std::string>{"Extraction Results:\r\n\r\nTracks 1 to 3 extracted."});
    // The short piece was written as track03 and deleted; the next track took its number.
    EXPECT_EQ(r.names, (std::vector<std::string>{"track01.wav", "track02.wav", "track03.wav",
                                                 "track03.wav"}));
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.File("cd")))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"track01.wav", "track02.wav", "track03.wav"}));
    EXPECT_GT(lastPercent, 80);

    ASSERT_GE(r.captions.size(), 4u);
    // The first captions follow the search for track 1, its discovery and its completion.
    EXPECT_EQ(r.captions[0], "Extractor is looking for track 1.");
    EXPECT_EQ(r.captions[1].rfind("Track 1 found ", 0), 0u) << r.captions[1];
    EXPECT_NE(r.captions[1].find("Secs. [DC = 0]"), std::string::npos);
    EXPECT_EQ(r.captions[2], "Completing track 1");

    // The first track holds both songs of 12 s (with the 1.5 s pause), the fades and dead
    // time; every kept track ends with the 66000 frames of dead time.
    const double firstSeconds = FrameCount(dir.File("cd/track01.wav")) / static_cast<double>(kRate);
    // 66000 frames at 44100 Hz is about 1.5 s, so 25.5 s of music plus the dead time give the
    // lower bound of 27 s; the upper bound allows 3 s more for fades.
    EXPECT_GT(firstSeconds, 25.5 + 1.5);
    EXPECT_LT(firstSeconds, 25.5 + 4.5);
    // The completion caption gives the full path and the playtime truncated to whole seconds.
    EXPECT_NE(std::find(r.captions.begin(), r.captions.end(),
                        dir.File("cd/track01.wav") + " completed. Playtime = " +
                            std::to_string(static_cast<int>(firstSeconds)) + " seconds."),
              r.captions.end());
    for (const char* name : {"track01.wav", "track02.wav", "track03.wav"})
    {
        SCOPED_TRACE(name);
        CAudioFile f;
        ASSERT_EQ(f.Open(dir.File(std::string("cd/") + name), MODE_WAVE_READ), 0);
        EXPECT_EQ(f.GetFormatCode(), 0);
        const uint32_t n = f.GetLength();
        std::vector<uint32_t> frames(n);
        ASSERT_EQ(f.ReadFrames32(frames.data(), n), n);
        for (uint32_t i = n - 66000; i < n; ++i)
            ASSERT_EQ(frames[i], 0u) << i;
        // The fade-in starts at e^-5 of full level and the tone is reached after it.
        int peakStart = 0, peakLater = 0;
        // Reads the low half of each frame: 12000 * 0.0075 = 90 lies just above 12000 * e^-5,
        // about 81, and one second from frame 2048 on must reach over 11000.
        for (uint32_t i = 0; i < 200; ++i)
            peakStart = std::max(peakStart, std::abs(static_cast<int16_t>(frames[i])));
        for (uint32_t i = 2048; i < 2048 + 44100; ++i)
            peakLater = std::max(peakLater, std::abs(static_cast<int16_t>(frames[i])));
        EXPECT_LE(peakStart, 12000 * 0.0075);
        EXPECT_GT(peakLater, 11000);
    }
}

TEST(TrackExtractorTest, ExistingTrackFilesAreSkippedNotOverwritten)
{
    CTempDir dir;
    ASSERT_TRUE(WriteAlbum(dir.File("album.wav"), kAlbum));
    {
        // Placeholders of 7 and 6 bytes take the first two track names; the sizes checked below
        // show they were left alone.
        std::ofstream(dir.File("track01.wav")) << "keep me";
        std::ofstream(dir.File("track02.wav")) << "me too";
    }
    CTrackExtractor x;
    x.input = dir.File("album.wav");
    // Here the folder already ends with its separator.
    x.folder = dir.Path() + "/";
    Recorder r;
    JobCallbacks job = Attach(r);
    ASSERT_EQ(x.Run(job), CTrackExtractor::kExtractDone);
    EXPECT_EQ(r.names.front(), "track03.wav");
    // Numbering starts at the first free name, so the three tracks become 3 to 5 and no sixth file
    // appears.
    EXPECT_EQ(r.sink.Texts(),
              std::vector<std::string>{"Extraction Results:\r\n\r\nTracks 3 to 5 extracted."});
    EXPECT_EQ(x.FirstTrack(), 3);
    EXPECT_EQ(x.LastTrack(), 5);
    EXPECT_EQ(fs::file_size(dir.File("track01.wav")), 7u);
    EXPECT_EQ(fs::file_size(dir.File("track02.wav")), 6u);
    EXPECT_FALSE(fs::exists(dir.File("track06.wav")));
}

TEST(TrackExtractorTest, CancelInATrackKeepsOrDropsWhatWasWritten)
{
    for (const bool keep : {true, false})
    {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        CTempDir dir;
        ASSERT_TRUE(WriteAlbum(dir.File("album.wav"), kAlbum));
        CTrackExtractor x;
        x.input = dir.File("album.wav");
        x.folder = dir.Path();
        x.keepCancelledTrack = keep;
        Recorder r;
        JobCallbacks job = Attach(r);
        std::atomic<bool> cancel{false};
        job.cancel = &cancel;
        // This callback replaces the recording one and raises the flag once track 2 is found, so
        // the cancel comes while track 2 is being written.
        job.status = [&](const std::string& t)
        {
            if (t.rfind("Track 2 found", 0) == 0) cancel = true;
        };
        EXPECT_EQ(x.Run(job), CTrackExtractor::kExtractCancelled);
        EXPECT_TRUE(r.sink.Texts().empty());
        // Track 1 was finished before the cancel and holds more than 20 s.
        EXPECT_GT(FrameCount(dir.File("track01.wav")), 20 * kRate);
        // The interrupted track 2 is not counted, whether its file was kept or not.
        EXPECT_EQ(x.FirstTrack(), 1);
        EXPECT_EQ(x.LastTrack(), 1);
        if (keep)
        {
            // The interrupted track is a closed, readable WAVE file.
            EXPECT_TRUE(fs::exists(dir.File("track02.wav")));
            CAudioFile f;
            EXPECT_EQ(f.Open(dir.File("track02.wav"), MODE_WAVE_READ), 0);
            // The data size plus the canonical 44-byte header equals the file size, so the header
            // agrees with what was written.
            EXPECT_EQ(f.GetDataBytes(), fs::file_size(dir.File("track02.wav")) - 44);
            EXPECT_EQ(x.DroppedTrack(), "");
        }
        else
        {
            // When the track is dropped, its path is reported and only the input and track 1
            // remain.
            EXPECT_EQ(x.DroppedTrack(), dir.File("track02.wav"));
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(dir.Path()))
                left.push_back(e.path().filename().string());
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"album.wav", "track01.wav"}));
        }
    }
}

TEST(TrackExtractorTest, CancelWhileSearchingStopsWithinABlockAndWritesNothing)
{
    CTempDir dir;
    // A minute of silence: the search would otherwise read all of it.
    ASSERT_TRUE(WriteAlbum(dir.File("quiet.wav"), {-60}));
    CTrackExtractor x;
    x.input = dir.File("quiet.wav");
    x.folder = dir.Path();
    std::atomic<bool> cancel{false};
    CRecordingMessageSink sink;
    JobCallbacks job;
    job.sink = &sink;
    job.cancel = &cancel;
    std::vector<int> positions;
    // Cancels at the first position past 0; the last position seen must stay under a tenth of the
    // range.
    job.progress = [&](int p)
    {
        positions.push_back(p);
        if (p > 0) cancel = true;
    };
    EXPECT_EQ(x.Run(job), CTrackExtractor::kExtractCancelled);
    ASSERT_FALSE(positions.empty());
    // The flag is seen at the next block of the search, long before the end.
    EXPECT_LT(positions.back(), JobCallbacks::kProgressRange / 10);
    EXPECT_TRUE(sink.Texts().empty());
    // No track was written, so FirstTrack is -1.
    EXPECT_EQ(x.FirstTrack(), -1);
    EXPECT_FALSE(fs::exists(dir.File("track01.wav")));
}

TEST(TrackExtractorTest, InputsThatCannotBeExtracted)
{
    CTempDir dir;
    ASSERT_TRUE(WriteAlbum(dir.File("silent.wav"), {-20}));
    {
        CAudioFile mono;
        // The mono file is written with format code 1 instead of the album's 0, and with no
        // frames.
        mono.SetFormatCode(1);
        ASSERT_EQ(mono.Open(dir.File("mono.wav"), MODE_WAVE_WRITE), 0);
        mono.Close();
    }
    struct Row
    {
        const char* name;
        std::string input;
        std::string message;
        int expected;
    };
    // Only the all-silent input counts as a finished run; an input that cannot be opened or has
    // the wrong layout fails, and no case writes into the output folder.
    const Row rows[] = {
        {"silent throughout", dir.File("silent.wav"), "No tracks extracted!",
         CTrackExtractor::kExtractDone},
        {"missing", dir.File("none.wav"), "Error opening input file " + dir.File("none.wav") + ".",
         CTrackExtractor::kExtractFailed},
        {"mono", dir.File("mono.wav"), "Input file must be in 44 KHz, STEREO format!",
         CTrackExtractor::kExtractFailed},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir out;
        CTrackExtractor x;
        x.input = row.input;
        x.folder = out.Path();
        Recorder r;
        JobCallbacks job = Attach(r);
        EXPECT_EQ(x.Run(job), row.expected);
        EXPECT_EQ(r.sink.Texts(), std::vector<std::string>{row.message});
        EXPECT_TRUE(fs::is_empty(out.Path()));
    }
}

TEST(TrackExtractorTest, AFolderThatCannotTakeTracksIsNamedInTheMessage)
{
    CTempDir dir;
    ASSERT_TRUE(WriteAlbum(dir.File("album.wav"), {-1, 12, -3}));
    CTrackExtractor x;
    x.input = dir.File("album.wav");
    // The folder does not exist, so the first track file cannot be created; the run ends as
    // cancelled, not failed, and the message names the full path.
    x.folder = dir.File("gone/");
    Recorder r;
    JobCallbacks job = Attach(r);
    EXPECT_EQ(x.Run(job), CTrackExtractor::kExtractCancelled);
    EXPECT_EQ(r.sink.Texts(),
              std::vector<std::string>{"Could not open the track file for WRITING:\r\n" +
                                       dir.File("gone/track01.wav")});
}

TEST(TrackExtractorTest, CancelWhileLookingForATrackStopsAtOnce)
{
    CTempDir dir;
    ASSERT_TRUE(WriteAlbum(dir.File("silent.wav"), {-60}));
    CTrackExtractor x;
    x.input = dir.File("silent.wav");
    x.folder = dir.Path();
    Recorder r;
    JobCallbacks job = Attach(r);
    // The flag is raised before Run starts.
    std::atomic<bool> cancel{true};
    job.cancel = &cancel;
    EXPECT_EQ(x.Run(job), CTrackExtractor::kExtractCancelled);
    // No results box: the dialog was stopped, the file was not judged silent.
    EXPECT_TRUE(r.sink.Texts().empty());
    EXPECT_FALSE(fs::exists(dir.File("track01.wav")));
}
