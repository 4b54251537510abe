/*
 * Loads and saves the application's settings through a key-value settings store, with default
 * paths rooted in a folder under the user's music directory. Defaults builds the fallback values,
 * and Load reads each key against them: numeric keys go through ReadInt with a range, and some
 * string keys also fall back when stored empty. Save writes the same keys back, but skips the
 * password when it is flagged unreadable, and writes the last file and two window placements only
 * when its flags ask. Window placements travel as byte blobs of little-endian 32-bit values,
 * written by ToBytes and read back by FromBytes.
 */
#include "app/AppSettings.h"

#include "core/ParseNumber.h"
#include "core/SettingsStore.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// Indexed by the AppWindow value, both here and in PlacementKey, so the order must follow the
// enum.
const char* const kPlacementKeys[kAppWindowCount] = {"MainWindowPosition", "PlaylistWindowPosition",
                                                     "EQWindowPosition", "ScopeWindowPosition",
                                                     "SpectWindowPosition"};

// HOME wins when set and non-empty; otherwise the password database entry for the current user;
// /tmp is the last resort.
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// XDG_MUSIC_DIR from the environment, else from user-dirs.dirs ("$HOME/Music" form).
std::string MusicFolder()
{
    // The environment variable takes priority over the config file, with no check that the folder
    // exists.
    if (const char* env = std::getenv("XDG_MUSIC_DIR"); env && *env) return env;
    std::string home = HomeFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string dirs =
        (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    std::ifstream in(dirs);
    std::string line;
    while (std::getline(in, line))
    {
        const std::string key = "XDG_MUSIC_DIR=";
        // Only lines that start with the key count, so commented or indented entries are skipped.
        if (line.rfind(key, 0) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A leading "$HOME" is replaced: with home "/home/a", "$HOME/Music" becomes
        // "/home/a/Music".
        if (value.rfind("$HOME", 0) == 0) value.replace(0, 5, home);
        // Relative or empty values are skipped and the search moves on to later lines.
        if (!value.empty() && value[0] == '/') return value;
    }
    std::error_code ec;
    // When no usable entry is found, a ~/Music directory is used if it exists, otherwise home
    // itself.
    if (std::filesystem::is_directory(home + "/Music", ec)) return home + "/Music";
    return home;
}

// Little-endian decode: bytes 01 00 00 80 give 0x80000001, read as -2147483647.
int32_t ReadI32(const uint8_t* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return static_cast<int32_t>(v);
}

// The inverse of ReadI32: lowest byte first, with negative values kept through the unsigned cast.
void PutI32(std::vector<uint8_t>& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

int ReadInt(const CSettingsStore& store, const char* key, int defaultValue, int lo, int hi)
{
    const std::string text = store.GetString(key, "");
    if (text.empty()) return defaultValue;
    const auto v = ParseNumber<int>(text, lo, hi);
    return v ? *v : defaultValue;
}
} // namespace

// Writes all eleven fields in a fixed order, four bytes each, the same order FromBytes reads them.
std::vector<uint8_t> WindowPlacement::ToBytes() const
{
    std::vector<uint8_t> out;
    for (int32_t v : {length, flags, showCmd, minX, minY, maxX, maxY, left, top, right, bottom})
        PutI32(out, v);
    return out;
}

std::optional<WindowPlacement> WindowPlacement::FromBytes(const std::vector<uint8_t>& bytes)
{
    // A blob of kBytes or one byte longer is taken; any extra byte is ignored, and any other size
    // gives no placement.
    if (bytes.size() != kBytes && bytes.size() != kBytes + 1) return std::nullopt;
    WindowPlacement p;
    int32_t* fields[] = {&p.length, &p.flags, &p.showCmd, &p.minX,  &p.minY,  &p.maxX,
                         &p.maxY,   &p.left,  &p.top,     &p.right, &p.bottom};
    for (size_t i = 0; i < 11; ++i)
        *fields[i] = ReadI32(bytes.data() + 4 * i);
    return p;
}

std::string AppSettings::DefaultFolder()
{
    return MusicFolder() + "/Tessaro";
}

AppSettings AppSettings::Defaults()
{
    AppSettings s;
    const std::string folder = DefaultFolder();
    s.excerptFile = folder + "/temp2.wav";
    s.lastFile = folder + "/temp.wav";
    s.extractFolder = folder + "/";
    s.lastBatchOutPath = folder + "/";
    return s;
}

const char* AppSettings::PlacementKey(AppWindow w)
{
    return kPlacementKeys[static_cast<int>(w)];
}

void AppSettings::Load(const CSettingsStore& store)
{
    // Fallbacks come from a fresh Defaults, not from the current values, so keys absent from the
    // store reset to defaults.
    const AppSettings d = Defaults();
    // Only a few keys are range-checked (RecordMode 1..2, TCP_Port 1..65535, BatchJobs 0..64); the
    // rest accept any int, so only unparsable text falls back.
    recordMode = ReadInt(store, "RecordMode", d.recordMode, 1, 2);
    recordingFormat = ReadInt(store, "RecordingFormat", d.recordingFormat, INT32_MIN, INT32_MAX);
    excerptFile = store.GetString("ExcerptFile", d.excerptFile);
    // A stored empty string is replaced by the default here and for the extract folder and batch
    // output path; LastFile may stay empty.
    if (excerptFile.empty()) excerptFile = d.excerptFile;
    lastFile = store.GetString("LastFile", d.lastFile);
    extractFolder = store.GetString("ExtractFolder", d.extractFolder);
    if (extractFolder.empty()) extractFolder = d.extractFolder;
    viewType = ReadInt(store, "ViewType", d.viewType, INT32_MIN, INT32_MAX);
    runTcp = ReadInt(store, "Run_TCP", d.runTcp, INT32_MIN, INT32_MAX);
    requirePassword = ReadInt(store, "RequirePassword", d.requirePassword, INT32_MIN, INT32_MAX);
    tcpPort = ReadInt(store, "TCP_Port", d.tcpPort, 1, 65535);
    password = store.GetPassword();
    passwordUnreadable = store.PasswordUnreadable();
    advertiseLan = ReadInt(store, "AdvertiseLAN", d.advertiseLan, INT32_MIN, INT32_MAX);
    echoplex = ReadInt(store, "Echoplex", d.echoplex, INT32_MIN, INT32_MAX);
    // Unlike the other strings, its fallback is empty rather than a value from Defaults.
    lastEqProfile = store.GetString("LastEqProfile", "");
    mixerDevice = store.GetString("MixerDevice", d.mixerDevice);
    mixerCommand = store.GetString("MixerCommand", d.mixerCommand);
    lastBatchOutFormat = store.GetString("LastBatchOutFormat", d.lastBatchOutFormat);
    lastBatchOutPath = store.GetString("LastBatchOutPath", d.lastBatchOutPath);
    if (lastBatchOutPath.empty()) lastBatchOutPath = d.lastBatchOutPath;
    batchJobs = ReadInt(store, "BatchJobs", d.batchJobs, 0, 64);
    outputDevice = store.GetString("OutputDevice", d.outputDevice);
    inputDevice = store.GetString("InputDevice", d.inputDevice);
    for (int w = 0; w < kAppWindowCount; ++w)
    {
        // Cleared first, so a missing or malformed blob leaves no placement from an earlier Load.
        placements[static_cast<size_t>(w)].reset();
        if (auto bytes = store.GetBytes(kPlacementKeys[w]))
            placements[static_cast<size_t>(w)] = WindowPlacement::FromBytes(*bytes);
    }
}

void AppSettings::Save(CSettingsStore& store, bool saveLastFile, bool saveScope,
                       bool saveSpectrum) const
{
    store.WriteString("LastEqProfile", lastEqProfile);
    store.WriteInt("RecordMode", recordMode);
    store.WriteInt("RecordingFormat", recordingFormat);
    store.WriteString("ExcerptFile", excerptFile);
    store.WriteInt("ViewType", viewType);
    store.WriteInt("Run_TCP", runTcp);
    store.WriteInt("RequirePassword", requirePassword);
    store.WriteInt("TCP_Port", tcpPort);
    // An unreadable password is left in the file as it stands: the key may come back.
    if (!PasswordUnreadable()) store.SetPassword(password);
    store.WriteInt("AdvertiseLAN", advertiseLan);
    store.WriteInt("Echoplex", echoplex);
    for (int w = 0; w < kAppWindowCount; ++w)
    {
        const auto& p = placements[static_cast<size_t>(w)];
        // Nothing is written for a window without a placement.
        if (!p) continue;
        // Scope and spectrum placements are written only when their flags are set.
        if (w == static_cast<int>(AppWindow::Scope) && !saveScope) continue;
        if (w == static_cast<int>(AppWindow::Spectrum) && !saveSpectrum) continue;
        store.WriteBytes(kPlacementKeys[w], p->ToBytes());
    }
    // LastFile is written only on request; every other key is written on each Save.
    if (saveLastFile) store.WriteString("LastFile", lastFile);
    store.WriteString("ExtractFolder", extractFolder);
    store.WriteString("MixerDevice", mixerDevice);
    store.WriteString("MixerCommand", mixerCommand);
    store.WriteString("LastBatchOutFormat", lastBatchOutFormat);
    store.WriteString("LastBatchOutPath", lastBatchOutPath);
    store.WriteInt("BatchJobs", batchJobs);
    store.WriteString("OutputDevice", outputDevice);
    store.WriteString("InputDevice", inputDevice);
}
