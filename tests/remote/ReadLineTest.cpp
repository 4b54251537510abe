/*
 * Sends bytes from a test client over a real loopback TCP connection into ReadLine and checks the
 * lines it returns and what it echoes back. ReadLine takes a connection, the line to fill, a
 * maximum length, an echo mode and a time limit in milliseconds, and returns the line's length or
 * -1. Echo 0 sends nothing, 1 echoes the characters, and any other value is sent once per
 * character as a mask.
 */
#include "remote/ReadLine.h"

#include <gtest/gtest.h>

#include <atomic>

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

    // Port 0 lets the system choose; the host end is accepted here, so each row gets a freshly
    // connected pair.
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
    // Backspace is echoed only when it removed a character. The character past the limit rings the
    // bell even with echo off, and an LF right after CR is dropped. Malformed UTF-8 sequences are
    // dropped whole, and a character that would cross the limit is dropped with a bell.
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
        {"UTF-8 characters are kept and echoed whole",
         "Caf\xc3\xa9 \xc3\xb1\xe2\x99\xab\xf0\x9f\x8e\xb5\r",
         256,
         1,
         {"Caf\xc3\xa9 \xc3\xb1\xe2\x99\xab\xf0\x9f\x8e\xb5"},
         "Caf\xc3\xa9 \xc3\xb1\xe2\x99\xab\xf0\x9f\x8e\xb5\r\n"},
        {"malformed UTF-8 is dropped: stray, overlong, surrogate, too high, cut short",
         "a\x80\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82z\xc3\r",
         256,
         1,
         {"az"},
         "az\r\n"},
        {"a bad continuation byte may start the next character",
         "\xe2\xc3\xa9\r",
         256,
         1,
         {"\xc3\xa9"},
         "\xc3\xa9\r\n"},
        {"backspace removes a whole character",
         "a\xf0\x9f\x8e\xb5\xc3\xa9\b\b\r",
         256,
         1,
         {"a"},
         "a\xf0\x9f\x8e\xb5\xc3\xa9\b\b\r\n"},
        {"one mask byte per character",
         "\xc3\xa9\xe2\x99\xabx\r",
         128,
         '*',
         {"\xc3\xa9\xe2\x99\xabx"},
         "***\r\n"},
        {"a character that does not fit whole rings and is dropped",
         "ab\xc3\xa9"
         "c\r",
         3,
         1,
         {"abc"},
         "ab\ac\r\n"},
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
            // Lines are read one after another from the same input, so in the CR LF row the second
            // read sees "two" without the LF.
            ASSERT_EQ(ReadLine(p.host.get(), line, row.maxLength, row.echo, 2000),
                      static_cast<int>(expected.size()));
            EXPECT_EQ(line, expected);
        }
        // Everything echoed for the whole input is collected after all the reads.
        EXPECT_EQ(p.client.ReadFor(50), row.echoed);
    }
}

TEST(ReadLineTest, EndsOnSilenceClosedPeerAndMissingConnection)
{
    std::string line = "stale";
    // With no connection it fails at once and leaves the line empty rather than stale.
    EXPECT_EQ(ReadLine(nullptr, line, 256, 1, 0), -1);
    EXPECT_EQ(line, "");

    {
        Pair p;
        p.client.Send("partial");
        const auto start = std::chrono::steady_clock::now();
        // A partial line with no CR times out after about 200 ms and gives -1.
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 200), -1);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(190));
        EXPECT_LT(took, std::chrono::milliseconds(1500));
    }
    {
        // The limit is for the whole line: typing slowly does not extend it.
        Pair p;
        std::atomic<bool> stop{false};
        std::thread typist(
            [&]
            {
                while (!stop)
                {
                    p.client.Send("s");
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
        const auto start = std::chrono::steady_clock::now();
        // A keystroke every 50 ms would keep a per-character timer from ever firing; the bound
        // shows the 300 ms limit holds for the whole line.
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 300), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        stop = true;
        typist.join();
    }
    {
        Pair p;
        p.client.Send("abc");
        p.client.Close();
        // A peer that closes mid-line gives -1 even with no limit, and the partial "abc" is not
        // returned as a line.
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
        // A time limit of 0 waits without end, so only the close from the other thread ends this
        // read.
        EXPECT_EQ(ReadLine(p.host.get(), line, 256, 0, 0), -1);
        closer.join();
        // After Close, sending on the host connection fails with a negative result.
        EXPECT_LT(p.host->Send("late"), 0);
    }
}
