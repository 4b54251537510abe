#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CSettingsStore;

// A window's placement as the settings keep it: eleven 32-bit fields, 44 bytes (older
// settings hold 45; only the first 44 count). The window layer maps it to geometry.
struct WindowPlacement
{
    static constexpr size_t kBytes = 44;
    int32_t length = 44;
    int32_t flags = 0;
    int32_t showCmd = 1; // for the tool windows: 1 visible, 0 hidden
    int32_t minX = -1, minY = -1;
    int32_t maxX = -1, maxY = -1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    std::vector<uint8_t> ToBytes() const;
    // 44 or 45 bytes; anything else is no placement.
    static std::optional<WindowPlacement> FromBytes(const std::vector<uint8_t>& bytes);
    bool operator==(const WindowPlacement&) const = default;
};

enum class AppWindow
{
    Main = 0,
    Playlist,
    Equalizer,
    Scope,
    Spectrum
};
constexpr int kAppWindowCount = 5;

// Every key of the "Settings" section except the formats (CFormatList), with its default.
struct AppSettings
{
    static constexpr const char* kDefaultMixerCommand = "x-terminal-emulator -e alsamixer";

    int recordMode = 1;
    int recordingFormat = 0;
    std::string excerptFile;
    std::string lastFile;
    std::string extractFolder;
    int viewType = 0;
    int runTcp = 0;
    int requirePassword = 0;
    int tcpPort = 7000;
    std::string password;
    // The stored password could not be decrypted (its key file is lost or damaged). It stays
    // in the file as it is, and no remote login can match it, until a new one is given.
    bool passwordUnreadable = false;
    int advertiseLan = 0;
    int echoplex = 1;
    std::string lastEqProfile;
    // The ALSA device of the Line, Mic and Volume sliders ("" = "default").
    std::string mixerDevice;
    // Started by "Rec Mix" and "Play Mix" when the desktop's mixer program cannot be: a
    // program and its arguments, run without a shell.
    std::string mixerCommand = kDefaultMixerCommand;
    std::string lastBatchOutFormat = "0 2 16 4 44100 5 192"; // the batch converter's format
    std::string lastBatchOutPath;                            // and its target folder
    int batchJobs = 0; // files the batch converter runs at once; 0 = one per core
    // The sound devices by their PortAudio names ("" = the system's default).
    std::string outputDevice;
    std::string inputDevice;
    std::array<std::optional<WindowPlacement>, kAppWindowCount> placements;

    // Linux defaults: $XDG_MUSIC_DIR/Tessaro (falling back to ~/Music, then home).
    static std::string DefaultFolder();
    static AppSettings Defaults();

    // Reads every key (missing or nonsense values give the defaults).
    void Load(const CSettingsStore& store);
    // Writes the keys in the save order (the formats are written first by the caller).
    // saveLastFile false keeps LastFile as it was; saveScope/saveSpectrum false keep the
    // placement of a window opened by a start-up switch out of the file.
    void Save(CSettingsStore& store, bool saveLastFile, bool saveScope, bool saveSpectrum) const;

    static const char* PlacementKey(AppWindow w);

    // True while the unreadable stored password is still the one in force (no new password
    // has been typed since it was read).
    bool PasswordUnreadable() const { return passwordUnreadable && password.empty(); }
};
