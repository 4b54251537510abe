#pragma once
#include <netinet/in.h>
#include <sys/types.h>

#include <optional>
#include <string>

// The user account that owns the client end of a TCP connection when that end is a socket
// of this machine: the kernel's socket tables (tcp, and tcp6 for IPv4-mapped sockets) list
// it with the peer's address as its local one and ours as its remote one. nullopt when no
// such socket is listed (a client on another machine) or the tables cannot be read.
// procNet is the folder of the tables ("/proc/net"; another one for tests).
std::optional<uid_t> PeerOwner(const sockaddr_in& peer, const sockaddr_in& local,
                               const std::string& procNet = "/proc/net");

// 127.0.0.0/8.
bool IsLoopback(const sockaddr_in& address);
