/*
 * Tests the controller's extract steps: BeginExtract refuses an MP3 file or a recording format
 * other than CD with a single message and leaves the recorder's device open, while an accepted
 * WAVE file stops playback and closes the device until EndExtract, which keeps the chosen folder
 * and reopens the device.
 */
#include "ControllerRig.h"

#include "devices/WaveRecorder.h"
#include "files/AudioFile.h"

#include <gtest/gtest.h>

namespace
{
// Writes one second of tone (44100 frames) as a 128 kbit/s stereo MP3; returns an empty string
// when the file cannot be opened, which the caller asserts against.
std::string WriteMp3(const std::string& path)
{
    CAudioFile f;
    f.SetFormat(MakeWaveFormat(2, 44100, 16));
    f.SetMp3EncodeSettings(2, 44100, 128);
    if (f.Open(path, MODE_MP3_WRITE) != 0) return {};
    const auto frames = ToneFrames(44100, 44100);
    f.WriteFrames32(reinterpret_cast<const uint32_t*>(frames.data()), 44100);
    f.Close();
    return path;
}
} // namespace

TEST(ControllerExtractTest, RefusesWhatTheExtractorCannotCut)
{
    // Each row is one refusal; kind, text and caption must match exactly, "\r\n" line breaks
    // included.
    struct Row
    {
        const char* name;
        bool mp3;
        int recordingFormat;
        std::string kind, text, caption;
    } rows[] = {
        {"not a WAVE file", true, 0, "box",
         "This operation can only be\r\nperformed on a WAVE file!", "Tessaro"},
        {"recording format not CD", false, 2, "error",
         "Sorry, the input file must be in 44.1 KHz, Stereo\r\nformat to be extracted into "
         "individual CD tracks.",
         "Error Condition"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh rig for each row, so the message count of 1 is not polluted by the row before
        // it.
        ControllerRig rig;
        rig.c->Open();
        const std::string file =
            row.mp3 ? WriteMp3(rig.dir.File("a.mp3")) : rig.Wave("a.wav", 1, 44100);
        ASSERT_FALSE(file.empty());
        rig.c->ChangeFile(file);
        // The format is set after ChangeFile, just before the check in BeginExtract.
        rig.c->Settings().recordingFormat = row.recordingFormat;
        EXPECT_FALSE(rig.c->BeginExtract());
        const auto said = rig.messages.Entries();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].kind, row.kind);
        EXPECT_EQ(said[0].text, row.text);
        EXPECT_EQ(said[0].caption, row.caption);
        // Nothing was stopped or suspended for a refused file.
        ASSERT_NE(rig.c->Recorder(), nullptr);
        EXPECT_TRUE(rig.c->Recorder()->IsDeviceOpen());
    }
}

TEST(ControllerExtractTest, SuspendsMonitoringWhileTheDialogRunsAndKeepsItsFolder)
{
    ControllerRig rig;
    rig.c->Open();
    rig.c->ChangeFile(rig.Wave("album.wav", 3, 44100));
    rig.c->OnPlay();
    ASSERT_EQ(rig.c->GetState(), CMainController::kPlaying);
    ASSERT_TRUE(rig.c->BeginExtract());
    // BeginExtract stops playback as well as closing the recording device.
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
    ASSERT_NE(rig.c->Recorder(), nullptr);
    EXPECT_FALSE(rig.c->Recorder()->IsDeviceOpen());
    // The folder is stored as given, trailing slash included.
    rig.c->EndExtract(rig.dir.File("tracks/"));
    EXPECT_EQ(rig.c->Settings().extractFolder, rig.dir.File("tracks/"));
    ASSERT_NE(rig.c->Recorder(), nullptr);
    EXPECT_TRUE(rig.c->Recorder()->IsDeviceOpen());
    EXPECT_TRUE(rig.Errors().empty());
}
