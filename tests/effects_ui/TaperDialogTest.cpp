/*
 * Checks CTaperDialog against the taper tool it drives. The tests set the tick boxes and sliders
 * by control id, press Begin, and wait for the job. They then compare the file with a
 * byte-for-byte copy on which CTaperEffect ran with the same settings. Refusals must end the
 * dialog as Rejected, report exactly one message and leave the file's bytes as they were. The ids
 * pair up as lead-in (box 1042, slider 1041), lead-out (1044, 1043) and added silence (1046,
 * 1045), as the Begin test's settings show.
 */
#include "effects/ui/TaperDialog.h"
#include "EffectTestUtil.h"
#include "EffectsUiSupport.h"
#include "TempDir.h"
#include "display/ui/SkinCheckBox.h"
#include "effects/TaperEffect.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
bool WriteLevel(const std::string& path, double seconds, int rate = 8000)
{
    // Stereo at a steady ±0.3 with a small ripple that repeats every seven frames; 6 s at 8 kHz
    // gives 48000 frames.
    return WriteSignal(path, 2, rate, 16, static_cast<uint32_t>(seconds * rate),
                       [](uint32_t i, int c) { return (c ? -0.3 : 0.3) + 0.001 * (i % 7); });
}

CSkinCheckBox* Check(CTaperDialog& d, int id)
{
    // The cast is not checked, so the id must belong to a check box.
    return static_cast<CSkinCheckBox*>(d.Control(id));
}
QSlider* Slider(CTaperDialog& d, int id)
{
    return static_cast<QSlider*>(d.Control(id));
}
} // namespace

TEST(TaperDialogTest, OpensWithEveryStepTickedAtItsDefaultLength)
{
    CRecordingMessageSink sink;
    CTaperDialog d(nullptr, &sink, "x.wav");
    EXPECT_EQ(d.windowTitle(), "Taper Ends of Working File");
    struct Row
    {
        int check, slider, low, high, value;
    };
    // The lead-in slider runs from 10 to 1000 ms and starts at 50; the lead-out and silence
    // sliders run from 1000 to 4000 ms and start at 2000.
    for (const Row& r : {Row{1042, 1041, 10, 1000, 50}, Row{1044, 1043, 1000, 4000, 2000},
                         Row{1046, 1045, 1000, 4000, 2000}})
    {
        SCOPED_TRACE(r.check);
        EXPECT_EQ(Check(d, r.check)->GetCheck(), 1);
        EXPECT_EQ(Slider(d, r.slider)->minimum(), r.low);
        EXPECT_EQ(Slider(d, r.slider)->maximum(), r.high);
        EXPECT_EQ(Slider(d, r.slider)->value(), r.value);
    }
}

// Begin tapers the file as the tool does with the same settings, and ends with OK.
TEST(TaperDialogTest, BeginTapersTheFileLikeTheTool)
{
    struct Row
    {
        const char* name;
        bool in, out, silence;
        int inMs, outMs, silenceMs;
    };
    const Row rows[] = {
        {"defaults", true, true, true, 50, 2000, 2000},
        {"lead-in only, long", true, false, false, 1000, 2000, 2000},
        {"fade-out and short silence", false, true, true, 50, 1000, 1000},
        {"nothing ticked", false, false, false, 50, 2000, 2000},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string file = dir.File("w.wav"), copy = dir.File("copy.wav");
        // 6 s is above the dialog's 5-second minimum.
        ASSERT_TRUE(WriteLevel(file, 6.0));
        // The copy is taken before the dialog touches the file, so the tool starts from the same
        // bytes.
        std::filesystem::copy_file(file, copy);
        CRecordingMessageSink sink;
        CTaperDialog d(nullptr, &sink, Q(file));
        // Every box opens ticked, so one click unticks it.
        if (!row.in) Click(Check(d, 1042));
        if (!row.out) Click(Check(d, 1044));
        if (!row.silence) Click(Check(d, 1046));
        // Values are set even for unticked steps, so the tool gets the same millisecond values.
        Slider(d, 1041)->setValue(row.inMs);
        Slider(d, 1043)->setValue(row.outMs);
        Slider(d, 1045)->setValue(row.silenceMs);
        Click(d.Control(CTaperDialog::kBeginId));
        d.WaitForJob();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(sink.Texts().empty());
        EXPECT_EQ(d.windowTitle(), "Taper Ends of Working File");

        CTaperEffect tool;
        tool.file = copy;
        tool.leadIn = row.in;
        tool.leadOut = row.out;
        tool.addSilence = row.silence;
        tool.leadInMs = row.inMs;
        tool.leadOutMs = row.outMs;
        tool.silenceMs = row.silenceMs;
        // The tool must finish as kEffectDone; the byte comparison then shows the dialog wrote
        // exactly what the tool writes.
        ASSERT_EQ(tool.Run({}), kEffectDone);
        EXPECT_TRUE(Bytes(file) == Bytes(copy));
    }
}

TEST(TaperDialogTest, RefusalsEndWithCancelAndLeaveTheFile)
{
    struct Row
    {
        const char* name;
        double seconds; // 0: no file
        const char* message;
    };
    const Row rows[] = {
        {"missing file", 0, "Could not open the input WAVE file."},
        {"4.9 seconds", 4.9,
         "To perform this operation, the WAVE file \nmust be at least 5 seconds in length."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string file = dir.File("w.wav");
        // With 0 seconds no file is written, so before is empty.
        if (row.seconds > 0)
        {
            ASSERT_TRUE(WriteLevel(file, row.seconds));
        }
        const QByteArray before = Bytes(file);
        CRecordingMessageSink sink;
        CTaperDialog d(nullptr, &sink, Q(file));
        Click(d.Control(CTaperDialog::kBeginId));
        d.WaitForJob();
        // A refusal ends the dialog as if it had been cancelled.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(sink.Texts(), std::vector<std::string>{row.message});
        EXPECT_TRUE(Bytes(file) == before);
    }
}
