/*
 * Drives the recording format list through a ControllerRig's controller: adding formats made by
 * CFormatList::FromDialog, refusing duplicates and additions to a full list, deleting after a
 * question, selecting, and reloading the saved list into a fresh CFormatList. After Open the list
 * holds four entries, so counts start at 4 and the first added entry sits at index 4. Refusals are
 * read back from the rig's recording message sink in the order they were raised.
 */
#include "ControllerRig.h"

#include "app/FormatList.h"
#include "core/SettingsStore.h"
#include "devices/WaveRecorder.h"

#include <gtest/gtest.h>

TEST(FormatListTest, DuplicatesAndAFullListAreRefusedWithTheirMessages)
{
    ControllerRig rig;
    rig.c->Open();
    CFormatList& list = rig.c->Formats();
    // Differs from entry 1 only in quality: the same format.
    rig.c->NewFormat(CFormatList::FromDialog(0, 1411, 16, 2, 9, 44100));
    EXPECT_EQ(list.Count(), 4);
    const CAudioFormat made = CFormatList::FromDialog(0, 256, 8, 2, 5, 16000);
    // 8 bits in 2 channels: 2 channels × 1 byte gives a block of 2.
    EXPECT_EQ(made.blockAlign, 2);
    rig.c->NewFormat(made);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Selected(), 0) << "the selection does not move to the new entry";
    EXPECT_NE(ReadText(rig.dir.File("config/Tessaro.ini")).find("NumFormats=5"), std::string::npos)
        << "saved on change";

    // Rates step by 100 from 5000, so each new entry differs from the others and the loop ends
    // only when the list is full.
    for (int rate = 5000; list.Count() < CFormatList::kMaxFormats; rate += 100)
        rig.c->NewFormat(CFormatList::FromDialog(0, 64, 16, 1, 5, rate));
    // Rate 99 is new but the list is full, giving the first kFullMessage; AddCurrentFormat then
    // gives the second.
    rig.c->NewFormat(CFormatList::FromDialog(0, 64, 16, 1, 5, 99));
    rig.c->AddCurrentFormat();
    EXPECT_EQ(list.Count(), CFormatList::kMaxFormats);
    EXPECT_EQ(rig.Errors(),
              (std::vector<std::string>{CFormatList::kDuplicateMessage, CFormatList::kFullMessage,
                                        CFormatList::kFullMessage}));
}

TEST(FormatListTest, DeleteAsksAndNeverRemovesTheLastEntry)
{
    ControllerRig rig;
    rig.c->Open();
    CFormatList& list = rig.c->Formats();
    // Answering No to the question leaves the list as it was; the question names entry 1 by its
    // text.
    rig.messages.SetAnswer(false);
    rig.c->DeleteFormat(1);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(rig.messages.Entries().back().text,
              "Delete the format \"44.1 kHz/128 Stereo Q5 MP3\" ?");
    rig.messages.SetAnswer(true);
    // Deleting from the end keeps each index valid; the last delete, on a one-entry list, must
    // leave that entry in place and selected.
    while (list.Count() > 1)
        rig.c->DeleteFormat(list.Count() - 1);
    rig.c->DeleteFormat(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Selected(), 0);
}

TEST(FormatListTest, SelectingChangesTheRecordingFormatOnlyWhenStopped)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 60);
    rig.c->Open();
    // Entry 3 is 11.025 kHz mono WAVE, so the right meter is hidden.
    rig.c->SelectFormat(3);
    EXPECT_EQ(rig.c->GetCurrentFormat().sampleRate, 11025);
    EXPECT_EQ(rig.c->Display().currentFormat, "11.0 kHz 16 Bit Mono WAVE");
    EXPECT_FALSE(rig.c->Display().rightMeterVisible);
    EXPECT_EQ(rig.c->GetMeterBlockLength(), 128);

    rig.c->ChangeFile(a);
    // While playing, selecting moves only the list's choice; the current format stays that of the
    // 8000 Hz file set by ChangeFile.
    rig.c->OnPlay();
    rig.c->SelectFormat(1);
    EXPECT_EQ(rig.c->Formats().Selected(), 1);
    EXPECT_EQ(rig.c->GetCurrentFormat().sampleRate, 8000)
        << "playing: only the list's choice changes";
}

TEST(FormatListTest, AnMp3FilesFormatIsAddedWithQualityFive)
{
    ControllerRig rig;
    rig.c->Open();
    rig.c->ChangeFile(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3");
    // The file read gives encode type 1 and quality 0; the entry added from it must carry quality
    // 5 and the file's 22050 Hz rate.
    ASSERT_EQ(rig.c->GetCurrentFormat().encodeType, 1);
    EXPECT_EQ(rig.c->GetCurrentFormat().quality, 0);
    EXPECT_TRUE(rig.c->Display().tagEditEnabled);
    rig.c->AddCurrentFormat();
    ASSERT_EQ(rig.c->Formats().Count(), 5);
    EXPECT_EQ(rig.c->Formats().At(4).quality, 5);
    EXPECT_EQ(rig.c->Formats().At(4).sampleRate, 22050);
}

// Every resolution the recording format dialog offers survives the next start, and the input
// monitor opens in each of them.
TEST(FormatListTest, EveryResolutionTheDialogOffersIsKeptAcrossAStart)
{
    ControllerRig rig;
    rig.c->Open();
    std::vector<std::string> made;
    for (const auto& f : {CFormatList::FromDialog(0, 256, 8, 1, 5, 22050),
                          CFormatList::FromDialog(0, 256, 24, 2, 5, 48000),
                          CFormatList::FromDialog(0, 256, 32, 1, 5, 96000),
                          CFormatList::FromDialog(0, 256, 32, 2, 5, 44100)})
    {
        rig.c->NewFormat(f);
        CAudioFormat copy = f;
        made.push_back(copy.GetText());
    }
    ASSERT_EQ(rig.c->Formats().Count(), 8);

    // What the next start reads.
    CFormatList loaded;
    // A separate list loaded from the saved settings stands for the next start; entries 4 to 7 are
    // the four made above, in order.
    loaded.Load(CSettingsStore(rig.dir.File("config")));
    ASSERT_EQ(loaded.Count(), 8);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(made[static_cast<size_t>(i)]);
        CAudioFormat f = loaded.At(4 + i);
        EXPECT_EQ(f.GetText(), made[static_cast<size_t>(i)]);
        // Selecting a reloaded entry while stopped must leave a recorder whose input device is
        // open in that entry's resolution.
        rig.c->SelectFormat(4 + i);
        EXPECT_EQ(rig.c->GetCurrentFormat().bitsPerSample, f.bitsPerSample);
        ASSERT_NE(rig.c->Recorder(), nullptr);
        EXPECT_TRUE(rig.c->Recorder()->IsDeviceOpen());
    }
    EXPECT_TRUE(rig.Errors().empty());
}
