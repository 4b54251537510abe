#include "remote/ReadLine.h"

#include <gtest/gtest.h>

#include "RemoteTestUtil.h"
#include "remote/TcpListener.h"

namespace
{
// A host-side connection and the test's client, over 127.0.0.1.
struct Pair
{
    CTcpListener listener;
    CTestClient client;
    std::unique_ptr<CTcpConnection> host;

    Pair()
    {
        listener.Open(0, INADDR_LOOPBACK);
        listener.SetWaitTime(2000);
        client.Connect(listener.Port());
        host = listener.Accept();
    }
};
} // namespace

TEST(ReadLineTest, EditsEchoesAndFiltersAsTyped)
{
    struct Row
    {
        const char* name;
        std::string input;
        size_t maxLength;
        int echo;
        std::vector<std::string> lines;
        std::string echoed;
    };
    const std::string long257(257, 'x');
    const std::vector<Row> rows = {
        {"backspace removes the last character", "ab\bc\r", 256, 1, {"ac"}, "ab\bc\r\n"},
        {"backspace at line start sends nothing", "\b\bx\r", 256, 1, {"x"}, "x\r\n"},
        {"257th character rings and is dropped",
         long257 + "\r",
         256,
         1,
         {std::string(256, 'x')},
         std::string(256, 'x') + "\a\r\n"},
        {"bell also without echo", "abc\r", 2, 0, {"ab"}, "\a"},
        {"telnet option bytes and control characters ignored",
         "a\xff\xfb\x01\x1b\tb\r",
         256,
         1,
         {"ab"},
         "ab\r\n"},
        {"CR LF gives one line, the LF is dropped from the next",
         "one\r\ntwo\r",
         256,
         1,
         {"one", "two"},
         "one\r\ntwo\r\n"},
        {"mask character for passwords", "pw\bx\r", 128, '*', {"px"}, "**\b*\r\n"},
        {"no echo sends nothing", "pw\r", 128, 0, {"pw"}, ""},
        {"empty line", "\r", 256, 1, {""}, "\r\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Pair p;
        ASSERT_TRUE(p.host);
        p.client.Send(row.input);
        std::string line;
        for (const std::string& expected : row.lines)
        {
            ASSERT_EQ(ReadLine(p.host.get(), line, row.maxLength, row.echo, 2000),
                      static_cast<int>(expected.size()));
            EXPECT_EQ(line, expected);
        }
        EXPECT_EQ(p.client.ReadFor(50), row.echoed);
    }
}

TEST(ReadLineTest, EndsOnSilenceClosedPeerAndMissingConnection)
{
    std::string line = "stale";
    EXPECT_EQ(ReadLine(nullptr, line, 256, 1, 0), -1);
    EXPECT_EQ(line, "");

    {
        Pair p;
        p.client.Send("partial");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 200), -1);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(190));
        EXPECT_LT(took, std::chrono::milliseconds(1500));
    }
    {
        // Typing keeps the line alive: the limit counts silence, not the whole line.
        Pair p;
        std::thread typist(
            [&]
            {
                for (char c : std::string("slow"))
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    p.client.Send(std::string(1, c));
                }
                p.client.Send("\r");
            });
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 250), 4);
        typist.join();
    }
    {
        Pair p;
        p.client.Send("abc");
        p.client.Close();
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 0), -1);
    }
    {
        // Closing from another thread wakes a read that waits without limit.
        Pair p;
        std::thread closer(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                p.host->Close();
            });
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 0), -1);
        closer.join();
        EXPECT_LT(p.host->Send("late"), 0);
    }
}
