/*
 * Wraps an IPv4 datagram socket for sending to named or dotted destinations. The constructor
 * leaves socket_ closed on any failure, so IsOpen tells whether it worked. SendTo resolves the
 * destination again on every call through Resolve, whose result is already in network byte order
 * and goes straight into sin_addr.
 */
#include "UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdint>

CUdpSocket::CUdpSocket(int port)
{
    CFileHandle s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s.IsOpen()) return;
    // A sending socket is not bound; the kernel picks a local port at the first send, and
    // broadcasting is switched on so broadcast destinations are accepted.
    if (port == 0)
    {
        const int one = 1;
        if (::setsockopt(s.Get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) return;
    }
    else
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        // The range check comes before bind; the short-circuit keeps an out-of-range port, whose
        // value would be cut by the uint16_t cast above, from ever being bound.
        if (port < 0 || port > 65535 ||
            ::bind(s.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
            return;
    }
    socket_ = std::move(s);
}

bool CUdpSocket::Resolve(const std::string& name, unsigned int& address)
{
    address = 0;
    if (name.empty()) return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])))
    {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* result = nullptr;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
        // Only the first IPv4 result is used; the list is freed before returning.
        address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
        ::freeaddrinfo(result);
        return true;
    }
    in_addr a{};
    if (::inet_pton(AF_INET, name.c_str(), &a) != 1) return false;
    address = a.s_addr;
    return true;
}

int CUdpSocket::SendTo(const void* data, size_t length, const std::string& destination, int port)
{
    if (!socket_.IsOpen() || port < 0 || port > 65535) return -1;
    unsigned int address = 0;
    if (!Resolve(destination, address)) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = address;
    const ssize_t n =
        ::sendto(socket_.Get(), data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // Any send error becomes -1; otherwise the byte count as an int.
    return n < 0 ? -1 : static_cast<int>(n);
}

void CUdpSocket::Close()
{
    if (socket_.IsOpen()) ::shutdown(socket_.Get(), SHUT_RDWR);
    socket_.Reset();
}
