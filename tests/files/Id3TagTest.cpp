/*
 * Checks CId3Tag's 128-byte ID3v1 record: its cleared form, how setters cut texts into fixed
 * fields, the genre table and name search, reading a tag from a file's last bytes, and writing or
 * replacing one there. Raw blocks are built by hand in the layout other programs write. When
 * python3 with mutagen is present, an independent parser reads back what the class writes.
 */
#include "files/Id3Tag.h"
#include "AacFixtures.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace
{
std::string FileWithBytes(const CTempDir& dir, const std::string& name, const Bytes& bytes)
{
    const std::string path = dir.File(name);
    SaveBytes(path, bytes);
    return path;
}

Bytes FieldBytes(const std::string& text, size_t field)
{
    // Resizing both cuts a longer text and pads a shorter one with zeros, so the result is always
    // exactly the field width.
    Bytes b = TextBytes(text);
    b.resize(field, 0);
    return b;
}

// A raw ID3v1 block as other programs write it.
Bytes RawTag(const std::string& title, const std::string& artist, const std::string& album,
             const std::string& year, const std::string& comment, uint8_t track, uint8_t genre)
{
    // 3 + 30 + 30 + 30 + 4 + 28 + 3 = 128 bytes. The last three are a zero byte, the track and the
    // genre: the ID3v1.1 form, in which the comment gives up its last two bytes.
    return Cat({TextBytes("TAG"), FieldBytes(title, 30), FieldBytes(artist, 30),
                FieldBytes(album, 30), FieldBytes(year, 4), FieldBytes(comment, 28),
                Bytes{0, track, genre}});
}

// python3 with mutagen, if this machine has it.
std::string MutagenPython()
{
    // Tries python3 from the PATH, then /usr/bin/python3. An empty string means neither can import
    // mutagen.id3.
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (RunCommand(std::string(python) + " -c 'import mutagen.id3'").exitCode == 0)
            return python;
    return {};
}
} // namespace

TEST(Id3TagTest, NewRecordIsACleared11Block)
{
    CId3Tag tag;
    // A cleared block is all zeros apart from "TAG" in its first three bytes. Clear must return to
    // it after a text and a track were set.
    CId3Tag::Block expected{};
    std::memcpy(expected.data(), "TAG", 3);
    EXPECT_EQ(tag.RawBlock(), expected);
    tag.SetTitle("x");
    tag.SetTrack(3);
    tag.Clear();
    EXPECT_EQ(tag.RawBlock(), expected);
}

TEST(Id3TagTest, SettersCutTextsAndKeepTheLayout)
{
    const std::string longText(40, 'z');
    struct Row
    {
        const char* name;
        void (CId3Tag::*set)(std::string_view);
        size_t offset;
        size_t stored; // characters kept; the rest of the field is 0
        size_t field;
    };
    // Offsets follow the layout after the 3-byte "TAG": 3, 33, 63, 93, 97. Text fields keep one
    // character fewer than their width, so a zero always ends them; the comment keeps 27 of 28,
    // and the year keeps all 4.
    const Row rows[] = {
        {"title", &CId3Tag::SetTitle, 3, 29, 30},      {"artist", &CId3Tag::SetArtist, 33, 29, 30},
        {"album", &CId3Tag::SetAlbum, 63, 29, 30},     {"year", &CId3Tag::SetYear, 93, 4, 4},
        {"comment", &CId3Tag::SetComment, 97, 27, 28},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CId3Tag tag;
        (tag.*row.set)(longText);
        // b refers to the record itself, so it shows the effect of later setter calls too.
        const auto& b = tag.RawBlock();
        for (size_t i = 0; i < row.field; ++i)
            EXPECT_EQ(b[row.offset + i], i < row.stored ? 'z' : 0) << "byte " << i;
        // A shorter text clears what a longer one left.
        (tag.*row.set)("ab");
        // "ab" fills bytes 0 and 1. Byte 2, left as 'z' by the 40-character text, must now be 0.
        EXPECT_EQ(b[row.offset + 2], 0);
        CId3Tag::Block others = b;
        // With this field zeroed, the block must equal a fresh one, so the setter changed no byte
        // outside its field.
        std::fill(others.begin() + static_cast<long>(row.offset),
                  others.begin() + static_cast<long>(row.offset + row.field), 0);
        CId3Tag fresh;
        CId3Tag::Block expected = fresh.RawBlock();
        EXPECT_EQ(others, expected) << "no other byte changes";
    }
    CId3Tag tag;
    // The track keeps any byte value, here 200.
    tag.SetTrack(200);
    EXPECT_EQ(tag.GetTrack(), 200);
    tag.SetGenre(255);
    // The genre is kept to 7 bits, so 255 reads back as 127. Byte 125, the zero before the track,
    // stays 0.
    EXPECT_EQ(tag.GetGenre(), 127);
    EXPECT_EQ(tag.RawBlock()[125], 0);
}

TEST(Id3TagTest, GenreTableKeepsTheListsSpellings)
{
    // Names are kept as the list spells them, such as "Psychadelic" and "AlternRock". Indexes are
    // masked like the stored genre, so 128 gives genre 0 and 255 gives 127; 126 and 127 have
    // placeholder names.
    const std::pair<int, const char*> rows[] = {
        {0, "Blues"},         {1, "Classic Rock"}, {17, "Rock"},
        {40, "AlternRock"},   {67, "Psychadelic"}, {79, "Hard Rock"},
        {80, "Folk"},         {85, "Bebob"},       {93, "Psychedelic Rock"},
        {109, "Porn Groove"}, {123, "A capella"},  {124, "Euro-House"},
        {125, "Dance Hall"},  {126, "126 ???"},    {127, "127 ???"},
        {128, "Blues"}, // masked
        {255, "127 ???"},
    };
    for (auto [index, name] : rows)
    {
        SCOPED_TRACE(index);
        EXPECT_STREQ(CId3Tag::GenreName(index), name);
    }
    CId3Tag tag;
    tag.SetGenre(12);
    // Genre 12 is named Other.
    EXPECT_EQ(tag.GetGenreName(), "Other");
}

TEST(Id3TagTest, GenreSearchTakesTheFirstNameContainingTheText)
{
    // The search ignores case and takes the lowest index whose name contains the text. "Rock"
    // finds 1, Classic Rock, before 17, and "Trip" finds 27. An empty text gives -1 even though
    // every name contains it, and an unknown name also gives -1.
    const std::pair<const char*, int> rows[] = {
        {"Rock", 1},  {"rock", 1},  {"Hard", 79}, {"Polka", 75},
        {"???", 126}, {"Trip", 27}, {"", -1},     {"Zydeco", -1},
    };
    for (auto [text, index] : rows)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(CId3Tag::FindGenre(text), index);
    }
}

TEST(Id3TagTest, ThirtyCharacterFieldsReadAsTwentyNine)
{
    CTempDir dir;
    const std::string thirty(30, 'A');
    // 500 filler bytes stand in front, so the tag must be found in the last 128 bytes.
    const std::string path =
        FileWithBytes(dir, "full.mp3",
                      Concat(Bytes(500, 0x55),
                             RawTag(thirty, thirty, "Album", "2001", std::string(28, 'C'), 9, 17)));
    CId3Tag tag;
    ASSERT_EQ(tag.ReadId3v1(path), 0);
    // A field filled to its full width with no zero reads back one character short: 29 of 30, and
    // 27 of 28 for the comment.
    EXPECT_EQ(tag.GetTitle(), std::string(29, 'A'));
    EXPECT_EQ(tag.GetArtist(), std::string(29, 'A'));
    EXPECT_EQ(tag.GetAlbum(), "Album");
    EXPECT_EQ(tag.GetComment(), std::string(27, 'C'));
    EXPECT_EQ(tag.GetYear(), "2001");
    EXPECT_EQ(tag.GetTrack(), 9);
    EXPECT_EQ(tag.GetGenreName(), "Rock");
    // GetBlock returns a copy with the last byte of each text field and the byte before the track
    // set to 0, while RawBlock keeps the bytes as they were read.
    const CId3Tag::Block b = tag.GetBlock();
    for (size_t zero : {32u, 62u, 92u, 124u, 125u})
        EXPECT_EQ(b[zero], 0) << zero;
    EXPECT_EQ(tag.RawBlock()[32], 'A'); // the record itself keeps the file's bytes
    // The panel text joins Artist, Title, Album, Genre, Comment and Year with CRLF and has no
    // trailing line end.
    EXPECT_EQ(TagPanelText(tag),
              "Artist: " + std::string(29, 'A') + "\r\nTitle: " + std::string(29, 'A') +
                  "\r\nAlbum: Album\r\nGenre: Rock\r\nComment: " + std::string(27, 'C') +
                  "\r\nYear: 2001");
}

TEST(Id3TagTest, ReadFailuresLeaveTheRecordAsItWas)
{
    CTempDir dir;
    std::filesystem::create_directory(dir.File("folder"));
    // The failures are a missing file, 103 bytes that start with TAG but are shorter than a tag,
    // 1000 bytes with no TAG at their end, and a folder.
    const std::pair<const char*, std::string> rows[] = {
        {"missing file", dir.File("none.mp3")},
        {"shorter than a tag",
         FileWithBytes(dir, "short.mp3", TextBytes("TAG" + std::string(100, 'x')))},
        {"no tag at the end", FileWithBytes(dir, "plain.mp3", Bytes(1000, 0x11))},
        {"a folder", dir.File("folder")},
    };
    for (const auto& [name, path] : rows)
    {
        SCOPED_TRACE(name);
        CId3Tag tag;
        tag.SetArtist("Kept");
        // A failed read returns -1 and keeps fields that were already set.
        EXPECT_EQ(tag.ReadId3v1(path), -1);
        EXPECT_EQ(tag.GetArtist(), "Kept");
        EXPECT_FALSE(LoadFileTag(path, nullptr).has_value());
        // With no tag, TagPanelText shows kNoId3DataText instead of fields.
        EXPECT_EQ(TagPanelText(LoadFileTag(path, nullptr)), kNoId3DataText);
    }
    EXPECT_STREQ(kNoId3DataText, "    No ID3 Data");
}

TEST(Id3TagTest, SecondWriteReplacesTheTagInsteadOfAppending)
{
    CTempDir dir;
    const Bytes audio(1000, 0x42);
    const std::string path = FileWithBytes(dir, "song.mp3", audio);
    CId3Tag tag;
    tag.SetTitle("First");
    ASSERT_EQ(tag.WriteId3v1(path), 0);
    // 1000 bytes of audio plus one 128-byte block.
    EXPECT_EQ(std::filesystem::file_size(path), 1128u);
    tag.SetTitle("Second");
    ASSERT_EQ(tag.WriteId3v1(path), 0);
    const Bytes after = LoadBytes(path);
    // The second write overwrites the block at the end instead of adding another, and the audio
    // bytes before it stay as they were.
    ASSERT_EQ(after.size(), 1128u);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin()));
    CId3Tag back;
    ASSERT_EQ(back.ReadId3v1(path), 0);
    EXPECT_EQ(back.GetTitle(), "Second");

    // Files too short to hold a tag get one appended.
    const std::string tiny = FileWithBytes(dir, "tiny.mp3", Bytes(5, 1));
    // A 5-byte file gets a block appended: 5 + 128 = 133 bytes.
    ASSERT_EQ(tag.WriteId3v1(tiny), 0);
    EXPECT_EQ(std::filesystem::file_size(tiny), 133u);

    // Writing to a missing file fails with -1 and does not create the file.
    EXPECT_EQ(tag.WriteId3v1(dir.File("missing.mp3")), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.mp3")));
}

TEST(Id3TagTest, IndependentReaderReadsWhatWeWrite)
{
    const std::string python = MutagenPython();
    if (python.empty()) GTEST_SKIP() << "python3-mutagen is not installed";
    CTempDir dir;
    const std::string path = FileWithBytes(dir, "song.mp3", Bytes(400, 0));
    CId3Tag tag;
    tag.SetTitle("Our Title");
    tag.SetArtist("Our Artist");
    tag.SetAlbum("Our Album");
    tag.SetYear("1987");
    tag.SetComment("Our Comment");
    tag.SetTrack(12);
    tag.SetGenre(79);
    ASSERT_EQ(tag.WriteId3v1(path), 0);
    // The script parses only the file's last 128 bytes and prints the fields joined by "|". Genre
    // 79 comes back by its name, Hard Rock.
    const std::string script = "import sys\n"
                               "from mutagen.id3 import ParseID3v1\n"
                               "d = open(sys.argv[1], 'rb').read()[-128:]\n"
                               "f = ParseID3v1(d)\n"
                               "print('|'.join([str(f['TIT2']), str(f['TPE1']), str(f['TALB']), "
                               "str(f['TDRC']), str(f['COMM']),"
                               " str(f['TRCK']), f['TCON'].genres[0]]))\n";
    const std::string scriptPath = dir.File("read.py");
    SaveBytes(scriptPath, TextBytes(script));
    const CommandResult r =
        RunCommand(python + " " + ShellQuote(scriptPath) + " " + ShellQuote(path));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "Our Title|Our Artist|Our Album|1987|Our Comment|12|Hard Rock\n");
}
