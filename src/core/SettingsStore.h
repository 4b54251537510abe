#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The program's settings file: one INI file, section "Settings", integer, string and
// byte-block values. Values live in memory until Save(), which writes a temporary file
// and renames it over the old one, so a crash never leaves a truncated settings file.
// The remote-control password is kept encrypted (libsodium secretbox, per-user key file
// of mode 0600 beside the settings) behind a marker prefix.
class CSettingsStore
{
public:
    static constexpr const char* kSection = "Settings";
    static constexpr const char* kPasswordKey = "Password";
    static constexpr const char* kProtectedMarker = "TSXENC1:";

    // The settings folder: $XDG_CONFIG_HOME/Tessaro, or ~/.config/Tessaro.
    static std::string DefaultFolder();

    // Uses folder/Tessaro.ini and folder/Tessaro.key; reads the file when it exists.
    explicit CSettingsStore(std::string folder = DefaultFolder());

    // What Load reads at most: a longer line is skipped, and past the entries or the bytes
    // the rest of the file is left unread (LoadNotice then says so).
    static constexpr size_t kMaxLineBytes = 65536;
    static constexpr size_t kMaxKeys = 4096;
    static constexpr size_t kMaxFileBytes = 1u << 20;

    // Re-reads the file (missing file: everything at its default).
    void Load();
    // "" or, after a Load that left lines unread, one sentence saying so.
    const std::string& LoadNotice() const { return loadNotice_; }
    // Writes the file (creating the folder, mode 0700); false when it could not be written,
    // or when a password given since the last save could not be protected (its old value was
    // written instead).
    bool Save();

    int GetInt(const std::string& key, int defaultValue) const;
    std::string GetString(const std::string& key, const std::string& defaultValue) const;
    // Letter-pair byte block; nullopt when the key is missing.
    std::optional<std::vector<uint8_t>> GetBytes(const std::string& key) const;

    void WriteInt(const std::string& key, int value);
    void WriteString(const std::string& key, const std::string& value);
    void WriteBytes(const std::string& key, const std::vector<uint8_t>& bytes);

    // The clear password (decrypted, or taken unchanged from an older clear value). Empty
    // when the stored value cannot be decrypted (key missing, unreadable or damaged); that
    // value is then written back unchanged, so the password returns with the key.
    std::string GetPassword() const { return password_; }
    bool PasswordUnreadable() const { return passwordUnreadable_; }
    // Protects the password with the key (creating the key when there is none). False when
    // the key cannot be read or written: the old value stays, and the next Save reports it.
    bool SetPassword(const std::string& password);

    const std::string& FilePath() const { return file_; }

    static std::string EncodeBytes(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> DecodeBytes(const std::string& text);

private:
    std::string ProtectPassword(const std::string& clear) const;
    std::optional<std::string> UnprotectPassword(const std::string& stored) const;
    bool LoadOrCreateKey(std::vector<uint8_t>& key, bool create) const;

    std::string folder_;
    std::string file_;
    std::string keyFile_;
    // Lines of the file outside our section are kept as they were.
    std::vector<std::string> otherLines_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> order_;
    std::string password_;
    std::string storedPassword_; // the value as it stands in the file
    bool passwordUnreadable_ = false;
    bool passwordFailed_ = false; // a SetPassword since the last Save could not be stored
    std::string loadNotice_;
};
