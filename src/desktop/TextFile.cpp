/*
 * Reads and writes small whole text files with POSIX calls. The writer puts the text in a unique
 * temporary file beside the target, syncs it and renames it over the target, so a reader sees
 * either the old text or the new one.
 */
#include "desktop/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

std::optional<std::string> ReadTextFile(const std::string& path)
{
    std::error_code ec;
    // The error_code overload keeps a missing path or a folder from throwing; both give nullopt.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

bool WriteTextFileAtomically(const std::string& path, const std::string& text)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    if (ec) return false;

    std::string tmp = path + ".tmp-XXXXXX";
    // mkstemp fills in the X's and creates the file in the target's folder, so the rename stays on
    // one file system.
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < text.size())
    {
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        // An interrupted write is retried; zero bytes written counts as failure, so the loop
        // cannot spin.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
            ok = false;
        else
            done += static_cast<size_t>(w);
    }
    // Desktop files are read by other programs of the user's session: the usual permissions.
    ok = ok && ::fchmod(fd, 0644) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, so the descriptor is never left open.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0)
    {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}
