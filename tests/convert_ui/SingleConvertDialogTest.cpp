/*
 * Checks the single-file conversion dialog and the progress dialog it runs. CSingleConvertDialog
 * is built from an input path and a fallback folder. It reads the input to propose an output name,
 * format and folder, and hooks stand in for its format and folder pickers; OnBegin then runs a
 * conversion to completion. Results are compared byte for byte with the command-line tool, whose
 * MP3 output also serves as an input fixture. CConvertDialog is tested on its own for cancelling
 * midway and for an input that cannot be opened.
 */
#include "convert/ui/SingleConvertDialog.h"
#include "DialogTestSupport.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "convert/FileConverter.h"
#include "convert/ui/ConvertDialog.h"
#include "core/MessageSink.h"
#include "display/ui/JobRunner.h"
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
// Line-edit fields are read through Edit; when id names no line edit, Edit gives null and the
// field is read as a plain-text box instead.
QString Text(CSkinDialog& d, int id)
{
    if (auto* e = d.Edit(id)) return e->text();
    return d.TextBox(id)->toPlainText();
}

// Builds an MP3 fixture with the command-line converter, which the MP3 row below reads back as
// mono, 22050 Hz, 64 kbps; an empty result tells the caller the tool failed.
std::string Mp3Of(const std::string& wave, const std::string& mp3)
{
    // ShellQuote wraps the paths, and the format text is single-quoted so the shell passes it as
    // one argument.
    const auto r = RunCommand(std::string(TESSARO_CLI) + " convert " + ShellQuote(wave) + " " +
                              ShellQuote(mp3) + " '1 1 16 2 22050 5 64'");
    return r.exitCode == 0 ? mp3 : std::string();
}
} // namespace

TEST(SingleConvertDialogTest, ProposesAnOutputForEachKindOfInput)
{
    CTempDir dir;
    // Two seconds of mono tone at 22050 Hz, so the WAVE info and the MP3 made from it both report
    // a 2-second play time.
    ASSERT_TRUE(WriteTones(dir.File("song.wav"), {2}, 22050, 1));
    ASSERT_FALSE(Mp3Of(dir.File("song.wav"), dir.File("tune.mp3")).empty());
    std::ofstream(dir.File("noise.wav")) << "this is no audio file at all";
    // With the same-folder box ticked, both folder fields show the input's folder with a trailing
    // slash, and the /elsewhere fallback goes unused.
    const std::string folder = dir.Path() + "/";
    struct Row
    {
        const char* name;
        std::string input;
        std::string info, outputName, description;
        int inputClass;
    } rows[] = {
        {"WAVE input", dir.File("song.wav"),
         "PCM/WAVE Format,\n1 Channels,\n16 Bit resolution,\n22050 Samples/Second,\nPlay time: 2 "
         "seconds",
         "song.mp3", "22.1 kHz/128 Mono Q5 MP3", CSingleConvertDialog::kClassWave},
        {"MP3 input", dir.File("tune.mp3"),
         "MP3 Format, 1 Channels,\n16 Bit resolution,\n22050 Samples/Second,\nBit Rate = 64 "
         "kbps,\nPlay time: 2 seconds",
         "tune.wav", "22.1 kHz 16 Bit Mono WAVE", CSingleConvertDialog::kClassMp3},
        {"unreadable input", dir.File("noise.wav"),
         "Unreadable input file.\n\nThe input file is in an unknown format,\nunreadable, or "
         "corrupted.\n",
         "noise", "44.1 kHz 16 Bit Stereo WAVE", CSingleConvertDialog::kClassWave},
    };
    // A WAVE input proposes MP3 at its own rate and channels, and an MP3 input proposes 16-bit
    // WAVE. An unreadable file keeps the WAVE class with a 44.1 kHz stereo default and a name
    // stripped of its extension. None of the three posts a message.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        CSingleConvertDialog d(nullptr, &sink, row.input, "/elsewhere");
        EXPECT_EQ(d.windowTitle(), "Format Conversion: Single File");
        EXPECT_EQ(Text(d, CSingleConvertDialog::kInputInfo).toStdString(), row.info);
        EXPECT_EQ(Text(d, CSingleConvertDialog::kOutputName).toStdString(), row.outputName);
        EXPECT_EQ(Text(d, CSingleConvertDialog::kOutputFormat).toStdString(), row.description);
        EXPECT_EQ(Text(d, CSingleConvertDialog::kInputFolder).toStdString(), folder);
        EXPECT_EQ(Text(d, CSingleConvertDialog::kOutputFolder).toStdString(), folder);
        EXPECT_EQ(d.Check(CSingleConvertDialog::kSameFolder)->GetCheck(), 1);
        // OutputPath joins the output folder and name, so here it is the input's folder plus the
        // proposed name.
        EXPECT_EQ(d.OutputPath(), folder + row.outputName);
        EXPECT_EQ(d.InputClassOf(), row.inputClass);
        EXPECT_TRUE(sink.Entries().empty());
    }
}

TEST(SingleConvertDialogTest, ChoosingAFormatAndAFolder)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTones(dir.File("song.wav"), {1}, 44100, 2));
    ASSERT_FALSE(Mp3Of(dir.File("song.wav"), dir.File("tune.mp3")).empty());
    // Read by the format hook through its reference capture; each row sets it before OnChoose.
    CAudioFormat answer;
    ToolDialogHooks hooks;
    hooks.chooseFormat = [&](QWidget*, CAudioFormat& f)
    {
        f = answer;
        return true;
    };
    // Returns the folder without a trailing slash; OutputPath below still joins it to the name
    // with one.
    hooks.chooseFolder = [&](QWidget*, const std::string&) -> std::optional<std::string>
    { return dir.File("out"); };

    // A refused MP3 choice keeps the proposal, whose block align is 2. Accepted choices get a
    // block align worked out from the format: 1 for mono 8-bit in place of the 9 given, and 4 for
    // the joint stereo row in place of 0.
    struct Row
    {
        const char* name;
        std::string input;
        CAudioFormat chosen;
        std::string message, outputName;
        int blockAlign;
    } rows[] = {
        {"MP3 for an MP3 input is refused", dir.File("tune.mp3"),
         CAudioFormat(1, 2, 16, 4, 44100, 5, 128),
         "Sorry, but only one of the files,\r\nINPUT or OUTPUT, may be of MP3 type.", "tune.wav",
         2},
        {"WAVE for a WAVE input", dir.File("song.wav"), CAudioFormat(0, 1, 8, 9, 11025, 5, 192), "",
         "song.wav", 1},
        {"joint stereo MP3 masks the channel code", dir.File("song.wav"),
         CAudioFormat(1, 18, 16, 0, 44100, 3, 192), "", "song.mp3", 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        CSingleConvertDialog d(nullptr, &sink, row.input, "/elsewhere", hooks);
        answer = row.chosen;
        d.OnChoose();
        if (row.message.empty())
        {
            EXPECT_TRUE(sink.Entries().empty());
            // An accepted choice keeps its encode type as given.
            EXPECT_EQ(d.OutputFormat().encodeType, row.chosen.encodeType);
        }
        else
        {
            // A refused choice posts exactly one message and leaves the proposed format in place.
            ASSERT_EQ(sink.Entries().size(), 1u);
            EXPECT_EQ(sink.Entries()[0].text, row.message);
        }
        EXPECT_EQ(d.OutputFormat().blockAlign, row.blockAlign);
        EXPECT_EQ(Text(d, CSingleConvertDialog::kOutputName).toStdString(), row.outputName);
    }

    // "Change..." sends the output elsewhere and unticks the box; ticking it brings it back.
    CRecordingMessageSink sink;
    CSingleConvertDialog d(nullptr, &sink, dir.File("song.wav"), "/elsewhere", hooks);
    // The folder hook's answer replaces the output folder and keeps the proposed name.
    d.OnChange();
    EXPECT_EQ(d.OutputPath(), dir.File("out/song.mp3"));
    EXPECT_EQ(d.Check(CSingleConvertDialog::kSameFolder)->GetCheck(), 0);
    d.Check(CSingleConvertDialog::kSameFolder)->SetCheck(1);
    d.OnSameFolder();
    EXPECT_EQ(d.OutputPath(), dir.File("song.mp3"));
    // Typing a folder unticks the box and is taken as it stands.
    d.Edit(CSingleConvertDialog::kOutputFolder)->setFocus();
    d.Edit(CSingleConvertDialog::kOutputFolder)->clear();
    emit d.Edit(CSingleConvertDialog::kOutputFolder)->textEdited(QStringLiteral("/typed/"));
    // The typed folder is used as given; it already ends with a slash.
    EXPECT_EQ(d.OutputPath(), "/typed/song.mp3");
    EXPECT_EQ(d.Check(CSingleConvertDialog::kSameFolder)->GetCheck(), 0);
}

TEST(SingleConvertDialogTest, ConvertsToTheSameBytesAsTheCommandLineTool)
{
    CTempDir dir;
    // Three seconds of 44.1 kHz stereo; its bytes are kept to show the conversions leave it
    // untouched.
    ASSERT_TRUE(WriteTones(dir.File("in.wav"), {3}, 44100, 2));
    const auto inputBefore = ReadFileBytes(dir.File("in.wav"));
    struct Row
    {
        const char* name;
        CAudioFormat format;
        const char* outputName;
    } rows[] = {
        {"MP3", CAudioFormat(1, 2, 16, 4, 44100, 5, 128), "in.mp3"},
        // The proposed name would be the input itself: the user types another.
        {"resampled mono 8-bit WAVE", CAudioFormat(0, 1, 8, 1, 22050, 5, 192), "small.wav"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        ToolDialogHooks hooks;
        hooks.chooseFormat = [&](QWidget*, CAudioFormat& f)
        {
            f = row.format;
            return true;
        };
        CRecordingMessageSink sink;
        // An empty fallback folder: the output goes next to the input.
        CSingleConvertDialog d(nullptr, &sink, dir.File("in.wav"), "", hooks);
        d.OnChoose();
        // Types a name through textEdited as a user would; for the MP3 row it equals the proposed
        // name.
        emit d.Edit(CSingleConvertDialog::kOutputName)->textEdited(row.outputName);
        const std::string out = dir.File(row.outputName);
        ASSERT_EQ(d.OutputPath(), out);
        d.OnBegin(); // runs "Converting File..." to the end, then closes with OK
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.ConversionResult(), CONVERT_OK);
        for (const auto& e : sink.Entries())
            ADD_FAILURE() << e.text;

        // The command-line tool gets the same format as text from GetText, so both outputs should
        // match byte for byte.
        CAudioFormat f = row.format;
        const std::string cliOut = dir.File(std::string("cli-") + row.outputName);
        const auto r =
            RunCommand(std::string(TESSARO_CLI) + " convert " + ShellQuote(dir.File("in.wav")) +
                       " " + ShellQuote(cliOut) + " '" + f.GetText() + "'");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto ours = ReadFileBytes(out);
        EXPECT_GT(ours.size(), 1000u);
        // Byte-for-byte equality shows the dialog runs the same conversion as the command-line
        // tool.
        EXPECT_TRUE(ours == ReadFileBytes(cliOut));
    }
    EXPECT_TRUE(ReadFileBytes(dir.File("in.wav")) == inputBefore);
}

TEST(SingleConvertDialogTest, AnOutputThatIsTheInputIsRefusedWithItsOwnMessage)
{
    CTempDir dir;
    ASSERT_TRUE(WriteTones(dir.File("in.wav"), {1}, 44100, 2));
    // A symbolic link gives the output a different path that still leads to the input file.
    std::filesystem::create_symlink(dir.File("in.wav"), dir.File("link.wav"));
    const auto inputBefore = ReadFileBytes(dir.File("in.wav"));
    ToolDialogHooks hooks;
    hooks.chooseFormat = [](QWidget*, CAudioFormat& f)
    {
        f = CAudioFormat(0, 1, 16, 2, 44100, 5, 192);
        return true;
    };
    // Three spellings of the input as the output: the untouched proposal, the folder with "/./"
    // appended, and the link. Each must be refused before anything is written.
    struct Row
    {
        const char* name;
        const char* folder; // typed into the output folder; empty keeps the proposed one
        const char* outputName;
    } rows[] = {
        // Left as proposed, a WAVE output of a WAVE input names the input.
        {"the proposed name", "", nullptr},
        {"the input through another spelling of its folder", "/./", "in.wav"},
        {"a link to the input", "", "link.wav"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        CSingleConvertDialog d(nullptr, &sink, dir.File("in.wav"), "", hooks);
        d.OnChoose();
        // An empty folder string leaves the proposed folder; otherwise the input's folder plus the
        // row's suffix is typed in.
        if (*row.folder)
            emit d.Edit(CSingleConvertDialog::kOutputFolder)
                ->textEdited(QString::fromStdString(dir.Path() + row.folder));
        if (row.outputName)
            emit d.Edit(CSingleConvertDialog::kOutputName)->textEdited(row.outputName);
        d.OnBegin();
        // The refusal reports CONVERT_CANT_OPEN_OUTPUT and one message that names the output path
        // under the engine's error caption.
        EXPECT_EQ(d.ConversionResult(), CONVERT_CANT_OPEN_OUTPUT);
        ASSERT_EQ(sink.Entries().size(), 1u);
        EXPECT_EQ(sink.Entries()[0].text,
                  std::string(CSingleConvertDialog::kOutputIsInput) + d.OutputPath());
        EXPECT_EQ(sink.Entries()[0].caption, CFileConverter::kErrorCaption);
        // The dialog stays open for another name.
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The input's bytes are unchanged and no work file is left behind.
        EXPECT_TRUE(ReadFileBytes(dir.File("in.wav")) == inputBefore);
        EXPECT_EQ(PartFilesIn(dir.Path()), 0);
    }
}

TEST(ConvertDialogTest, CancelMidwayRemovesThePartialOutputAndKeepsTheInput)
{
    CTempDir dir;
    // Two minutes of stereo tone, so the conversion is still running when Cancel comes.
    ASSERT_TRUE(WriteTones(dir.File("long.wav"), {120}, 44100, 2));
    const auto inputBefore = ReadFileBytes(dir.File("long.wav"));
    CRecordingMessageSink sink;
    // A rate change into MP3 goes through a work file and the encoder: a slow conversion.
    CConvertDialog d(nullptr, &sink, dir.File("long.wav"), dir.File("long.mp3"),
                     CAudioFormat(1, 2, 16, 4, 22050, 5, 128));
    EXPECT_EQ(d.windowTitle(), "Converting File...");
    EXPECT_EQ(d.TextBox(CConvertDialog::kStatusId)->toPlainText().toStdString(),
              "Converting:\nInput File: " + dir.File("long.wav") +
                  "\nOutput File: " + dir.File("long.mp3"));
    d.show();
    // Progress above zero shows the job is under way before Cancel is pressed.
    ASSERT_TRUE(WaitUntil([&] { return d.Progress(CConvertDialog::kProgressId)->value() > 0; }));
    EXPECT_TRUE(d.Job().Running());
    QElapsedTimer t;
    t.start();
    d.reject(); // the Cancel button
    // ResultCode stays negative until the job ends; the 5-second limit bounds the wait, while the
    // 1-second check measures the cancel itself.
    ASSERT_TRUE(WaitUntil([&] { return d.ResultCode() >= 0; }, 5000));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(d.ResultCode(), CONVERT_CANCELLED);
    EXPECT_FALSE(d.isVisible());
    // Cancelling removes the partial output and any work file and leaves the input as it was.
    EXPECT_FALSE(std::filesystem::exists(dir.File("long.mp3")));
    EXPECT_EQ(PartFilesIn(dir.Path()), 0);
    EXPECT_TRUE(ReadFileBytes(dir.File("long.wav")) == inputBefore);
}

TEST(ConvertDialogTest, FailureIsShownByTheEngineAndTheDialogStillCloses)
{
    CTempDir dir;
    CRecordingMessageSink sink;
    // The input does not exist; a default format is enough because the conversion fails when it
    // opens the input.
    CConvertDialog d(nullptr, &sink, dir.File("missing.wav"), dir.File("out.wav"), CAudioFormat());
    // exec runs until the dialog closes itself, and it accepts even when the conversion failed;
    // the failure is carried in ResultCode.
    EXPECT_EQ(d.exec(), QDialog::Accepted);
    EXPECT_EQ(d.ResultCode(), CONVERT_CANT_OPEN_INPUT);
    ASSERT_EQ(sink.Entries().size(), 1u);
    // The engine posts the error itself, with the input path after a CR-LF.
    EXPECT_EQ(sink.Entries()[0].text, "Couldn't open input file:\r\n" + dir.File("missing.wav"));
    EXPECT_EQ(sink.Entries()[0].caption, "File Conversion Error");
    // No output file is created when the input cannot be opened.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.wav")));
}
