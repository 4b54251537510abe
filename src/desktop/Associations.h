#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

class CSettingsStore;

// The user's own desktop folders: $XDG_DATA_HOME (~/.local/share) and $XDG_CONFIG_HOME
// (~/.config). Associations are written below these and nowhere else.
struct XdgFolders
{
    std::string dataHome;
    std::string configHome;

    static XdgFolders FromEnvironment();
};

// What the "Associate Tessaro..." check boxes ask for.
struct AssociationOptions
{
    bool showSpectra = false;    // "/spectra " on the play command
    bool showScope = false;      // "/scope "
    bool playOnOpen = true;      // "/play "
    bool openWith = true;        // the "Open in Tessaro" action
    bool closeAfterPlay = false; // "/close "
    bool convert = true;         // the "Convert sound..." action
};

// Makes the program the desktop's handler of its audio and playlist files, the freedesktop
// way: a desktop entry whose Exec is the play command and whose Actions are the verbs, a
// shared-mime-info package for playlists and equalizer profiles, and defaults in the user's
// mimeapps.list. The applications that were the defaults for WAVE, MP3 and TPL before are
// kept in the settings so that Restore can hand the types back. GUI thread; may block while
// the desktop's cache tools run.
class CAssociations
{
public:
    static constexpr const char* kProductName = "Tessaro";
    static constexpr const char* kDesktopId = "tessaro.desktop";
    static constexpr const char* kMimePackage = "tessaro.xml";
    static constexpr const char* kPlaylistType = "application/x-tessaro-playlist";
    static constexpr const char* kEqualizerType = "application/x-tessaro-equalizer";
    static constexpr const char* kNone = "[None]";
    static constexpr const char* kNoInformation = "{No information found.}";
    static constexpr const char* kDefaultsSection = "Default Applications";
    static constexpr const char* kRestoreQuestion =
        "This will restore the association between these file types and previous\n"
        "applications. If the old applications programs are not currently installed\n"
        "on your computer, you may have difficulty playing audio files. Click OK to \n"
        "restore the old relationships, or CANCEL to leave the settings intact.";

    // The types whose previous default is kept, in the order the dialog shows them.
    struct Kind
    {
        const char* label;      // "WAVE files: "
        const char* settingKey; // "PreviousWAVApp"
        const char* mimeType;   // "audio/x-wav"
    };
    static const std::array<Kind, 3>& Kinds();
    // Every type the program opens (the desktop entry's MimeType list).
    static const std::vector<std::string>& HandledTypes();
    // The shared-mime-info package, as written and as installed.
    static const char* MimePackageXml();

    // A runner for the desktop's cache tools: the argument vector; false when the tool could
    // not be run (not installed). The default runs it directly, without a shell.
    using ToolRunner = std::function<bool(const std::vector<std::string>&)>;

    CAssociations(std::string programPath, XdgFolders folders, CSettingsStore& settings);

    // The play command as a desktop Exec value: the program, the file, then "/play",
    // "/close", "/spectra" and "/scope" as ticked, in that order.
    std::string PlayCommand(const AssociationOptions& options) const;
    // The whole desktop entry for these options.
    std::string DesktopEntry(const AssociationOptions& options) const;

    // The default application the user's mimeapps.list names for a type (its value as
    // written), or "{No information found.}".
    std::string PreviousApplication(const std::string& mimeType) const;
    // Opening the dialog: keeps each type's current default in the settings unless it is
    // the program itself or there is none. Returns false when the settings could not be saved.
    bool RememberPreviousApplications();
    // The dialog's three lines: "WAVE files: ...", "MP3 files: ...", "TPL files: ...".
    std::string PreviousApplicationsText() const;

    // Writes the desktop entry and the MIME package, refreshes the desktop's caches and makes
    // the program the default for WAVE, MP3 and TPL. False when a file could not be written
    // (what was written stays; nothing else is touched).
    bool Associate(const AssociationOptions& options);
    // Gives WAVE, MP3 and TPL back to the applications kept in the settings; a type without
    // one ("[None]") loses its default entry, so the desktop's own choice applies again.
    bool Restore();

    std::string DesktopEntryPath() const;
    std::string MimePackagePath() const;
    std::string MimeAppsPath() const;

    void SetToolRunner(ToolRunner runner) { runTool_ = std::move(runner); }
    static bool RunToolDirectly(const std::vector<std::string>& args);

    // Quotes one argument for an Exec value (field codes and string escapes included).
    static std::string QuoteExecArgument(const std::string& arg);

private:
    std::string programPath_;
    XdgFolders folders_;
    CSettingsStore& settings_;
    ToolRunner runTool_;
};
