/*
 * Wraps one non-blocking client socket. SendBytes loops over send and waits with poll for room,
 * all under one deadline. Receive hands out read-ahead bytes before calling recv. ReadByte refills
 * the 4096-byte buffer through Fill, which polls until its own deadline. Close may run on another
 * thread: the atomic exchange makes the shutdown happen once and wakes both poll waits, while the
 * descriptor is closed only by the destructor.
 */
#include "TcpConnection.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

CTcpConnection::CTcpConnection(int fd, const sockaddr_in& peer) : fd_(fd), peer_(peer) {}

CTcpConnection::~CTcpConnection()
{
    Close();
    if (fd_ >= 0) ::close(fd_);
}

int CTcpConnection::SendBytes(const void* data, size_t length)
{
    if (!connected_.load() || fd_ < 0) return -1;
    const auto* p = static_cast<const char*>(data);
    size_t sent = 0;
    // One deadline covers the whole message: with 5000 ms, all partial sends together must finish
    // within it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
    while (sent < length)
    {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE; the error comes back instead
        // and leads to Close.
        const ssize_t n = ::send(fd_, p + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0)
        {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            pollfd pfd{fd_, POLLOUT, 0};
            // A poll that fails or reports an error or hangup falls through to Close.
            if (left > 0 && connected_.load() && ::poll(&pfd, 1, static_cast<int>(left)) >= 0 &&
                (pfd.revents & POLLOUT) && !(pfd.revents & (POLLERR | POLLHUP)))
                continue;
            // Only a poll interrupted by a signal is retried here.
            if (left > 0 && errno == EINTR) continue;
        }
        // Failed, timed out or shut down: the next read finds the connection closed.
        Close();
        return -1;
    }
    return static_cast<int>(sent);
}

int CTcpConnection::Receive(void* buffer, size_t size)
{
    if (!connected_.load() || fd_ < 0) return kClosed;
    if (size == 0) return 0;
    // Buffered bytes come first, so bytes already read ahead by ReadByte are never skipped.
    if (HasBufferedInput())
    {
        const size_t n = std::min(size, readEnd_ - readPos_);
        std::memcpy(buffer, readBuffer_.data() + readPos_, n);
        readPos_ += n;
        return static_cast<int>(n);
    }
    for (;;)
    {
        const ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n > 0) return static_cast<int>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNoData;
        // A return of 0 (the peer closed) or any other error counts as closed.
        return kClosed;
    }
}

int CTcpConnection::Fill(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout leaves the deadline unused and waits without limit (poll with -1).
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;)
    {
        const int n = Receive(readBuffer_.data(), readBuffer_.size());
        if (n > 0)
        {
            readPos_ = 0;
            readEnd_ = static_cast<size_t>(n);
            return n;
        }
        if (n == kClosed) return kClosed;
        int wait = -1;
        if (timeoutMs >= 0)
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            // A timeout of 0 gives a single attempt without waiting and then kTimedOut.
            if (left <= 0) return kTimedOut;
            wait = static_cast<int>(left);
        }
        // Close() from another thread shuts the socket down, which ends this wait.
        pollfd pfd{fd_, POLLIN, 0};
        const int r = ::poll(&pfd, 1, wait);
        // A successful poll only loops back to recv, which reports a shut-down socket as closed.
        if (r < 0 && errno != EINTR) return kClosed;
    }
}

int CTcpConnection::ReadByte(int timeoutMs)
{
    if (!HasBufferedInput())
    {
        const int r = Fill(timeoutMs);
        if (r < 0) return r;
    }
    // The byte comes out as 0..255, so it can never be confused with the negative result codes.
    return readBuffer_[readPos_++];
}

void CTcpConnection::SetSendBufferSize(int bytes)
{
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void CTcpConnection::Close()
{
    // Clearing connected_ first makes later Send and Receive calls return at once.
    if (connected_.exchange(false) && fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::string CTcpConnection::PeerText() const
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer_.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer_.sin_port));
}

std::optional<sockaddr_in> CTcpConnection::Local() const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // A released descriptor or a non-IPv4 local address gives nullopt.
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        local.sin_family != AF_INET)
        return std::nullopt;
    return local;
}
