#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "remote/LanAdvertiser.h"
#include "remote/LoginThrottle.h"
#include "remote/RemoteDialogue.h"
#include "remote/RemoteInterpreter.h"

class CSettingsStore;
class CTcpHost;
class IRemoteTarget;

// How the remote-control host runs: port, address, password, echo, advertisement.
struct RemoteServerOptions
{
    int port = 7000;
    // false: every local address (the windowed program); true: 127.0.0.1 only.
    bool loopbackOnly = false;
    RemoteDialogueSettings dialogue;
    bool advertiseLan = false;
    std::string advertiseTo = CLanAdvertiser::kBroadcastAddress;
    int pollIntervalMs = 1000;
    // The password delays after failures (per client address).
    int loginDelayFirstMs = CLoginThrottle::kFirstDelayMs;
    int loginDelayMaxMs = CLoginThrottle::kMaxDelayMs;

    // "TCP_Port", "RequirePassword", the password, "Echoplex", "AdvertiseLAN", and the
    // advertisement's destination from the environment.
    static RemoteServerOptions FromSettings(const CSettingsStore& settings);
};

// The remote control as the program runs it: the TCP host with the dialogue and the
// interpreter on a target, and the LAN advertisement as the host's idle handler. Lives as
// long as the main window (or the headless run), so the advertisement's countdown and the
// remote-command lock outlast host restarts.
class CRemoteServer
{
public:
    static constexpr int kMaxClients = 10;
    static constexpr const char* kTcpFailureText =
        "## TCP FAILURE ##\r\nCouldn't start\r\nTCP host.";
    // Shown once when a password is required but the stored one cannot be decrypted.
    static constexpr const char* kPasswordUnreadableText =
        "## KEY LOST ##\r\nRemote password\r\nunreadable:\r\nlogins refused.";
    // The answer to a client that finds every slot taken, before its connection is closed.
    static constexpr const char* kBusyReply =
        "200 BUSY: All 10 client slots are in use, try again later.\r\n";

    explicit CRemoteServer(IRemoteTarget& target);
    ~CRemoteServer();
    CRemoteServer(const CRemoteServer&) = delete;
    CRemoteServer& operator=(const CRemoteServer&) = delete;

    // Owner thread: stops and drops a running host, then starts one with these options.
    // Returns the host's start result (0 started); on failure the tag box shows the TCP
    // failure text and no host remains.
    int Start(const RemoteServerOptions& options);
    // Owner thread: stops and drops the host (within the host's time limits).
    void Stop();

    bool IsRunning() const;
    // The port listened on (the one asked for, or the one picked for port 0); 0 when stopped.
    int Port() const;
    // "127.0.0.1" or "0.0.0.0".
    std::string ListenAddress() const;
    // The line a headless run prints once it listens:
    // "Tessaro remote control on port N, listening on A".
    std::string StartLine() const;

    CLanAdvertiser& Advertiser() { return advertiser_; }

private:
    // A stopped host whose dialogue was still inside a command (a target operation that
    // had not returned): kept until its threads end, so that Stop never waits for it.
    struct Retired
    {
        std::unique_ptr<CRemoteDialogue> dialogue;
        std::unique_ptr<CTcpHost> host; // destroyed first
    };
    void DropEndedRetired();

    IRemoteTarget& target_;
    CRemoteInterpreter interpreter_;
    CLanAdvertiser advertiser_;
    CLoginThrottle throttle_;
    bool passwordProblemShown_ = false;
    std::unique_ptr<CRemoteDialogue> dialogue_;
    std::unique_ptr<CTcpHost> host_;
    std::vector<Retired> retired_;
    RemoteServerOptions options_;
};
