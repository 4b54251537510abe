/*
 * Creates temporary files whose names carry the creating process id, registers each with
 * CCancelSignal while it is owned, and later parses such names back to delete files whose owner
 * has ended. The constructor sets path_ and slot_ together; Release clears both, and Remove
 * unlinks before doing the same, so an empty path_ means nothing is held.
 */
#include "core/OwnedTempFile.h"

#include "core/CancelSignal.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr size_t kRandomChars = 6;

// Signal 0 only probes: EPERM means the process exists under another user, so it counts as alive
// and its files stay; this process always counts as alive.
bool ProcessExists(long pid)
{
    if (pid <= 0) return false;
    if (pid == static_cast<long>(::getpid())) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
} // namespace

COwnedTempFile::COwnedTempFile(const std::string& folder, const std::string& prefix,
                               const std::string& marker, const std::string& suffix)
{
    // mkostemps replaces the six X's and leaves the last suffix.size() characters alone, so the
    // extension survives.
    std::string pattern =
        folder + "/" + prefix + marker + std::to_string(::getpid()) + "-XXXXXX" + suffix;
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    // On failure path_ stays empty, so IsValid is false and nothing is registered.
    if (fd < 0) return;
    ::close(fd);
    path_ = pattern;
    slot_ = CCancelSignal::RegisterTemporary(path_);
}

void COwnedTempFile::Remove()
{
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    Release();
}

void COwnedTempFile::Release()
{
    CCancelSignal::UnregisterTemporary(slot_);
    slot_ = -1;
    path_.clear();
}

long COwnedTempFile::OwnerOf(const std::string& fileName, const std::string& marker)
{
    const size_t at = fileName.rfind(marker);
    if (marker.empty() || at == std::string::npos) return 0;
    size_t i = at + marker.size();
    long pid = 0;
    size_t digits = 0;
    // At most ten digits are read, which keeps the number within a long.
    while (i < fileName.size() && std::isdigit(static_cast<unsigned char>(fileName[i])) &&
           digits < 10)
    {
        pid = pid * 10 + (fileName[i] - '0');
        ++i;
        ++digits;
    }
    // After the digits, '-' and six alphanumerics must follow; anything after them is not checked.
    // With marker "-m-", "a-m-4711-a8Xk2Q.wav" gives 4711, "a-m-4711.wav" gives 0.
    if (digits == 0 || i >= fileName.size() || fileName[i] != '-') return 0;
    ++i;
    for (size_t k = 0; k < kRandomChars; ++k, ++i)
        if (i >= fileName.size() || !std::isalnum(static_cast<unsigned char>(fileName[i])))
            return 0;
    return pid;
}

int COwnedTempFile::RemoveStale(const std::string& folder, const std::string& marker)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir))
    {
        const std::string name = e->d_name;
        const long owner = OwnerOf(name, marker);
        // Foreign names and files of live processes are skipped before any stat call.
        if (owner == 0 || ProcessExists(owner)) continue;
        std::string path = folder;
        path.append("/").append(name);
        struct stat st
        {
        };
        // lstat, so a link bearing such a name is never followed; only regular files of the
        // effective user are unlinked.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}
