#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// Tells the local network that the remote-control host is there: the host's idle handler,
// called about once a second, sends one 384-byte datagram every tenth call while
// advertising is on. The password itself is never part of it.
class CLanAdvertiser
{
public:
    static constexpr size_t kDatagramSize = 384;
    static constexpr int kCallsPerDatagram = 10;
    static constexpr const char* kBroadcastAddress = "255.255.255.255";
    // Environment variable that replaces the destination (tests and tools use loopback).
    static constexpr const char* kDestinationVariable = "TESSARO_ADVERTISE_TO";

    using Datagram = std::array<uint8_t, kDatagramSize>;

    struct Settings
    {
        std::string productName;
        std::string version;
        int port = 7000;
        bool requirePassword = false;
        std::string destination = kBroadcastAddress;
    };

    CLanAdvertiser();

    // Any thread: what the next datagrams carry.
    void SetSettings(Settings settings)
    {
        std::lock_guard lock(mutex_);
        settings_ = std::move(settings);
    }
    // Any thread: turning it off stops the datagrams at once; on again continues the countdown.
    void SetEnabled(bool on) { enabled_ = on; }
    bool IsEnabled() const { return enabled_.load(); }
    // The computer's host name (tests give one that needs no lookup).
    void SetHostNameSource(std::function<std::string()> source) { hostName_ = std::move(source); }

    // Listener thread: the idle handler.
    void OnIdle();

    // The datagram for the given address text (for example "127.0.0.1").
    static Datagram BuildDatagram(const Settings& settings, const std::string& ipText);
    // The computer's address as "a.b.c.d", "0.0.0.0" when the name does not resolve.
    static std::string AddressText(const std::string& hostName);
    static std::string SystemHostName();
    // TESSARO_ADVERTISE_TO when set and not empty, else the broadcast address.
    static std::string DestinationFromEnvironment();

    int Countdown() const { return countdown_; }

private:
    std::mutex mutex_;
    Settings settings_;
    std::atomic<bool> enabled_{false};
    std::function<std::string()> hostName_;
    // Lives as long as its owner, so a restarted host continues where it stood.
    int countdown_ = kCallsPerDatagram;
};
