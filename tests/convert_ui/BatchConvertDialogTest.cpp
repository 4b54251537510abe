/*
 * Drives the batch format-conversion dialog through a rig that stands in for the application. Rig
 * owns the settings, a recording message sink and a playlist. It hands the dialog callbacks that
 * count transport stops and playlist toggles, plus hooks that answer the format and folder pickers
 * without user input. The tests check the opening format view, how chosen formats and folders are
 * written back to the settings, a full batch with one unreadable file, and that Stop and Exit halt
 * a running batch without leaving output or work files behind. Running batches are awaited by
 * pumping the GUI event loop with WaitUntil.
 */
#include "convert/ui/BatchConvertDialog.h"
#include "DialogTestSupport.h"
#include "TempDir.h"
#include "app/AppSettings.h"
#include "convert/BatchConverter.h"
#include "core/MessageSink.h"
#include "display/ui/JobRunner.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Every lambda it hands out captures this, so a Rig must stay in place and outlive any dialog
// built from it; each test declares it before the dialog so it is destroyed last.
struct Rig
{
    AppSettings settings = AppSettings::Defaults();
    CRecordingMessageSink sink;
    std::vector<std::string> playlist;
    int stops = 0;
    int toggles = 0;
    // What the format hook writes into the caller's format; tests set it before calling OnChoose.
    CAudioFormat answer;
    // Returned by the folder hook as the user's pick; the hook always returns a filled optional,
    // so OnChange never sees a cancelled picker.
    std::string folderAnswer;

    CBatchConvertDialog::Context Context()
    {
        CBatchConvertDialog::Context c;
        c.settings = &settings;
        c.messages = &sink;
        // Returns a copy of the rig's playlist each time it is called, so the dialog sees whatever
        // the test has put in it by then.
        c.playlist = [this] { return playlist; };
        c.stopTransport = [this] { ++stops; };
        c.togglePlaylist = [this] { ++toggles; };
        return c;
    }
    ToolDialogHooks Hooks()
    {
        ToolDialogHooks h;
        h.chooseFormat = [this](QWidget*, CAudioFormat& f)
        {
            f = answer;
            return true;
        };
        h.chooseFolder = [this](QWidget*, const std::string&) -> std::optional<std::string>
        { return folderAnswer; };
        return h;
    }
};

// Uses isHidden rather than isVisible because most dialogs here are never shown, and Qt reports
// every child of an unshown window as not visible; isHidden reflects only an explicit hide.
bool Visible(CBatchConvertDialog& d, int id)
{
    return !d.Control(id)->isHidden();
}
} // namespace

TEST(BatchConvertDialogTest, OpensWithTheLastFormatAndTheFormatView)
{
    Rig rig;
    // Saved format text that the dialog turns into the description and extension checked below.
    rig.settings.lastBatchOutFormat = "1 2 16 4 44100 5 128";
    rig.settings.lastBatchOutPath = "/music/converted/";
    CBatchConvertDialog d(nullptr, rig.Context(), rig.Hooks());
    EXPECT_EQ(d.windowTitle(), "Format Conversion: Batch");
    // The same-folder box starts ticked even though a last output path is saved, so the edit shows
    // the placeholder while Folder() still returns the saved path.
    EXPECT_EQ(d.Edit(CBatchConvertDialog::kFolder)->text(), "[Same as original file]");
    EXPECT_EQ(d.Check(CBatchConvertDialog::kSameFolder)->GetCheck(), 1);
    EXPECT_EQ(d.Edit(CBatchConvertDialog::kFormatText)->text(), "44.1 kHz/128 Stereo Q5 MP3");
    EXPECT_EQ(d.Extension(), ".mp3");
    EXPECT_EQ(d.Folder(), "/music/converted/");
    // The format controls form the opening view; the log, progress bar and Stop belong to the
    // running view and start hidden.
    for (int id : {CBatchConvertDialog::kFormatText, CBatchConvertDialog::kFormatLabel,
                   CBatchConvertDialog::kChoose})
        EXPECT_TRUE(Visible(d, id)) << id;
    for (int id :
         {CBatchConvertDialog::kLog, CBatchConvertDialog::kProgress, CBatchConvertDialog::kStop})
        EXPECT_FALSE(Visible(d, id)) << id;
    d.Button(CBatchConvertDialog::kPlaylist)->click();
    EXPECT_EQ(rig.toggles, 1);
}

TEST(BatchConvertDialogTest, ChoicesAreKeptInTheSettings)
{
    Rig rig;
    CBatchConvertDialog d(nullptr, rig.Context(), rig.Hooks());
    // Each row gives the format the hook returns, the text it must be saved as and the extension
    // it yields: in row one the fourth saved field becomes 36, which is 18 × 16 / 8, while the
    // unknown type keeps 4 as given and gets ".UNK".
    struct Row
    {
        const char* name;
        CAudioFormat chosen;
        std::string stored, extension;
    } rows[] = {
        {"joint stereo keeps the unmasked block align", CAudioFormat(1, 18, 16, 4, 44100, 5, 192),
         "1 18 16 36 44100 5 192", ".mp3"},
        {"mono 8-bit WAVE", CAudioFormat(0, 1, 8, 0, 22050, 5, 192), "0 1 8 1 22050 5 192", ".wav"},
        {"a type the format dialog cannot give", CAudioFormat(2, 2, 16, 4, 44100, 5, 192),
         "2 2 16 4 44100 5 192", ".UNK"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        rig.answer = row.chosen;
        d.OnChoose();
        EXPECT_EQ(rig.settings.lastBatchOutFormat, row.stored);
        EXPECT_EQ(d.Extension(), row.extension);
    }
    rig.folderAnswer = "/data/out";
    // The folder hook's answer gets a trailing slash, and choosing a folder unticks the
    // same-folder box.
    d.OnChange();
    EXPECT_EQ(d.Folder(), "/data/out/");
    EXPECT_EQ(d.Edit(CBatchConvertDialog::kFolder)->text(), "/data/out/");
    EXPECT_EQ(d.Check(CBatchConvertDialog::kSameFolder)->GetCheck(), 0);
    d.Check(CBatchConvertDialog::kSameFolder)->SetCheck(1);
    // Re-ticking brings back only the placeholder text; Folder() keeps the chosen path, which
    // OnBegin stores below.
    d.OnSameFolder();
    EXPECT_EQ(d.Edit(CBatchConvertDialog::kFolder)->text(), "[Same as original file]");
    // The folder is saved when a batch begins.
    d.OnBegin();
    // The playlist is empty, so the batch finishes quickly; the event loop is pumped until
    // Running() turns false.
    ASSERT_TRUE(WaitUntil([&] { return !d.Running(); }));
    EXPECT_EQ(rig.settings.lastBatchOutPath, "/data/out/");
}

TEST(BatchConvertDialogTest, BatchOfFiveWithOneUnreadableMakesFourOutputsAndNamesTheFifth)
{
    CTempDir dir;
    Rig rig;
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
    {
        // 1.5 seconds of tone per file, enough for each MP3 to pass the 1000-byte check below.
        ASSERT_TRUE(WriteTones(dir.File(name), {1.5}));
        rig.playlist.push_back(dir.File(name));
    }
    // A text file with a .wav name: the converter cannot open it, and the batch must log it as
    // entry 5 and go on.
    std::ofstream(dir.File("e.wav")) << "garbage, not a sound file";
    rig.playlist.push_back(dir.File("e.wav"));
    rig.settings.lastBatchOutFormat = "1 2 16 4 44100 5 128";
    CBatchConvertDialog d(nullptr, rig.Context(), rig.Hooks());
    int ended = -1;
    // BatchEnded carries the batch result code; -1 marks "not yet ended" because the wait below
    // treats any non-negative code as the end.
    QObject::connect(&d, &CBatchConvertDialog::BatchEnded, [&](int r) { ended = r; });
    d.OnBegin();
    // Beginning a batch switches to the log view at once, before any file is converted.
    EXPECT_TRUE(d.LogShown());
    ASSERT_TRUE(WaitUntil([&] { return ended >= 0; }));
    EXPECT_EQ(ended, CBatchConverter::kBatchDone);
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
        EXPECT_GT(std::filesystem::file_size(dir.File(name)), 1000u) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("e.mp3")));
    const std::string log = d.LogText().toStdString();
    // The failure line gives the file's 1-based place in the playlist, the input and output names,
    // a two-digit code and the reason.
    EXPECT_NE(log.find("[5] e.wav => e.mp3: 01 Couldn't open input file.\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("5 Files submitted, 4 conversions completed."), std::string::npos) << log;
    // The progress bar stands at 1000 once every file has been handled.
    EXPECT_EQ(d.Progress(CBatchConvertDialog::kProgress)->value(), 1000);
    // Transport is stopped once for the whole batch, not once per file.
    EXPECT_EQ(rig.stops, 1);
    // Per-file failures go to the log only, not to the message sink.
    EXPECT_TRUE(rig.sink.Entries().empty());
    // Finished: the stop button goes back to the format view.
    d.OnStop();
    EXPECT_FALSE(d.LogShown());
    EXPECT_TRUE(Visible(d, CBatchConvertDialog::kChoose));
}

TEST(BatchConvertDialogTest, StopHaltsTheWholeBatchWithinASecond)
{
    CTempDir dir;
    Rig rig;
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
    {
        // Sixty-second tones make each conversion long enough for Stop to arrive while the first
        // file is still being written.
        ASSERT_TRUE(WriteTones(dir.File(name), {60}));
        rig.playlist.push_back(dir.File(name));
    }
    rig.settings.lastBatchOutFormat = "1 2 16 4 22050 5 128";
    CBatchConvertDialog d(nullptr, rig.Context(), rig.Hooks());
    d.OnBegin();
    // Waits until the first file's log line appears, so Stop hits a conversion in progress.
    ASSERT_TRUE(WaitUntil([&] { return d.LogText().contains(QStringLiteral("[1] a.wav")); }));
    QElapsedTimer t;
    t.start();
    d.OnStop();
    // OnStop returns only after the worker has halted, so Running() is already false once it
    // returns.
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_FALSE(d.Running());
    const std::string log = d.LogText().toStdString();
    // 33 is the length of the expected halt line with its leading newline, so that line must be
    // the very end of the log; no summary and no second file follow it.
    EXPECT_EQ(log.substr(log.size() - 33), "\n** Conversion halted by user. **") << log;
    EXPECT_EQ(log.find("Summary"), std::string::npos);
    EXPECT_EQ(log.find("[2]"), std::string::npos);
    // The half-written output and its work file are both removed.
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.mp3")));
    EXPECT_EQ(PartFilesIn(dir.Path()), 0);
}

TEST(BatchConvertDialogTest, ExitStopsARunningBatch)
{
    CTempDir dir;
    Rig rig;
    ASSERT_TRUE(WriteTones(dir.File("a.wav"), {60}));
    rig.playlist = {dir.File("a.wav")};
    rig.settings.lastBatchOutFormat = "1 2 16 4 22050 5 128";
    CBatchConvertDialog d(nullptr, rig.Context(), rig.Hooks());
    d.show();
    d.OnBegin();
    ASSERT_TRUE(d.Running());
    // Exit on a running batch stops it before the dialog closes, and the close counts as a
    // rejection.
    d.Button(CBatchConvertDialog::kExit)->click();
    EXPECT_FALSE(d.Running());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.mp3")));
    EXPECT_EQ(PartFilesIn(dir.Path()), 0);
}
