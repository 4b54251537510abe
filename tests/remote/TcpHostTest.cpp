#include "remote/TcpHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <random>

#include "RemoteTestUtil.h"
#include "remote/RemoteServer.h"

namespace
{
const std::string kBanner = "\r\nTessaro version 2.43 remote control service\r\n\r\n";

RemoteServerOptions Options(bool echo = false)
{
    RemoteServerOptions o;
    o.port = 0;
    o.loopbackOnly = true;
    o.dialogue.echoplex = echo;
    o.pollIntervalMs = 50;
    return o;
}

// A server on 127.0.0.1 with a fake target.
struct Served
{
    CFakeTarget target;
    CRemoteServer server{target};
    explicit Served(const RemoteServerOptions& o = Options()) { EXPECT_EQ(server.Start(o), 0); }
    int Port() const { return server.Port(); }
};

// Connects and reads up to the first prompt.
bool Greeted(CTestClient& c, int port, int timeoutMs = 3000)
{
    return c.Connect(port) && c.ReadUntil("CMD:", timeoutMs) == kBanner + "CMD:";
}
} // namespace

TEST(TcpHostTest, BannerPromptAndEchoOfAnEditedLine)
{
    Served s(Options(true));
    CTestClient c(s.Port());
    EXPECT_EQ(c.ReadUntil("CMD:"), kBanner + "CMD:");
    c.Send("getfilx\bE\r");
    EXPECT_EQ(c.ReadUntil("CMD:"), "getfilx\bE\r\n00 OK WorkFile = /music/current.wav\r\nCMD:");
    // Without echo the host only ends the line for the client.
    Served quiet;
    CTestClient q(quiet.Port());
    ASSERT_EQ(q.ReadUntil("CMD:"), kBanner + "CMD:");
    q.Send("GETFILE\r");
    EXPECT_EQ(q.ReadUntil("CMD:"), "\r\n00 OK WorkFile = /music/current.wav\r\nCMD:");
}

TEST(TcpHostTest, PasswordPromptAcceptsRefusesAndTimesOut)
{
    struct Row
    {
        const char* name;
        std::string password;
        bool echo;
        std::string typed;
        std::string expected; // after "Password: "
        bool served;
    };
    const std::vector<Row> rows = {
        {"right password with masked echo", "s3cret", true, "s3cret\r", "******\r\nCMD:", true},
        {"right password without echo", "s3cret", false, "s3cret\r", "\r\nCMD:", true},
        {"case matters", "s3cret", true, "S3CRET\r", "******\r\n\r\n% Invalid password. %\r\n",
         false},
        {"prefix is not enough", "s3cret", false, "s3cre\r", "\r\n\r\n% Invalid password. %\r\n",
         false},
        {"empty password accepts an empty line", "", true, "\r", "\r\nCMD:", true},
        {"silence ends the dialogue", "s3cret", true, "", "", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RemoteServerOptions o = Options(row.echo);
        o.dialogue.requirePassword = true;
        o.dialogue.password = row.password;
        o.dialogue.passwordTimeLimitMs = 300;
        Served s(o);
        CTestClient c(s.Port());
        ASSERT_EQ(c.ReadUntil("Password: "), kBanner + "Password: ");
        c.Send(row.typed);
        if (row.served)
        {
            EXPECT_EQ(c.ReadUntil("CMD:"), row.expected);
            c.Send("GETFILE\r");
            EXPECT_EQ(c.ReadUntil("CMD:"), std::string(row.echo ? "GETFILE" : "") +
                                               "\r\n00 OK WorkFile = /music/current.wav\r\nCMD:");
        }
        else
        {
            EXPECT_EQ(c.ReadFor(1000), row.expected);
            EXPECT_TRUE(c.WaitClosed());
        }
    }
}

TEST(TcpHostTest, EleventhClientIsToldTheHostIsBusyAndAFreedSlotServesTheNext)
{
    Served s;
    std::vector<std::unique_ptr<CTestClient>> clients;
    for (int i = 0; i < CRemoteServer::kMaxClients; ++i)
    {
        clients.push_back(std::make_unique<CTestClient>());
        ASSERT_TRUE(Greeted(*clients.back(), s.Port())) << i;
    }
    // Not left waiting in the queue: one reply line, then the host closes.
    CTestClient eleventh(s.Port());
    eleventh.Send("SHOW STATE\r"); // typed ahead: must not cost the reply
    EXPECT_EQ(eleventh.ReadUntil("\r\n"), CRemoteServer::kBusyReply);
    EXPECT_TRUE(eleventh.WaitClosed());

    // EXIT frees a slot.
    clients[0]->Send("EXIT\r");
    EXPECT_TRUE(clients[0]->WaitClosed());
    CTestClient next;
    EXPECT_TRUE(WaitFor([&] { return Greeted(next, s.Port(), 500); }));

    // So does a client that simply goes away at the prompt.
    clients[1]->Close();
    CTestClient later;
    EXPECT_TRUE(WaitFor([&] { return Greeted(later, s.Port(), 500); }));
    EXPECT_EQ(later.Command("GETFILE"), "00 OK WorkFile = /music/current.wav\r\n");
}

// Ten clients that connect and say nothing hold their slots only for the time limits: the
// whole password line, then the whole command line. Typing slowly does not buy more time.
TEST(TcpHostTest, SilentAndDrippingClientsGiveTheirSlotsUp)
{
    struct Row
    {
        const char* name;
        bool password;
        std::string drip; // sent a byte at a time, 60 ms apart, until the host closes
    };
    const Row rows[] = {
        {"silent at the password prompt", true, ""},
        {"dripping a password", true, "abcdefghijklmnopqrstuvwxyz"},
        {"silent at the command prompt", false, ""},
        {"dripping a command", false, "SHOW STATEXXXXXXXXXXXXXXXXXXXXX"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RemoteServerOptions o = Options();
        o.dialogue.requirePassword = row.password;
        o.dialogue.password = "pw";
        o.dialogue.passwordTimeLimitMs = 400;
        o.dialogue.commandTimeLimitMs = 400;
        Served s(o);
        const std::string prompt = row.password ? "Password: " : "CMD:";
        std::vector<std::unique_ptr<CTestClient>> clients;
        for (int i = 0; i < CRemoteServer::kMaxClients; ++i)
        {
            clients.push_back(std::make_unique<CTestClient>(s.Port()));
            ASSERT_EQ(clients.back()->ReadUntil(prompt), kBanner + prompt) << i;
        }
        const auto start = std::chrono::steady_clock::now();
        std::atomic<bool> stop{false};
        std::thread dripper(
            [&]
            {
                for (size_t i = 0; !stop && !row.drip.empty(); i = (i + 1) % row.drip.size())
                {
                    for (auto& c : clients)
                        c->Send(row.drip.substr(i, 1));
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));
                }
            });
        for (auto& c : clients)
            EXPECT_TRUE(c->WaitClosed(3000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        stop = true;
        dripper.join();
        CTestClient next(s.Port());
        EXPECT_EQ(next.ReadUntil(prompt), kBanner + prompt);
    }
}

// Clients connecting back to back are all taken at once: none waits for the system to
// retry a handshake that a short listen queue dropped (a second each).
TEST(TcpHostTest, BackToBackConnectsAreNotDropped)
{
    Served s;
    std::vector<std::unique_ptr<CTestClient>> clients;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3 * CRemoteServer::kMaxClients; ++i)
    {
        clients.push_back(std::make_unique<CTestClient>());
        ASSERT_TRUE(clients.back()->Connect(s.Port())) << i;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    int served = 0, busy = 0;
    for (auto& c : clients)
    {
        const std::string got = c->ReadUntil("\r\n\r\nCMD:", 2000);
        if (got == kBanner + "CMD:")
            ++served;
        else if (got == CRemoteServer::kBusyReply)
            ++busy;
        else
            ADD_FAILURE() << got;
    }
    EXPECT_EQ(served, CRemoteServer::kMaxClients);
    EXPECT_EQ(busy, 2 * CRemoteServer::kMaxClients);
}

TEST(TcpHostTest, StartReportsBusyPortAndSecondStart)
{
    Served first;
    CFakeTarget target;
    CRemoteServer second(target);
    RemoteServerOptions o = Options();
    o.port = first.Port();
    EXPECT_EQ(second.Start(o), HOST_PORT_FAILED);
    EXPECT_FALSE(second.IsRunning());
    EXPECT_EQ(target.Get().tagBox, "## TCP FAILURE ##\r\nCouldn't start\r\nTCP host.");

    CTcpHost host(nullptr, nullptr, 10, 0);
    host.SetListenAddress(INADDR_LOOPBACK);
    EXPECT_EQ(host.Start(), HOST_STARTED);
    EXPECT_EQ(host.Start(), HOST_RUNNING);
    host.Stop();
    // A stopped host starts again (on a fresh port here, since 0 picks one).
    EXPECT_EQ(host.Start(), 0);
}

TEST(TcpHostTest, StartLineNamesPortAndAddress)
{
    Served s;
    EXPECT_EQ(s.server.StartLine(), "Tessaro remote control on port " + std::to_string(s.Port()) +
                                        ", listening on 127.0.0.1");
}

TEST(TcpHostTest, IdleHandlerRunsWhileWaitingAndWhileFull)
{
    std::atomic<int> idleCalls{0};
    std::atomic<bool> release{false};
    CTcpHost host(
        [&](CTcpConnection&, const std::atomic<int>& running)
        {
            while (!release && running)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] { ++idleCalls; }, 1, 0);
    host.SetListenAddress(INADDR_LOOPBACK);
    host.SetPollInterval(20);
    ASSERT_EQ(host.Start(), 0);
    EXPECT_TRUE(WaitFor([&] { return idleCalls >= 3; }));
    CTestClient c(host.Port());
    ASSERT_TRUE(WaitFor([&] { return host.ActiveClients() == 1; }));
    const int before = idleCalls;
    EXPECT_TRUE(WaitFor([&] { return idleCalls >= before + 3; }));
    release = true;
    EXPECT_TRUE(WaitFor([&] { return host.ActiveClients() == 0; }));
}

TEST(TcpHostTest, ThousandConnectionsLeaveNoThreadDescriptorOrSlot)
{
    Served s;
    {
        // Warm up, so lazily opened descriptors do not count.
        CTestClient c;
        ASSERT_TRUE(Greeted(c, s.Port()));
    }
    ASSERT_TRUE(WaitFor([&] { return s.server.IsRunning(); }));
    // The warm-up's client thread ends; sanitizers may add threads of their own, so the
    // count to come back to is the one that holds still.
    size_t settled = 0;
    int still = 0;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            const size_t n = ThreadCount();
            still = n == settled ? still + 1 : 0;
            settled = n;
            return still >= 20;
        }));
    const size_t fds = OpenDescriptors();
    const size_t threads = ThreadCount();
    for (int i = 0; i < 1000; ++i)
    {
        CTestClient c;
        ASSERT_TRUE(Greeted(c, s.Port())) << "cycle " << i;
        if (i % 2) c.Send("EXIT\r");
    }
    EXPECT_TRUE(WaitFor([&] { return ThreadCount() == threads && OpenDescriptors() == fds; }))
        << ThreadCount() << " threads, " << OpenDescriptors() << " descriptors";
    // Every slot is free again: ten clients are served at once.
    std::vector<std::unique_ptr<CTestClient>> clients;
    for (int i = 0; i < CRemoteServer::kMaxClients; ++i)
    {
        clients.push_back(std::make_unique<CTestClient>());
        EXPECT_TRUE(Greeted(*clients.back(), s.Port())) << i;
    }
}

TEST(TcpHostTest, TenBusyClientsGetEveryReplyWholeAndInOrder)
{
    Served s;
    CFakeTarget::Fields f;
    for (int i = 1; i <= 30; ++i)
        f.items.push_back({"t" + std::to_string(i) + ".wav", "/m/t" + std::to_string(i) + ".wav"});
    s.target.Set(f);
    std::string playlist = "30 playlist items.\r\n";
    for (int i = 1; i <= 30; ++i)
    {
        char row[64];
        std::snprintf(row, sizeof row, "%4d: /m/t%d.wav\r\n", i, i);
        playlist += row;
    }
    playlist += "00 OK\r\n";

    std::atomic<int> failures{0}, replies{0};
    std::mutex firstMutex;
    std::string first;
    auto fail = [&](const std::string& what)
    {
        std::lock_guard lock(firstMutex);
        if (first.empty()) first = what;
        ++failures;
    };
    std::vector<std::unique_ptr<CTestClient>> clients;
    for (int w = 0; w < CRemoteServer::kMaxClients; ++w)
    {
        clients.push_back(std::make_unique<CTestClient>());
        ASSERT_TRUE(Greeted(*clients.back(), s.Port())) << w;
    }
    std::vector<std::thread> workers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (int w = 0; w < CRemoteServer::kMaxClients; ++w)
        workers.emplace_back(
            [&, w]
            {
                CTestClient& c = *clients[static_cast<size_t>(w)];
                for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
                {
                    const bool list = (i + w) % 3 == 0;
                    const std::string got = c.Command(list ? "SHOW PLAYLIST" : "SHOW STATE");
                    if (got != (list ? playlist : "01 State: STOPPED\r\n")) fail(got);
                    ++replies;
                }
            });
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(failures, 0) << first;
    EXPECT_GT(replies, 100);
}

TEST(TcpHostTest, HostileClientsDoNotBlockOthers)
{
    Served s;
    std::mt19937 rng(17);
    // Random bytes, CRs among them.
    CTestClient noise(s.Port());
    std::string bytes(64 * 1024, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(rng());
    std::thread noiseSender([&] { noise.Send(bytes); });

    // A megabyte without a line end, from a client that never reads the bells it earns.
    CTestClient flood(s.Port());
    std::atomic<bool> floodDone{false};
    std::thread floodSender(
        [&]
        {
            flood.Send(std::string(1 << 20, 'A'));
            floodDone = true;
        });
    // Commands whose replies are never read.
    CTestClient deaf(s.Port());
    std::thread deafSender(
        [&]
        {
            for (int i = 0; i < 20000 && deaf.Send("HELP\r"); ++i)
            {
            }
        });
    // Half a line, then nothing; and a connection whose client half is shut for writing.
    CTestClient half(s.Port());
    half.Send("SHOW ST");
    CTestClient halfOpen(s.Port());
    ::shutdown(halfOpen.Fd(), SHUT_WR);

    CTestClient good;
    ASSERT_TRUE(Greeted(good, s.Port()));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(good.Command("SHOW STATE"), "01 State: STOPPED\r\n") << i;

    // Stopping with every kind of client attached is prompt.
    const auto start = std::chrono::steady_clock::now();
    s.server.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The host's side is gone, so the senders fail and end.
    noiseSender.join();
    floodSender.join();
    deafSender.join();
}

TEST(TcpHostTest, StopWithTenClientsEndsTheirDialoguesPromptly)
{
    Served s;
    std::vector<std::unique_ptr<CTestClient>> clients;
    for (int i = 0; i < CRemoteServer::kMaxClients; ++i)
    {
        clients.push_back(std::make_unique<CTestClient>());
        ASSERT_TRUE(Greeted(*clients.back(), s.Port()));
    }
    const size_t threads = ThreadCount();
    const int port = s.Port();
    const auto start = std::chrono::steady_clock::now();
    s.server.Stop();
    // The limit is poll interval x clients x 2; reading wakes at once, so far less is spent.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    for (auto& c : clients)
        EXPECT_TRUE(c->WaitClosed(500));
    EXPECT_EQ(ThreadCount(), threads - 11);
    CTestClient late;
    EXPECT_FALSE(late.Connect(port));
}

TEST(TcpHostTest, StopDoesNotWaitForACommandThatHangs)
{
    // A target whose PLAY waits for the owner's thread, which is busy stopping the host.
    class CStuckTarget : public CFakeTarget
    {
    public:
        std::atomic<bool> release{false};
        std::atomic<bool> entered{false};
        void Play() override
        {
            entered = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } target;
    auto server = std::make_unique<CRemoteServer>(target);
    RemoteServerOptions o = Options();
    ASSERT_EQ(server->Start(o), 0);
    CTestClient stuck, idle;
    ASSERT_TRUE(Greeted(stuck, server->Port()));
    ASSERT_TRUE(Greeted(idle, server->Port()));
    stuck.Send("PLAY\r");
    ASSERT_TRUE(WaitFor([&] { return target.entered.load(); }));

    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    // One second for the stuck dialogue, as for any client that does not end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(idle.WaitClosed(500));
    // A new host serves while the old dialogue is still inside its command.
    ASSERT_EQ(server->Start(o), 0);
    CTestClient next;
    ASSERT_TRUE(Greeted(next, server->Port()));
    target.release = true;
    EXPECT_EQ(next.Command("GETFILE"), "00 OK WorkFile = /music/current.wav\r\n");
    EXPECT_TRUE(stuck.WaitClosed());
    server.reset();
}

namespace
{
// What the host sends to a client of user 65534 (nobody) on this machine, until it closes or
// stays silent for quietMs; nullopt when no process can be started under that user (the
// tests do not run as root).
std::optional<std::string> ConnectAsOtherUser(int port, int quietMs = 1500)
{
    if (::geteuid() != 0) return std::nullopt;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        // Only system calls from here: other threads may have held locks at the fork.
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
            ::_exit(4);
        char buffer[4096];
        for (;;)
        {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, quietMs) <= 0) break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || ::write(out[1], buffer, static_cast<size_t>(n)) != n) break;
        }
        ::_exit(0);
    }
    ::close(out[1]);
    if (pid < 0)
    {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 3) return std::nullopt;
    return got;
}
} // namespace

// Without a password only the program's own user may connect from this machine; with one,
// the password decides.
TEST(TcpHostTest, WithoutPasswordOnlyTheOwnUserIsServed)
{
    struct Row
    {
        const char* name;
        bool password;
        std::string otherUserGets;
    };
    const Row rows[] = {
        {"no password: another user is turned away", false, kBanner + CRemoteDialogue::kOtherUser},
        {"password: another user is asked for it", true, kBanner + "Password: "},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        RemoteServerOptions o = Options();
        o.dialogue.requirePassword = row.password;
        o.dialogue.password = "";
        Served s(o);
        const auto got = ConnectAsOtherUser(s.Port(), 500);
        if (!got) GTEST_SKIP() << "cannot run a client under another user account";
        EXPECT_EQ(*got, row.otherUserGets);
        // The program's own user is served as before.
        CTestClient own(s.Port());
        if (row.password)
        {
            EXPECT_EQ(own.ReadUntil("Password: "), kBanner + "Password: ");
            own.Send("\r");
        }
        else
        {
            EXPECT_EQ(own.ReadUntil("CMD:"), kBanner + "CMD:");
        }
    }
}

// After a wrong password the address's next attempt waits its turn, and the waits grow; a
// turn further away than a login may take is refused without a check.
TEST(TcpHostTest, PasswordAttemptsAfterFailuresWaitGrowingDelays)
{
    RemoteServerOptions o = Options();
    o.dialogue.requirePassword = true;
    o.dialogue.password = "pw";
    o.dialogue.passwordTimeLimitMs = 1000;
    o.loginDelayFirstMs = 300;
    o.loginDelayMaxMs = 5000;
    Served s(o);
    using Clock = std::chrono::steady_clock;
    // The time from the line end to the verdict.
    auto attempt = [&](const std::string& typed, std::string& reply)
    {
        CTestClient c(s.Port());
        c.ReadUntil("Password: ");
        const auto start = Clock::now();
        c.Send(typed + "\r");
        reply = c.ReadUntil(typed == "pw" ? "CMD:" : "%\r\n", 8000);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    std::string reply;
    EXPECT_LT(attempt("guess1", reply), 250) << "the first attempt is checked at once";
    EXPECT_EQ(reply, "\r\n\r\n% Invalid password. %\r\n");
    EXPECT_GE(attempt("guess2", reply), 200);
    EXPECT_GE(attempt("pw", reply), 450) << "the second failure doubles the wait";
    EXPECT_EQ(reply, "\r\nCMD:");
    // The right password cleared the record.
    EXPECT_LT(attempt("guess3", reply), 250);
    EXPECT_GE(attempt("guess4", reply), 200);
    EXPECT_GE(attempt("guess5", reply), 450);
    // The next turn is 1.2 s away, beyond the 1 s a login may take: refused unchecked.
    EXPECT_LT(attempt("pw", reply), 250);
    EXPECT_EQ(reply, "\r\n\r\n% Invalid password. %\r\n");
}
