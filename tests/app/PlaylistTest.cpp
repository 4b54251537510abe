#include "ControllerRig.h"

#include "app/Playlist.h"
#include "files/Id3Tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace
{
void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Items(const CPlaylist& p)
{
    std::vector<std::string> out;
    for (int i = 0; i < p.itemCount; ++i)
        out.push_back(p.ItemPath(i));
    return out;
}

// Small WAVE files in a folder, named f0.wav, f1.wav, ...
std::vector<std::string> MakeFiles(const CTempDir& dir, int n)
{
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i)
        files.push_back(SaveWave(dir.File("f" + std::to_string(i) + ".wav"), 1, 8000, 16,
                                 std::vector<uint8_t>(16)));
    return files;
}
} // namespace

TEST(PlaylistTest, TplRoundTripIsByteExactAndKeepsTheLoopBox)
{
    CTempDir dir;
    const auto files = MakeFiles(dir, 3);
    CPlaylist list;
    for (const auto& f : files)
        ASSERT_TRUE(list.AppendItem(f));
    list.loop = true;
    const std::string path = dir.File("list.tpl");
    ASSERT_TRUE(list.WriteTpl(path));

    const std::string bytes = ReadText(path);
    EXPECT_EQ(bytes.rfind("[Playlist File: Tessaro V2]\r\nItemCount = 3 (This value is for your "
                          "convenience only.)\r\n! \r\n",
                          0),
              0u);
    EXPECT_NE(bytes.find("!\r\n#Loop\r\n" + files[0] + "\r\n" + files[1] + "\r\n" + files[2] +
                         "\r\n!\r\n! End of Tessaro playlist.\r\n!\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.find("#Shuffle"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              std::count(bytes.begin(), bytes.end(), '\r'));

    CPlaylist back;
    EXPECT_EQ(back.Load(path), 3);
    EXPECT_EQ(Items(back), files);
    EXPECT_TRUE(back.loop);
    EXPECT_FALSE(back.shuffle);
    EXPECT_EQ(back.activeCount, 3);
    EXPECT_EQ(back.Cells().GetText(3, CPlaylist::kColFileName), "f2.wav");
    const std::string again = dir.File("again.tpl");
    ASSERT_TRUE(back.WriteTpl(again));
    EXPECT_EQ(ReadText(again), bytes);
    EXPECT_FALSE(std::filesystem::exists(again + ".tmp-" + std::to_string(::getpid())));
}

TEST(PlaylistTest, ShuffledListIsShuffledAgainWhenLoadedAndKeepsEveryItemOnce)
{
    CTempDir dir;
    const auto files = MakeFiles(dir, 40);
    CPlaylist list;
    for (const auto& f : files)
        list.AppendItem(f);
    list.shuffle = true;
    ASSERT_TRUE(list.WriteTpl(dir.File("s.tpl")));
    CPlaylist back;
    ASSERT_EQ(back.Load(dir.File("s.tpl")), 40);
    EXPECT_TRUE(back.shuffle);
    auto loaded = Items(back);
    EXPECT_NE(loaded, files) << "40 items left in order by a shuffle";
    std::sort(loaded.begin(), loaded.end());
    auto sorted = files;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(loaded, sorted);
}

TEST(PlaylistTest, ShuffleIsAPermutationForEverySize)
{
    CTempDir dir;
    const auto files = MakeFiles(dir, 12);
    for (int n : {1, 2, 3, 7, 12})
    {
        SCOPED_TRACE(n);
        for (uint32_t seed : {1u, 77u, 123456u})
        {
            CPlaylist list;
            for (int i = 0; i < n; ++i)
                list.AppendItem(files[static_cast<size_t>(i)]);
            list.Renumber();
            list.Shuffle(seed);
            auto items = Items(list);
            std::sort(items.begin(), items.end());
            std::vector<std::string> expected(files.begin(), files.begin() + n);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(items, expected);
            EXPECT_EQ(list.Cells().GetText(n, CPlaylist::kColNumber), std::to_string(n));
        }
    }
}

TEST(PlaylistTest, M3uWithRelativePathsCommentsAndCrlf)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    const auto a = SaveWave(dir.File("sub/a.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    const auto b = SaveWave(dir.File("b.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    const auto c = SaveWave(dir.File("c.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    struct Row
    {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
        bool loop;
    } rows[] = {
        {"lf with extinf",
         "#EXTM3U\n#EXTINF:1,first\nsub/a.wav\n#EXTINF:1,b\nb.wav\n",
         {a, b},
         false},
        {"crlf", "#EXTM3U\r\n\r\nsub/a.wav\r\n" + b + "\r\n", {a, b}, false},
        {"second line is skipped", "#EXTM3U\nsub/a.wav\nb.wav\n", {b}, false},
        {"last line without its end loses a character", "#EXTM3U\n\nb.wav\nc.wavX", {b, c}, false},
        {"last line cut short", "#EXTM3U\n\nb.wav\nc.wav", {b}, false},
        {"comments, tags and missing files",
         "x\ny\n! note\n#loop\n#whatever\nmissing.wav\nb.wav\nabc\n",
         {b},
         true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteBytes(dir.File("list.m3u"), row.text);
        CPlaylist list;
        EXPECT_EQ(list.Load(dir.File("list.m3u")), static_cast<int>(row.expected.size()));
        EXPECT_EQ(Items(list), row.expected);
        EXPECT_EQ(list.loop, row.loop);
    }
    CPlaylist list;
    EXPECT_EQ(list.Load(dir.File("absent.m3u")), -1);
}

TEST(PlaylistTest, HostileListsLoadWhatIsValidUpToTheLimit)
{
    CTempDir dir;
    const auto files = MakeFiles(dir, 2);
    std::string many = "h1\nh2\n";
    for (int i = 0; i < 10000; ++i)
        many += files[static_cast<size_t>(i % 2)] + "\n";
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        x = x * 1103515245u + 12345u;
        garbage += static_cast<char>(x >> 24);
    }
    const std::string longPath = "/" + std::string(5000, 'x') + ".wav";
    struct Row
    {
        const char* name;
        std::string text;
        int items;
    } rows[] = {
        {"ten thousand lines", many, CPlaylist::kMaxItems},
        {"binary garbage", garbage, 0},
        {"over-long line between good ones",
         "h\nh\n" + files[0] + "\n" + longPath + "\n" + files[1] + "\n", 2},
        {"empty file", "", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteBytes(dir.File("bad.tpl"), row.text);
        CPlaylist list;
        EXPECT_EQ(list.Load(dir.File("bad.tpl")), row.items);
        EXPECT_EQ(list.itemCount, row.items);
    }
    CPlaylist full;
    for (int i = 0; i < CPlaylist::kMaxItems; ++i)
        ASSERT_TRUE(full.AppendItem(files[0]));
    EXPECT_FALSE(full.AppendItem(files[1]));
    EXPECT_EQ(full.itemCount, CPlaylist::kMaxItems);
}

TEST(PlaylistTest, LongPathsAreCutInTheGrid)
{
    CPlaylist list;
    const std::string path = "/" + std::string(200, 'p') + "/song.wav";
    list.AppendItem(path);
    EXPECT_EQ(list.ItemPath(0), path.substr(0, CPlaylist::kCellLength - 1));
    EXPECT_EQ(list.ItemName(0), "song.wav");
}

TEST(PlaylistTest, SaveListNamesTheFileAndRefusesAnEmptyList)
{
    ControllerRig rig;
    rig.c->Open();
    rig.c->SaveList(rig.dir.File("x"));
    EXPECT_EQ(rig.Errors(), std::vector<std::string>{"Sorry, can't save an empty playlist."});

    const auto a = rig.Wave("a.wav", 30);
    rig.c->AddFiles(a + " /add");
    std::filesystem::create_directories(rig.dir.File("my.folder"));
    rig.c->SaveList(rig.dir.File("my.folder/list"));
    EXPECT_TRUE(std::filesystem::exists(rig.dir.File("my.folder/list.tpl")));
    rig.c->SaveList(rig.dir.File("other.m3u"));
    EXPECT_TRUE(std::filesystem::exists(rig.dir.File("other.m3u")));
    rig.c->SaveList(rig.dir.File("no/such/folder/list.tpl"));
    EXPECT_EQ(rig.Errors().back(), "Failed to write the playlist.");
}

TEST(PlaylistTest, Id3UpdateWritesArtistAndTitleIntoMp3ItemsOnly)
{
    ControllerRig rig;
    rig.c->Open();
    const std::string mp3 = rig.dir.File("tone.mp3");
    std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3", mp3);
    const auto wav = rig.Wave("w.wav", 1);
    const auto wavBytes = ReadFileBytes(wav);
    rig.c->AddFiles("\"" + mp3 + "\" \"" + wav + "\"");
    ASSERT_EQ(rig.c->Playlist().itemCount, 2);
    auto& cells = rig.c->Playlist().Cells();
    cells.SetText(1, CPlaylist::kColArtist, "The Artist");
    cells.SetText(1, CPlaylist::kColTitle, "A Title");
    cells.SetText(2, CPlaylist::kColArtist, "Nobody");

    rig.messages.SetAnswer(false);
    rig.c->UpdateTags();
    CId3Tag tag;
    const bool hadTag = tag.ReadId3v1(mp3) == 0;
    EXPECT_TRUE(!hadTag || tag.GetArtist() != "The Artist") << "no means no";

    rig.messages.SetAnswer(true);
    rig.c->UpdateTags();
    EXPECT_EQ(rig.messages.Entries().back().text, "Update all ID3 tags on this playlist?");
    ASSERT_EQ(tag.ReadId3v1(mp3), 0);
    EXPECT_EQ(tag.GetArtist(), "The Artist");
    EXPECT_EQ(tag.GetTitle(), "A Title");
    EXPECT_EQ(ReadFileBytes(wav), wavBytes);

    // Added again, the item shows the tag it now has.
    rig.c->ClearList();
    rig.c->AddFiles("\"" + mp3 + "\"");
    EXPECT_EQ(cells.GetText(1, CPlaylist::kColArtist), "The Artist");
}

TEST(PlaylistTest, Id3UpdateReportsEachItemAndStopsBetweenFilesWhenAsked)
{
    ControllerRig rig;
    rig.c->Open();
    std::vector<std::string> files;
    for (int k = 0; k < 3; ++k)
    {
        files.push_back(rig.dir.File("t" + std::to_string(k) + ".mp3"));
        std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3",
                                   files.back());
        rig.c->AddFiles("\"" + files.back() + "\"");
        rig.c->Playlist().Cells().SetText(k + 1, CPlaylist::kColArtist,
                                          "Artist " + std::to_string(k));
    }
    std::vector<std::pair<int, int>> calls;
    rig.c->UpdateTags(
        [&](int done, int total)
        {
            calls.emplace_back(done, total);
            return true;
        });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

    for (int k = 0; k < 3; ++k)
        rig.c->Playlist().Cells().SetText(k + 1, CPlaylist::kColArtist,
                                          "Second " + std::to_string(k));
    rig.c->UpdateTags([](int done, int) { return done < 1; });
    CId3Tag tag;
    ASSERT_EQ(tag.ReadId3v1(files[0]), 0);
    EXPECT_EQ(tag.GetArtist(), "Second 0");
    ASSERT_EQ(tag.ReadId3v1(files[1]), 0);
    EXPECT_EQ(tag.GetArtist(), "Artist 1") << "stopped before the second file";
}
