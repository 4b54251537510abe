/*
 * Checks GetLongPath, NormalizePath and PathExtension against real files in a temporary folder.
 * Existing paths come back unchanged, missing files or folders give an empty string, and a bare
 * name or a folder path with a trailing slash is kept as given.
 */
#include "core/PathUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(PathUtilTest, ExistingPathIsKeptAndMissingBecomesEmpty)
{
    CTempDir dir;
    std::ofstream(dir.File("a.wav")) << "x";
    EXPECT_EQ(GetLongPath(dir.File("a.wav")), dir.File("a.wav"));
    EXPECT_EQ(GetLongPath(dir.File("missing.wav")), "");
    EXPECT_EQ(GetLongPath(dir.Path() + "/nofolder/a.wav"), "");
    EXPECT_EQ(GetLongPath(dir.Path() + "/"), dir.Path() + "/");
    EXPECT_EQ(GetLongPath("bare.wav"), "bare.wav");
}

TEST(PathUtilTest, NormalizeCutsToTheMaximum)
{
    CTempDir dir;
    std::ofstream(dir.File("song.wav")) << "x";
    std::string path = dir.File("song.wav");
    // An existing path is cut to the 10-character maximum; a missing one is emptied instead.
    NormalizePath(path, 10);
    EXPECT_EQ(path, dir.File("song.wav").substr(0, 10));
    std::string missing = dir.File("none.wav");
    NormalizePath(missing, 254);
    EXPECT_EQ(missing, "");
}

TEST(PathUtilTest, ExtensionComesFromTheLastDotOfTheName)
{
    // Only the last path component is searched, so the dot in the folder "a.b" is ignored.
    EXPECT_EQ(PathExtension("/a.b/c.wav"), ".wav");
    EXPECT_EQ(PathExtension("/a.b/c"), "");
}
