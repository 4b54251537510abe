/*
 * Makes this program the default for its file types on a freedesktop desktop, and can undo that.
 * Associate writes a desktop entry and a shared-mime-info package under the data home, runs the
 * cache tools through the replaceable runTool_, and points three types in mimeapps.list at this
 * entry. RememberPreviousApplications must run before Associate: it keeps those types' former
 * defaults in the settings store. Restore later writes them back to mimeapps.list.
 */
#include "desktop/Associations.h"

#include "core/SettingsStore.h"
#include "desktop/MimeAppsList.h"
#include "desktop/TextFile.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>

// Passed to posix_spawnp, so each tool gets this process's environment.
extern char** environ;

namespace
{
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // The base directory rules: an empty or relative value is ignored.
    if (v && v[0] == '/') return v;
    return fallback;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The first desktop ID of a "a.desktop;b.desktop;" list.
std::string FirstId(const std::string& list)
{
    // "a.desktop;b.desktop;" gives "a.desktop"; a list without ';' is returned whole.
    const auto semi = list.find(';');
    return semi == std::string::npos ? list : list.substr(0, semi);
}

// The playlist type is known both by its header text at offset 0 and by the .tpl extension. The
// equalizer type is known by its .teq extension only.
constexpr const char* kMimePackageXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-tessaro-playlist">
    <comment>Tessaro playlist</comment>
    <sub-class-of type="text/plain"/>
    <generic-icon name="audio-x-generic"/>
    <magic priority="80">
      <match type="string" offset="0" value="[Playlist File: Tessaro V2]"/>
    </magic>
    <glob pattern="*.tpl"/>
  </mime-type>
  <mime-type type="application/x-tessaro-equalizer">
    <comment>Tessaro equalizer profile</comment>
    <generic-icon name="audio-x-generic"/>
    <glob pattern="*.teq"/>
  </mime-type>
</mime-info>
)";

// A tool the desktop may lack is given this long before it is stopped.
constexpr auto kToolTimeLimit = std::chrono::seconds(20);
} // namespace

XdgFolders XdgFolders::FromEnvironment()
{
    // HOME counts only when absolute, like the XDG variables; otherwise /tmp is used.
    const std::string home = EnvOr("HOME", "/tmp");
    return {EnvOr("XDG_DATA_HOME", home + "/.local/share"),
            EnvOr("XDG_CONFIG_HOME", home + "/.config")};
}

const std::array<CAssociations::Kind, 3>& CAssociations::Kinds()
{
    // Each kind pairs the label used by PreviousApplicationsText, the settings key of its
    // remembered application and its MIME type. Only these three types get defaults set,
    // remembered and restored, while HandledTypes lists more of them in the MimeType key.
    static const std::array<Kind, 3> kinds{{
        {"WAVE files: ", "PreviousWAVApp", "audio/x-wav"},
        {"MP3 files: ", "PreviousMP3App", "audio/mpeg"},
        {"TPL files: ", "PreviousTPLApp", kPlaylistType},
    }};
    return kinds;
}

const std::vector<std::string>& CAssociations::HandledTypes()
{
    // WAVE, MP3, TPL, AAC, MP4, M4A, M3U, FLAC, Ogg Vorbis, Opus.
    static const std::vector<std::string> types{
        "audio/x-wav",  "audio/mpeg", kPlaylistType,        "audio/aac",
        "video/mp4",    "audio/mp4",  "audio/x-mpegurl",    "audio/flac",
        "audio/x-flac", "audio/ogg",  "audio/x-vorbis+ogg", "audio/x-opus+ogg"};
    return types;
}

const char* CAssociations::MimePackageXml()
{
    return kMimePackageXml;
}

// runTool_ starts as RunToolDirectly and is the only path through which Associate starts the cache
// tools.
CAssociations::CAssociations(std::string programPath, XdgFolders folders, CSettingsStore& settings)
    : programPath_(std::move(programPath)), folders_(std::move(folders)), settings_(settings),
      runTool_(&CAssociations::RunToolDirectly)
{
}

std::string CAssociations::DesktopEntryPath() const
{
    return folders_.dataHome + "/applications/" + kDesktopId;
}
std::string CAssociations::MimePackagePath() const
{
    return folders_.dataHome + "/mime/packages/" + kMimePackage;
}
std::string CAssociations::MimeAppsPath() const
{
    return folders_.configHome + "/mimeapps.list";
}

std::string CAssociations::QuoteExecArgument(const std::string& arg)
{
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted, so it stays an argument of its own.
    bool quote = arg.empty();
    for (char c : arg)
        if (reserved.find(c) != std::string::npos) quote = true;
    std::string out;
    if (quote) out += '"';
    for (char c : arg)
    {
        if (c == '%')
        {
            out += "%%"; // a literal percent, not a field code
            continue;
        }
        // Inside quotes only these four characters need a backslash; the other reserved characters
        // are kept literally.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    // The Exec value is a string value too: its own escapes come last.
    std::string escaped;
    // Example: a\b is first quoted to "a\\b", then each backslash is doubled again, giving
    // "a\\\\b".
    for (char c : out)
    {
        switch (c)
        {
        case '\\':
            escaped += "\\\\";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string CAssociations::PlayCommand(const AssociationOptions& options) const
{
    // %f hands one file to each started program; the switches follow it.
    std::string command = QuoteExecArgument(programPath_) + " %f";
    if (options.playOnOpen) command += " /play";
    if (options.closeAfterPlay) command += " /close";
    if (options.showSpectra) command += " /spectra";
    if (options.showScope) command += " /scope";
    return command;
}

std::string CAssociations::DesktopEntry(const AssociationOptions& options) const
{
    const std::string program = QuoteExecArgument(programPath_);
    const std::string name = kProductName;
    std::string types;
    for (const auto& t : HandledTypes())
        types += t + ";";
    std::string actions;
    // add-to-playlist is always offered; open-in and convert appear only when chosen.
    if (options.openWith) actions += "open-in;";
    actions += "add-to-playlist;";
    if (options.convert) actions += "convert;";

    std::string e;
    e += "[Desktop Entry]\n";
    e += "Type=Application\n";
    // Version names the version of the desktop entry format the file follows, not the program's
    // version.
    e += "Version=1.4\n";
    e += "Name=" + name + "\n";
    e += "GenericName=Audio Workstation\n";
    e += "Comment=Record, play, show and convert audio\n";
    e += "Icon=tessaro\n";
    e += "Exec=" + PlayCommand(options) + "\n";
    e += "Terminal=false\n";
    e += "Categories=AudioVideo;Audio;Player;Recorder;\n";
    e += "MimeType=" + types + "\n";
    e += "Actions=" + actions + "\n";
    if (options.openWith)
    {
        e += "\n[Desktop Action open-in]\n";
        e += "Name=Open in " + name + "\n";
        e += "Exec=" + program + " %f\n";
    }
    e += "\n[Desktop Action add-to-playlist]\n";
    e += "Name=Add to " + name + " Playlist\n";
    e += "Exec=" + program + " %f /add\n";
    if (options.convert)
    {
        e += "\n[Desktop Action convert]\n";
        e += "Name=Convert sound...\n";
        e += "Exec=" + program + " %f /convert\n";
    }
    return e;
}

std::string CAssociations::PreviousApplication(const std::string& mimeType) const
{
    CMimeAppsList list;
    // A mimeapps.list that cannot be loaded, or a missing or empty default, reads as
    // kNoInformation.
    if (!list.Load(MimeAppsPath())) return kNoInformation;
    const auto value = list.Get(kDefaultsSection, mimeType);
    if (!value || value->empty()) return kNoInformation;
    return *value;
}

bool CAssociations::RememberPreviousApplications()
{
    bool changed = false;
    for (const auto& kind : Kinds())
    {
        // An empty answer and any value starting with '{' are skipped as well. The desktop ID
        // comparison ignores case and looks only at the first ID of the list.
        const std::string previous = PreviousApplication(kind.mimeType);
        // Never remember ourselves: Restore must not hand a type back to this program.
        if (previous.empty() || previous[0] == '{' || Lower(FirstId(previous)) == Lower(kDesktopId))
            continue;
        // An unchanged value is not rewritten, so the store is saved only when something changed.
        // With nothing changed the result is true.
        if (settings_.GetString(kind.settingKey, kNone) == previous) continue;
        settings_.WriteString(kind.settingKey, previous);
        changed = true;
    }
    // Kept at once: after Associate the old defaults exist nowhere else.
    return !changed || settings_.Save();
}

std::string CAssociations::PreviousApplicationsText() const
{
    std::string text;
    for (const auto& kind : Kinds())
    {
        if (!text.empty()) text += "\n";
        // Each line reads the label and then the remembered value, or kNone when nothing was kept.
        text += std::string(kind.label) + settings_.GetString(kind.settingKey, kNone);
    }
    return text;
}

bool CAssociations::Associate(const AssociationOptions& options)
{
    // If either file fails, the call stops before any default changes. The tools' results are
    // ignored.
    if (!WriteTextFileAtomically(DesktopEntryPath(), DesktopEntry(options))) return false;
    if (!WriteTextFileAtomically(MimePackagePath(), kMimePackageXml)) return false;
    // The caches make the new entry and type known without logging out; a desktop without
    // the tools reads the files directly.
    runTool_({"update-mime-database", folders_.dataHome + "/mime"});
    runTool_({"update-desktop-database", folders_.dataHome + "/applications"});

    CMimeAppsList list;
    if (!list.Load(MimeAppsPath())) return false;
    for (const auto& kind : Kinds())
        list.Set(kDefaultsSection, kind.mimeType, kDesktopId);
    return list.Save(MimeAppsPath());
}

bool CAssociations::Restore()
{
    CMimeAppsList list;
    if (!list.Load(MimeAppsPath())) return false;
    for (const auto& kind : Kinds())
    {
        const std::string previous = settings_.GetString(kind.settingKey, kNone);
        // With no remembered application (kNone or empty), the default entry is removed instead of
        // naming an application.
        if (previous.empty() || previous == kNone)
            list.Remove(kDefaultsSection, kind.mimeType);
        else
            list.Set(kDefaultsSection, kind.mimeType, previous);
    }
    return list.Save(MimeAppsPath());
}

bool CAssociations::RunToolDirectly(const std::vector<std::string>& args)
{
    if (args.empty()) return false;
    // posix_spawnp takes char* const[], so the strings' own buffers are passed; args outlives the
    // spawn.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Only standard output and standard error are redirected; standard input is inherited.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tools' chatter is of no use to the user.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for the tool's name.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    const auto deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
    int status = 0;
    for (;;)
    {
        // Polls every 20 ms without blocking, so a tool that hangs is stopped after
        // kToolTimeLimit.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return false;
        // Once past the limit the child is killed and then reaped, so no zombie remains, and the
        // run counts as failed.
        if (std::chrono::steady_clock::now() > deadline)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // posix_spawnp may report a missing program only through the child's exit code 127.
    return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}
