/*
 * Installs the build into a temporary staging directory with DESTDIR, then checks the files a
 * Linux desktop looks for under the resulting prefix: the executables, the desktop entry's keys,
 * the hicolor icons, the man pages, the AppStream metainfo and the MIME package. The prefix is
 * found from where the desktop entry landed, so the test holds for any configured prefix.
 * desktop-file-validate and update-mime-database run only when they are on PATH. appstreamcli runs
 * regardless. PngSize and ValueOf are small readers the assertions use.
 */
#include "RunCommand.h"
#include "TempDir.h"
#include "desktop/TextFile.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// Width and height from a PNG's header chunk.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& file)
{
    // A PNG starts with an 8-byte signature whose bytes 1 to 3 read "PNG", followed by the IHDR
    // chunk's length and type. Width and height follow as big-endian 32-bit values at offsets 16
    // and 20, so 24 bytes cover them.
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto be = [&](int at)
    {
        return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 |
               h[at + 3];
    };
    // A missing or short file leaves the stream failed, and {0, 0} then matches no expected size.
    if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    return {be(16), be(20)};
}

std::string ValueOf(const std::string& entry, const std::string& key)
{
    // The newline before the key keeps "Exec" from matching inside "TryExec". A key on the very
    // first line is never found.
    const auto at = entry.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    // Skips the newline, the key and the '='. For "\nIcon=tessaro" the value starts 4 + 2 = 6
    // characters past at.
    const auto start = at + key.size() + 2;
    // With no newline after the value, find gives npos, and substr takes the rest of the text.
    return entry.substr(start, entry.find('\n', start) - start);
}
} // namespace

TEST(InstallTest, EveryFileLandsWhereADesktopLooksForIt)
{
    CTempDir stage;
    // DESTDIR puts every installed file below the stage, with the configured prefix repeated
    // underneath it.
    const auto r = RunCommand("DESTDIR=" + ShellQuote(stage.Path()) + " cmake --install " +
                              ShellQuote(TESSARO_BUILD_DIR));
    ASSERT_EQ(r.exitCode, 0) << r.output;

    // The prefix is wherever the desktop entry landed.
    fs::path entryFile;
    for (const auto& e : fs::recursive_directory_iterator(stage.Path()))
        if (e.path().filename() == "tessaro.desktop") entryFile = e.path();
    ASSERT_FALSE(entryFile.empty());
    const fs::path share = entryFile.parent_path().parent_path();
    const fs::path prefix = share.parent_path();
    ASSERT_EQ(share.filename(), "share");

    for (const char* program : {"bin/tessaro", "bin/tessaro-cli"})
    {
        SCOPED_TRACE(program);
        struct stat st
        {
        };
        ASSERT_EQ(::stat((prefix / program).c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXOTH);
    }

    const std::string entry = ReadTextFile(entryFile).value_or("");
    // TryExec and Exec name the installed program by the path it has once unstaged.
    const std::string tryExec = ValueOf(entry, "TryExec");
    // TryExec holds the absolute path the program has once unstaged, so appending it to the stage
    // path finds the staged copy.
    EXPECT_TRUE(fs::exists(stage.Path() + tryExec)) << tryExec;
    // rfind(..., 0) == 0 is a prefix test: Exec must start with the TryExec path followed by "
    // %f".
    EXPECT_EQ(ValueOf(entry, "Exec").rfind(tryExec + " %f", 0), 0u) << entry;
    EXPECT_EQ(ValueOf(entry, "Icon"), "tessaro");
    if (RunCommand("command -v desktop-file-validate").exitCode == 0)
    {
        const auto v = RunCommand("desktop-file-validate " + ShellQuote(entryFile.string()));
        EXPECT_EQ(v.exitCode, 0) << v.output;
        // An empty output also rules out warnings and hints, not only errors.
        EXPECT_EQ(v.output, "");
    }

    EXPECT_TRUE(fs::is_regular_file(share / "icons/hicolor/scalable/apps/tessaro.svg"));
    for (uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u})
    {
        SCOPED_TRACE(size);
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(PngSize(share / "icons/hicolor" / dim / "apps/tessaro.png"),
                  std::make_pair(size, size));
    }

    for (const char* page : {"man/man1/tessaro.1", "man/man1/tessaro-cli.1"})
    {
        SCOPED_TRACE(page);
        EXPECT_TRUE(fs::is_regular_file(share / page));
    }

    // The software-centre entry names the desktop entry and this build's version, and the
    // catalogue's own checker accepts it. The component id is the desktop entry's name, which
    // the checker would rather see in reverse-domain form: that one complaint is lowered.
    const fs::path metainfo = share / "metainfo/tessaro.metainfo.xml";
    const std::string meta = ReadTextFile(metainfo).value_or("");
    EXPECT_NE(meta.find("<launchable type=\"desktop-id\">tessaro.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(meta.find("<release version=\"" TESSARO_VERSION_TEXT "\""), std::string::npos)
        << meta;
    // --no-net keeps the validator from going online.
    const auto check = RunCommand("appstreamcli validate --no-net "
                                  "--override=cid-desktopapp-is-not-rdns=info " +
                                  ShellQuote(metainfo.string()));
    EXPECT_EQ(check.exitCode, 0) << check.output;

    // The MIME package is one the desktop's database accepts.
    ASSERT_TRUE(fs::is_regular_file(share / "mime/packages/tessaro.xml"));
    if (RunCommand("command -v update-mime-database").exitCode == 0)
    {
        const auto u = RunCommand("update-mime-database " + ShellQuote((share / "mime").string()));
        EXPECT_EQ(u.exitCode, 0) << u.output;
        // update-mime-database writes globs2 into the staged mime directory. Its lines read
        // weight:type:pattern, so searching for type:pattern accepts any weight.
        EXPECT_NE(ReadTextFile(share / "mime/globs2")
                      .value_or("")
                      .find("application/x-tessaro-playlist:*.tpl"),
                  std::string::npos);
    }
}
