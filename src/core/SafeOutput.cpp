#include "core/SafeOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr size_t kMaxNameStart = 120;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& base)
{
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    const std::string ext = base.substr(dot);
    return ext.size() <= 8 ? ext : std::string();
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t NewFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtol(line.c_str() + 6, nullptr, 8));
    return 0644;
}

// The file path names once every symbolic link on the way is followed, the last one too
// when it points at nothing yet (a link waiting for its file): writing through the link puts
// the file where it points. Empty when the links go round in circles.
std::string FollowLinks(const std::string& path)
{
    constexpr int kMaxLinks = 40; // as the kernel's own limit
    fs::path at = path;
    for (int i = 0; i < kMaxLinks; ++i)
    {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at.string();
        const fs::path to = fs::read_symlink(at, ec);
        if (ec) return {};
        at = to.is_absolute() ? to : at.parent_path() / to;
        // The folders on the way may be links as well; the name itself is checked next round.
        const fs::path folder =
            fs::weakly_canonical(at.parent_path().empty() ? "." : at.parent_path(), ec);
        if (ec) return {};
        at = folder / at.filename();
    }
    return {};
}

bool SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool CopyAll(int from, int to)
{
    char buffer[1 << 16];
    for (;;)
    {
        const ssize_t r = ::read(from, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        for (ssize_t done = 0; done < r;)
        {
            const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(r - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}
} // namespace

CSafeOutput::CSafeOutput(const std::string& target) : target_(target)
{
    struct stat st
    {
    };
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    {
        // Write beside the file the link names, so that the link itself survives.
        target_ = FollowLinks(target_);
        if (target_.empty()) return;
    }
    if (::stat(target_.c_str(), &st) == 0)
    {
        if (!S_ISREG(st.st_mode)) return;
        // Opened for writing, as writing in place would: a read-only target stays refused.
        targetLock_.Reset(::open(target_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (!targetLock_.IsOpen() || ::flock(targetLock_.Get(), LOCK_EX | LOCK_NB) != 0) return;
    }
    RemoveStaleBeside(target_);
    // The name's start tells people whose temporary file it is; cut so that a long name
    // still leaves room for the marker within the file system's name limit.
    const std::string base = BaseOf(target_);
    temp_ = std::make_unique<COwnedTempFile>(FolderOf(target_), "." + base.substr(0, kMaxNameStart),
                                             kMarker, ExtensionOf(base));
}

CSafeOutput::~CSafeOutput()
{
    Discard();
}

const std::string& CSafeOutput::Path() const
{
    return temp_ ? temp_->Path() : empty_;
}

int CSafeOutput::RemoveStaleBeside(const std::string& target)
{
    return COwnedTempFile::RemoveStale(FolderOf(target), kMarker);
}

bool CSafeOutput::CopyFromTarget()
{
    if (!IsValid()) return false;
    if (!targetLock_.IsOpen() || ::lseek(targetLock_.Get(), 0, SEEK_SET) != 0) return false;
    const int to = ::open(Path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (to < 0) return false;
    const bool copied = CopyAll(targetLock_.Get(), to);
    return ::close(to) == 0 && copied;
}

bool CSafeOutput::Commit()
{
    if (!IsValid()) return false;
    struct stat st
    {
    };
    const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    const std::string& temp = Path();
    bool ok = ::chmod(temp.c_str(), mode) == 0;
    // On disk before the name points at it: after a crash the target is old or new, never empty.
    ok = ok && SyncPath(temp, O_RDONLY);
    ok = ok && ::rename(temp.c_str(), target_.c_str()) == 0;
    if (!ok)
    {
        Discard();
        return false;
    }
    temp_->Release();
    temp_.reset();
    targetLock_.Reset();
    SyncPath(FolderOf(target_), O_RDONLY | O_DIRECTORY);
    return true;
}

void CSafeOutput::Discard()
{
    if (temp_) temp_->Remove();
    temp_.reset();
}
