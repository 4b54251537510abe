/*
 * Tests the track-extractor dialog. It takes an input WAVE, an output folder, an interval and a
 * start track, and runs the extraction as a background job whose outcome is polled through
 * ExtractResult. Inputs are built with WriteTones from runs of tone and silence, so quiet gaps
 * separate the tracks. The tests cover the opening state, refused inputs, a full two-track
 * extraction and a prompt cancel.
 */
#include "convert/ui/TrackExtractorDialog.h"
#include "DialogTestSupport.h"
#include "SanitizerSlowdown.h"
#include "TempDir.h"
#include "convert/TrackExtractor.h"
#include "core/MessageSink.h"
#include "display/ui/JobRunner.h"
#include "display/ui/SkinButton.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(TrackExtractorDialogTest, OpensWithItsDefaults)
{
    CRecordingMessageSink sink;
    // The interval slider starts at the 88200 passed here and the start track at the 1 passed
    // here; the folder gets a trailing slash.
    CTrackExtractorDialog d(nullptr, &sink, "/music/album.wav", "/music/tracks", 88200, 1);
    EXPECT_EQ(d.windowTitle(), "Track Extractor: Press START to begin.");
    EXPECT_EQ(d.Edit(CTrackExtractorDialog::kInput)->text(), "/music/album.wav");
    EXPECT_EQ(d.Edit(CTrackExtractorDialog::kFolder)->text(), "/music/tracks/");
    // Dead time opens at 66000 within 1 to 132300, and the interval's range is 44100 to 132300.
    EXPECT_EQ(d.DeadTimeSlider()->value(), 66000);
    EXPECT_EQ(d.DeadTimeSlider()->minimum(), 1);
    EXPECT_EQ(d.DeadTimeSlider()->maximum(), 132300);
    EXPECT_EQ(d.IntervalSlider()->value(), 88200);
    EXPECT_EQ(d.IntervalSlider()->minimum(), 44100);
    EXPECT_EQ(d.IntervalSlider()->maximum(), 132300);
    EXPECT_EQ(d.StartTrackBox()->value(), 1);
    EXPECT_TRUE(d.Progress(CTrackExtractorDialog::kProgress)->isHidden());
    EXPECT_FALSE(d.IsRunning());
}

TEST(TrackExtractorDialogTest, InputsItRefuses)
{
    CTempDir dir;
    // Only 44.1 kHz stereo is accepted: one file fails on channels, one fails on rate, and the
    // third path does not exist.
    ASSERT_TRUE(WriteTones(dir.File("mono.wav"), {12}, 44100, 1));
    ASSERT_TRUE(WriteTones(dir.File("fast.wav"), {12}, 48000, 2));
    struct Row
    {
        const char* name;
        std::string input, message;
    } rows[] = {
        {"mono", dir.File("mono.wav"), "Input file must be in 44 KHz, STEREO format!"},
        {"48 kHz", dir.File("fast.wav"), "Input file must be in 44 KHz, STEREO format!"},
        {"missing", dir.File("none.wav"), "Error opening input file " + dir.File("none.wav") + "."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        CTrackExtractorDialog d(nullptr, &sink, row.input, dir.File("out"), 88200, 1);
        d.show();
        d.OnStart();
        // ExtractResult is negative while the job runs; a failure closes the dialog.
        ASSERT_TRUE(WaitUntil([&] { return d.ExtractResult() >= 0; }));
        EXPECT_EQ(d.ExtractResult(), CTrackExtractor::kExtractFailed);
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{row.message});
        EXPECT_FALSE(d.isVisible());
        // Inputs are refused before the output folder is made, so the folder never appears.
        EXPECT_FALSE(fs::exists(dir.File("out")));
    }
}

TEST(TrackExtractorDialogTest, ExtractsTheTracksAndShowsTheResults)
{
    CTempDir dir;
    // One second of silence, 12 s of tone, 3 s of silence, 13 s of tone and 3 s of silence: two
    // tracks separated by quiet gaps.
    ASSERT_TRUE(WriteTones(dir.File("album.wav"), {-1, 12, -3, 13, -3}));
    CRecordingMessageSink sink;
    std::string folderAsked;
    ToolDialogHooks hooks;
    hooks.chooseFolder = [&](QWidget*, const std::string& start) -> std::optional<std::string>
    {
        // Records the folder the picker starts from, which is the dialog's current folder with a
        // slash added.
        folderAsked = start;
        return dir.Path();
    };
    CTrackExtractorDialog d(nullptr, &sink, dir.File("album.wav"), "/nowhere", 88200, 1, hooks);
    d.OnChange();
    EXPECT_EQ(folderAsked, "/nowhere/");
    EXPECT_EQ(d.Folder(), dir.Path() + "/");
    QStringList names;
    // Collects the names the job logs as it works; the check at the end expects at least two, one
    // for each extracted track.
    QObject::connect(&d.Job(), &CJobRunner::logAdded, [&](const QString& n) { names << n; });
    d.show();
    d.OnStart();
    EXPECT_TRUE(d.IsRunning());
    EXPECT_FALSE(d.Progress(CTrackExtractorDialog::kProgress)->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return d.ExtractResult() >= 0; }));
    EXPECT_EQ(d.ExtractResult(), CTrackExtractor::kExtractDone);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(sink.Texts(),
              std::vector<std::string>{"Extraction Results:\r\n\r\nTracks 1 to 2 extracted."});
    EXPECT_TRUE(fs::exists(dir.File("track01.wav")));
    EXPECT_TRUE(fs::exists(dir.File("track02.wav")));
    // The now-extracting field keeps the path of the last track written.
    EXPECT_EQ(d.Edit(CTrackExtractorDialog::kNowExtracting)->text().toStdString(),
              dir.File("track02.wav"));
    EXPECT_GE(names.size(), 2);
}

TEST(TrackExtractorDialogTest, CancelStopsARunningExtractionWithinASecond)
{
    CTempDir dir;
    // A long quiet stretch before the first track: the search is running when Cancel comes.
    ASSERT_TRUE(WriteTones(dir.File("album.wav"), {-200, 12, -3}));
    CRecordingMessageSink sink;
    CTrackExtractorDialog d(nullptr, &sink, dir.File("album.wav"), dir.Path(), 88200, 1);
    d.show();
    d.OnStart();
    // Cancel at once: on an idle machine the search through the quiet stretch can end
    // between two of the window's status polls, so waiting for its caption is a race.
    QElapsedTimer t;
    t.start();
    d.Button(CTrackExtractorDialog::kCancel)->click();
    ASSERT_TRUE(WaitUntil([&] { return d.ExtractResult() >= 0; }, 5000));
    // The one-second limit is scaled by kSanitizerSlowdown for instrumented builds.
    EXPECT_LT(t.elapsed(), 1000 * kSanitizerSlowdown);
    // A cancelled run rejects the dialog, posts no message and leaves no track file.
    EXPECT_EQ(d.ExtractResult(), CTrackExtractor::kExtractCancelled);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(sink.Texts().empty());
    EXPECT_FALSE(fs::exists(dir.File("track01.wav")));
}
