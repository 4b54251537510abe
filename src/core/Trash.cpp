/*
 * Moves files into a freedesktop trash and back. Move makes the path absolute, accepts only a
 * regular file and ensures files/ and info/ exist. It then tries the names song.wav, song.2.wav
 * and so on in turn, claiming each by creating its .trashinfo exclusively. That file is filled
 * with the original path and local time and synced before the file is renamed in, or copied and
 * unlinked across file systems. Every failure after the claim removes the info file again. Restore
 * renames the file back and deletes its info file.
 */
#include "core/Trash.h"

#include "core/FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace
{
constexpr int kMaxNameTries = 10000;

bool MakeFolder(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // An existing folder counts too, because create_directories then reports no error, and it is
    // also set to 0700. Success is judged only by whether a directory stands there afterwards.
    if (!ec) ::chmod(path.c_str(), 0700);
    return std::filesystem::is_directory(path, ec);
}

// The Path key holds the original path as a URL path: bytes outside the unreserved set and
// '/' are written as %XX.
std::string EscapePath(const std::string& path)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path)
    {
        // Example: "/a b" becomes "/a%20b", and each byte of a multi-byte UTF-8 character is
        // escaped on its own.
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
        {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

std::string LocalTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

// "song.wav", then "song.2.wav", "song.3.wav", ...
std::string Candidate(const std::string& name, int n)
{
    if (n == 1) return name;
    const size_t dot = name.rfind('.');
    // rfind takes the last dot, so "a.tar.gz" gives "a.tar.2.gz". A name with no dot, or with only
    // a leading one such as ".mix", gives ".mix.2".
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n);
    return name.substr(0, dot) + "." + std::to_string(n) + name.substr(dot);
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A copy for a trash on another file system: made exclusively, synced, with the mode kept.
bool CopyFile(const std::string& from, const std::string& to)
{
    CFileHandle in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st = {};
    if (!in.IsOpen() || ::fstat(in.Get(), &st) != 0) return false;
    // O_EXCL refuses a target that appeared meanwhile instead of overwriting it, and the new file
    // takes the source's permission bits.
    CFileHandle out(
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (!out.IsOpen()) return false;
    char buf[65536];
    for (;;)
    {
        const ssize_t n = ::read(in.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!WriteAll(out.Get(), buf, static_cast<size_t>(n))) return false;
    }
    // The copy is synced before Move unlinks the original, so a crash cannot lose both.
    return ::fsync(out.Get()) == 0;
}
} // namespace

std::string CTrash::HomeTrashFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/Trash";
}

CTrash::CTrash(std::string folder) : folder_(std::move(folder)) {}

std::string CTrash::Move(const std::string& path, std::string* trashedName) const
{
    std::error_code ec;
    // lstat checks a symbolic link itself, so a link is refused as not a regular file.
    // lexically_normal removes . and .. without resolving links.
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    struct stat st = {};
    if (ec || ::lstat(absolute.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const std::string files = folder_ + "/files";
    const std::string info = folder_ + "/info";
    if (!MakeFolder(files) || !MakeFolder(info)) return "cannot make the trash folder " + folder_;

    const std::string base = std::filesystem::path(absolute).filename().string();
    for (int n = 1; n <= kMaxNameTries; ++n)
    {
        const std::string name = Candidate(base, n);
        std::string infoPath = info;
        infoPath.append("/").append(name).append(".trashinfo");
        std::string target = files;
        target.append("/").append(name);
        // The info file reserves the name; a file already in files/ under it is left alone.
        CFileHandle reserve(
            ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!reserve.IsOpen())
        {
            if (errno == EEXIST) continue;
            return std::string("cannot write the trash information: ") + std::strerror(errno);
        }
        // The info file just made is removed again, so it does not describe the stray file already
        // stored under that name.
        if (::access(target.c_str(), F_OK) == 0)
        {
            reserve.Reset();
            ::unlink(infoPath.c_str());
            continue;
        }
        const std::string text = "[Trash Info]\nPath=" + EscapePath(absolute) +
                                 "\nDeletionDate=" + LocalTimeNow() + "\n";
        // The info file is complete and synced before the move, so a crash leaves at worst an info
        // file without its file, never a trashed file without one.
        if (!WriteAll(reserve.Get(), text.data(), text.size()) || ::fsync(reserve.Get()) != 0)
        {
            const int e = errno;
            reserve.Reset();
            ::unlink(infoPath.c_str());
            return std::string("cannot write the trash information: ") + std::strerror(e);
        }
        reserve.Reset();
        if (::rename(absolute.c_str(), target.c_str()) != 0)
        {
            const int e = errno;
            bool moved = false;
            if (e == EXDEV)
            {
                // When the copy succeeds but the original cannot be removed, the copy is deleted
                // too, so the file stays only where it was. The error text then names the rename's
                // failure, EXDEV.
                moved = CopyFile(absolute, target) && ::unlink(absolute.c_str()) == 0;
                if (!moved) ::unlink(target.c_str());
            }
            if (!moved)
            {
                ::unlink(infoPath.c_str());
                return std::string("cannot move it into ") + files + ": " + std::strerror(e);
            }
        }
        if (trashedName) *trashedName = name;
        return {};
    }
    return "no free name in the trash for " + base;
}

bool CTrash::Restore(const std::string& trashedName, const std::string& path) const
{
    const std::string from = folder_ + "/files/" + trashedName;
    // Refuses when anything already exists at path, since rename would silently replace it.
    if (::access(path.c_str(), F_OK) == 0) return false;
    if (::rename(from.c_str(), path.c_str()) != 0) return false;
    ::unlink((folder_ + "/info/" + trashedName + ".trashinfo").c_str());
    return true;
}
