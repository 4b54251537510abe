#pragma once
#include "display/ui/SkinDialog.h"
#include "files/AudioFormat.h"

class IMessageSink;
class QComboBox;
class QLineEdit;

// "Recording Format Selection": edits the six values of a recording format (encode type, bits,
// channel code, sample rate, MP3 bit rate and quality). The caller loads a format, runs the
// dialog modally and, after OK, builds its format from Values(). GUI thread.
class CRecordingFormatDialog : public CSkinDialog
{
    Q_OBJECT
public:
    static constexpr int kEncodeFormat = 1000;
    static constexpr int kBitResolution = 1001;
    static constexpr int kChannels = 1002;
    static constexpr int kBitRate = 1003;
    static constexpr int kQuality = 1004;
    static constexpr int kCustomRate = 1005;
    static constexpr int kSampleRate = 1006;
    static constexpr int kCustomIndex = 5;
    static constexpr int kJointStereo = 18;
    // Rates the recorder, the converter and the saved formats list accept.
    static constexpr int kMinRate = 1000;
    static constexpr int kMaxRate = 384000;
    static constexpr const char* kRateMessage =
        "Please enter a custom sample rate\r\nfrom 1000 to 384000 Hz.";

    struct Values
    {
        int encodeType = 0;
        int bits = 16;
        int channels = 2;
        int sampleRate = 44100;
        int kbps = 256;
        int quality = 5;
    };

    // messages: where a refused OK is explained (null: a message box).
    explicit CRecordingFormatDialog(QWidget* parent = nullptr, IMessageSink* messages = nullptr);

    // Copies the format's six values into the dialog and shows them.
    void Load(const CAudioFormat& format);
    // The dialog's values (after OK the channel code of joint stereo is 18).
    const Values& GetValues() const { return values_; }
    // The format of the values: block align = (channels & 3) × bits / 8, texts rebuilt.
    CAudioFormat Format() const;

    // OK: refuses a custom rate the engines cannot use, else closes with the values.
    void accept() override;

private:
    void Refresh();
    void OnEncode(int index);
    void OnBits(int index);
    void OnChannels(int index);
    void OnBitRate(int index);
    void OnQuality(int index);
    void OnSampleRate(int index);
    void OnCustomText(const QString& text);

    IMessageSink* messages_;
    Values values_;
    QComboBox* encode_;
    QComboBox* bits_;
    QComboBox* channels_;
    QComboBox* bitRate_;
    QComboBox* quality_;
    QComboBox* rate_;
    QLineEdit* custom_;
};
