/*
 * Checks CAudioFormat's text form, its description string and its sameness test; the seven text
 * fields follow the constructor's argument order, with quality and kbps last.
 */
#include "files/AudioFormat.h"

#include <gtest/gtest.h>

TEST(AudioFormatTest, DefaultTextRoundTrips)
{
    CAudioFormat f;
    EXPECT_EQ(f.GetText(), "0 2 16 4 44100 5 192");
    CAudioFormat g(3, 1, 8, 1, 8000, 1, 8);
    // ScanText returns how many fields it read, here all seven.
    EXPECT_EQ(g.ScanText(f.GetText()), 7);
    EXPECT_TRUE(g.IsSameAs(f));
    EXPECT_EQ(g.quality, 5);
}

TEST(AudioFormatTest, DescriptionsFollowTheEncodeType)
{
    struct Row
    {
        const char* name;
        CAudioFormat format;
        const char* description;
    };
    // Rates show in kHz to one decimal, so 11025 gives 11.0 and 22050 gives 22.1; channel code 18
    // reads as J-Stereo only for MP3, and an MP3 quality of 0 shows kbps instead of a Q value.
    const Row rows[] = {
        {"default", CAudioFormat(), "44.1 kHz 16 Bit Stereo WAVE"},
        {"8-bit mono pads with two blanks", CAudioFormat(0, 1, 8, 1, 11025, 5, 0),
         "11.0 kHz  8 Bit Mono WAVE"},
        {"22050 rounds up", CAudioFormat(0, 2, 16, 4, 22050, 5, 0), "22.1 kHz 16 Bit Stereo WAVE"},
        {"WAVE with code 18 is Stereo", CAudioFormat(0, 18, 16, 4, 44100, 5, 0),
         "44.1 kHz 16 Bit Stereo WAVE"},
        {"MP3 with quality", CAudioFormat(1, 18, 16, 4, 44100, 5, 192),
         "44.1 kHz/192 J-Stereo Q5 MP3"},
        {"MP3 without quality", CAudioFormat(1, 18, 16, 4, 44100, 0, 192),
         "44.1 kHz/192 kbps J-Stereo MP3"},
        {"MP3 quality 3", CAudioFormat(1, 2, 16, 4, 48000, 3, 128), "48.0 kHz/128 Stereo Q3 MP3"},
        {"AAC", CAudioFormat(2, 2, 16, 4, 44100, 0, 128), "44.1 kHz/128 kbps Stereo AAC"},
        {"MP4", CAudioFormat(3, 1, 16, 2, 44100, 0, 0), "44.1 kHz/0 kbps Mono MP4"},
        {"unknown", CAudioFormat(7, 2, 16, 4, 44100, 5, 192), "Unknown encode type"},
    };
    for (auto row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.format.GetDescription(), row.description);
    }
}

TEST(AudioFormatTest, QualityTakesNoPartInSameness)
{
    CAudioFormat a(1, 2, 16, 4, 44100, 2, 128), b(1, 2, 16, 4, 44100, 9, 128);
    EXPECT_TRUE(a.IsSameAs(b));
    b.kbps = 192;
    EXPECT_FALSE(a.IsSameAs(b));
}

TEST(AudioFormatTest, ShortTextKeepsUnreadFields)
{
    CAudioFormat f(1, 18, 16, 4, 48000, 3, 320);
    // Scanning stops at the x after three fields; the other four keep their values.
    EXPECT_EQ(f.ScanText("0 1 8 x"), 3);
    EXPECT_EQ(f.GetText(), "0 1 8 4 48000 3 320");
}
