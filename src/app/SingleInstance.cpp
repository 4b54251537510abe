/*
 * Lets the first start of the program own a per-user runtime folder, while later starts hand their
 * command line over to it. The first instance takes an exclusive flock on a lock file
 * (TryBecomeFirst) and then listens on a Unix socket in the same folder (StartServing). Its thread
 * accepts one client at a time, reads one line, passes it to the handler and answers "done" or
 * "busy". A later start fails the lock and calls Forward, which lets only one later start at a
 * time hand over, guarded by a second "jam" lock. Forward connects, sends the line and turns the
 * reply into a result code. StartServing needs the lock already held.
 */
#include "app/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace
{
// Bounds how long StopServing waits for the serving thread to notice the stop request.
constexpr int kPollSliceMs = 200;
// Limits both reading a whole command and each wait to send.
constexpr int kReadLimitMs = 2000;
constexpr char kDone[] = "done\n";
constexpr char kBusyReply[] = "busy\n";
// The later start waits for the answer a little longer than the instance waits for its own
// thread, so that a "busy" answer still arrives.
constexpr int kAnswerSlackMs = 1000;

// A folder that only we can use: a real folder (not a link), ours, no access for others.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st
    {
    };
    // lstat is used so that a symbolic link at the path is refused rather than followed. A mode
    // with any group or other bit set fails the check.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

bool MakePrivateFolder(const std::string& path)
{
    // An existing folder is accepted only if it passes the same private-folder check, so a folder
    // made by another user is refused.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return IsPrivateFolder(path);
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL; the address was zeroed, so the copy ends
    // terminated.
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

// Waits for fd to become readable (or writable) for at most ms; false on time-out or error.
bool WaitFd(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    for (;;)
    {
        const int r = ::poll(&p, 1, ms);
        if (r > 0) return true;
        if (r == 0) return false;
        // EINTR restarts the poll with the full ms again; any other error counts as failure.
        if (errno != EINTR) return false;
    }
}

bool SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        if (!WaitFd(fd, POLLOUT, kReadLimitMs)) return false;
        // MSG_NOSIGNAL makes a closed peer return an error here instead of raising SIGPIPE.
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int64_t NowMs()
{
    // The steady clock keeps the deadlines immune to changes of the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

std::string CSingleInstance::RuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && IsPrivateFolder(runtime))
    {
        std::string folder = std::string(runtime) + "/tessaro";
        if (MakePrivateFolder(folder)) return folder;
    }
    std::error_code ec;
    const std::string folder =
        (std::filesystem::temp_directory_path(ec) / ("tessaro-" + std::to_string(::getuid())))
            .string();
    // An empty result means no folder could be made. TryBecomeFirst then runs the program alone,
    // and Forward reports kNoInstance.
    return MakePrivateFolder(folder) ? folder : std::string();
}

CSingleInstance::CSingleInstance(std::string folder) : folder_(std::move(folder)) {}

CSingleInstance::~CSingleInstance()
{
    StopServing();
    // Serving stops before the lock is released, so the socket file is removed while this instance
    // still owns the folder.
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool CSingleInstance::TryBecomeFirst()
{
    if (lockFd_ >= 0) return true;
    if (folder_.empty()) return true;
    const std::string path = folder_ + "/" + kLockName;
    // O_NOFOLLOW refuses a symbolic link planted at the lock name.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return true; // nothing to share through: run alone
    // The kernel drops a flock when its holder's process ends, so a crashed instance leaves
    // nothing that blocks the next start.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    return true;
}

bool CSingleInstance::StartServing(Handler handler)
{
    // Refuses without the instance lock, and refuses a second serving thread.
    if (folder_.empty() || lockFd_ < 0 || server_.joinable()) return false;
    const std::string path = folder_ + "/" + kSocketName;
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) return false;
    // We hold the instance lock, so a socket file left here belongs to a dead instance.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0)
    {
        ::close(fd);
        return false;
    }
    listenFd_ = fd;
    handler_ = std::move(handler);
    stop_ = false;
    // The thread uses this object; the destructor's StopServing joins it before the members go
    // away.
    server_ = std::thread([this] { Serve(); });
    return true;
}

void CSingleInstance::StopServing()
{
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (listenFd_ >= 0)
    {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink((folder_ + "/" + kSocketName).c_str());
    }
}

void CSingleInstance::Serve()
{
    while (!stop_)
    {
        // A time-out returns to the loop head, so stop_ is re-checked every kPollSliceMs.
        if (!WaitFd(listenFd_, POLLIN, kPollSliceMs)) continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Clients are handled one at a time on this thread, so a slow one delays the next by up to
        // kReadLimitMs.
        HandleClient(client);
        ::close(client);
    }
}

void CSingleInstance::HandleClient(int fd)
{
    // Only our own user may steer this instance.
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the connecting process's user; another user's connection is closed with no
    // reply.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
        return;

    std::string text;
    // One deadline covers the whole command, not each read.
    const int64_t deadline = NowMs() + kReadLimitMs;
    char buf[65536];
    // Once the text grows past kMaxCommand the loop ends without a reply, which Forward reports as
    // kNoAnswer.
    while (text.size() <= kMaxCommand)
    {
        const int64_t left = deadline - NowMs();
        if (left <= 0 || !WaitFd(fd, POLLIN, static_cast<int>(left))) return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // a sender that gives up before its line end sends nothing
        const size_t from = text.size();
        text.append(buf, static_cast<size_t>(n));
        // Searching only the newly appended bytes avoids rescanning the text.
        const size_t end = text.find('\n', from);
        if (end != std::string::npos)
        {
            // Anything after the first line end is dropped.
            text.resize(end);
            // No handler counts as having run the command; a handler returning false gets the busy
            // reply.
            const bool ran = !handler_ || handler_(text);
            SendAll(fd, ran ? kDone : kBusyReply);
            return;
        }
    }
}

std::string CSingleInstance::ForwardFailureText(int result)
{
    switch (result)
    {
    case kNoInstance:
        return "the running instance could not be reached; the command line was not delivered";
    case kJamLockBusy:
        return "another start was still handing its command line over for 2 s; this one was not "
               "delivered";
    case kNoAnswer:
        return "the running instance did not answer; the command line may not have been carried "
               "out";
    case kBusy:
        return "the running instance was busy for 2 s and did not carry the command line out";
    case kTooLong:
        return "the command line is too long to hand over to the running instance (at most " +
               std::to_string(kMaxCommand) + " characters); nothing was delivered";
    default:
        return {};
    }
}

int CSingleInstance::Forward(const std::string& commandLine)
{
    if (folder_.empty()) return kNoInstance;
    // Checked before any lock or socket, so an overlong line never reaches the instance.
    if (commandLine.size() > kMaxCommand) return kTooLong;
    // The jam lock: one later start at a time, each across its whole hand-over.
    const std::string jamPath = folder_ + "/" + kJamLockName;
    const int jam = ::open(jamPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A jam file that cannot be opened is reported the same way as a held lock.
    if (jam < 0) return kJamLockBusy;
    const int64_t lockDeadline = NowMs() + kWaitMs;
    // The lock is retried every 5 ms until kWaitMs has passed.
    while (::flock(jam, LOCK_EX | LOCK_NB) != 0)
    {
        if (NowMs() >= lockDeadline)
        {
            ::close(jam);
            return kJamLockBusy;
        }
        ::usleep(5000);
    }

    sockaddr_un addr{};
    int fd = -1;
    if (FillAddress(folder_ + "/" + kSocketName, addr))
    {
        // Each failed connect waits 100 ms and tries again, up to kSearchTries times, so a socket
        // that is not yet listening gets further chances.
        for (int attempt = 0; attempt < kSearchTries; ++attempt)
        {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                break;
            if (fd >= 0) ::close(fd);
            fd = -1;
            ::usleep(100000);
        }
    }
    int result = kNoInstance;
    if (fd >= 0)
    {
        std::string line = commandLine;
        // The instance takes only text up to the first line end, so line ends are turned into
        // spaces to keep the command line whole.
        for (auto& c : line)
            if (c == '\n' || c == '\r') c = ' ';
        // Stays kNoAnswer if sending fails or no line end arrives before the deadline.
        result = kNoAnswer;
        if (SendAll(fd, line + "\n"))
        {
            std::string reply;
            const int64_t deadline = NowMs() + kWaitMs + kAnswerSlackMs;
            char buf[16];
            while (reply.find('\n') == std::string::npos)
            {
                const int64_t left = deadline - NowMs();
                if (left <= 0 || !WaitFd(fd, POLLIN, static_cast<int>(left))) break;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                reply.append(buf, static_cast<size_t>(n));
            }
            // Only an exact reply counts; anything else, including extra bytes after a reply,
            // leaves kNoAnswer.
            if (reply == kDone) result = kForwarded;
            if (reply == kBusyReply) result = kBusy;
        }
        ::close(fd);
    }
    ::flock(jam, LOCK_UN);
    ::close(jam);
    return result;
}
