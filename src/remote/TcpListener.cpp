/*
 * Opens a non-blocking IPv4 listening socket and hands out accepted clients one at a time, each
 * wrapped in a CTcpConnection. Accept waits in poll on both the listening socket and an eventfd,
 * so Interrupt from any thread can end a wait early; the wake is used up by that Accept and
 * reported through the interrupted flag. Open must have succeeded before Accept returns anything,
 * and the wait time set beforehand bounds each poll.
 */
#include "TcpListener.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

// The eventfd is made once, at construction; if it fails, wake_ stays closed, Accept polls the
// socket alone and Interrupt does nothing.
CTcpListener::CTcpListener() : wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

int CTcpListener::Open(int port, uint32_t address)
{
    // An open listener is left as it is, and a port outside 0..65535 is refused before any socket
    // is made.
    if (socket_.IsOpen() || port < 0 || port > 65535) return 0;
    // The handle owns the new descriptor, so every early return below closes it and socket_
    // changes only on full success.
    CFileHandle s(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.IsOpen()) return 0;
    // A restarted host must get its port back while old connections sit in TIME_WAIT.
    const int one = 1;
    ::setsockopt(s.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    if (::bind(s.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return 0;
    // A normal queue: clients connecting back to back are not left to the system's retries.
    if (::listen(s.Get(), SOMAXCONN) != 0) return 0;
    // Reads back the bound address because the kernel picks the port for 0: Open(0) may bind, say,
    // 40213, and Port() then reports 40213.
    socklen_t len = sizeof local;
    if (::getsockname(s.Get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    port_ = ntohs(local.sin_port);
    socket_ = std::move(s);
    return 1;
}

void CTcpListener::Close()
{
    socket_.Reset();
}

std::unique_ptr<CTcpConnection> CTcpListener::Accept(bool* interrupted)
{
    if (interrupted) *interrupted = false;
    if (!socket_.IsOpen()) return nullptr;
    pollfd fds[2] = {{socket_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
    // A wait time of 0 or below becomes -1, which poll takes as no limit.
    const int r = ::poll(fds, wake_.IsOpen() ? 2 : 1, waitMs_ > 0 ? waitMs_ : -1);
    // A timeout (0) and a poll error (-1, EINTR included) both give null with *interrupted left
    // false.
    if (r <= 0) return nullptr;
    // The wake is checked first: when a client and a wake arrive together, the wake wins and the
    // client stays in the backlog for the next Accept.
    if (wake_.IsOpen() && (fds[1].revents & POLLIN))
    {
        // Reading the eventfd resets its counter to zero, so several Interrupts before one Accept
        // end only that one wait.
        uint64_t count = 0;
        [[maybe_unused]] auto n = ::read(wake_.Get(), &count, sizeof count);
        if (interrupted) *interrupted = true;
        return nullptr;
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(socket_.Get(), reinterpret_cast<sockaddr*>(&peer), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The listening socket is non-blocking, so a client that left between poll and accept gives an
    // error here and null, not a hang.
    if (fd < 0) return nullptr;
    // Echo and prompts are small writes a person waits for: no coalescing delay.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return std::make_unique<CTcpConnection>(fd, peer);
}

void CTcpListener::Interrupt()
{
    if (!wake_.IsOpen()) return;
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_.Get(), &one, sizeof one);
}
