/*
 * Tests how settings load, fall back and save: the defaults of a fresh run with folders under the
 * music directory, the format list's cap of 32 and the carrying over of numbers into a short
 * entry, the fallback for unparsable values, the 44-byte window placement record, and the order of
 * keys written at exit. StoreWith writes an ini file straight into a temporary folder, which
 * CSettingsStore then reads as the program does.
 */
#include "ControllerRig.h"

#include "app/AppSettings.h"
#include "app/FormatList.h"
#include "core/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// A settings store whose file holds the given lines of section "Settings".
std::unique_ptr<CSettingsStore> StoreWith(const CTempDir& dir, const std::string& lines)
{
    // The folder must exist first, or the ofstream below fails silently and the store loads empty.
    std::filesystem::create_directories(dir.File("cfg"));
    std::ofstream(dir.File("cfg/Tessaro.ini")) << "[Settings]\n" << lines;
    return std::make_unique<CSettingsStore>(dir.File("cfg"));
}

std::vector<std::string> Texts(const CFormatList& list)
{
    std::vector<std::string> out;
    // Each format is copied by value, and only its text form is kept.
    for (auto f : list.All())
        out.push_back(f.GetText());
    return out;
}
} // namespace

TEST(AppSettingsTest, FreshSettingsGiveTheDefaultsWithLinuxPaths)
{
    ControllerRig rig;
    rig.c->Open();
    // ControllerRig points the music directory into its temporary folder, and Open creates the
    // Tessaro folder there.
    const std::string folder = rig.dir.File("music") + "/Tessaro";
    EXPECT_EQ(rig.c->GetCurrentFile(), folder + "/temp.wav");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    const AppSettings& s = rig.c->Settings();
    EXPECT_EQ(s.excerptFile, folder + "/temp2.wav");
    EXPECT_EQ(s.extractFolder, folder + "/");
    EXPECT_EQ(s.recordMode, 1);
    EXPECT_EQ(s.tcpPort, 7000);
    EXPECT_EQ(s.echoplex, 1);
    EXPECT_EQ(s.runTcp, 0);
    EXPECT_EQ(s.mixerDevice, "");
    EXPECT_EQ(s.mixerCommand, AppSettings::kDefaultMixerCommand);
    EXPECT_EQ(Texts(rig.c->Formats()),
              (std::vector<std::string>{"0 2 16 4 44100 5 1411", "1 2 16 4 44100 5 128",
                                        "0 2 16 4 22050 5 705", "0 1 16 2 11025 5 192"}));
    // The display shows " EMPTY" because the current file has not been written yet.
    EXPECT_EQ(rig.c->Display().totalLength, " EMPTY"); // temp.wav does not exist yet
}

TEST(AppSettingsTest, FormatsLoadAtMost32AndAShortEntryKeepsThePreviousNumbers)
{
    CTempDir dir;
    // 40 entries are declared but only 32 are loaded; entry 31 has rate 8000 + 31 = 8031, which
    // shows that the first 32 are kept in order.
    std::string lines = "NumFormats=40\n";
    for (int i = 0; i < 40; ++i)
        lines +=
            "Format" + std::to_string(i) + "=0 2 16 4 " + std::to_string(8000 + i) + " 5 192\n";
    CFormatList list;
    list.Load(*StoreWith(dir, lines));
    EXPECT_EQ(list.Count(), 32);
    EXPECT_EQ(list.At(31).sampleRate, 8031);

    CFormatList shortOnes;
    // Format0 "1 1" takes the remaining numbers from the defaults, giving "1 1 16 4 44100 5 192";
    // Format1 is an 8-bit MP3 and is dropped, but its "22050 3 64" completes Format2 into "0 2 16
    // 4 22050 3 64".
    shortOnes.Load(*StoreWith(
        dir, "NumFormats=3\nFormat0=1 1\nFormat1=1 1 8 1 22050 3 64\nFormat2=0 2 16 4\n"));
    // The 8-bit MP3 cannot be recorded and is left out; its numbers still fill the next entry.
    EXPECT_EQ(Texts(shortOnes),
              (std::vector<std::string>{"1 1 16 4 44100 5 192", "0 2 16 4 22050 3 64"}));
}

TEST(AppSettingsTest, NonsenseValuesFallBackToDefaults)
{
    CTempDir dir;
    // Every value is unusable: not a number, empty, a trailing letter, or a TCP port above 65535.
    auto store = StoreWith(
        dir, "RecordMode=banana\nTCP_Port=99999\nEchoplex=\nViewType=1x\nNumFormats=lots\n"
             "LastFile=\nMainWindowPosition=ABC\n");
    AppSettings s;
    s.Load(*store);
    EXPECT_EQ(s.recordMode, 1);
    EXPECT_EQ(s.tcpPort, 7000);
    EXPECT_EQ(s.echoplex, 1);
    EXPECT_EQ(s.viewType, 0);
    // "ABC" does not decode into a placement, so the slot stays empty.
    EXPECT_FALSE(s.placements[0].has_value());
    CFormatList list;
    list.Load(*store);
    EXPECT_EQ(list.Count(), 4) << "the built-in list";

    CFormatList broken;
    broken.Load(
        *StoreWith(dir, "NumFormats=2\nFormat0=0 0 16 4 0 5 192\nFormat1=0 1 8 1 8000 5 64\n"));
    // Format0 has zero channels and a zero rate, so only Format1 survives.
    EXPECT_EQ(Texts(broken), std::vector<std::string>{"0 1 8 1 8000 5 64"})
        << "an unusable format is left out";
}

TEST(AppSettingsTest, PlacementsAre44ByteRecordsAndAccept45)
{
    WindowPlacement p;
    p.showCmd = 1;
    p.left = 10;
    p.top = -20;
    p.right = 700;
    p.bottom = 0x2C;
    const auto bytes = p.ToBytes();
    ASSERT_EQ(bytes.size(), 44u);
    // Checks the byte at offset 40 against the store's text encoding, tying the record's layout to
    // what the ini file holds.
    EXPECT_EQ(CSettingsStore::EncodeBytes({bytes[40]}), "MC");
    EXPECT_EQ(WindowPlacement::FromBytes(bytes), p);
    // One extra byte (45 in all) is still read, with the extra byte ignored; one byte short (43)
    // gives no placement.
    auto older = bytes;
    older.push_back(0x7F);
    EXPECT_EQ(WindowPlacement::FromBytes(older), p);
    EXPECT_FALSE(WindowPlacement::FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));
}

TEST(AppSettingsTest, ExitSavesInOrderAndLeavesOutWhatAStartSwitchOpened)
{
    ControllerRig rig;
    const auto a = rig.Wave("a.wav", 1);
    // The /scope start switch opens the scope window, and a window opened that way is not saved at
    // exit.
    rig.c->Open(StartupOptions::Parse("/scope"));
    EXPECT_TRUE(rig.c->IsScopeVisible());
    WindowPlacement p;
    rig.c->Settings().placements[static_cast<size_t>(AppWindow::Scope)] = p;
    rig.c->Settings().placements[static_cast<size_t>(AppWindow::Playlist)] = p;
    // A hidden playlist window must be saved with showCmd 0, which is checked at the end.
    rig.c->SetPlaylistWindowVisible(false);
    rig.c->ChangeFile(a);
    rig.c->SetRecordMode(2);
    rig.c->Exit();

    const std::string ini = ReadText(rig.dir.File("config/Tessaro.ini"));
    const std::vector<std::string> order = {"NumFormats=",
                                            "Format3=",
                                            "LastEqProfile=",
                                            "RecordMode=2",
                                            "RecordingFormat=",
                                            "ExcerptFile=",
                                            "ViewType=",
                                            "Run_TCP=",
                                            "RequirePassword=",
                                            "TCP_Port=",
                                            "AdvertiseLAN=",
                                            "Echoplex=",
                                            "PlaylistWindowPosition=",
                                            "LastFile=" + a,
                                            "ExtractFolder=",
                                            "MixerDevice=",
                                            "MixerCommand="};
    // at holds the last position found, so every key must appear at or after the one before it in
    // the list.
    size_t at = 0;
    for (const auto& key : order)
    {
        SCOPED_TRACE(key);
        const size_t found = ini.find(key);
        ASSERT_NE(found, std::string::npos);
        EXPECT_GE(found, at);
        at = found;
    }
    // A placement is set for the scope, yet no key is written for it.
    EXPECT_EQ(ini.find("ScopeWindowPosition"), std::string::npos);

    CSettingsStore store(rig.dir.File("config"));
    AppSettings back;
    back.Load(store);
    ASSERT_TRUE(back.placements[static_cast<size_t>(AppWindow::Playlist)]);
    EXPECT_EQ(back.placements[static_cast<size_t>(AppWindow::Playlist)]->showCmd, 0)
        << "hidden window saved as 0";
}
