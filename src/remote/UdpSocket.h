#pragma once
#include <cstddef>
#include <string>

#include "core/FileHandle.h"

// An IPv4 datagram socket: port 0 makes a sending socket with broadcasting allowed, any
// other port a socket bound to that port on every local address.
class CUdpSocket
{
public:
    explicit CUdpSocket(int port = 0);

    bool IsOpen() const { return socket_.IsOpen(); }
    // Bytes sent, or -1 when the socket is not open, the destination cannot be resolved or
    // the send fails. A destination starting with a letter is a host name (its first IPv4
    // address), anything else a dotted IPv4 address.
    int SendTo(const void* data, size_t length, const std::string& destination, int port);
    void Close();

    // The IPv4 address of a name as the advertisement reads it: a name starting with a letter
    // by host lookup, otherwise as a dotted address; 0 on failure. Network byte order.
    static bool Resolve(const std::string& name, unsigned int& address);

private:
    CFileHandle socket_;
};
