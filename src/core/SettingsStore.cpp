/*
 * Keeps settings in an INI file: Load reads the [settings] section into a case-insensitive map and
 * keeps every other line verbatim, the Get and Write methods read and change that map, and Save
 * writes everything back through a temporary file renamed over the old one. The password is
 * encrypted with libsodium secretbox under a random key held in a separate key file; password_
 * holds the clear text, storedPassword_ what goes to disk, and passwordFailed_ carries a failed
 * encryption from SetPassword into the next Save's result.
 */
#include "SettingsStore.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string Lower(std::string s)
{
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Two lowercase digits per byte, high nibble first: 0xA3 gives "a3".
std::string ToHex(const unsigned char* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i)
    {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// An odd length or any non-hex character rejects the whole string; both letter cases are accepted.
std::optional<std::vector<unsigned char>> FromHex(const std::string& s)
{
    if (s.size() % 2) return std::nullopt;
    std::vector<unsigned char> out;
    for (size_t i = 0; i < s.size(); i += 2)
    {
        auto nib = [](char c) -> int
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nib(s[i]), lo = nib(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}
} // namespace

std::string CSettingsStore::DefaultFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A set, non-empty XDG_CONFIG_HOME wins; otherwise HOME, and "." when HOME is missing or
    // empty.
    if (xdg && *xdg) return std::string(xdg) + "/Tessaro";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/Tessaro";
}

CSettingsStore::CSettingsStore(std::string folder)
    : folder_(std::move(folder)), file_(folder_ + "/Tessaro.ini"),
      keyFile_(folder_ + "/Tessaro.key")
{
    // A missing file simply yields empty settings, since the stream fails on its first read.
    Load();
}

void CSettingsStore::Load()
{
    // Everything is reset, so calling Load again rereads the file without keeping old values.
    otherLines_.clear();
    values_.clear();
    order_.clear();
    password_.clear();
    storedPassword_.clear();
    passwordUnreadable_ = false;

    loadNotice_.clear();
    std::ifstream in(file_);
    std::string line;
    bool inSection = false;
    size_t readBytes = 0;
    size_t ignored = 0;
    std::vector<char> buffer(kMaxLineBytes + 1);
    while (in)
    {
        // A line too long for any value is skipped whole; past the size limit nothing more
        // is read (the settings file is a few kilobytes; a huge one is damaged or hostile).
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const size_t got = static_cast<size_t>(in.gcount());
        // Nothing extracted on a failed stream means the end of the file.
        if (got == 0 && !in) break;
        // getline sets failbit without eof when the buffer fills before a newline: the rest of
        // that overlong line is discarded and counts as one ignored line.
        if (in.fail() && !in.eof())
        {
            in.clear();
            in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            ++ignored;
            continue;
        }
        readBytes += got;
        // Past a limit, the current line and every remaining one are counted as ignored and
        // reading stops.
        if (readBytes > kMaxFileBytes || values_.size() >= kMaxKeys ||
            otherLines_.size() >= kMaxKeys)
        {
            ++ignored;
            while (in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'))
                ++ignored;
            break;
        }
        line.assign(buffer.data());
        // Drops the CR of CRLF endings so both kinds of file parse alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = Trim(line);
        if (!t.empty() && t.front() == '[')
        {
            size_t close = t.find(']');
            // The header match ignores case and anything after ']'. The settings header is not
            // kept because Save writes it anew; all kept lines are written before it, so a section
            // that followed it moves to the front.
            inSection = close != std::string::npos && Lower(t.substr(1, close - 1)) == "settings";
            if (!inSection) otherLines_.push_back(line);
            continue;
        }
        if (!inSection)
        {
            otherLines_.push_back(line);
            continue;
        }
        size_t eq = t.find('=');
        // Lines without '=' and ';' comments inside the section are dropped and never written
        // back.
        if (eq == std::string::npos || t[0] == ';') continue;
        std::string key = Trim(t.substr(0, eq));
        std::string value = Trim(t.substr(eq + 1));
        std::string lk = Lower(key);
        // A key keeps the spelling and position of its first appearance; a repeat only replaces
        // the value: "Volume=3" then "volume=5" keeps "Volume" with 5.
        if (!values_.count(lk)) order_.push_back(key);
        values_[lk] = value;
    }

    if (ignored > 0)
        loadNotice_ = file_ + ": " + std::to_string(ignored) + " lines were ignored (longer than " +
                      std::to_string(kMaxLineBytes) + " characters, or past " +
                      std::to_string(kMaxKeys) + " entries or " + std::to_string(kMaxFileBytes) +
                      " bytes); they are not kept";

    auto stored = values_.find(Lower(kPasswordKey));
    if (stored != values_.end())
    {
        storedPassword_ = stored->second;
        // When decryption fails, password_ becomes empty but storedPassword_ keeps the encrypted
        // text, so Save writes it back unchanged.
        if (stored->second.rfind(kProtectedMarker, 0) == 0)
        {
            // Kept as stored when it cannot be opened: a key that comes back opens it again.
            auto clear = UnprotectPassword(stored->second);
            passwordUnreadable_ = !clear.has_value();
            password_ = clear.value_or("");
        }
        else
        {
            password_ = stored->second; // clear value of older settings, protected at the next save
        }
    }
}

namespace
{
// The folder holds the key beside the settings: only its owner may look inside.
bool MakePrivateFolder(const std::string& folder)
{
    std::error_code ec;
    const fs::path path(folder);
    // An existing folder keeps its permissions; only a newly made last folder gets 0700, and the
    // final check accepts one made meanwhile by another process.
    if (fs::is_directory(path, ec)) return true;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    return ::mkdir(folder.c_str(), 0700) == 0 || fs::is_directory(path, ec);
}

// Syncing the folder makes a completed rename survive a crash.
bool SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
} // namespace

bool CSettingsStore::SetPassword(const std::string& password)
{
    // Clearing needs no key; Save then writes the key with an empty value if it was seen before.
    if (password.empty())
    {
        password_.clear();
        storedPassword_.clear();
        passwordUnreadable_ = false;
        return true;
    }
    // An encryption failure keeps the previous password and makes the next Save return false.
    const std::string stored = ProtectPassword(password);
    if (stored.empty())
    {
        passwordFailed_ = true;
        return false;
    }
    password_ = password;
    storedPassword_ = stored;
    passwordUnreadable_ = false;
    return true;
}

bool CSettingsStore::Save()
{
    MakePrivateFolder(folder_);
    // A failure is reported by one Save only, then forgotten.
    bool passwordOk = !passwordFailed_;
    passwordFailed_ = false;
    if (!storedPassword_.empty() && storedPassword_.rfind(kProtectedMarker, 0) != 0)
    {
        // An older clear value: protected now, or left as it was when the key cannot be made.
        const std::string stored = ProtectPassword(storedPassword_);
        if (stored.empty())
            passwordOk = false;
        else
            storedPassword_ = stored;
    }

    std::ostringstream out;
    for (const auto& l : otherLines_)
        out << l << '\n';
    out << '[' << kSection << "]\n";
    bool wrotePassword = false;
    // Keys go out in first-seen order; the password key takes storedPassword_ rather than its map
    // value, which WriteString keeps empty.
    for (const auto& key : order_)
    {
        std::string lk = Lower(key);
        if (lk == Lower(kPasswordKey))
        {
            out << key << '=' << storedPassword_ << '\n';
            wrotePassword = true;
            continue;
        }
        out << key << '=' << values_.at(lk) << '\n';
    }
    // A password set through SetPassword alone has no entry in order_, so it is appended last.
    if (!wrotePassword && !storedPassword_.empty())
        out << kPasswordKey << '=' << storedPassword_ << '\n';

    // The temporary file is created with at most 0600 and renamed over the settings, which keep
    // that mode; a crash leaves either the old or the new file.
    std::string tmp = file_ + ".tmp." + std::to_string(getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::string data = out.str();
    size_t done = 0;
    while (done < data.size())
    {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        // Any failed write removes the temporary file and leaves the settings file as it was.
        if (w <= 0)
        {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file_.c_str()) != 0)
    {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(folder_);
    // True only when the file was written and the password could be protected.
    return passwordOk;
}

int CSettingsStore::GetInt(const std::string& key, int defaultValue) const
{
    auto it = values_.find(Lower(key));
    if (it == values_.end()) return defaultValue;
    // Present text that is not a number gives 0, not defaultValue: "abc" gives 0, "12x" gives 12.
    return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
}

std::string CSettingsStore::GetString(const std::string& key, const std::string& defaultValue) const
{
    // The password always comes back decrypted, empty when unreadable; defaultValue is ignored.
    if (Lower(key) == Lower(kPasswordKey)) return password_;
    auto it = values_.find(Lower(key));
    return it == values_.end() ? defaultValue : it->second;
}

std::optional<std::vector<uint8_t>> CSettingsStore::GetBytes(const std::string& key) const
{
    auto it = values_.find(Lower(key));
    if (it == values_.end()) return std::nullopt;
    return DecodeBytes(it->second);
}

void CSettingsStore::WriteString(const std::string& key, const std::string& value)
{
    std::string lk = Lower(key);
    if (lk == Lower(kPasswordKey))
    {
        // The clear text never enters values_; only SetPassword holds it.
        if (!values_.count(lk)) order_.push_back(key);
        values_[lk] = "";
        SetPassword(value);
        return;
    }
    if (!values_.count(lk)) order_.push_back(key);
    // One line per value: line breaks cannot be stored in an INI value.
    std::string clean = value;
    // "a\nb" is stored as "a b".
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    values_[lk] = clean;
}

void CSettingsStore::WriteInt(const std::string& key, int value)
{
    WriteString(key, std::to_string(value));
}

void CSettingsStore::WriteBytes(const std::string& key, const std::vector<uint8_t>& bytes)
{
    WriteString(key, EncodeBytes(bytes));
}

std::string CSettingsStore::EncodeBytes(const std::vector<uint8_t>& bytes)
{
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes)
    {
        // Two letters from 'A' to 'P' per byte, low nibble first: 0x3C gives "MD".
        s += static_cast<char>('A' + (b & 15));
        s += static_cast<char>('A' + (b >> 4));
    }
    return s;
}

std::vector<uint8_t> CSettingsStore::DecodeBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    // A trailing odd character is ignored and every character is masked to a nibble, so decoding
    // never fails: "MD" gives 0x3C.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
    {
        int lo = (text[i] - 'A') & 15;
        int hi = (text[i + 1] - 'A') & 15;
        bytes.push_back(static_cast<uint8_t>(lo | hi << 4));
    }
    return bytes;
}

bool CSettingsStore::LoadOrCreateKey(std::vector<uint8_t>& key, bool create) const
{
    key.assign(crypto_secretbox_KEYBYTES, 0);
    int fd = ::open(keyFile_.c_str(), O_RDONLY);
    if (fd >= 0)
    {
        ssize_t r = ::read(fd, key.data(), key.size());
        ::close(fd);
        // A short key file counts as unreadable; with create, a new random key replaces it.
        if (r == static_cast<ssize_t>(key.size())) return true;
        if (!create) return false;
    }
    if (!create) return false;
    MakePrivateFolder(folder_);
    randombytes_buf(key.data(), key.size());
    std::string tmp = keyFile_ + ".tmp." + std::to_string(getpid());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    // One write must deliver the whole key.
    bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ok = ::fchmod(fd, 0600) == 0 && ok;
    // On disk before the name points at it: a crash must not leave an empty key behind
    // a password that was encrypted with it.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), keyFile_.c_str()) != 0)
    {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncFolder(folder_);
    return true;
}

std::string CSettingsStore::ProtectPassword(const std::string& clear) const
{
    // An empty result signals failure to SetPassword and Save.
    if (sodium_init() < 0) return {};
    std::vector<uint8_t> key;
    if (!LoadOrCreateKey(key, true)) return {}; // never fall back to storing it in clear
    // Layout: nonce, then the MAC and the encrypted text; a 5-character password gives 24 + 16 + 5
    // = 45 bytes, 90 hex digits after the marker.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                   clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          key.data());
    // The key is wiped from memory as soon as it has been used.
    sodium_memzero(key.data(), key.size());
    return kProtectedMarker + ToHex(box.data(), box.size());
}

std::optional<std::string> CSettingsStore::UnprotectPassword(const std::string& stored) const
{
    if (sodium_init() < 0) return std::nullopt;
    auto box = FromHex(stored.substr(std::string(kProtectedMarker).size()));
    // Anything shorter than nonce plus MAC cannot be a box.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    std::vector<uint8_t> key;
    // No key is created here; a missing key only makes the password unreadable.
    if (!LoadOrCreateKey(key, false)) return std::nullopt;
    std::string clear(box->size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char*>(clear.data()), box->data() + crypto_secretbox_NONCEBYTES,
        box->size() - crypto_secretbox_NONCEBYTES, box->data(), key.data());
    sodium_memzero(key.data(), key.size());
    // A failed check (wrong key or altered text) gives nullopt.
    if (rc != 0) return std::nullopt;
    return clear;
}
