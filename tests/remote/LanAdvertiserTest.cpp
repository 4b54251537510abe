#include "remote/LanAdvertiser.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "RemoteTestUtil.h"
#include "remote/RemoteServer.h"

namespace
{
// A datagram receiver on 127.0.0.1.
class CLoopbackReceiver
{
public:
    // Port 0 lets the system pick a free port; getsockname then reads back the one actually bound,
    // so Port() is right either way.
    explicit CLoopbackReceiver(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(static_cast<uint16_t>(port));
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed bind is recorded rather than fatal, so the caller can retry on another port.
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
        socklen_t len = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
        port_ = ntohs(local.sin_port);
    }
    ~CLoopbackReceiver() { ::close(fd_); }
    bool Bound() const { return bound_; }
    int Port() const { return port_; }
    // One datagram, or an empty string when none comes in time.
    std::string Receive(int timeoutMs)
    {
        pollfd pfd{fd_, POLLIN, 0};
        // A timeout and a poll error both return the empty string, the same as no datagram.
        if (::poll(&pfd, 1, timeoutMs) <= 0) return {};
        char buf[2048];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    int port_ = 0;
    bool bound_ = false;
};

std::string Field(const std::string& d, size_t offset)
{
    // Reads up to the first zero byte at the offset, which is where each fixed field's text ends.
    return std::string(d.c_str() + offset);
}

CLanAdvertiser::Settings LoopbackSettings(int port)
{
    CLanAdvertiser::Settings s;
    s.productName = "Tessaro";
    s.version = "2.43";
    s.port = port;
    // Datagrams go to the loopback receiver instead of a broadcast address.
    s.destination = "127.0.0.1";
    return s;
}
} // namespace

TEST(LanAdvertiserTest, HostSendsTheDatagramToItsPortWithoutThePassword)
{
    // Port 7100 as the settings would give it; a busy port on this machine falls back to any.
    CFakeTarget target;
    CRemoteServer server(target);
    RemoteServerOptions o;
    o.loopbackOnly = true;
    o.pollIntervalMs = 10;
    o.dialogue.requirePassword = true;
    o.dialogue.password = "hunter2-zebra";
    o.advertiseLan = true;
    o.advertiseTo = "127.0.0.1";
    server.Advertiser().SetHostNameSource([] { return std::string("127.0.0.1"); });
    auto receiver = std::make_unique<CLoopbackReceiver>(7100);
    // When 7100 is busy, port 0 binds any free port.
    if (!receiver->Bound()) receiver = std::make_unique<CLoopbackReceiver>(0);
    // The server's TCP port is set to the receiver's UDP port number. TCP and UDP ports are
    // separate, so both can hold it, and the advertiser sends to the server's own port.
    o.port = receiver->Port();
    ASSERT_EQ(server.Start(o), 0);
    ASSERT_EQ(server.Port(), receiver->Port());
    const std::string d = receiver->Receive(3000);
    ASSERT_EQ(d.size(), 384u);
    EXPECT_EQ(Field(d, 0), "Tessaro");
    EXPECT_EQ(Field(d, 16), "2.43");
    EXPECT_EQ(Field(d, 32), "PORT: " + std::to_string(server.Port()));
    // The password field is only a flag, 1 here, followed by a zero byte; the password itself must
    // appear nowhere.
    EXPECT_EQ(d.substr(48, 12), std::string("PASSWORD: 1") + '\0');
    EXPECT_EQ(Field(d, 64), "IP: 127.0.0.1");
    EXPECT_EQ(d.find("hunter2"), std::string::npos);
    EXPECT_EQ(d.find("zebra"), std::string::npos);
    // Every byte after the written fields is zero.
    for (size_t i = 0; i < d.size(); ++i)
    {
        const bool inText = (i < 7) || (i >= 16 && i < 20) ||
                            (i >= 32 && i < 32 + Field(d, 32).size()) || (i >= 48 && i < 59) ||
                            (i >= 64 && i < 77);
        if (!inText)
        {
            EXPECT_EQ(d[i], '\0') << "byte " << i;
        }
    }
}

TEST(LanAdvertiserTest, EveryTenthCallSendsAndOffPausesTheCountdown)
{
    CLoopbackReceiver receiver(0);
    CLanAdvertiser ad;
    ad.SetSettings(LoopbackSettings(receiver.Port()));
    ad.SetHostNameSource([] { return std::string("127.0.0.1"); });
    ad.SetEnabled(true);
    for (int i = 0; i < 9; ++i)
        ad.OnIdle();
    // Nine calls send nothing; the tenth sends one datagram.
    EXPECT_EQ(receiver.Receive(50), "");
    ad.OnIdle();
    EXPECT_EQ(receiver.Receive(1000).size(), 384u);

    for (int i = 0; i < 6; ++i)
        ad.OnIdle();
    // Disabling after 6 of the next 10 calls freezes the count. The 20 disabled calls send
    // nothing, and once re-enabled the fourth call completes the ten.
    ad.SetEnabled(false);
    for (int i = 0; i < 20; ++i)
        ad.OnIdle();
    EXPECT_EQ(receiver.Receive(50), "");
    // On again, it continues where it stood: four calls remain.
    ad.SetEnabled(true);
    for (int i = 0; i < 3; ++i)
        ad.OnIdle();
    EXPECT_EQ(receiver.Receive(50), "");
    ad.OnIdle();
    EXPECT_EQ(receiver.Receive(1000).size(), 384u);
}

TEST(LanAdvertiserTest, AddressOfTheHostName)
{
    struct Row
    {
        const char* name;
        std::string hostName;
        std::string address;
    };
    // Only names that need no lookup: tests never ask a name server.
    const std::vector<Row> rows = {
        {"dotted address", "127.0.0.1", "127.0.0.1"},
        {"high bytes unsigned", "192.168.200.254", "192.168.200.254"},
        {"name starting with a digit that is no address", "9unresolvable-host", "0.0.0.0"},
        {"empty name", "", "0.0.0.0"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CLanAdvertiser::AddressText(row.hostName), row.address);
    }
    CLoopbackReceiver receiver(0);
    CLanAdvertiser ad;
    CLanAdvertiser::Settings s = LoopbackSettings(receiver.Port());
    ad.SetSettings(s);
    ad.SetHostNameSource([] { return std::string("9unresolvable-host"); });
    ad.SetEnabled(true);
    for (int i = 0; i < 10; ++i)
        ad.OnIdle();
    const std::string d = receiver.Receive(1000);
    ASSERT_EQ(d.size(), 384u);
    EXPECT_EQ(Field(d, 64), "IP: 0.0.0.0");
    // Default settings require no password, so the flag is 0.
    EXPECT_EQ(d.substr(48, 12), std::string("PASSWORD: 0") + '\0');
}

TEST(LanAdvertiserTest, DestinationComesFromTheEnvironment)
{
    ::setenv(CLanAdvertiser::kDestinationVariable, "127.0.0.1", 1);
    EXPECT_EQ(CLanAdvertiser::DestinationFromEnvironment(), "127.0.0.1");
    ::setenv(CLanAdvertiser::kDestinationVariable, "", 1);
    // An empty variable counts as unset; both give the broadcast address 255.255.255.255.
    EXPECT_EQ(CLanAdvertiser::DestinationFromEnvironment(), "255.255.255.255");
    ::unsetenv(CLanAdvertiser::kDestinationVariable);
    EXPECT_EQ(CLanAdvertiser::DestinationFromEnvironment(), "255.255.255.255");
}
