/*
 * Checks the login throttle's delay curve and its per-address scheduling. Also checks PeerOwner,
 * which finds the user owning the client end of a local TCP connection by reading the tcp and tcp6
 * socket tables in a given folder.
 */
#include "remote/LoginThrottle.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <fstream>

#include "TempDir.h"
#include "remote/PeerOwner.h"

TEST(LoginThrottleTest, DelaysDoubleUpToTheCeilingAndAttemptsTakeTurns)
{
    CLoginThrottle t(100, 700);
    // The delay starts at 100 ms with the first failure, doubles with each further one and stops
    // at the 700 ms ceiling: 100, 200, 400, then 800 capped to 700.
    const int expected[] = {0, 100, 200, 400, 700, 700};
    for (int failures = 0; failures < 6; ++failures)
        EXPECT_EQ(t.DelayMs(failures), expected[failures]) << failures;

    using std::chrono::milliseconds;
    // Addresses are given in network byte order, as a socket address holds them.
    const uint32_t a = htonl(0x0A000001), b = htonl(0x0A000002);
    const auto now = CLoginThrottle::Clock::now();
    EXPECT_LE(t.Reserve(a), now + milliseconds(50)) << "a fresh address goes at once";
    t.Failed(a);
    t.Failed(a);
    // Two attempts at the same time after two failures: 200 ms apart, the first 200 ms on.
    const auto first = t.Reserve(a);
    const auto second = t.Reserve(a);
    EXPECT_GE(first, now + milliseconds(200));
    EXPECT_EQ(second - first, milliseconds(200));
    EXPECT_LE(t.Reserve(b), now + milliseconds(50)) << "other addresses are not held up";
    // A success clears the address's failures, so its next attempt goes at once.
    t.Succeeded(a);
    EXPECT_LE(t.Reserve(a), CLoginThrottle::Clock::now() + milliseconds(50));
}

TEST(PeerOwnerTest, ReadsBothSocketTables)
{
    // The folder holds hand-written tcp and tcp6 files in the kernel's socket-table layout, in
    // place of the system's tables.
    CTempDir dir;
    const std::string head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when "
                             "retrnsmt   uid  timeout inode\n";
    // 127.0.0.1:40000 -> 127.0.0.1:7000 owned by 1000; the host's own end owned by 0; and
    // an IPv6 socket mapped to 127.0.0.2:40001 owned by 1001.
    std::ofstream(dir.File("tcp"))
        << head
        << "   0: 0100007F:9C40 0100007F:1B58 01 00000000:00000000 00:00000000 00000000  "
           "1000        0 1 1 0000000000000000 20 4 30 10 -1\n"
        << "   1: 0100007F:1B58 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     "
           "0        0 2 1 0000000000000000 20 4 30 10 -1\n";
    std::ofstream(dir.File("tcp6"))
        << head
        << "   0: 0000000000000000FFFF00000200007F:9C41 0000000000000000FFFF00000100007F:1B58 01 "
           "00000000:00000000 00:00000000 00000000  1001        0 3 1 0000000000000000 20 4 30 "
           "10 -1\n";
    auto at = [](uint32_t address, uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(port);
        return a;
    };
    const sockaddr_in host = at(0x7F000001, 7000);
    // 1000 comes from the row whose local end is the client; the reverse row, with the same two
    // ends, belongs to the host and has owner 0.
    EXPECT_EQ(PeerOwner(at(0x7F000001, 40000), host, dir.Path()), std::optional<uid_t>(1000));
    EXPECT_EQ(PeerOwner(at(0x7F000002, 40001), host, dir.Path()), std::optional<uid_t>(1001));
    EXPECT_EQ(PeerOwner(at(0xC0A80005, 40000), host, dir.Path()), std::nullopt)
        << "a client of another machine is in no table";
    // A folder without tables gives no owner rather than an error.
    EXPECT_EQ(PeerOwner(at(0x7F000001, 40000), host, dir.File("missing")), std::nullopt);
    EXPECT_TRUE(IsLoopback(at(0x7F000002, 1)));
    EXPECT_FALSE(IsLoopback(at(0xC0A80005, 1)));
}
