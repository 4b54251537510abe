/*
 * Checks the remote-control settings' rules: how typed port text becomes a number, which ports
 * need a confirmation question, and that LAN advertising is dropped unless TCP is on.
 */
#include "desktop/RemoteConfig.h"

#include <gtest/gtest.h>

// Empty, zero or non-numeric text falls back to 7000. Otherwise digits are read up to the first
// non-digit, and a value beyond int is clipped to 2147483647.
TEST(RemoteConfigTest, PortTextReadsAsFarAsItIsANumber)
{
    struct Row
    {
        const char* name;
        const char* text;
        int port;
    } rows[] = {
        {"empty box", "", 7000},
        {"zero", "0", 7000},
        {"not a number", "abc", 7000},
        {"plain", "7010", 7010},
        {"leading blanks", "  8000", 8000},
        {"trailing letters", "80x", 80},
        {"negative", "-5", -5},
        {"beyond a TCP port, kept as typed", "70000", 70000},
        {"beyond an int, clipped", "99999999999999", 2147483647},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RemoteConfig::ParsePort(row.text), row.port);
    }
}

TEST(RemoteConfigTest, LowPortsAskAndAdvertisingNeedsTheHost)
{
    // Ports below 1024, negatives included, ask first. 1024 itself does not.
    EXPECT_TRUE(RemoteConfig::NeedsPortQuestion(80));
    EXPECT_TRUE(RemoteConfig::NeedsPortQuestion(-5));
    EXPECT_FALSE(RemoteConfig::NeedsPortQuestion(1024));
    EXPECT_EQ(RemoteConfig::PortQuestion(80),
              "The port value of 80 may conflict with other\nservices on your network. Are you "
              "sure you want to use it?");

    RemoteConfig c;
    c.advertiseLan = 1;
    // With runTcp unset, ApplyRemoteRule clears advertiseLan. Once runTcp is set, it keeps it.
    c.ApplyRemoteRule();
    EXPECT_EQ(c.advertiseLan, 0);
    c.runTcp = 1;
    c.advertiseLan = 1;
    c.ApplyRemoteRule();
    EXPECT_EQ(c.advertiseLan, 1);
}
