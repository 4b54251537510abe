/*
 * Runs the command-line program's tag and info subcommands on copies of test data files and checks
 * their printed output, their exit codes and what they do to the file. A first run appends an
 * ID3v1 block to an AAC stream, a second run changes two fields in place, and CId3Tag then reads
 * the result straight from the file. Bad requests must leave both an AAC copy and an MP4 copy byte
 * for byte as they were.
 */
#include "AacFixtures.h"
#include "RunCommand.h"
#include "TempDir.h"
#include "files/Id3Tag.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Path of the command-line program, supplied by the build.
const std::string kCli = TESSARO_CLI;
}

TEST(Id3TagCommandTest, ShowsWritesAndReplacesTheTagOfAnAacFile)
{
    CTempDir dir;
    const std::string path = dir.File("song.aac");
    // A copy in the temporary folder, so the shared test data is never written.
    SaveBytes(path, LoadBytes(DataFile("aac_tone.aac")));
    // The size before any tag; the growth checks below are measured against it.
    const auto size = std::filesystem::file_size(path);

    CommandResult shown = RunCommand(kCli + " tag " + ShellQuote(path));
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "    No ID3 Data\n");

    // Genre 17 prints as Rock. The track is stored but not printed in this listing.
    CommandResult written =
        RunCommand(kCli + " tag " + ShellQuote(path) +
                   " --artist 'The Band' --title Song --album Record --year 1994 "
                   "--comment 'Take one' --track 3 --genre 17");
    EXPECT_EQ(written.exitCode, 0) << written.output;
    const std::string text = "Artist: The Band\nTitle: Song\nAlbum: Record\nGenre: Rock\nComment: "
                             "Take one\nYear: 1994\n";
    EXPECT_EQ(written.output, text);
    // One 128-byte ID3v1 block is appended at the end.
    EXPECT_EQ(std::filesystem::file_size(path), size + 128);

    // One field changed; the others stay, and the file does not grow again.
    CommandResult again =
        RunCommand(kCli + " tag " + ShellQuote(path) + " --title Other --genre hard");
    // "hard" is matched by name to genre 79, Hard Rock. The size staying at size + 128 shows that
    // the existing block was overwritten rather than a second one added.
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(std::filesystem::file_size(path), size + 128);
    CId3Tag tag;
    ASSERT_EQ(tag.ReadId3v1(path), 0);
    EXPECT_EQ(tag.GetTitle(), "Other");
    EXPECT_EQ(tag.GetArtist(), "The Band");
    EXPECT_EQ(tag.GetTrack(), 3);
    EXPECT_EQ(tag.GetGenre(), 79);

    CommandResult info = RunCommand(kCli + " info " + ShellQuote(path));
    // info prints the same fields on one line, joined by " | ".
    EXPECT_NE(info.output.find(
                  "Tag: Artist: The Band | Title: Other | Album: Record | Genre: Hard Rock | "
                  "Comment: Take one | Year: 1994\n"),
              std::string::npos)
        << info.output;
}

TEST(Id3TagCommandTest, ShowsMp4MetadataAsTheTag)
{
    // An MP4 file's metadata is shown in the same layout. This file has no year, so that line is
    // empty.
    CommandResult r = RunCommand(kCli + " tag " + ShellQuote(DataFile("m4a_meta20.m4a")));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(
        r.output,
        "Artist: Meta AlbumArtist\nTitle: Meta Title\nAlbum: Meta Album\nGenre: Classic Rock\n"
        "Comment: Meta Comment\nYear: \n");
}

TEST(Id3TagCommandTest, RefusesBadRequestsWithoutTouchingTheFile)
{
    CTempDir dir;
    const std::string aac = dir.File("song.aac");
    SaveBytes(aac, LoadBytes(DataFile("aac_tone.aac")));
    const std::string m4a = dir.File("song.m4a");
    SaveBytes(m4a, LoadBytes(DataFile("m4a_tone_lc.m4a")));
    struct Row
    {
        const char* name;
        std::string args;
        int exitCode;
    };
    // Exit code 2 is for malformed arguments and 1 for a file that cannot be tagged or found.
    // Track 256 does not fit the single byte ID3v1 keeps for it.
    const Row rows[] = {
        {"no file", "", 2},
        {"option without value", ShellQuote(aac) + " --artist", 2},
        {"track out of range", ShellQuote(aac) + " --track 256", 2},
        {"unknown genre", ShellQuote(aac) + " --genre Zydeco", 2},
        {"MP4 file", ShellQuote(m4a) + " --artist X", 1},
        {"missing file", ShellQuote(dir.File("none.aac")) + " --artist X", 1},
        {"missing file shown", ShellQuote(dir.File("none.aac")), 1},
    };
    const auto aacBytes = LoadBytes(aac);
    const auto m4aBytes = LoadBytes(m4a);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CommandResult r = RunCommand(kCli + " tag " + row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << r.output;
        // After every row, both files must be unchanged.
        EXPECT_EQ(LoadBytes(aac), aacBytes);
        EXPECT_EQ(LoadBytes(m4a), m4aBytes);
    }
    // Neither the write request nor the show request creates the missing file.
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.aac")));
}
