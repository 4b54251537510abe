#pragma once
#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// One accepted TCP client. The socket is non-blocking; waits use poll with time limits.
// Close() may be called from another thread (the host's listener when it stops): it shuts
// the socket down, which wakes a receive or send waiting on it, and the descriptor itself is
// released by the destructor on the owning thread, so it can never be reused under a waiter.
class CTcpConnection
{
public:
    // Results of Receive and ReadByte besides data.
    static constexpr int kNoData = -1;
    static constexpr int kClosed = -2;
    static constexpr int kTimedOut = -3;
    // A reply that cannot be delivered within this time means the client stopped reading;
    // the connection is then closed so the dialogue ends instead of hanging.
    static constexpr int kSendTimeoutMs = 5000;

    // Takes ownership of a connected socket.
    CTcpConnection(int fd, const sockaddr_in& peer);
    ~CTcpConnection();
    CTcpConnection(const CTcpConnection&) = delete;
    CTcpConnection& operator=(const CTcpConnection&) = delete;

    // Owning thread: sends all bytes (waiting while the send buffer is full, at most
    // kSendTimeoutMs); returns the count sent, or -1 after Close or on failure.
    int Send(std::string_view text) { return SendBytes(text.data(), text.size()); }
    int SendBytes(const void* data, size_t length);

    // Owning thread: the bytes waiting now (up to size), or kNoData / kClosed, without waiting.
    int Receive(void* buffer, size_t size);
    // Owning thread: the next byte (0..255), waiting at most timeoutMs (negative: without
    // limit); kTimedOut or kClosed otherwise. Reads ahead into a small buffer.
    int ReadByte(int timeoutMs);
    // Owning thread: true when ReadByte would return at once with a buffered byte.
    bool HasBufferedInput() const { return readPos_ < readEnd_; }

    void SetSendBufferSize(int bytes);
    // Any thread: shuts the socket down in both directions (once).
    void Close();
    bool IsConnected() const { return connected_.load(); }

    std::string PeerText() const;
    // The client's address and port as the accept reported them.
    const sockaddr_in& Peer() const { return peer_; }
    // This side's address and port; nullopt when the socket is not an IPv4 one.
    std::optional<sockaddr_in> Local() const;

private:
    int Fill(int timeoutMs);

    int fd_;
    sockaddr_in peer_{};
    std::atomic<bool> connected_{true};
    std::array<unsigned char, 4096> readBuffer_{};
    size_t readPos_ = 0;
    size_t readEnd_ = 0;
};
