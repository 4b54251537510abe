#pragma once
#include <string>

// The six remote-control values the configuration dialog edits, and its rules, without the
// window: the dialog works on a copy and hands it back on OK.
struct RemoteConfig
{
    static constexpr int kDefaultPort = 7000;
    static constexpr int kLowestQuietPort = 1024;

    int runTcp = 0;
    int tcpPort = kDefaultPort;
    std::string password;
    int requirePassword = 0;
    int echoplex = 1;
    int advertiseLan = 0;

    // Advertising needs a running host: without remote control the advertisement is off.
    void ApplyRemoteRule();

    // The port box's text as a decimal number, read as far as it goes ("80x" is 80); empty,
    // non-numeric text and 0 mean 7000. Numbers beyond the int range are clipped to it.
    static int ParsePort(const std::string& text);
    // Ports below 1024 ask first.
    static bool NeedsPortQuestion(int port) { return port < kLowestQuietPort; }
    static std::string PortQuestion(int port);

    bool operator==(const RemoteConfig&) const = default;
};
