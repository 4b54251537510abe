/*
 * Exercises CExcerptTool. Callers set a working file, an excerpt file, in and out points in
 * seconds, and whether to create the excerpt file. Start copies the stretch, reports through the
 * sink, and returns a summary built from count. The tests check exact sample copies, appending,
 * format mismatches, and the cross-fade and empty-name cases. They also cover PreviewTransition,
 * which plays a temporary joined file, the bounds kept by FineTune, and refusal of points that
 * give no stretch.
 */
#include "effects/ExcerptTool.h"

#include "EffectTestUtil.h"
#include "TempDir.h"
#include "WaveFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// 16-bit stereo: left counts frames (mod 32768), right is its negative, so any offset shows.
bool WriteCounting(const std::string& path, uint32_t frames, int rate = 44100, int channels = 2)
{
    // Left holds i % 32768 / 32767 and right its negative, so a copy shifted by even one frame no
    // longer matches.
    return WriteSignal(path, channels, rate, 16, frames,
                       [](uint32_t i, int c)
                       {
                           const double v = (i % 32768) / 32767.0;
                           return c == 0 ? v : -v;
                       });
}

struct Recorder
{
    CRecordingMessageSink sink;
    EffectCallbacks cb;
    // The callbacks point at this object's own sink, so messages from a run collect in
    // Recorder::sink.
    Recorder() { cb.sink = &sink; }
};
} // namespace

TEST(ExcerptToolTest, CreatesAndAppendsExactlyTheMarkedStretch)
{
    CTempDir dir;
    ASSERT_TRUE(WriteCounting(dir.File("work.wav"), 20 * 44100));
    const Signal work = ReadSignal(dir.File("work.wav"));

    CExcerptTool tool;
    tool.workingFile = dir.File("work.wav");
    tool.excerptFile = dir.File("ex.wav");
    tool.inPoint = 10;
    tool.outPoint = 11;
    tool.createNew = true;
    Recorder run;
    // The summary counts successful runs, so the first run reports 1.
    EXPECT_EQ(tool.Start(run.cb), "1 Excerpts performed.");
    // After a successful create, later runs append to the same excerpt file.
    EXPECT_FALSE(tool.createNew);
    Signal ex = ReadSignal(dir.File("ex.wav"));
    ASSERT_EQ(ex.frames, 44100u); // frames 441000 up to 485099
    for (uint32_t k = 0; k < ex.frames; ++k)
    {
        ASSERT_EQ(ex.At(k, 0), work.At(441000 + k, 0)) << k;
        ASSERT_EQ(ex.At(k, 1), work.At(441000 + k, 1)) << k;
    }

    // 1.0 to 1.5 s: 22050 frames, not a whole number of copy blocks, cut at the out point.
    tool.inPoint = 1.0;
    tool.outPoint = 1.5;
    EXPECT_EQ(tool.Start(run.cb), "2 Excerpts performed.");
    ex = ReadSignal(dir.File("ex.wav"));
    ASSERT_EQ(ex.frames, 44100u + 22050u);
    // The second excerpt starts at frame 44100 of the excerpt file and must equal work frame
    // 44100, which is 1.0 s.
    EXPECT_EQ(ex.At(44100, 0), work.At(44100, 0));
    EXPECT_EQ(ex.At(ex.frames - 1, 0), work.At(44100 + 22049, 0));

    // An out point past the end copies to the end; an in point past it copies nothing.
    tool.inPoint = 19.5;
    tool.outPoint = 25;
    tool.Start(run.cb);
    tool.inPoint = 21;
    tool.outPoint = 22;
    tool.Start(run.cb);
    // 19.5 s to the end of the 20 s file adds 22050 frames, and the run from 21 to 22 adds none.
    EXPECT_EQ(ReadSignal(dir.File("ex.wav")).frames, 44100u + 22050u + 22050u);
    EXPECT_TRUE(run.sink.Texts().empty());
}

TEST(ExcerptToolTest, RefusesFormatsThatCannotShareAFile)
{
    CTempDir dir;
    ASSERT_TRUE(WriteCounting(dir.File("w44.wav"), 44100));
    ASSERT_TRUE(WriteCounting(dir.File("w22.wav"), 22050, 22050));
    ASSERT_TRUE(WriteCounting(dir.File("w48.wav"), 48000, 48000));
    ASSERT_TRUE(WriteCounting(dir.File("w32.wav"), 32000, 32000));
    // Short 48 kHz and 22050 Hz files serve as excerpt files that already exist.
    ASSERT_TRUE(WriteCounting(dir.File("x48.wav"), 4800, 48000));
    ASSERT_TRUE(WriteCounting(dir.File("x22.wav"), 2205, 22050));
    // A second 48 kHz file, so the same-format case does not reuse one the earlier row changed.
    fs::copy_file(dir.File("x48.wav"), dir.File("x48b.wav"));
    {
        std::ofstream text(dir.File("notes.wav"));
        // The text is 19 bytes long, and the last row checks that the file still has exactly that
        // size.
        text << "my notes, not audio";
    }

    struct Row
    {
        const char* name;
        std::string working;
        std::string excerpt;
        bool createNew;
        std::vector<std::string> messages;
        uint32_t excerptFrames; // afterwards, or 0 when it must not exist
    };
    const std::string mismatch = "Error: Excerpt file format doesn't match input file format.";
    // Every row expects the same summary from Start, whatever messages it sends. Where appending
    // goes through, the excerpt grows by the working file's one second; for example, 4800 + 48000
    // at 48 kHz.
    const Row rows[] = {
        {"48 kHz cannot start an excerpt file",
         dir.File("w48.wav"),
         dir.File("new48.wav"),
         true,
         {"Error: Unknown/Unsupported file format.", "Error: Failed to create output file."},
         0},
        {"44100 Hz onto 22050 Hz",
         dir.File("w44.wav"),
         dir.File("x22.wav"),
         false,
         {mismatch},
         2205},
        {"48 kHz onto 32 kHz: both unknown, formats differ",
         dir.File("w32.wav"),
         dir.File("x48.wav"),
         false,
         {mismatch},
         4800},
        {"48 kHz onto 48 kHz: both unknown, formats agree",
         dir.File("w48.wav"),
         dir.File("x48b.wav"),
         false,
         {},
         4800 + 48000},
        {"a file that is not audio is left alone",
         dir.File("w44.wav"),
         dir.File("notes.wav"),
         false,
         {"Error opening output file. Make sure it is not open\r\nor in use by another "
          "application."},
         0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CExcerptTool tool;
        tool.workingFile = row.working;
        tool.excerptFile = row.excerpt;
        tool.createNew = row.createNew;
        tool.inPoint = 0;
        tool.outPoint = 1;
        Recorder run;
        EXPECT_EQ(tool.Start(run.cb), "1 Excerpts performed.");
        EXPECT_EQ(run.sink.Texts(), row.messages);
        if (row.excerptFrames)
            EXPECT_EQ(ReadSignal(row.excerpt).frames, row.excerptFrames);
        else if (fs::path(row.excerpt).filename() == "notes.wav")
            EXPECT_EQ(fs::file_size(row.excerpt), 19u);
        else
            EXPECT_FALSE(fs::exists(row.excerpt));
    }
}

TEST(ExcerptToolTest, CrossFadeIsNotSupportedButStillCounts)
{
    CTempDir dir;
    ASSERT_TRUE(WriteCounting(dir.File("w.wav"), 44100));
    CExcerptTool tool;
    tool.workingFile = dir.File("w.wav");
    tool.excerptFile = dir.File("ex.wav");
    tool.crossFade = true;
    tool.outPoint = 1;
    Recorder run;
    EXPECT_EQ(tool.Start(run.cb), "1 Excerpts performed.");
    // Cross-fade sends one message and writes no file, yet the count still rises to 1.
    EXPECT_EQ(run.sink.Texts(), std::vector<std::string>{"Function not yet supported."});
    EXPECT_FALSE(fs::exists(dir.File("ex.wav")));
    // No excerpt name: nothing happens at all.
    tool.excerptFile.clear();
    // Without an excerpt name Start returns an empty summary and the count stays at 1.
    EXPECT_EQ(tool.Start(run.cb), "");
    EXPECT_EQ(tool.count, 1);
}

TEST(ExcerptToolTest, PreviewPlaysTheJoinFromAWorkFileThatIsThenRemoved)
{
    CTempDir dir;
    ASSERT_TRUE(WriteCounting(dir.File("w.wav"), 20 * 44100));
    ASSERT_TRUE(WriteCounting(dir.File("ex.wav"), 2 * 44100));
    struct Row
    {
        const char* name;
        double in, out;
        bool createNew;
        uint32_t playedFrames;
    };
    // The played file is the 2 s excerpt followed by at most 3 s of the piece. From 5 s to 6.5 s
    // gives 88200 + 66150 = 154350 frames. With createNew only the piece is played: 4 s.
    const Row rows[] = {
        {"2 s excerpt then 3 s of the piece", 5, 12, false, 5 * 44100},
        {"2 s excerpt then a 1.5 s piece", 5, 6.5, false, 2 * 44100 + 66150},
        {"new file: the whole piece", 5, 9, true, 4 * 44100},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CExcerptTool tool;
        tool.workingFile = dir.File("w.wav");
        tool.excerptFile = dir.File("ex.wav");
        tool.inPoint = row.in;
        tool.outPoint = row.out;
        tool.createNew = row.createNew;
        std::string played;
        uint32_t frames = 0;
        Recorder run;
        // The callback reads the file while it exists, because PreviewTransition removes it
        // afterwards.
        EXPECT_EQ(tool.PreviewTransition(run.cb,
                                         [&](const std::string& path)
                                         {
                                             played = path;
                                             frames = ReadSignal(path).frames;
                                         }),
                  kEffectDone);
        EXPECT_TRUE(run.sink.Texts().empty());
        EXPECT_EQ(frames, row.playedFrames);
        EXPECT_FALSE(played.empty());
        EXPECT_FALSE(fs::exists(played));
    }
    CExcerptTool tool;
    tool.excerptFile = dir.File("missing.wav");
    Recorder run;
    // With no working file and a missing excerpt, the preview fails before the empty callback
    // could be called.
    EXPECT_EQ(tool.PreviewTransition(run.cb, {}), kEffectInputError);
    EXPECT_EQ(run.sink.Texts(),
              std::vector<std::string>{"Error: Can't open excerpt working file."});
}

TEST(ExcerptToolTest, FineTuningKeepsTheInPointBeforeTheOutPoint)
{
    struct Row
    {
        const char* name;
        double in, out;
        int bar, code;
        double expectIn, expectOut;
    };
    // Each step moves a point by 0.01 s. A step that would bring the in point up to the out point,
    // or the out point down to the in point, is refused; for example, 1.995 + 0.01 would pass 2.0.
    // The in point going down is instead clamped at 0, for example from 0.005 to 0.0.
    const Row rows[] = {
        {"in up", 1.0, 2.0, CExcerptTool::kInBar, CExcerptTool::kLineUp, 1.01, 2.0},
        {"in up would reach out", 1.995, 2.0, CExcerptTool::kInBar, CExcerptTool::kLineUp, 1.995,
         2.0},
        {"in down", 1.0, 2.0, CExcerptTool::kInBar, CExcerptTool::kLineDown, 0.99, 2.0},
        {"in down stops at 0", 0.005, 2.0, CExcerptTool::kInBar, CExcerptTool::kLineDown, 0.0, 2.0},
        {"in down at 0", 0.0, 2.0, CExcerptTool::kInBar, CExcerptTool::kLineDown, 0.0, 2.0},
        {"out up has no limit", 1.0, 2.0, CExcerptTool::kOutBar, CExcerptTool::kLineUp, 1.0, 2.01},
        {"out down", 1.0, 2.0, CExcerptTool::kOutBar, CExcerptTool::kLineDown, 1.0, 1.99},
        {"out down blocked", 1.0, 1.005, CExcerptTool::kOutBar, CExcerptTool::kLineDown, 1.0,
         1.005},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CExcerptTool tool;
        tool.inPoint = row.in;
        tool.outPoint = row.out;
        tool.FineTune(row.bar, row.code);
        EXPECT_NEAR(tool.inPoint, row.expectIn, 1e-9);
        EXPECT_NEAR(tool.outPoint, row.expectOut, 1e-9);
    }
    // Points are shown with two decimals, right-aligned in seven characters.
    EXPECT_EQ(CExcerptTool::PointText(10), "  10.00");
}

TEST(ExcerptToolTest, PointsThatAreNoTimesOrNoStretchAreRefusedAndNotCounted)
{
    CTempDir dir;
    ASSERT_TRUE(WriteCounting(dir.File("w.wav"), 44100));
    struct Row
    {
        const char* name;
        double in, out;
    };
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // The rows cover a NaN point, an infinite out point, a zero-length stretch and an out point
    // before the in point.
    const Row rows[] = {{"both nan", nan, nan},
                        {"out nan", 0, nan},
                        {"out infinite", 0, inf},
                        {"empty stretch", 0.5, 0.5},
                        {"out before in", 0.6, 0.2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CExcerptTool tool;
        tool.workingFile = dir.File("w.wav");
        tool.excerptFile = dir.File("ex.wav");
        tool.createNew = true;
        tool.inPoint = row.in;
        tool.outPoint = row.out;
        Recorder run;
        // Each of these is refused with one message. Nothing is counted and no excerpt file is
        // created.
        EXPECT_EQ(tool.Start(run.cb), "No action completed.");
        EXPECT_EQ(tool.count, 0);
        EXPECT_EQ(run.sink.Texts(), std::vector<std::string>{
                                        "Error: The out position must lie after the in position."});
        EXPECT_FALSE(fs::exists(dir.File("ex.wav")));
    }
}
