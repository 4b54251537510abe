// tag: shows, writes and replaces the ID3v1 tag of an MP3 or AAC file; shows MP4 metadata.
#include "CliRunner.h"
#include "TempDir.h"
#include "WaveFixture.h"
#include "files/Id3Tag.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// TESSARO_TEST_DATA names the folder of fixture files.
std::string DataFile(const std::string& name)
{
    return std::string(TESSARO_TEST_DATA) + "/" + name;
}
} // namespace

TEST(TagCommandTest, ShowsWritesAndReplacesTheTagOfAnAacFile)
{
    CTempDir dir;
    const std::string path = dir.File("song.aac");
    // Works on a copy, so the shared fixture is never changed.
    fs::copy_file(DataFile("aac_tone.aac"), path);
    const auto size = fs::file_size(path);

    const CliResult shown = RunCli({"tag", path});
    EXPECT_EQ(shown.exitCode, 0);
    // Exactly this text, indented four spaces, with nothing on standard error.
    EXPECT_EQ(shown.out, "    No ID3 Data\n");
    EXPECT_EQ(shown.err, "");

    const CliResult written =
        RunCli({"tag", path, "--artist", "The Band", "--title", "Song", "--album", "Record",
                "--year", "1994", "--comment", "Take one", "--track", "3", "--genre", "17"});
    EXPECT_EQ(written.exitCode, 0) << written.Printed();
    EXPECT_EQ(written.out, "Artist: The Band\nTitle: Song\nAlbum: Record\nGenre: Rock\nComment: "
                           "Take one\nYear: 1994\n");
    // An ID3v1 tag is a fixed 128-byte block appended at the end of the file.
    EXPECT_EQ(fs::file_size(path), size + 128);

    // One field changed; the others stay, and the file does not grow again.
    const CliResult again = RunCli({"tag", path, "--title", "Other", "--genre", "hard"});
    EXPECT_EQ(again.exitCode, 0) << again.Printed();
    // The size is unchanged, so the existing tag was rewritten in place.
    EXPECT_EQ(fs::file_size(path), size + 128);
    CId3Tag tag;
    ASSERT_EQ(tag.ReadId3v1(path), 0);
    EXPECT_EQ(tag.GetTitle(), "Other");
    EXPECT_EQ(tag.GetArtist(), "The Band");
    EXPECT_EQ(tag.GetTrack(), 3);
    // "hard" is taken as a genre name and stored as 79, which info shows as "Hard Rock"; genre 17
    // was shown as "Rock".
    EXPECT_EQ(tag.GetGenre(), 79);

    const CliResult info = RunCli({"info", path});
    // info shows the tag on a single line joined with " | ", with no track field.
    EXPECT_TRUE(Contains(
        info.out, "Tag: Artist: The Band | Title: Other | Album: Record | Genre: Hard Rock | "
                  "Comment: Take one | Year: 1994\n"))
        << info.Printed();
}

TEST(TagCommandTest, ShowsMp4MetadataAsTheTag)
{
    const CliResult r = RunCli({"tag", DataFile("m4a_meta20.m4a")});
    EXPECT_EQ(r.exitCode, 0);
    // The year field is printed even though it is empty.
    EXPECT_EQ(
        r.out,
        "Artist: Meta AlbumArtist\nTitle: Meta Title\nAlbum: Meta Album\nGenre: Classic Rock\n"
        "Comment: Meta Comment\nYear: \n");
}

TEST(TagCommandTest, RefusesBadRequestsWithoutTouchingTheFile)
{
    CTempDir dir;
    const std::string aac = dir.File("song.aac");
    fs::copy_file(DataFile("aac_tone.aac"), aac);
    const std::string m4a = dir.File("song.m4a");
    fs::copy_file(DataFile("m4a_tone_lc.m4a"), m4a);
    const std::string none = dir.File("none.aac");
    struct Row
    {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    };
    // Bad arguments exit 2. A file that cannot take a tag, or is missing, exits 1.
    const Row rows[] = {
        {"no file", {"tag"}, 2},
        {"option without value", {"tag", aac, "--artist"}, 2},
        {"track out of range", {"tag", aac, "--track", "256"}, 2},
        {"unknown genre", {"tag", aac, "--genre", "Zydeco"}, 2},
        {"MP4 file", {"tag", m4a, "--artist", "X"}, 1},
        {"missing file", {"tag", none, "--artist", "X"}, 1},
        {"missing file shown", {"tag", none}, 1},
    };
    const auto aacBytes = ReadFileBytes(aac);
    const auto m4aBytes = ReadFileBytes(m4a);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const CliResult r = RunCli(row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.Printed();
        EXPECT_NE(r.err, "") << "a refusal says why";
        // Both files are compared after every row, so any refusal that wrote is caught.
        EXPECT_TRUE(ReadFileBytes(aac) == aacBytes);
        EXPECT_TRUE(ReadFileBytes(m4a) == m4aBytes);
    }
    // Refused writes must not create the missing file.
    EXPECT_FALSE(fs::exists(none));
}
