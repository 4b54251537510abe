/*
 * Checks the recording-format dialog: its default values and list texts, how Load maps a stored
 * CAudioFormat onto the lists, and how choices change what GetValues returns after accept(). It
 * also checks how Format() turns those values into an audio format. The dialog updates its values
 * only on a combo box's activated signal, so Choose sets the index and emits that signal itself.
 * Refusals go to the injected CRecordingMessageSink, which lets a test check that OK left the
 * dialog open and which text was shown.
 */
#include "files/ui/RecordingFormatDialog.h"

#include "core/MessageSink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
QComboBox* Combo(CRecordingFormatDialog& d, int id)
{
    return qobject_cast<QComboBox*>(d.Control(id));
}

// Chooses an entry as the user does (the dialog reacts to activation, not to setCurrentIndex).
void Choose(CRecordingFormatDialog& d, int id, int index)
{
    QComboBox* c = Combo(d, id);
    // setCurrentIndex alone changes only the display. The emitted activated signal is what makes
    // the dialog update its values and enabled states.
    c->setCurrentIndex(index);
    emit c->activated(index);
}

QString Shown(CRecordingFormatDialog& d, int id)
{
    return Combo(d, id)->currentText();
}

QLineEdit* Custom(CRecordingFormatDialog& d)
{
    return qobject_cast<QLineEdit*>(d.Control(CRecordingFormatDialog::kCustomRate));
}
} // namespace

TEST(RecordingFormatDialogTest, OpensWithItsDefaultsAndTheMp3SettingsDisabled)
{
    CRecordingFormatDialog d;
    EXPECT_EQ(d.windowTitle(), "Recording Format Selection");
    const auto& v = d.GetValues();
    // Encode type 0 is WAVE, the first list entry.
    EXPECT_EQ(v.encodeType, 0);
    EXPECT_EQ(v.bits, 16);
    EXPECT_EQ(v.channels, 2);
    EXPECT_EQ(v.sampleRate, 44100);
    EXPECT_EQ(v.kbps, 256);
    EXPECT_EQ(v.quality, 5);
    EXPECT_EQ(Shown(d, 1000), "WAVE");
    EXPECT_EQ(Shown(d, 1001), "16 Bit");
    EXPECT_EQ(Shown(d, 1002), "Stereo");
    EXPECT_EQ(Shown(d, 1006), "44100");
    EXPECT_EQ(Shown(d, 1003), "256 kbps");
    EXPECT_EQ(Shown(d, 1004), "5 (Middle)");
    // With WAVE chosen, the bit-rate list, the quality list and the custom-rate box are all
    // disabled.
    EXPECT_FALSE(Combo(d, 1003)->isEnabled());
    EXPECT_FALSE(Combo(d, 1004)->isEnabled());
    EXPECT_FALSE(Custom(d)->isEnabled());
    // The bit-rate list has 11 entries, and index 10 is 320 kbps, as the "bit rate and quality
    // items" row shows; quality index 8 is 9, the lowest.
    EXPECT_EQ(Combo(d, 1003)->count(), 11);
    EXPECT_EQ(Combo(d, 1004)->itemText(8), "9 (Lowest)");
    // Index 5 of the rate list is Custom, the entry that enables the custom box.
    EXPECT_EQ(Combo(d, 1006)->itemText(5), "Custom");
}

TEST(RecordingFormatDialogTest, ChoicesAndLoadedFormatsGiveTheValuesTheListShows)
{
    struct Choice
    {
        int id, index;
    };
    struct Row
    {
        const char* name;
        // The constructor arguments are encode type, channels, bits, block align, rate, quality
        // and bit rate, in the order GetText prints them.
        CAudioFormat loaded;
        // The choices are applied in order after Load, each as a user activation.
        std::vector<Choice> choices;
        // Expected after OK.
        int encodeType, bits, channels, rate, kbps, quality;
        const char* channelsShown;
    } rows[] = {
        {"MP3 chosen over 8 bits takes 16 bits",
         CAudioFormat(0, 1, 8, 1, 11025, 5, 128),
         {{1000, 1}},
         1,
         16,
         1,
         11025,
         128,
         5,
         "Mono"},
        {"joint stereo for WAVE is stereo",
         CAudioFormat(),
         {{1002, 2}},
         0,
         16,
         2,
         44100,
         192,
         5,
         "Stereo"},
        {"joint stereo for MP3 returns 18",
         CAudioFormat(1, 2, 16, 4, 44100, 5, 128),
         {{1002, 2}},
         1,
         16,
         18,
         44100,
         128,
         5,
         "Joint Stereo"},
        {"an MP3 format with 18 reopens as joint stereo",
         CAudioFormat(1, 18, 16, 4, 48000, 3, 192),
         {},
         1,
         16,
         18,
         48000,
         192,
         3,
         "Joint Stereo"},
        {"bit rate and quality items",
         CAudioFormat(1, 1, 16, 2, 22050, 5, 128),
         {{1003, 10}, {1004, 8}},
         1,
         16,
         1,
         22050,
         320,
         9,
         "Mono"},
        {"FLAC chosen over 32 bits takes 24 bits",
         CAudioFormat(0, 2, 32, 8, 48000, 5, 192),
         {{1000, 2}},
         4,
         24,
         2,
         48000,
         192,
         5,
         "Stereo"},
        {"a stored FLAC format reopens as FLAC with its level 0",
         CAudioFormat(4, 1, 16, 2, 44100, 0, 0),
         {},
         4,
         16,
         1,
         44100,
         0,
         0,
         "Mono"},
        {"joint stereo for FLAC is stereo",
         CAudioFormat(4, 2, 24, 6, 44100, 8, 0),
         {{1002, 2}},
         4,
         24,
         2,
         44100,
         0,
         8,
         "Stereo"},
        {"bits and rates by index",
         CAudioFormat(),
         {{1001, 2}, {1006, 1}},
         0,
         24,
         2,
         11025,
         192,
         5,
         "Stereo"},
        {"quality 0 shows and returns 1",
         CAudioFormat(1, 2, 16, 4, 44100, 0, 128),
         {},
         1,
         16,
         2,
         44100,
         128,
         1,
         "Stereo"},
        {"WAVE keeps an unlisted bit rate",
         CAudioFormat(0, 2, 16, 4, 44100, 5, 1411),
         {},
         0,
         16,
         2,
         44100,
         1411,
         5,
         "Stereo"},
        // The list keeps its last choice (256 at first); an MP3 takes the rate it shows.
        {"MP3 takes the shown bit rate",
         CAudioFormat(0, 2, 16, 4, 44100, 5, 1411),
         {{1000, 1}},
         1,
         16,
         2,
         44100,
         256,
         5,
         "Stereo"},
        // Joint stereo is an MP3 mode: a WAVE format never shows one channel while holding two.
        {"WAVE with 18 shows and returns stereo",
         CAudioFormat(0, 18, 16, 4, 44100, 5, 192),
         {},
         0,
         16,
         2,
         44100,
         192,
         5,
         "Stereo"},
        {"MP3 joint stereo turned into WAVE is stereo",
         CAudioFormat(1, 18, 16, 4, 44100, 5, 192),
         {{1000, 0}},
         0,
         16,
         2,
         44100,
         192,
         5,
         "Stereo"},
        // Recordings are WAVE or MP3; an AAC file's format shows and returns what the list says.
        {"AAC is offered as WAVE",
         CAudioFormat(2, 2, 16, 4, 44100, 5, 128),
         {},
         0,
         16,
         2,
         44100,
         128,
         5,
         "Stereo"},
    };
    // The rows pin down the mappings. Encode index 1 gives type 1 and raises 8 bits to 16; index 2
    // gives FLAC, type 4, and lowers 32 bits to 24. Joint stereo, channel index 2, is stored as 18
    // only for MP3 and as 2 otherwise. An MP3 quality of 0 returns as 1 while FLAC keeps level 0,
    // and AAC, type 2, reopens as WAVE.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CRecordingMessageSink sink;
        CRecordingFormatDialog d(nullptr, &sink);
        d.Load(row.loaded);
        for (const Choice& c : row.choices)
            Choose(d, c.id, c.index);
        // The channel text is checked before accept() to show that the list never displays joint
        // stereo for a format that would store two channels, or the reverse.
        EXPECT_EQ(Shown(d, 1002), row.channelsShown);
        // The bit-rate list is enabled exactly when the resulting encode type is MP3 (1); WAVE and
        // FLAC leave it disabled.
        EXPECT_EQ(Combo(d, 1003)->isEnabled(), row.encodeType == 1);
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Every row must pass OK without any message.
        EXPECT_TRUE(sink.Entries().empty());
        const auto& v = d.GetValues();
        EXPECT_EQ(v.encodeType, row.encodeType);
        EXPECT_EQ(v.bits, row.bits);
        EXPECT_EQ(v.channels, row.channels);
        EXPECT_EQ(v.sampleRate, row.rate);
        EXPECT_EQ(v.kbps, row.kbps);
        EXPECT_EQ(v.quality, row.quality);
    }
}

TEST(RecordingFormatDialogTest, OtherRatesShowAsCustomWithTheirNumber)
{
    CRecordingFormatDialog d;
    // 32000 is not a listed rate, so the list shows Custom and the enabled box holds the number.
    d.Load(CAudioFormat(0, 2, 16, 4, 32000, 5, 192));
    EXPECT_EQ(Shown(d, 1006), "Custom");
    EXPECT_TRUE(Custom(d)->isEnabled());
    EXPECT_EQ(Custom(d)->text(), "32000");
    // A listed rate disables the box again and leaves its text.
    Choose(d, 1006, 4);
    EXPECT_FALSE(Custom(d)->isEnabled());
    // Index 4 is 48000. The box keeps "32000" while disabled, which the next step relies on.
    EXPECT_EQ(d.GetValues().sampleRate, 48000);
    // Choosing "Custom" takes the box's rate as it stands.
    Choose(d, 1006, 5);
    EXPECT_TRUE(Custom(d)->isEnabled());
    // Going back to Custom takes 32000 from the box without retyping.
    EXPECT_EQ(d.GetValues().sampleRate, 32000);
}

TEST(RecordingFormatDialogTest, CustomRateIsTheTypedLeadingNumberAndOkRefusesUnusableOnes)
{
    struct Row
    {
        const char* typed;
        // The rows show the accepted range as 1000 to 384000 inclusive, with trailing text such as
        // " Hz" ignored. 999 and 384001 are refused, as are empty, non-numeric and negative input.
        int rate; // 0: refused
    } rows[] = {
        {"32000", 32000},
        {"96000 Hz", 96000},
        {"1000", 1000},
        {"384000", 384000},
        {"", 0},
        {"0", 0},
        {"999", 0},
        {"384001", 0},
        {"abc", 0},
        {"-44100", 0},
        // Nine characters are read: 123456789 Hz.
        {"1234567890", 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.typed);
        CRecordingMessageSink sink;
        CRecordingFormatDialog d(nullptr, &sink);
        // Index 5 selects Custom and enables the box, so the typed keys reach it.
        Choose(d, 1006, 5);
        // Clearing drops the rate the box held before, so only the typed text counts.
        Custom(d)->clear();
        QTest::keyClicks(Custom(d), QString::fromUtf8(row.typed));
        d.accept();
        if (row.rate)
        {
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_EQ(d.GetValues().sampleRate, row.rate);
            // GetValues and the built Format must agree on the rate.
            EXPECT_EQ(d.Format().sampleRate, row.rate);
            EXPECT_TRUE(sink.Entries().empty());
        }
        else
        {
            EXPECT_NE(d.result(), QDialog::Accepted);
            ASSERT_EQ(sink.Entries().size(), 1u);
            EXPECT_EQ(sink.Entries()[0].text, CRecordingFormatDialog::kRateMessage);
            // Each refusal is a single message with the rate text under the "Error Condition"
            // caption, and the dialog stays open.
            EXPECT_EQ(sink.Entries()[0].caption, "Error Condition");
        }
    }
}

TEST(RecordingFormatDialogTest, FormatHasTheBlockAlignAndTextsOfItsValues)
{
    CRecordingFormatDialog d;
    d.Load(CAudioFormat(1, 2, 16, 4, 44100, 5, 192));
    Choose(d, 1002, 2);
    d.accept();
    CAudioFormat f = d.Format();
    // Block align is channels times bits over eight: 2 × 16 / 8 = 4. Joint stereo's stored 18
    // still counts as two channels, and the later mono 8-bit format gives 1 × 8 / 8 = 1.
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.GetText(), "1 18 16 4 44100 5 192");
    // The description gives the rate in kHz, the bit rate, the channel mode, the quality and the
    // type: 44.1 kHz, 192, joint stereo, Q5, MP3.
    EXPECT_EQ(f.GetDescription(), "44.1 kHz/192 J-Stereo Q5 MP3");
    d.Load(CAudioFormat(0, 1, 8, 1, 8000, 5, 192));
    // Load replaces the earlier values, so Format() reflects the newly loaded format without
    // another accept().
    EXPECT_EQ(d.Format().blockAlign, 1);
}
