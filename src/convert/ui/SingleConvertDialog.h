#pragma once
#include "display/ui/SkinDialog.h"
#include "files/AudioFormat.h"

#include <string>

class IMessageSink;

// "Format Conversion: Single File": examines one input (by default the main window's current
// file), proposes an output name, folder and format, and converts through "Converting File...".
class CSingleConvertDialog : public CSkinDialog
{
    Q_OBJECT
public:
    enum Ids
    {
        kBegin = 1,
        kCancel = 2,
        kChoose = 3,
        kInputBrowse = 4,
        kOutputBrowse = 5,
        kChange = 6,
        kOutputName = 1079,
        kInputFolder = 1080,
        kInputInfo = 1081,
        kSameFolder = 1082,
        kOutputFormat = 1083,
        kOutputFolder = 1084,
        kInputName = 1085,
    };
    enum InputClass
    {
        kClassWave = 0,
        kClassMp3 = 1,
        kClassAac = 2,
    };
    static constexpr const char* kUnreadable =
        "Unreadable input file.\r\n\r\nThe input file is in an unknown format,\r\nunreadable, or "
        "corrupted.\r\n";
    static constexpr const char* kBothMp3 =
        "Sorry, but only one of the files,\r\nINPUT or OUTPUT, may be of MP3 type.";
    // Followed by the path; shown instead of converting a file onto itself.
    static constexpr const char* kOutputIsInput = "The output file is the input file:\r\n";

    CSingleConvertDialog(QWidget* parent, IMessageSink* messages, const std::string& input,
                         const std::string& defaultFolder, const ToolDialogHooks& hooks = {});

    // Examines the input path; after opening and after the input "Browse...".
    void UpdateInput();
    // Refreshes the output side; after the check box, the output "Browse..." and "Choose...".
    void UpdateOutput();

    const std::string& InputPath() const { return inputPath_; }
    const std::string& OutputPath() const { return outputPath_; }
    const CAudioFormat& OutputFormat() const { return outputFormat_; }
    int InputClassOf() const { return inputClass_; }
    // The result code of the conversion "Begin Conversion" ran; -1 before one ran.
    int ConversionResult() const { return conversionResult_; }

    // The buttons' actions, also for tests.
    void OnInputBrowse();
    void OnOutputBrowse();
    void OnChange();
    void OnChoose();
    void OnSameFolder();
    // Runs "Converting File..." modally and closes this dialog with OK. An output that is
    // the input itself is refused with kOutputIsInput and the dialog stays open.
    void OnBegin();

private:
    void ShowOutput();
    void RebuildOutputPath();

    IMessageSink* messages_;
    std::string inputPath_;
    std::string inputName_;
    std::string inputFolder_;
    std::string outputName_;
    std::string outputFolder_;
    std::string outputPath_;
    int inputClass_ = kClassWave;
    CAudioFormat outputFormat_;
    int conversionResult_ = -1;
};
