/*
 * Keeps a recording format's six values in values_ and mirrors them on the dialog's combos and
 * custom-rate edit. Load and each control's handler change values_ and then call Refresh, which
 * brings the values into a combination the lists can show (WAVE, MP3 or FLAC, the bits and
 * channels each type allows, an MP3 rate taken from the list) and then sets every control from
 * them. The custom rate is read from its edit as it is typed, accept refuses a rate outside
 * kMinRate to kMaxRate, and Format builds a CAudioFormat from the values.
 */
#include "files/ui/RecordingFormatDialog.h"

#include "core/MessageSink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <algorithm>

namespace
{
// The listed sample rates and bit depths, in the order of the rate and bit lists; the rate list's
// sixth entry, Custom, has no rate here.
constexpr int kRates[] = {8000, 11025, 22050, 44100, 48000};
constexpr int kBits[] = {8, 16, 24, 32};
// The encode types in the order of the list.
constexpr int kEncodeTypes[] = {CAudioFormat::ENCODE_WAVE, CAudioFormat::ENCODE_MP3,
                                CAudioFormat::ENCODE_FLAC};
constexpr int kFlacIndex = 2;

// The leading decimal number of at most max characters of text; 0 when there is none.
int LeadingNumber(const QString& text, int max)
{
    long long n = 0;
    for (QChar c : text.left(max))
    {
        // Only ASCII digits count: isDigit also accepts other scripts' digits, which the second
        // test stops at. For example "192 kbps" gives 192 and "abc" gives 0.
        if (!c.isDigit() || c.unicode() > '9') break;
        n = n * 10 + (c.unicode() - '0');
    }
    return static_cast<int>(n); // nine digits always fit
}
} // namespace

CRecordingFormatDialog::CRecordingFormatDialog(QWidget* parent, IMessageSink* messages)
    : CSkinDialog(parent, QStringLiteral("Recording Format Selection"), 250, 121),
      messages_(messages)
{
    AddPanel(5, 6, 133, 88);
    AddLabel(QStringLiteral("Encode Format"), 11, 13, 52, 10);
    encode_ = AddCombo(kEncodeFormat, 66, 11, 66, 12,
                       {QStringLiteral("WAVE"), QStringLiteral("MP3"), QStringLiteral("FLAC")});
    AddLabel(QStringLiteral("Bit Resolution"), 11, 29, 52, 10);
    bits_ = AddCombo(kBitResolution, 66, 27, 66, 12,
                     {QStringLiteral("8 Bit"), QStringLiteral("16 Bit"), QStringLiteral("24 Bit"),
                      QStringLiteral("32 Bit")});
    AddLabel(QStringLiteral("Channels"), 11, 45, 52, 10);
    channels_ = AddCombo(
        kChannels, 66, 43, 66, 12,
        {QStringLiteral("Mono"), QStringLiteral("Stereo"), QStringLiteral("Joint Stereo")});
    AddLabel(QStringLiteral("Sample Rate"), 11, 61, 52, 10);
    rate_ = AddCombo(kSampleRate, 66, 59, 66, 12,
                     {QStringLiteral("8000"), QStringLiteral("11025"), QStringLiteral("22050"),
                      QStringLiteral("44100"), QStringLiteral("48000"), QStringLiteral("Custom")});
    AddLabel(QStringLiteral("Custom Sample Rate"), 11, 77, 52, 10);
    custom_ = AddEdit(kCustomRate, 86, 75, 46, 12, 32767);

    AddPanel(143, 6, 102, 88, QStringLiteral("MP3 Write Settings"));
    AddLabel(QStringLiteral("Bit Rate"), 150, 23, 40, 10);
    QStringList rates;
    for (int k : {8, 16, 32, 48, 64, 96, 128, 160, 192, 256, 320})
        rates << QStringLiteral("%1 kbps").arg(k);
    bitRate_ = AddCombo(kBitRate, 150, 33, 89, 12, rates);
    AddLabel(QStringLiteral("Quality"), 150, 55, 40, 10);
    quality_ = AddCombo(kQuality, 150, 65, 89, 12,
                        {QStringLiteral("1 (Highest)"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5 (Middle)"), QStringLiteral("6"),
                         QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9 (Lowest)")});

    AddOkCancel(QStringLiteral("OK"), 143, 197, 101, 48, 13);

    connect(encode_, &QComboBox::activated, this, &CRecordingFormatDialog::OnEncode);
    connect(bits_, &QComboBox::activated, this, &CRecordingFormatDialog::OnBits);
    connect(channels_, &QComboBox::activated, this, &CRecordingFormatDialog::OnChannels);
    connect(bitRate_, &QComboBox::activated, this, &CRecordingFormatDialog::OnBitRate);
    connect(quality_, &QComboBox::activated, this, &CRecordingFormatDialog::OnQuality);
    connect(rate_, &QComboBox::activated, this, &CRecordingFormatDialog::OnSampleRate);
    connect(custom_, &QLineEdit::textChanged, this, &CRecordingFormatDialog::OnCustomText);
    // Sets every control from the default Values, so the dialog shows a consistent format even
    // before a Load.
    Refresh();
}

void CRecordingFormatDialog::Load(const CAudioFormat& format)
{
    values_.encodeType = format.encodeType;
    values_.bits = format.bitsPerSample;
    values_.channels = format.channels > 3 ? 3 : format.channels; // a stored 18 shows as joint
    values_.sampleRate = format.sampleRate;
    values_.kbps = format.kbps;
    values_.quality = format.quality;
    Refresh();
}

CAudioFormat CRecordingFormatDialog::Format() const
{
    const Values& v = values_;
    // The channel code's low two bits count the channels: 18 & 3 = 2, so a 16-bit joint-stereo
    // format has a block align of 2 × 16 / 8 = 4, and mono 8-bit gives 1.
    CAudioFormat f(v.encodeType, v.channels, v.bits, (v.channels & 3) * v.bits / 8, v.sampleRate,
                   v.quality, v.kbps);
    return f;
}

void CRecordingFormatDialog::Refresh()
{
    Values& v = values_;
    // The blockers keep the setters below from calling the handlers back; setText on the custom
    // edit would otherwise run OnCustomText.
    const QSignalBlocker b1(encode_), b2(bits_), b3(channels_), b4(rate_), b5(custom_),
        b6(bitRate_), b7(quality_);
    // Recordings and conversions are WAVE, MP3 or FLAC: the value is what the list shows.
    const bool flac = v.encodeType == CAudioFormat::ENCODE_FLAC;
    // Any type other than FLAC is folded by its parity to 0 or 1, the list's first two entries: 3
    // becomes 1 and -2 becomes 0.
    if (!flac) v.encodeType = ((v.encodeType % 2) + 2) % 2;
    const bool mp3 = v.encodeType == CAudioFormat::ENCODE_MP3;
    if (mp3 && v.bits == 8) v.bits = 16;
    // FLAC holds up to 24 bits.
    if (flac && v.bits > 24) v.bits = 24;
    // Joint stereo is an MP3 mode; a WAVE or FLAC format shows, and keeps, plain stereo.
    if (!mp3 && v.channels > 2) v.channels = 2;
    encode_->setCurrentIndex(flac ? kFlacIndex : v.encodeType);
    // Any depth other than 8, 24 or 32 shows as "16 Bit".
    bits_->setCurrentIndex(v.bits == 8 ? 0 : v.bits == 24 ? 2 : v.bits == 32 ? 3 : 1);
    // Under MP3, codes 1 to 3 select Mono, Stereo and Joint Stereo. For other types channels is at
    // most 2 by now, so 1 is Mono and 2 is Stereo, while 0 gives -1, which the next line turns
    // into Mono.
    const int channelIndex = mp3 ? (v.channels - 1) % 3 : (v.channels - 1) % 2;
    channels_->setCurrentIndex(channelIndex < 0 ? 0 : channelIndex);
    custom_->setEnabled(false);
    // A rate matching none of the five listed rates selects Custom and is shown in the enabled
    // edit; 32000, for example, does this.
    int rateIndex = kCustomIndex;
    for (int i = 0; i < kCustomIndex; ++i)
        if (kRates[i] == v.sampleRate) rateIndex = i;
    rate_->setCurrentIndex(rateIndex);
    if (rateIndex == kCustomIndex)
    {
        custom_->setEnabled(true);
        custom_->setText(QString::number(v.sampleRate));
    }
    bool listed = false;
    // Finds the entry whose leading number equals kbps, so 192 selects "192 kbps"; with no match
    // the list keeps its current entry.
    for (int i = 0; i < bitRate_->count(); ++i)
        if (LeadingNumber(bitRate_->itemText(i), 9) == v.kbps)
        {
            bitRate_->setCurrentIndex(i);
            listed = true;
        }
    // An MP3 is written at the rate the list shows (a WAVE format's figure, 1411 say, is none
    // the encoder knows).
    if (mp3 && !listed) v.kbps = LeadingNumber(bitRate_->currentText(), 9);
    // A FLAC format's quality is its compression level (0 to 8), kept as it is.
    if (v.quality <= 0 && !flac) v.quality = 1;
    // Quality 1 to 9 selects entries 0 to 8, so 5 shows "5 (Middle)"; a FLAC level of 0 shows as
    // entry 0.
    quality_->setCurrentIndex(std::max(v.quality - 1, 0) % 9);
    // Bit rate and quality matter only to MP3, so they are greyed out for WAVE and FLAC.
    bitRate_->setEnabled(mp3);
    quality_->setEnabled(mp3);
}

void CRecordingFormatDialog::OnEncode(int index)
{
    // The index is clamped so that it always falls inside kEncodeTypes.
    values_.encodeType = kEncodeTypes[std::clamp(index, 0, kFlacIndex)];
    Refresh();
}

void CRecordingFormatDialog::OnBits(int index)
{
    values_.bits = kBits[std::clamp(index, 0, 3)];
    Refresh();
}

void CRecordingFormatDialog::OnChannels(int index)
{
    // Entries 0 to 2 become codes 1 to 3. WAVE is capped at stereo here, and Refresh caps FLAC the
    // same way.
    values_.channels = index + 1;
    if (values_.encodeType == CAudioFormat::ENCODE_WAVE && values_.channels > 2)
        values_.channels = 2;
    Refresh();
}

void CRecordingFormatDialog::OnBitRate(int index)
{
    // The figure is read back from the entry's text, so "320 kbps" gives 320.
    values_.kbps = LeadingNumber(bitRate_->itemText(index), 9);
    Refresh();
}

void CRecordingFormatDialog::OnQuality(int index)
{
    // Entries 0 to 8 give quality 1 to 9.
    values_.quality = index + 1;
    Refresh();
}

void CRecordingFormatDialog::OnSampleRate(int index)
{
    if (index == kCustomIndex)
    {
        // The typed rate counts; the other controls stay as they are.
        custom_->setEnabled(true);
        values_.sampleRate = LeadingNumber(custom_->text(), 9);
        custom_->setFocus();
        // Returning before Refresh keeps the list on Custom even when the typed number equals a
        // listed rate, which Refresh would select instead.
        return;
    }
    values_.sampleRate = kRates[std::clamp(index, 0, kCustomIndex - 1)];
    Refresh();
}

void CRecordingFormatDialog::OnCustomText(const QString& text)
{
    // Each edit updates the rate without a Refresh, which would rewrite the edit's text while it
    // is being typed. An empty edit gives 0, which accept then refuses.
    values_.sampleRate = LeadingNumber(text, 9);
}

void CRecordingFormatDialog::accept()
{
    // A rate of 0 or of millions of Hz would only fail later, in the recorder or a conversion.
    if (values_.sampleRate < kMinRate || values_.sampleRate > kMaxRate)
    {
        // The message box gets plain line breaks in place of the message's "\r\n".
        if (messages_)
            messages_->ErrorDialog(kRateMessage, "Error Condition", 0);
        else
            QMessageBox::warning(this, QStringLiteral("Error Condition"),
                                 QString::fromUtf8(kRateMessage)
                                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // No listed rate lies outside the range, so only a custom rate can be refused here; its
        // text is selected for retyping.
        custom_->setFocus();
        custom_->selectAll();
        return;
    }
    // After OK the values carry the stored joint-stereo code 18 rather than the list's code 3.
    if (values_.channels > 2) values_.channels = kJointStereo;
    CSkinDialog::accept();
}
