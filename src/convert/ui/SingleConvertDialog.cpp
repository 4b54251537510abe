/*
 * Builds the single-file conversion form and keeps its fields in step with member strings.
 * UpdateInput splits the input path, opens it with CAudioFile to describe it, and proposes an
 * output: WAVE for MP3 input, MP3 for anything else. ShowOutput pushes outputName_, outputFolder_
 * and the format description into the fields. outputPath_ is rebuilt from outputFolder_ and
 * outputName_ after those change, and typing in the output fields updates the members through
 * textEdited. OnBegin refuses an output that is the input file; otherwise it runs CConvertDialog
 * modally and keeps its result.
 */
#include "convert/ui/SingleConvertDialog.h"

#include "convert/FileConverter.h"
#include "convert/ui/ConvertDialog.h"
#include "core/MessageSink.h"
#include "display/ui/SkinButton.h"
#include "display/ui/SkinCheckBox.h"
#include "files/AudioFile.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstdio>
#include <filesystem>

namespace
{
constexpr const char* kBoxCaption = "Tessaro";
constexpr size_t kShortestInput = 3; // a drive root and no file, as the classic dialog saw it

std::string Printf(const char* pattern, auto... args)
{
    // Text longer than 511 characters is truncated by snprintf; the info texts stay well under
    // this.
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Name and folder (with its separator) of a path.
void SplitPath(const std::string& path, std::string& folder, std::string& name)
{
    // Only '/' separates: "a/b/c.wav" gives folder "a/b/" and name "c.wav", and a path with no
    // slash gives an empty folder and the whole path as name.
    const size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BaseName(const std::string& path)
{
    std::string folder, name;
    SplitPath(path, folder, name);
    // Only the last dot counts ("x.tar.gz" gives "x.tar"); a name like ".wav" is kept whole
    // instead of becoming empty.
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
} // namespace

CSingleConvertDialog::CSingleConvertDialog(QWidget* parent, IMessageSink* messages,
                                           const std::string& input,
                                           const std::string& defaultFolder,
                                           const ToolDialogHooks& hooks)
    : CSkinDialog(parent, QStringLiteral("Format Conversion: Single File"), 362, 198),
      messages_(messages), inputPath_(input), outputFolder_(WithSeparator(defaultFolder))
{
    setObjectName(QStringLiteral("d149"));
    // The hooks are stored here, before any button that opens a chooser can be clicked.
    hooks_ = hooks;
    SetDefaultButton(0);

    AddPanel(5, 4, 352, 86, QStringLiteral("Input"));
    AddLabel("Input Filename:", 12, 16, 80, 9);
    AddField(kInputName, 12, 26, 150, 12);
    AddButton(kInputBrowse, "Browse...", 166, 26, 42, 12);
    AddLabel("Located At (Path):", 12, 44, 80, 9);
    AddField(kInputFolder, 12, 54, 196, 12);
    AddLabel("Input File Format Information:", 216, 16, 130, 9);
    AddTextBox(kInputInfo, 216, 26, 134, 56);

    AddPanel(5, 94, 352, 80, QStringLiteral("Output"));
    AddLabel("Output Filename:", 12, 106, 80, 9);
    AddEdit(kOutputName, 12, 116, 150, 12);
    AddButton(kOutputBrowse, "Browse...", 166, 116, 42, 12);
    AddCheck(kSameFolder, "Write to same folder as original file", 12, 132, 196, 10);
    AddLabel("Located At (Path):", 12, 144, 80, 9);
    AddEdit(kOutputFolder, 12, 154, 150, 12);
    AddButton(kChange, "Change...", 166, 154, 42, 12);
    AddLabel("Output File Format Information:", 216, 106, 130, 9);
    AddTextBox(kOutputFormat, 216, 116, 134, 34);
    AddButton(kChoose, "Choose...", 308, 154, 42, 12);

    AddButton(kBegin, "Begin Conversion", 222, 180, 74, 14, 2);
    AddButton(kCancel, "Cancel", 302, 180, 55, 14);

    // Checked by default, so the UpdateInput below replaces the default folder with the input's
    // own folder.
    Check(kSameFolder)->SetCheck(1);
    if (!CanChooseFormat())
    {
        Button(kChoose)->setEnabled(false);
        Button(kChoose)->setToolTip(QStringLiteral("The format dialog is not available"));
    }

    connect(Button(kInputBrowse), &QAbstractButton::clicked, this,
            &CSingleConvertDialog::OnInputBrowse);
    connect(Button(kOutputBrowse), &QAbstractButton::clicked, this,
            &CSingleConvertDialog::OnOutputBrowse);
    connect(Button(kChange), &QAbstractButton::clicked, this, &CSingleConvertDialog::OnChange);
    connect(Button(kChoose), &QAbstractButton::clicked, this, &CSingleConvertDialog::OnChoose);
    connect(Check(kSameFolder), &QAbstractButton::clicked, this,
            &CSingleConvertDialog::OnSameFolder);
    connect(Button(kBegin), &QAbstractButton::clicked, this, &CSingleConvertDialog::OnBegin);
    connect(Button(kCancel), &QAbstractButton::clicked, this, &QDialog::reject);
    // Typing (not our own updates) in the output name and folder.
    connect(Edit(kOutputName), &QLineEdit::textEdited, this,
            [this](const QString& text)
            {
                outputName_ = text.toStdString();
                RebuildOutputPath();
            });
    connect(Edit(kOutputFolder), &QLineEdit::textEdited, this,
            [this](const QString& text)
            {
                // Typing a folder unchecks same-folder, so a later UpdateOutput does not overwrite
                // the typed folder with the input folder.
                Check(kSameFolder)->SetCheck(0);
                outputFolder_ = text.toStdString();
                RebuildOutputPath();
            });

    // Fills the input fields and proposes the first output from the path given.
    UpdateInput();
}

void CSingleConvertDialog::RebuildOutputPath()
{
    // No separator is added here. Values from WithSeparator and SplitPath already end in '/', but
    // a folder typed into the field is used exactly as typed.
    outputPath_ = outputFolder_ + outputName_;
}

void CSingleConvertDialog::ShowOutput()
{
    TextBox(kOutputFormat)->setPlainText(Q(outputFormat_.GetDescription()));
    Edit(kOutputName)->setText(Q(outputName_));
    Edit(kOutputFolder)->setText(Q(outputFolder_));
    RebuildOutputPath();
}

void CSingleConvertDialog::UpdateInput()
{
    // A path of kShortestInput characters or fewer leaves every field and member as it was.
    if (inputPath_.size() <= kShortestInput) return;
    SplitPath(inputPath_, inputFolder_, inputName_);
    Edit(kInputName)->setText(Q(inputName_));
    Edit(kInputFolder)->setText(Q(inputFolder_));
    if (Check(kSameFolder)->GetCheck()) outputFolder_ = inputFolder_;

    const std::string base = BaseName(inputPath_);
    CAudioFile in;
    // A nonzero Open result means unreadable. The output name becomes the bare base with no
    // extension, while the previous outputFormat_ and inputClass_ are kept.
    if (in.Open(inputPath_, MODE_WAVE_READ) != 0)
    {
        TextBox(kInputInfo)->setPlainText(Plain(kUnreadable));
        outputName_ = base;
        ShowOutput();
        return;
    }
    const WaveFormatBlock f = in.GetFormat();
    const int channels = f.channels;
    const int bits = f.bitsPerSample;
    const int rate = static_cast<int>(f.samplesPerSec);
    // Durations are truncated to whole seconds for the info text.
    const int seconds = static_cast<int>(in.GetDurationSeconds());
    // An MP3 output of the input's rate and channels; for the classes that are not MP3.
    auto mp3Output = [&]
    {
        // A 16-bit MP3 whose blockAlign is (channels & 3) * 2, so stereo gives 4 and mono gives 2;
        // the other arguments are passed as they stand.
        outputFormat_ =
            CAudioFormat(CAudioFormat::ENCODE_MP3, channels, 16, (channels & 3) * 2, rate, 5, 128);
        outputName_ = base + ".mp3";
    };
    std::string info;
    switch (in.GetMode())
    {
    // MP3 input becomes WAVE output with the same channels, bits and rate; other fields of
    // outputFormat_ keep their earlier values. The bit rate is shown in kbps, so 128000 becomes
    // 128.
    case MODE_MP3_READ:
        info = Printf("MP3 Format, %d Channels,\r\n%d Bit resolution,\r\n%d Samples/Second,\r\nBit "
                      "Rate = %d kbps,\r\nPlay time: %d seconds",
                      channels, bits, rate, static_cast<int>(in.GetBitRate() / 1000), seconds);
        inputClass_ = kClassMp3;
        outputName_ = base + ".wav";
        outputFormat_.encodeType = CAudioFormat::ENCODE_WAVE;
        outputFormat_.channels = channels;
        outputFormat_.bitsPerSample = bits;
        outputFormat_.sampleRate = rate;
        // For example, stereo 16-bit gives (2 & 3) * 16 / 8 = 4 bytes per frame.
        outputFormat_.blockAlign = (channels & 3) * bits / 8;
        outputFormat_.UpdateText();
        break;
    // AAC and MP4 share one description and kClassAac; only the name printed differs, taken from
    // GetMode.
    case MODE_AAC_READ:
    case MODE_MP4_READ:
        info = Printf("%s Format,\r\n%d Channels,\r\n%d Bit resolution,\r\n%d "
                      "Samples/Second,\r\nPlay time: %d seconds",
                      in.GetMode() == MODE_AAC_READ ? "AAC" : "MP4", channels, bits, rate, seconds);
        inputClass_ = kClassAac;
        mp3Output();
        break;
    // Any other mode, WAVE included, is described as PCM/WAVE.
    default:
        info = Printf("PCM/WAVE Format,\r\n%d Channels,\r\n%d Bit resolution,\r\n%d "
                      "Samples/Second,\r\nPlay time: %d seconds",
                      channels, bits, rate, seconds);
        inputClass_ = kClassWave;
        mp3Output();
        break;
    }
    TextBox(kInputInfo)->setPlainText(Plain(info));
    ShowOutput();
}

void CSingleConvertDialog::UpdateOutput()
{
    Edit(kInputName)->setText(Q(inputName_));
    Edit(kInputFolder)->setText(Q(inputFolder_));
    // Only when the box is checked is the folder reset to the input's; when it is unchecked, the
    // current folder stands.
    if (Check(kSameFolder)->GetCheck()) outputFolder_ = inputFolder_;
    // The stem comes from the current outputPath_, so a name the user picked keeps its stem:
    // "/x/take.wav" with an MP3 format gives "take.mp3". Any encode type other than MP3 gets
    // ".wav".
    outputName_ = BaseName(outputPath_) +
                  (outputFormat_.encodeType == CAudioFormat::ENCODE_MP3 ? ".mp3" : ".wav");
    ShowOutput();
}

void CSingleConvertDialog::OnInputBrowse()
{
    // Opened in open mode; a cancelled chooser returns nothing, and the dialog is left unchanged.
    const auto chosen = ChooseFile(inputPath_, false);
    if (!chosen) return;
    inputPath_ = *chosen;
    UpdateInput();
}

void CSingleConvertDialog::OnOutputBrowse()
{
    const auto chosen = ChooseFile(outputPath_, true);
    if (!chosen) return;
    // Setting outputPath_ first lets UpdateOutput take the picked stem. The picked extension is
    // then replaced to match the format, so "/m/a.wav" with MP3 becomes "/m/a.mp3".
    outputPath_ = *chosen;
    // The folder the user picked is where the output goes.
    std::string name;
    SplitPath(*chosen, outputFolder_, name);
    // This must come before UpdateOutput; otherwise UpdateOutput would put the input folder back
    // in place of the picked one.
    Check(kSameFolder)->SetCheck(0);
    UpdateOutput();
}

void CSingleConvertDialog::OnChange()
{
    const auto chosen = ChooseFolder(outputFolder_);
    if (!chosen) return;
    // The separator makes outputFolder_ + outputName_ a valid path. The box is unchecked so that a
    // later UpdateOutput keeps this folder.
    outputFolder_ = WithSeparator(*chosen);
    Edit(kOutputFolder)->setText(Q(outputFolder_));
    RebuildOutputPath();
    Check(kSameFolder)->SetCheck(0);
}

void CSingleConvertDialog::OnChoose()
{
    // Working on a copy means that a cancel or a refusal leaves outputFormat_ as it was.
    CAudioFormat chosen = outputFormat_;
    if (!ChooseFormat(chosen)) return;
    // inputClass_ comes from the last readable input, so MP3 to MP3 is refused with kBothMp3 and
    // the format stays unchanged.
    if (chosen.encodeType == CAudioFormat::ENCODE_MP3 && inputClass_ == kClassMp3)
    {
        if (messages_) messages_->MessageBox(kBothMp3, kBoxCaption);
        return;
    }
    // blockAlign is recomputed from the chosen channels and bits; stereo 24-bit gives 2 * 24 / 8 =
    // 6.
    chosen.blockAlign = (chosen.channels & 3) * chosen.bitsPerSample / 8;
    chosen.UpdateText();
    chosen.UpdateDescription();
    outputFormat_ = chosen;
    UpdateOutput();
}

void CSingleConvertDialog::OnSameFolder()
{
    UpdateOutput();
}

void CSingleConvertDialog::OnBegin()
{
    // Converting a file onto itself would read what it is overwriting: the engine cannot open
    // such an output, and the user should hear why.
    std::error_code ec;
    // The error_code overload does not throw: when the output does not yet exist, ec is set and
    // the check lets the conversion go ahead.
    if (std::filesystem::equivalent(inputPath_, outputPath_, ec) && !ec)
    {
        // The result is recorded even though the dialog stays open for another try.
        conversionResult_ = CONVERT_CANT_OPEN_OUTPUT;
        if (messages_)
            messages_->ErrorDialog(kOutputIsInput + outputPath_, CFileConverter::kErrorCaption,
                                   CFileConverter::kErrorSeconds);
        return;
    }
    // exec blocks until the progress dialog closes itself; this dialog then closes with OK
    // whatever code it reports.
    CConvertDialog progress(this, messages_, inputPath_, outputPath_, outputFormat_);
    progress.exec();
    conversionResult_ = progress.ResultCode();
    accept();
}
