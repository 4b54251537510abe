/*
 * Tests CPlaylist on its own and through the controller that ControllerRig builds. The areas
 * covered are TPL and M3U writing and reading, shuffling, line-end and hostile-input rules, the
 * item limit, grid cell cutting, saving, ID3 tag updates, lists that name themselves, and reading
 * a huge list in slices. The helpers in the anonymous namespace make small WAVE files in a
 * CTempDir, write raw bytes as a list file, and read item paths back in playlist order. Tests that
 * need the controller call rig.c->Open() first, then add or change files, then play or save. They
 * check results through Playlist(), Errors() and the message log, and wait with PumpUntil on the
 * rig's loop.
 */
#include "ControllerRig.h"

#include "app/Playlist.h"
#include "files/Id3Tag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace
{
void WriteBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode writes the bytes exactly, so lone CRs, CR LF pairs and embedded NULs reach the
    // file unchanged. The temporary stream is flushed and closed at the end of the statement,
    // before Load reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Items(const CPlaylist& p)
{
    std::vector<std::string> out;
    // Walks indexes 0 to itemCount-1 through ItemPath, so the vector follows playlist order. The
    // shuffle tests rely on this order when they compare.
    for (int i = 0; i < p.itemCount; ++i)
        out.push_back(p.ItemPath(i));
    return out;
}

// Small WAVE files in a folder, named f0.wav, f1.wav, ...
std::vector<std::string> MakeFiles(const CTempDir& dir, int n)
{
    // Keeps the paths SaveWave returns, so comparisons use the same spelling that the playlist
    // stores and gives back from ItemPath.
    std::vector<std::string> files;
    for (int i = 0; i < n; ++i)
        files.push_back(SaveWave(dir.File("f" + std::to_string(i) + ".wav"), 1, 8000, 16,
                                 std::vector<uint8_t>(16)));
    return files;
}
} // namespace

// Writes three items with loop set and checks the exact TPL text. It then loads that file and
// writes it again, expecting the same bytes, which shows the reader restores everything the writer
// puts out.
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
    // rfind(text, 0) returning 0 means the file starts with the header block. The ItemCount line
    // must carry 3 for the three items.
    EXPECT_EQ(bytes.rfind("[Playlist File: Tessaro V2]\r\nItemCount = 3 (This value is for your "
                          "convenience only.)\r\n! \r\n",
                          0),
              0u);
    // Loop is written as a #Loop line after the header block. The full paths follow one per line,
    // then the closing comment lines and a blank line.
    EXPECT_NE(bytes.find("!\r\n#Loop\r\n" + files[0] + "\r\n" + files[1] + "\r\n" + files[2] +
                         "\r\n!\r\n! End of Tessaro playlist.\r\n!\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(bytes.find("#Shuffle"), std::string::npos);
    // Counting CR and LF alike means a line written with a bare LF or a bare CR would make the two
    // counts differ.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'),
              std::count(bytes.begin(), bytes.end(), '\r'));

    CPlaylist back;
    // Load returns how many items it kept, here all 3.
    EXPECT_EQ(back.Load(path), 3);
    EXPECT_EQ(Items(back), files);
    EXPECT_TRUE(back.loop);
    EXPECT_FALSE(back.shuffle);
    EXPECT_EQ(back.activeCount, 3);
    // Grid rows start at 1 for the first item, so the third item f2.wav is row 3, and its
    // file-name column holds only the name.
    EXPECT_EQ(back.Cells().GetText(3, CPlaylist::kColFileName), "f2.wav");
    const std::string again = dir.File("again.tpl");
    ASSERT_TRUE(back.WriteTpl(again));
    EXPECT_EQ(ReadText(again), bytes);
    // Once writing succeeds, no file named after the target plus .tmp- and this process id may
    // remain.
    EXPECT_FALSE(std::filesystem::exists(again + ".tmp-" + std::to_string(::getpid())));
}

// A list saved with shuffle set comes back reordered. With 40 items, an unchanged order is
// unlikely enough to count as a failure. Sorting both sides then checks that each file is there
// exactly once.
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

// Shuffles lists of 1, 2, 3, 7 and 12 items with three fixed seeds each. The result must be a
// permutation of the input, and the last row's number column must still read n.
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
            // Numbers the rows before shuffling; after the reorder, row n must still show n. For n
            // = 1 that is row 1 showing "1".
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

// Writes one list text per row, loads it, and checks the kept items and the loop and shuffle
// flags. Relative names such as sub/a.wav are resolved against the list's folder, and names of
// files that do not exist, such as missing.wav or abc, are dropped.
TEST(PlaylistTest, ReadingRulesKeepEveryEntryWhateverTheLineEnds)
{
    CTempDir dir;
    std::filesystem::create_directories(dir.File("sub"));
    const auto a = SaveWave(dir.File("sub/a.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    const auto b = SaveWave(dir.File("b.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    const auto c = SaveWave(dir.File("c.wav"), 1, 8000, 16, std::vector<uint8_t>(16));
    // A path longer than a line piece used to be: a folder name of 250 characters.
    std::filesystem::create_directories(dir.File(std::string(250, 'd')));
    const auto deep = SaveWave(dir.File(std::string(250, 'd') + "/deep.wav"), 1, 8000, 16,
                               std::vector<uint8_t>(16));
    // The deep path is over 252 characters, so its row checks that a long path that does exist is
    // still read whole.
    ASSERT_GT(deep.size(), 252u);
    // A slash, 5000 x's and .wav make a 5005-character line. Load must skip this line entirely,
    // without turning pieces of it into entries.
    const std::string tooLong = "/" + std::string(5000, 'x') + ".wav";
    struct Row
    {
        const char* name;
        std::string text;
        // Items expected in order. For the shuffle row the loaded items are sorted first.
        std::vector<std::string> expected;
        bool loop;
        bool shuffle;
    } rows[] = {
        {"extended M3U",
         "#EXTM3U\n#EXTINF:1,first\nsub/a.wav\n#EXTINF:1,b\nb.wav\n",
         {a, b},
         false,
         false},
        {"first entry on the line after the header",
         "#EXTM3U\nsub/a.wav\nb.wav\n",
         {a, b},
         false,
         false},
        {"plain list without a header", "sub/a.wav\n" + b + "\n", {a, b}, false, false},
        {"CR LF", "#EXTM3U\r\n\r\nsub/a.wav\r\n" + b + "\r\n", {a, b}, false, false},
        {"lone CRs", "#EXTM3U\rsub/a.wav\rb.wav\rc.wav", {a, b, c}, false, false},
        {"mixed ends", "sub/a.wav\r\nb.wav\rc.wav\n", {a, b, c}, false, false},
        {"last line without its end", "#EXTM3U\nb.wav\nc.wav", {b, c}, false, false},
        {"byte order mark", "\xEF\xBB\xBFsub/a.wav\nb.wav\n", {a, b}, false, false},
        {"path over 252 characters", "#EXTM3U\n" + deep + "\n" + b + "\n", {deep, b}, false, false},
        {"over-long line skipped whole", "#EXTM3U\n" + tooLong + "\nb.wav\n", {b}, false, false},
        {"TPL header lines stay as they are",
         "[Playlist File: Tessaro V2]\r\nItemCount = 2 (This value is for your convenience "
         "only.)\r\n! \r\n#Loop\r\n#Shuffle\r\nb.wav\r\n!\r\n! End of Tessaro playlist.\r\n",
         {b},
         true,
         true},
        {"comments, switches and missing files",
         "! note\n#loop\n#whatever\nmissing.wav\nb.wav\nabc\n\n",
         {b},
         true,
         false},
        {"a NUL inside a line names nothing",
         std::string("b.wav\0junk\nc.wav\n", 17),
         {c},
         false,
         false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteBytes(dir.File("list.m3u"), row.text);
        CPlaylist list;
        // Load's return must equal the number of items the row expects to keep.
        EXPECT_EQ(list.Load(dir.File("list.m3u")), static_cast<int>(row.expected.size()));
        auto items = Items(list);
        // Only a shuffle row's order is random, so it is sorted before comparing. The one shuffle
        // row keeps a single item anyway.
        if (row.shuffle) std::sort(items.begin(), items.end());
        EXPECT_EQ(items, row.expected);
        EXPECT_EQ(list.loop, row.loop);
        EXPECT_EQ(list.shuffle, row.shuffle);
    }
    CPlaylist list;
    // A list file that does not exist gives -1. This is distinct from 0, which a readable list
    // with no playable entries gives.
    EXPECT_EQ(list.Load(dir.File("absent.m3u")), -1);
}

// Saves one four-item list three ways and checks the exact M3U text. Each path gets an #EXTINF
// line with whole seconds and a title before it. Paths below the list's folder are written
// relative to it, and others stay absolute.
TEST(PlaylistTest, M3uIsWrittenWithLengthsTitlesAndRelativePathsAndReadsBackTheSameItems)
{
    ControllerRig rig;
    rig.c->Open();
    std::filesystem::create_directories(rig.dir.File("lists/sub"));
    std::filesystem::create_directories(rig.dir.File("elsewhere"));
    const std::string inside = rig.Wave("lists/sub/one.wav", 2.2);
    const std::string beside = rig.Wave("lists/two.wav", 61.0);
    const std::string outside = rig.Wave("elsewhere/three.wav", 1.0);
    const std::string mp3 = rig.dir.File("lists/tagged.mp3");
    std::filesystem::copy_file(std::string(TESSARO_TEST_DATA) + "/mp3_sine_mono22k.mp3", mp3);
    CId3Tag tag;
    tag.SetArtist("Test Band");
    tag.SetTitle("Evening Study");
    // WriteId3v1 returns 0 on success. The tag gives the mp3 item an artist and a title, so its
    // #EXTINF title becomes "artist - title" instead of the file name.
    ASSERT_EQ(tag.WriteId3v1(mp3), 0);
    // Each path is quoted, so the single string is taken as four file names.
    rig.c->AddFiles("\"" + inside + "\" \"" + beside + "\" \"" + outside + "\" \"" + mp3 + "\"");
    ASSERT_EQ(rig.c->Playlist().itemCount, 4);
    const std::vector<std::string> items = Items(rig.c->Playlist());

    struct Row
    {
        const char* name;
        std::string chosen;
        bool m3uFilter;
        std::string written;
    } rows[] = {
        {"named .m3u", rig.dir.File("lists/a.m3u"), false, rig.dir.File("lists/a.m3u")},
        {"named .M3U8", rig.dir.File("lists/b.M3U8"), false, rig.dir.File("lists/b.M3U8")},
        {"M3U filter, no extension", rig.dir.File("lists/c"), true, rig.dir.File("lists/c.m3u")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The third row has no extension; with the M3U filter chosen, SaveList adds .m3u. The rows
        // named .m3u and .M3U8 keep their names, case included.
        rig.c->SaveList(row.chosen, row.m3uFilter);
        const std::string text = ReadText(row.written);
        // The mp3's length is read from the playlist and cut to whole seconds the same way, so the
        // expected text does not depend on the exact figure.
        const double mp3Seconds = rig.c->Playlist().ItemSeconds(3);
        // Lengths are cut to whole seconds: 2.2 becomes 2, and 61.0 becomes 61. Without a tag, the
        // title is the file name without its extension. three.wav lies outside lists/, so its path
        // stays absolute.
        EXPECT_EQ(text, "#EXTM3U\n"
                        "#EXTINF:2,one\nsub/one.wav\n"
                        "#EXTINF:61,two\ntwo.wav\n"
                        "#EXTINF:1,three\n" +
                            outside +
                            "\n"
                            "#EXTINF:" +
                            std::to_string(static_cast<int>(mp3Seconds)) +
                            ",Test Band - Evening Study\ntagged.mp3\n");
        CPlaylist back;
        // Loading resolves the relative paths against the list's folder again, which gives the
        // same four absolute items.
        EXPECT_EQ(back.Load(row.written), 4);
        EXPECT_EQ(Items(back), items);
    }
    EXPECT_EQ(rig.Errors(), std::vector<std::string>{});
    // A TPL stays a TPL.
    rig.c->SaveList(rig.dir.File("lists/d"));
    // Without the M3U filter flag, a name with no extension gets .tpl and the TPL header.
    EXPECT_EQ(ReadText(rig.dir.File("lists/d.tpl")).rfind("[Playlist File: Tessaro V2]\r\n", 0),
              0u);
}

// Loads a huge list, random bytes, a list with an over-long line, and an empty file, checking the
// item count each time. Then it fills a list with AppendItem until the limit refuses one more.
TEST(PlaylistTest, HostileListsLoadWhatIsValidUpToTheLimit)
{
    CTempDir dir;
    const auto files = MakeFiles(dir, 2);
    std::string many = "#EXTM3U\n";
    for (int i = 0; i < 10000; ++i)
        many += files[static_cast<size_t>(i % 2)] + "\n";
    std::string garbage;
    uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        // A linear congruential step from a fixed start gives the same 200,000 pseudo-random bytes
        // on each run. Each byte is the top 8 bits of x.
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
        {"over-long line between good ones", files[0] + "\n" + longPath + "\n" + files[1] + "\n",
         2},
        {"empty file", "", 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        WriteBytes(dir.File("bad.tpl"), row.text);
        CPlaylist list;
        EXPECT_EQ(list.Load(dir.File("bad.tpl")), row.items);
        // itemCount must agree with Load's return, so nothing is kept beyond what was reported.
        EXPECT_EQ(list.itemCount, row.items);
    }
    CPlaylist full;
    for (int i = 0; i < CPlaylist::kMaxItems; ++i)
        ASSERT_TRUE(full.AppendItem(files[0]));
    // The item after the limit is refused, and the count stays at kMaxItems.
    EXPECT_FALSE(full.AppendItem(files[1]));
    EXPECT_EQ(full.itemCount, CPlaylist::kMaxItems);
}

TEST(PlaylistTest, LongPathsAreCutInTheGridButKeptWholeForPlaying)
{
    CPlaylist list;
    const std::string path = "/" + std::string(200, 'p') + "/song.wav";
    list.AppendItem(path);
    // The 210-character path is cut to kCellLength - 1 characters in the path column. ItemPath and
    // ItemName still work from the whole path.
    EXPECT_EQ(list.Cells().GetText(1, CPlaylist::kColPath),
              path.substr(0, CPlaylist::kCellLength - 1));
    EXPECT_EQ(list.ItemPath(0), path) << "the item keeps its whole path";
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
    // The dot in my.folder must not be taken for an extension, so the file becomes list.tpl.
    rig.c->SaveList(rig.dir.File("my.folder/list"));
    EXPECT_TRUE(std::filesystem::exists(rig.dir.File("my.folder/list.tpl")));
    rig.c->SaveList(rig.dir.File("other.txt"));
    EXPECT_TRUE(std::filesystem::exists(rig.dir.File("other.txt"))) << "another extension stays";
    rig.c->SaveList(rig.dir.File("no/such/folder/list.tpl"));
    EXPECT_EQ(rig.Errors().back(), "Failed to write the playlist.");
}

// If the user says no, UpdateTags writes nothing. If the user says yes, it writes the grid's
// artist and title into the mp3 as an ID3v1 tag and leaves the WAVE file byte-for-byte the same.
// Row 1 is the mp3 and row 2 the WAVE file.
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
    // The copied mp3 may or may not carry a tag already, so the check accepts either no tag or a
    // tag without the new artist.
    const bool hadTag = tag.ReadId3v1(mp3) == 0;
    EXPECT_TRUE(!hadTag || tag.GetArtist() != "The Artist") << "no means no";

    rig.messages.SetAnswer(true);
    rig.c->UpdateTags();
    // The last message logged is the confirmation question, so UpdateTags asked before writing.
    EXPECT_EQ(rig.messages.Entries().back().text, "Update all ID3 tags on this playlist?");
    ASSERT_EQ(tag.ReadId3v1(mp3), 0);
    EXPECT_EQ(tag.GetArtist(), "The Artist");
    EXPECT_EQ(tag.GetTitle(), "A Title");
    EXPECT_EQ(ReadFileBytes(wav), wavBytes);

    // Added again, the item shows the tag it now has.
    rig.c->ClearList();
    // Added anew, the item's artist cell comes from the tag written above, not from the edited
    // grid.
    rig.c->AddFiles("\"" + mp3 + "\"");
    EXPECT_EQ(cells.GetText(1, CPlaylist::kColArtist), "The Artist");
}

// The progress callback gets (done, total) before the first file and after each one. Returning
// false stops the update before the next file.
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
    // Three files give four calls: 0 of 3 before any write, then one call after each file.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));

    for (int k = 0; k < 3; ++k)
        rig.c->Playlist().Cells().SetText(k + 1, CPlaylist::kColArtist,
                                          "Second " + std::to_string(k));
    // The callback returns true only when done is 0. The first file is written, and the call that
    // follows stops the update before the second file.
    rig.c->UpdateTags([](int done, int) { return done < 1; });
    CId3Tag tag;
    ASSERT_EQ(tag.ReadId3v1(files[0]), 0);
    EXPECT_EQ(tag.GetArtist(), "Second 0");
    ASSERT_EQ(tag.ReadId3v1(files[1]), 0);
    EXPECT_EQ(tag.GetArtist(), "Artist 1") << "stopped before the second file";
}

// Covers lists that name themselves, each other, a link to themselves, only themselves, or a chain
// twelve lists deep. None of these may recurse: playback goes on with the first playable item, or
// the transport stops if there is none.
TEST(PlaylistTest, ListsNamingThemselvesOrEachOtherPlayTheRestAndNeverRecurse)
{
    ControllerRig rig(1.0); // in real time: a played item is still playing when looked at
    rig.c->Open();
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("b.wav", 30);
    auto write = [&](const std::string& name, const std::string& text)
    {
        WriteBytes(rig.dir.File(name), text);
        return rig.dir.File(name);
    };
    // Twelve lists, each naming the next first: followed only a few lists deep.
    for (int k = 0; k < 12; ++k)
        write("deep" + std::to_string(k) + ".m3u",
              "#EXTM3U\ndeep" + std::to_string(k + 1) + ".m3u\n" + (k == 11 ? "a.wav\n" : ""));
    write("two.m3u", "#EXTM3U\none.m3u\nb.wav\n");
    // link.m3u is a symbolic link to self.m3u. viaLink.m3u names the link, and the row expects
    // a.wav from self.m3u rather than its own b.wav. So the list behind the link is followed,
    // while self.m3u naming itself is passed over.
    std::filesystem::create_symlink(rig.dir.File("self.m3u"), rig.dir.File("link.m3u"));
    struct Row
    {
        const char* name;
        std::string list;
        std::string plays; // "" = nothing plays, the transport stops
    } rows[] = {
        {"first entry is the list itself", write("self.m3u", "#EXTM3U\nself.m3u\na.wav\n"), a},
        {"named through a link", write("viaLink.m3u", "#EXTM3U\nlink.m3u\nb.wav\n"), a},
        {"two lists naming each other", write("one.m3u", "#EXTM3U\ntwo.m3u\na.wav\n"), b},
        {"every entry the list itself, looping",
         write("loop.m3u", "#EXTM3U\n#Loop\nloop.m3u\nloop.m3u\n"), ""},
        {"a chain deeper than followed", rig.dir.File("deep0.m3u"), ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from a stopped transport, opens the list as the current file, and plays
        // it.
        rig.c->OnStop();
        rig.c->ChangeFile(row.list);
        rig.c->OnPlay();
        if (row.plays.empty())
        {
            // With nothing playable, success means the transport is stopped and no list load is
            // still running, within 10 seconds.
            EXPECT_TRUE(rig.PumpUntil(
                [&] {
                    return rig.c->GetState() == CMainController::kStopped &&
                           !rig.c->IsLoadingPlaylist();
                },
                10.0));
        }
        else
        {
            EXPECT_TRUE(rig.PumpUntil([&] { return rig.c->GetCurrentFile() == row.plays; }, 10.0))
                << rig.c->GetCurrentFile();
            EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);
        }
    }
    // A list reached as an item of a list the user opened chains on; the rest of it plays.
    rig.c->OnStop();
    // chain.m3u plays b.wav first. Next then reaches self.m3u, which is loaded as the playlist,
    // and play goes on past its own self-entry to a.wav.
    rig.c->ChangeFile(write("chain.m3u", "#EXTM3U\nb.wav\nself.m3u\n"));
    rig.c->OnPlay();
    // This is checked without pumping, so b.wav is current as soon as OnPlay returns.
    ASSERT_EQ(rig.c->GetCurrentFile(), b);
    rig.c->OnNext();
    EXPECT_TRUE(rig.PumpUntil([&] { return rig.c->GetCurrentFile() == a; }, 10.0));
    EXPECT_EQ(rig.c->Playlist().ItemPath(0), rig.dir.File("self.m3u")) << "self.m3u is the list";
}

// Loads a list of 300,002 lines in slices on the rig's loop, so queued work runs while the list is
// being read. Stopping during the read lets it finish without playing, and ClearList ends a read
// that is in progress.
TEST(PlaylistTest, AHugeListIsReadInSlicesBetweenOtherWork)
{
    ControllerRig rig(1.0);
    rig.c->Open();
    const auto a = rig.Wave("a.wav", 30), b = rig.Wave("b.wav", 30);
    // 300,000 entries that name nothing, each one looked up, then two that play.
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < 300000; ++i)
        text += "gone/" + std::to_string(i) + ".wav\n";
    text += "a.wav\nb.wav\n";
    WriteBytes(rig.dir.File("huge.m3u"), text);
    rig.c->ChangeFile(rig.dir.File("huge.m3u"));
    rig.c->OnPlay();
    EXPECT_TRUE(rig.c->IsLoadingPlaylist()) << "the whole list was read at once";
    // Work queued meanwhile (a remote client's question) is not held up until the end.
    std::atomic<bool> answered{false}, loadingWhenAnswered{false};
    std::thread client(
        [&]
        {
            // Queues the lambda for the loop that PumpUntil drives. loadingWhenAnswered records
            // whether the list was still being read when the lambda ran.
            rig.c->Invoke([&] { loadingWhenAnswered = rig.c->IsLoadingPlaylist(); });
            answered = true;
        });
    EXPECT_TRUE(rig.PumpUntil([&] { return answered.load(); }, 10.0));
    client.join();
    // True means the queued work ran between slices, before the read ended.
    EXPECT_TRUE(loadingWhenAnswered);
    // Up to 60 seconds is allowed, because each of the 300,000 missing entries is looked up before
    // a.wav is reached.
    EXPECT_TRUE(rig.PumpUntil([&] { return rig.c->GetCurrentFile() == a; }, 60.0));
    EXPECT_EQ(Items(rig.c->Playlist()), (std::vector<std::string>{a, b}));
    EXPECT_EQ(rig.c->GetState(), CMainController::kPlaying);

    // Stopping while a list is read for playing reads it but plays nothing; clearing drops it.
    rig.c->OnStop();
    rig.c->ChangeFile(rig.dir.File("huge.m3u"));
    rig.c->OnPlay();
    // Stopping right after play lets the read finish but leaves the transport stopped. The read
    // still ends with the two playable items.
    rig.c->OnStop();
    EXPECT_TRUE(rig.PumpUntil([&] { return !rig.c->IsLoadingPlaylist(); }, 60.0));
    EXPECT_EQ(rig.c->GetState(), CMainController::kStopped);
    EXPECT_EQ(rig.c->Playlist().itemCount, 2);
    // LoadPlaylist on the huge list returns 0 at once, and the ClearList that follows must end
    // that read.
    EXPECT_EQ(rig.c->LoadPlaylist(rig.dir.File("huge.m3u")), 0);
    rig.c->ClearList();
    EXPECT_FALSE(rig.c->IsLoadingPlaylist());
    // Pumps for 0.3 seconds with a condition that never holds, giving any leftover slices time to
    // run. The list must stay empty after that.
    rig.PumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(rig.c->Playlist().itemCount, 0);
}
