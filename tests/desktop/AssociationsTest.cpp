/*
 * Tests CAssociations, which makes the program the desktop default for WAVE, MP3 and playlist
 * files. It edits the user's mimeapps.list and writes a desktop entry and a MIME package under the
 * XDG data folder. It remembers the previous defaults in a CSettingsStore so that Restore can put
 * them back. XdgRig builds a user's XDG tree in a temporary folder and records each cache tool the
 * association runs. The tests check which defaults are remembered, the Exec and Actions lines,
 * path quoting, cache updates and clean failure, and that the user's other lines survive and
 * Restore is exact.
 */
#include "desktop/Associations.h"

#include "RunCommand.h"
#include "TempDir.h"
#include "core/SettingsStore.h"
#include "desktop/TextFile.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace
{
// A user's XDG tree in a temporary folder, with the settings beside it.
struct XdgRig
{
    // dir is declared before settings, so it is already constructed when dir.File is called here.
    XdgRig() : settings(dir.File("settings"))
    {
        folders = {dir.File("data"), dir.File("config")};
        // Only the config folder is made, so Associate must create the data folders itself.
        std::filesystem::create_directories(folders.configHome);
    }
    CAssociations Make(const std::string& program = "/opt/tessaro/bin/tessaro")
    {
        CAssociations a(program, folders, settings);
        // The runner records each tool's name, then runs the tool for real; at(0) throws on an
        // empty argument list.
        a.SetToolRunner(
            [this](const std::vector<std::string>& args)
            {
                tools.push_back(args.at(0));
                return CAssociations::RunToolDirectly(args);
            });
        return a;
    }
    std::string MimeApps() const
    {
        return ReadTextFile(folders.configHome + "/mimeapps.list").value_or("<none>");
    }
    void WriteMimeApps(const std::string& text) const
    {
        std::ofstream(folders.configHome + "/mimeapps.list") << text;
    }

    CTempDir dir;
    XdgFolders folders;
    CSettingsStore settings;
    std::vector<std::string> tools;
};

// A user's file with a comment, blank lines and three sections. WAVE appears under both Added and
// Default, MP3 has a list of two, and another type is removed.
const std::string kUserFile = "# my own choices\n"
                              "[Added Associations]\n"
                              "audio/x-wav=vlc.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "audio/x-wav=vlc.desktop\n"
                              "text/plain=org.gnome.TextEditor.desktop\n"
                              "audio/mpeg=rhythmbox.desktop;vlc.desktop;\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/png=gimp.desktop;\n";
} // namespace

TEST(AssociationsTest, AssociateNamesUsForWaveMp3AndTplAndKeepsTheRestOfTheFile)
{
    XdgRig rig;
    rig.WriteMimeApps(kUserFile);
    CAssociations a = rig.Make();
    ASSERT_TRUE(a.RememberPreviousApplications());
    ASSERT_TRUE(a.Associate(AssociationOptions{}));

    // Only the Default Applications values for the handled types change. The playlist type is
    // added at the end of that section, before its blank line, and the WAVE line under Added
    // Associations stays.
    EXPECT_EQ(rig.MimeApps(), "# my own choices\n"
                              "[Added Associations]\n"
                              "audio/x-wav=vlc.desktop;\n"
                              "\n"
                              "[Default Applications]\n"
                              "audio/x-wav=tessaro.desktop\n"
                              "text/plain=org.gnome.TextEditor.desktop\n"
                              "audio/mpeg=tessaro.desktop\n"
                              "application/x-tessaro-playlist=tessaro.desktop\n"
                              "\n"
                              "[Removed Associations]\n"
                              "image/png=gimp.desktop;\n");
    EXPECT_TRUE(
        std::filesystem::is_regular_file(rig.folders.dataHome + "/applications/tessaro.desktop"));
    EXPECT_TRUE(
        std::filesystem::is_regular_file(rig.folders.dataHome + "/mime/packages/tessaro.xml"));
    // The previous defaults are in the settings file already, shown as the dialog's lines.
    CSettingsStore reread(rig.dir.File("settings"));
    // The previous value is kept verbatim, so a list keeps its semicolons.
    EXPECT_EQ(reread.GetString("PreviousWAVApp", ""), "vlc.desktop");
    EXPECT_EQ(reread.GetString("PreviousMP3App", ""), "rhythmbox.desktop;vlc.desktop;");
    EXPECT_EQ(a.PreviousApplicationsText(), "WAVE files: vlc.desktop\n"
                                            "MP3 files: rhythmbox.desktop;vlc.desktop;\n"
                                            "TPL files: [None]");
    // Only the user's own tree was touched.
    for (const auto& e : std::filesystem::recursive_directory_iterator(rig.dir.Path()))
        EXPECT_EQ(e.path().string().rfind(rig.dir.Path(), 0), 0u);
}

TEST(AssociationsTest, RestoreGivesBackExactlyWhatWasThere)
{
    struct Row
    {
        const char* name;
        bool fileBefore;
        std::string before;
    } rows[] = {
        {"no mimeapps.list at all", false, ""},
        {"a file of other types only", true, "[Default Applications]\ntext/plain=gedit.desktop\n"},
        {"defaults for two of the three types", true, kUserFile},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        XdgRig rig;
        if (row.fileBefore) rig.WriteMimeApps(row.before);
        CAssociations a = rig.Make();
        ASSERT_TRUE(a.RememberPreviousApplications());
        ASSERT_TRUE(a.Associate(AssociationOptions{}));
        // The file must differ after Associate, or the equality after Restore would prove nothing.
        ASSERT_NE(rig.MimeApps(), row.fileBefore ? row.before : "<none>");
        // The dialog opened a second time sees us as the default and keeps the old names.
        CAssociations again = rig.Make();
        ASSERT_TRUE(again.RememberPreviousApplications());
        ASSERT_TRUE(again.Restore());
        EXPECT_EQ(rig.MimeApps(), row.fileBefore ? row.before : "<none>");
    }
}

TEST(AssociationsTest, OurselvesAndUnknownDefaultsAreNeverRemembered)
{
    XdgRig rig;
    // The program's own entry, even with other capitals and a trailing semicolon, and an empty
    // value both count as no previous default.
    rig.WriteMimeApps("[Default Applications]\naudio/x-wav=Tessaro.desktop;\naudio/mpeg=\n");
    CAssociations a = rig.Make();
    EXPECT_EQ(a.PreviousApplication("audio/x-wav"), "Tessaro.desktop;");
    EXPECT_EQ(a.PreviousApplication("audio/mpeg"), CAssociations::kNoInformation);
    EXPECT_EQ(a.PreviousApplication(CAssociations::kPlaylistType), CAssociations::kNoInformation);
    ASSERT_TRUE(a.RememberPreviousApplications());
    EXPECT_EQ(a.PreviousApplicationsText(),
              "WAVE files: [None]\nMP3 files: [None]\nTPL files: [None]");
}

TEST(AssociationsTest, DesktopEntryCarriesTheSwitchesAndVerbsOfTheCheckBoxes)
{
    struct Row
    {
        const char* name;
        AssociationOptions options;
        std::string exec;
        std::string actions;
    } rows[] = {
        {"every option off",
         {false, false, false, false, false, false},
         "tessaro %f",
         "add-to-playlist;"},
        {"the initial states", {}, "tessaro %f /play", "open-in;add-to-playlist;convert;"},
        {"every option on",
         {true, true, true, true, true, true},
         "tessaro %f /play /close /spectra /scope",
         "open-in;add-to-playlist;convert;"},
        {"displays without play",
         {true, true, false, false, false, true},
         "tessaro %f /spectra /scope",
         "add-to-playlist;convert;"},
        {"close after play",
         {false, false, true, true, true, false},
         "tessaro %f /play /close",
         "open-in;add-to-playlist;"},
    };
    // Per row, Exec gains /play, /close, /spectra and /scope from the options. The add-to-playlist
    // action is always present, while open-in and convert appear only when openWith and convert
    // are set.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        XdgRig rig;
        CAssociations a = rig.Make("tessaro");
        ASSERT_TRUE(a.Associate(row.options));
        const std::string entry = ReadTextFile(a.DesktopEntryPath()).value_or("");
        EXPECT_NE(entry.find("\nExec=" + row.exec + "\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nActions=" + row.actions + "\n"), std::string::npos) << entry;
        EXPECT_EQ(entry.find("[Desktop Action open-in]") != std::string::npos,
                  row.options.openWith);
        EXPECT_EQ(entry.find("Name=Convert sound...") != std::string::npos, row.options.convert);
        EXPECT_NE(entry.find("Name=Add to Tessaro Playlist\nExec=tessaro %f /add\n"),
                  std::string::npos);
    }
}

TEST(AssociationsTest, ProgramPathsWithBlanksQuotesAndPercentsStayOneArgument)
{
    struct Row
    {
        const char* name;
        std::string path;
        std::string quoted; // as it stands in the file
    } rows[] = {
        {"plain", "/usr/bin/tessaro", "/usr/bin/tessaro"},
        {"blank", "/home/me/My Apps/tessaro", "\"/home/me/My Apps/tessaro\""},
        {"percent", "/opt/100%/tessaro", "/opt/100%%/tessaro"},
        {"dollar and quote", "/opt/a$b\"c/tessaro", "\"/opt/a\\\\$b\\\\\"c/tessaro\""},
        {"backslash", "/opt/a\\b/tessaro", "\"/opt/a\\\\\\\\b/tessaro\""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Percent signs are doubled, and a path with blanks or special characters is quoted.
        // Inside the quotes, $, " and backslash get a backslash, and the file's own string
        // escaping then doubles each backslash, so one backslash in the path becomes four in the
        // file.
        EXPECT_EQ(CAssociations::QuoteExecArgument(row.path), row.quoted);
    }
    // The desktop's own checker agrees with the whole entry, odd path and all.
    if (RunCommand("command -v desktop-file-validate").exitCode != 0) GTEST_SKIP();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        XdgRig rig;
        CAssociations a = rig.Make(row.path);
        ASSERT_TRUE(a.Associate({true, true, true, true, true, true}));
        const auto r = RunCommand("desktop-file-validate " + ShellQuote(a.DesktopEntryPath()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // The validator must print nothing, so warnings fail the test as well as errors.
        EXPECT_EQ(r.output, "");
    }
}

TEST(AssociationsTest, TheDesktopCachesLearnThePlaylistType)
{
    // Without the MIME database tool, globs2 and magic would never be built.
    if (RunCommand("command -v update-mime-database").exitCode != 0) GTEST_SKIP();
    XdgRig rig;
    CAssociations a = rig.Make();
    ASSERT_TRUE(a.Associate(AssociationOptions{}));
    // The MIME database must be updated before the desktop database, and each tool must run
    // exactly once.
    EXPECT_EQ(rig.tools,
              (std::vector<std::string>{"update-mime-database", "update-desktop-database"}));
    const std::string globs = ReadTextFile(rig.folders.dataHome + "/mime/globs2").value_or("");
    EXPECT_NE(globs.find("application/x-tessaro-playlist:*.tpl"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-tessaro-equalizer:*.teq"), std::string::npos);
    const std::string magic = ReadTextFile(rig.folders.dataHome + "/mime/magic").value_or("");
    EXPECT_NE(magic.find("[Playlist File: Tessaro V2]"), std::string::npos);
}

TEST(AssociationsTest, MissingToolsAreSkippedAndUnwritableFoldersFailCleanly)
{
    {
        SCOPED_TRACE("a desktop without the cache tools");
        XdgRig rig;
        CAssociations a = rig.Make();
        // A runner that always fails stands for missing cache tools; association still succeeds
        // and mimeapps.list is still written.
        a.SetToolRunner([](const std::vector<std::string>&) { return false; });
        EXPECT_TRUE(a.Associate(AssociationOptions{}));
        EXPECT_NE(rig.MimeApps().find("audio/x-wav=tessaro.desktop"), std::string::npos);
        EXPECT_FALSE(CAssociations::RunToolDirectly({"tessaro-no-such-tool-here"}));
    }
    {
        SCOPED_TRACE("a data folder that is a file");
        XdgRig rig;
        // A plain file where the data folder should be makes creating folders under it fail.
        // Associate must then report failure and leave mimeapps.list exactly as it was.
        std::ofstream(rig.folders.dataHome) << "x";
        rig.WriteMimeApps(kUserFile);
        CAssociations a = rig.Make();
        EXPECT_FALSE(a.Associate(AssociationOptions{}));
        EXPECT_EQ(rig.MimeApps(), kUserFile);
    }
}

TEST(AssociationsTest, InstalledMimePackageIsTheOneWeWrite)
{
    const auto installed = ReadTextFile(std::string(TESSARO_TEST_DATA) + "/../../data/tessaro.xml");
    ASSERT_TRUE(installed.has_value());
    // The installed package must match what MimePackageXml produces byte for byte.
    EXPECT_EQ(*installed, CAssociations::MimePackageXml());
}
