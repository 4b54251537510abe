#include "PeerOwner.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
// The table's form of an IPv4 address and port: the address's bytes as the kernel keeps
// them printed as one hexadecimal word, then the port.
std::string TableAddress(const sockaddr_in& a)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(a.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(a.sin_port)));
    return text;
}

// The same socket in the IPv6 table, as an IPv4-mapped address.
std::string Table6Address(const sockaddr_in& a)
{
    char text[64];
    std::snprintf(text, sizeof text, "0000000000000000FFFF0000%08X:%04X",
                  static_cast<unsigned>(a.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(a.sin_port)));
    return text;
}

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::optional<uid_t> Find(const std::string& table, const std::string& localText,
                          const std::string& remoteText)
{
    std::ifstream in(table);
    std::string row;
    std::getline(in, row); // the heading
    while (std::getline(in, row))
    {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields(row);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits;
        long long uid = -1;
        if (!(fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >>
              retransmits >> uid))
            continue;
        if (SameText(localAddress, localText) && SameText(remoteAddress, remoteText) && uid >= 0)
            return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}
} // namespace

std::optional<uid_t> PeerOwner(const sockaddr_in& peer, const sockaddr_in& local,
                               const std::string& procNet)
{
    if (auto uid = Find(procNet + "/tcp", TableAddress(peer), TableAddress(local))) return uid;
    return Find(procNet + "/tcp6", Table6Address(peer), Table6Address(local));
}

bool IsLoopback(const sockaddr_in& address)
{
    return (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}
