/*
 * Drives a CExcerptDialog through its controls the way a user would and checks the files and
 * messages that result. Each test builds a Fixture, which writes a 20-second counting working file
 * into a temporary directory and opens the dialog on it with in and out points, an excerpt path
 * and a file-backed output device. Presses go through Press, which waits for the dialog's
 * background job, so the excerpt file, device file, status text and recorded messages can be read
 * straight after. The device file holds what a preview or playback sent out, so playback can be
 * compared byte for byte with the source files.
 */
#include "effects/ui/ExcerptDialog.h"
#include "DeviceTestUtil.h"
#include "EffectTestUtil.h"
#include "EffectsUiSupport.h"
#include "TempDir.h"
#include "UiTestSupport.h"
#include "devices/FileBackend.h"
#include "display/ui/SkinCheckBox.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// The rate the working file is written at; when the working file is rewritten at 48 kHz, Start
// refuses it as an unknown format.
constexpr int kRate = 44100;

// 16-bit stereo whose left channel counts frames, so every offset shows.
bool WriteCounting(const std::string& path, double seconds, int rate = kRate, int channels = 2)
{
    // The frame count is seconds times rate, truncated; 20 s at 44100 Hz gives 882000 frames.
    return WriteSignal(path, channels, rate, 16, static_cast<uint32_t>(seconds * rate),
                       [](uint32_t i, int c)
                       {
                           // The value climbs by 1/30011 per frame and drops back to 0 every 30011
                           // frames.
                           const double v = (i % 30011) / 30011.0;
                           // The right channel is the left negated, so a swapped channel pair
                           // would not compare equal.
                           return c == 0 ? v : -v;
                       });
}

// Members are built in declaration order, which the constructor depends on: the paths exist before
// written uses working, and the working file and sink exist before dialog is built, so the dialog
// opens on a ready file and reports into sink.
struct Fixture
{
    // in and out are seconds and appear as "  10.00" and "  11.00"; speed goes to the file
    // backend, and 1.0 is the real-time case that the Stop test relies on.
    explicit Fixture(double speed = 50.0, double in = 10, double out = 11)
        : written(WriteCounting(working, 20.0)),
          dialog(nullptr, &sink, Q(excerpt), Q(working), in, out,
                 std::make_shared<CFileAudioBackend>(device, "", speed))
    {
    }
    // Holds the working, excerpt and device files.
    CTempDir dir;
    std::string working = dir.File("work.wav");
    std::string excerpt = dir.File("ex.wav");
    // The file backend writes the audio it plays here, and the preview test reads it back.
    std::string device = dir.File("device.wav");
    bool written;
    // Collects each message the dialog reports; Texts() returns them in order.
    CRecordingMessageSink sink;
    CExcerptDialog dialog;

    // Only valid for ids of check boxes, since the cast is not checked.
    CSkinCheckBox* Box(int id) { return static_cast<CSkinCheckBox*>(dialog.Control(id)); }
    void Press(int id)
    {
        Click(dialog.Control(id));
        // Without this wait the job could still be running, and the checks that follow would see
        // the state from before the press.
        dialog.WaitForJob();
    }
    // up selects SliderSingleStepSub, which on these bars moves the point 0.01 s later, so 10.00
    // becomes 10.01.
    void Arrow(int bar, bool up)
    {
        static_cast<QScrollBar*>(dialog.Control(bar))
            ->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                               : QAbstractSlider::SliderSingleStepAdd);
    }
    QString Status() { return TextOf(dialog.Control(CExcerptDialog::kStatusId)); }
};

// Frames [from, from + count) of a 16-bit stereo file's data as raw bytes.
QByteArray Frames(const std::string& path, uint32_t from, uint32_t count)
{
    // Byte offsets are frames times 4, the size of a 16-bit stereo frame; frame 441000 starts at
    // byte 1764000.
    const WaveContents w = ReadWave(path);
    const size_t at = static_cast<size_t>(from) * 4, n = static_cast<size_t>(count) * 4;
    // A range that runs past the data gives an empty array, not a short one, so comparing it with
    // real frames fails.
    if (at + n > w.data.size()) return {};
    return QByteArray(reinterpret_cast<const char*>(w.data.data() + at), static_cast<qsizetype>(n));
}

uint32_t FrameCount(const std::string& path)
{
    // Divides the data bytes by four, the 16-bit stereo frame size.
    return static_cast<uint32_t>(ReadWave(path).data.size() / 4);
}
} // namespace

TEST(ExcerptDialogTest, OpensWithThePointsAndNoActionYet)
{
    Fixture f;
    EXPECT_EQ(f.dialog.windowTitle(), "Excerpt Wave File Section");
    EXPECT_EQ(f.Status(), "No action completed.");
    // Points are shown with two decimals, right-aligned and padded to seven characters.
    EXPECT_EQ(TextOf(f.dialog.Control(CExcerptDialog::kInId)), "  10.00");
    EXPECT_EQ(TextOf(f.dialog.Control(CExcerptDialog::kOutId)), "  11.00");
    EXPECT_EQ(TextOf(f.dialog.Control(CExcerptDialog::kFileId)), Q(f.excerpt));
    EXPECT_EQ(f.Box(CExcerptDialog::kCreateId)->GetCheck(), 0);
    EXPECT_EQ(f.Box(CExcerptDialog::kCrossFadeId)->GetCheck(), 0);
}

TEST(ExcerptDialogTest, StartAppendsTheMarkedStretchAndCounts)
{
    Fixture f;
    // With Create ticked, the first Start makes the excerpt file; the dialog then clears the tick,
    // so the second Start appends.
    Click(f.Box(CExcerptDialog::kCreateId));
    f.Press(CExcerptDialog::kStartId);
    EXPECT_TRUE(f.sink.Texts().empty());
    EXPECT_EQ(f.Status(), "1 Excerpts performed.");
    EXPECT_EQ(f.Box(CExcerptDialog::kCreateId)->GetCheck(), 0);
    // 10 s to 11 s at 44100 Hz is frames 441000 to 485100, which is 44100 frames.
    ASSERT_EQ(FrameCount(f.excerpt), 44100u);
    EXPECT_TRUE(Frames(f.excerpt, 0, 44100) == Frames(f.working, 441000, 44100));

    // Fine-tuned in point: 10.01 s to 11 s is appended after the first piece.
    f.Arrow(CExcerptDialog::kInBarId, true);
    f.Press(CExcerptDialog::kStartId);
    EXPECT_EQ(f.Status(), "2 Excerpts performed.");
    // 10.01 s gives frame 441441 and 11 s gives 485100, so the appended piece has 43659 frames and
    // the file has 87759.
    const uint32_t start = 441441, end = 485100;
    ASSERT_EQ(FrameCount(f.excerpt), 44100u + (end - start));
    EXPECT_TRUE(Frames(f.excerpt, 44100, end - start) == Frames(f.working, start, end - start));
}

TEST(ExcerptDialogTest, FineTuningKeepsThePointsInOrder)
{
    struct Row
    {
        const char* name;
        double in, out;
        int bar;
        bool up;
        const char* inText;
        const char* outText;
    };
    // Each row opens a fresh dialog and presses one arrow once: the in point stops at 0 and stays
    // below out, while out stays above in but has no upper limit.
    const Row rows[] = {
        {"in up", 10, 11, CExcerptDialog::kInBarId, true, "  10.01", "  11.00"},
        {"in down", 10, 11, CExcerptDialog::kInBarId, false, "   9.99", "  11.00"},
        {"in stays at 0", 0, 11, CExcerptDialog::kInBarId, false, "   0.00", "  11.00"},
        {"in never reaches out", 10, 10.01, CExcerptDialog::kInBarId, true, "  10.00", "  10.01"},
        {"out up has no limit", 10, 11, CExcerptDialog::kOutBarId, true, "  10.00", "  11.01"},
        {"out down", 10, 11, CExcerptDialog::kOutBarId, false, "  10.00", "  10.99"},
        {"out never reaches in", 10, 10.01, CExcerptDialog::kOutBarId, false, "  10.00", "  10.01"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f(50.0, row.in, row.out);
        f.Arrow(row.bar, row.up);
        EXPECT_EQ(TextOf(f.dialog.Control(CExcerptDialog::kInId)), row.inText);
        EXPECT_EQ(TextOf(f.dialog.Control(CExcerptDialog::kOutId)), row.outText);
    }
}

TEST(ExcerptDialogTest, CrossFadeIsNotYetSupportedButCounts)
{
    Fixture f;
    auto* create = f.Box(CExcerptDialog::kCreateId);
    Click(create);
    // Ticking Cross-fade both clears and disables Create.
    Click(f.Box(CExcerptDialog::kCrossFadeId));
    EXPECT_EQ(create->GetCheck(), 0);
    EXPECT_FALSE(create->isEnabled());
    f.Press(CExcerptDialog::kStartId);
    // Start reports the feature as unsupported and writes no file, yet the counter still rises to
    // 1.
    EXPECT_EQ(f.sink.Texts(), std::vector<std::string>{"Function not yet supported."});
    EXPECT_EQ(f.Status(), "1 Excerpts performed.");
    EXPECT_FALSE(fs::exists(f.excerpt));
    EXPECT_FALSE(create->isEnabled());
    Click(f.Box(CExcerptDialog::kCrossFadeId));
    EXPECT_TRUE(create->isEnabled());
}

TEST(ExcerptDialogTest, RefusalsSayWhy)
{
    struct Row
    {
        const char* name;
        // set runs after the Fixture is built, so it changes files or controls under a dialog that
        // is already open.
        std::function<void(Fixture&)> set;
        int button;
        const char* first; // the first message
        const char* status;
    };
    const Row rows[] = {
        {"working file at 48 kHz",
         [](Fixture& f)
         {
             // Rewrites the working file at 48 kHz after the dialog has opened on the 44.1 kHz
             // one.
             WriteCounting(f.working, 20.0, 48000);
             Click(f.Box(CExcerptDialog::kCreateId));
         },
         CExcerptDialog::kStartId, "Error: Unknown/Unsupported file format.",
         "1 Excerpts performed."},
        {"excerpt file of another format",
         [](Fixture& f) { WriteCounting(f.excerpt, 1.0, 22050, 1); }, CExcerptDialog::kStartId,
         "Error: Excerpt file format doesn't match input file format.", "1 Excerpts performed."},
        {"the working file as excerpt file",
         [](Fixture& f)
         {
             Click(f.Box(CExcerptDialog::kCreateId));
             // The "/./" spells the working file's path differently, so the refusal shows the
             // dialog still recognises it as the same file.
             Type(f.dialog.Control(CExcerptDialog::kFileId), Q(f.dir.Path() + "/./work.wav"));
             // Pointing excerpt at the working file makes the final byte check confirm that the
             // working file is unchanged.
             f.excerpt = f.working;
         },
         CExcerptDialog::kStartId, "Error: The excerpt file must not be the working file.",
         "No action completed."},
        {"no excerpt name", [](Fixture& f) { Type(f.dialog.Control(CExcerptDialog::kFileId), ""); },
         CExcerptDialog::kStartId, nullptr, "No action completed."},
        {"preview without an excerpt file", [](Fixture&) {}, CExcerptDialog::kPreviewId,
         "Error: Can't open excerpt working file.", "No action completed."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Fixture f;
        row.set(f);
        // Read after set; a missing file reads as an empty array, so the check also holds where
        // nothing may be created.
        const QByteArray before = Bytes(f.excerpt);
        f.Press(row.button);
        const std::vector<std::string> said = f.sink.Texts();
        // A null first means the press must raise no message at all.
        if (row.first)
        {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), row.first);
        }
        else
            EXPECT_TRUE(said.empty());
        EXPECT_EQ(f.Status(), row.status);
        EXPECT_TRUE(Bytes(f.excerpt) == before);
    }
}

// The preview plays the last three seconds of the excerpt file (all of a shorter one) and then
// the first three of the new piece, through the output device.
TEST(ExcerptDialogTest, PreviewPlaysTheJoinThroughTheDevice)
{
    Fixture f(50.0, 10, 20);
    // The excerpt file is 2 s long, shorter than three seconds, so all of it plays before the new
    // piece.
    ASSERT_TRUE(WriteSignal(f.excerpt, 2, kRate, 16, 2 * kRate,
                            [](uint32_t i, int c) { return (c ? 0.2 : -0.2) + (i % 101) * 1e-3; }));
    f.Press(CExcerptDialog::kPreviewId);
    EXPECT_TRUE(f.sink.Texts().empty());
    EXPECT_FALSE(f.dialog.IsSoundPlaying());
    // 2 s of the excerpt plus 3 s of the new piece is at least 5 × 44100 = 220500 frames.
    ASSERT_GE(FrameCount(f.device), 5u * kRate);
    EXPECT_TRUE(Frames(f.device, 0, 2 * kRate) == Frames(f.excerpt, 0, 2 * kRate));
    // The new piece starts at the in point, 10 s, which is frame 441000 of the working file.
    EXPECT_TRUE(Frames(f.device, 2 * kRate, 3 * kRate) == Frames(f.working, 10 * kRate, 3 * kRate));
    // The excerpt file itself is not changed by a preview.
    EXPECT_EQ(FrameCount(f.excerpt), 2u * kRate);
}

TEST(ExcerptDialogTest, StopSilencesAndDoneEndsAfterStopping)
{
    // Real time: the 20-second preview is still playing when Stop comes.
    Fixture f(1.0, 0, 20);
    Click(f.Box(CExcerptDialog::kCreateId));
    Click(f.dialog.Control(CExcerptDialog::kPreviewId));
    // Running is already true straight after the click, and Start stays disabled while it is.
    ASSERT_TRUE(f.dialog.Running());
    EXPECT_FALSE(f.dialog.Control(CExcerptDialog::kStartId)->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return f.dialog.IsSoundPlaying(); }, 10000));
    Click(f.dialog.Control(CExcerptDialog::kStopId));
    // After Stop the worker must end within the bound, and Start is then enabled again.
    ASSERT_TRUE(PumpUntil([&] { return !f.dialog.Running(); }, 3000));
    EXPECT_TRUE(f.dialog.Control(CExcerptDialog::kStartId)->isEnabled());
    EXPECT_FALSE(fs::exists(f.excerpt)); // a preview of a new file creates nothing

    // Play runs in the background; Done stops it and ends the dialog.
    WriteCounting(f.excerpt, 10.0);
    // Shown so the test can see that Done hides it.
    f.dialog.show();
    Click(f.dialog.Control(CExcerptDialog::kPlayId));
    // Play returns at once while the sound keeps playing.
    EXPECT_TRUE(f.dialog.IsSoundPlaying());
    Click(f.dialog.Control(CExcerptDialog::kDoneId));
    EXPECT_FALSE(f.dialog.IsSoundPlaying());
    EXPECT_FALSE(f.dialog.isVisible());
    // The excerpt path can still be read after Done.
    EXPECT_EQ(f.dialog.ExcerptFile(), Q(f.excerpt));
}

TEST(ExcerptDialogTest, ClosingDuringAPreviewEndsItFirst)
{
    auto f = std::make_unique<Fixture>(1.0, 0, 20);
    Click(f->Box(CExcerptDialog::kCreateId));
    Click(f->dialog.Control(CExcerptDialog::kPreviewId));
    ASSERT_TRUE(PumpUntil([&] { return f->dialog.IsSoundPlaying(); }, 10000));
    // No assertion follows; the test passes if destroying the dialog during playback returns
    // without crashing or hanging.
    f.reset(); // the dialog goes while its worker plays
}
