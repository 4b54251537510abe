#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <memory>

#include "core/FileHandle.h"
#include "remote/TcpConnection.h"

// The listening socket: IPv4 TCP, non-blocking, the system's usual backlog (SOMAXCONN). Accept
// waits with poll for at most the wait time; Interrupt() ends a waiting Accept early (stop, or a
// client leaving).
class CTcpListener
{
public:
    CTcpListener();

    // Binds to address (host byte order; INADDR_ANY or INADDR_LOOPBACK) and port (0 picks a
    // free one) and listens. 1 on success, 0 on any failure or when already open.
    int Open(int port, uint32_t address = INADDR_ANY);
    void Close();
    bool IsOpen() const { return socket_.IsOpen(); }
    // The port actually bound (differs from the requested one only for port 0).
    int Port() const { return port_; }

    // Milliseconds an Accept waits; 0 means without limit.
    void SetWaitTime(int ms) { waitMs_ = ms; }

    // Listener thread: a new connection, or null after the wait time, on failure, or when
    // interrupted (then *interrupted is set).
    std::unique_ptr<CTcpConnection> Accept(bool* interrupted = nullptr);
    // Any thread: wakes the waiting Accept.
    void Interrupt();

private:
    CFileHandle socket_;
    CFileHandle wake_; // eventfd
    int port_ = 0;
    int waitMs_ = 0;
};
