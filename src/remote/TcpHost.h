#pragma once
#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/TcpConnection.h"
#include "remote/TcpListener.h"

// Results of CTcpHost::Start (and of starting remote control); fixed numbers.
enum HostStartResult : int
{
    HOST_STARTED = 0,
    HOST_PORT_FAILED = 1,   // the port could not be opened
    HOST_RUNNING = 2,       // already running
    HOST_THREAD_FAILED = 3, // the listener thread could not be created
};

// One line for a Start result, for messages and logs.
const char* ResultText(HostStartResult code);

// Listens on one TCP port and runs each client's dialogue on a thread of its own, with a
// fixed number of client slots; a client that finds every slot taken gets the busy reply
// and is closed at once, so nobody waits in the queue behind clients that do not leave.
// While it waits for clients, the listener thread calls the idle handler about once per
// poll interval.
class CTcpHost
{
public:
    // Client thread: serves one connection until it ends or running drops to 0.
    using DialogueHandler = std::function<void(CTcpConnection&, const std::atomic<int>& running)>;
    // Listener thread: called when an accept wait ends without a client, and after each
    // wait while every slot is busy.
    using IdleHandler = std::function<void()>;

    static constexpr int kDefaultPollIntervalMs = 500;
    static constexpr int kClientStopWaitMs = 1000;
    // How long a client that finds every slot taken waits for one that is ending.
    static constexpr int kBusyGraceMs = 250;

    CTcpHost(DialogueHandler dialogue, IdleHandler idle, int maxClients, int port);
    ~CTcpHost();
    CTcpHost(const CTcpHost&) = delete;
    CTcpHost& operator=(const CTcpHost&) = delete;

    // Before Start: the accept wait and the sleep while full (ms), and the local address
    // (host byte order; INADDR_ANY by default).
    void SetPollInterval(int ms) { pollMs_ = ms > 0 ? ms : kDefaultPollIntervalMs; }
    void SetListenAddress(uint32_t address) { address_ = address; }
    // Before Start: the line sent to a client turned away because every slot is taken.
    void SetBusyReply(std::string text) { busyReply_ = std::move(text); }

    // Owner thread: a HostStartResult.
    int Start();
    // Owner thread: ends the listener and every dialogue; waits for the listener at most
    // poll interval x maximum clients x 2 ms.
    void Stop();

    bool IsRunning() const { return running_.load() != 0; }
    // The port actually listened on (the requested one unless it was 0).
    int Port() const { return listener_.Port(); }
    int ActiveClients() const;
    // False while a thread of this host may still run (a dialogue that did not end within
    // the stop limit, or a listener Stop gave up waiting for).
    bool ThreadsEnded() const;

private:
    struct Slot
    {
        std::thread thread;
        std::unique_ptr<CTcpConnection> connection;
        bool done = false; // the client thread has finished its dialogue
    };

    void ListenerLoop();
    void ClientMain(size_t slot, CTcpConnection* connection);
    // With mutex_ held: joins finished client threads, freeing their slots.
    void ReapLocked();
    int FreeSlotLocked() const;
    void JoinStragglers();

    DialogueHandler dialogue_;
    IdleHandler idle_;
    const int maxClients_;
    const int port_;
    int pollMs_ = kDefaultPollIntervalMs;
    uint32_t address_ = INADDR_ANY;
    std::string busyReply_;

    std::atomic<int> running_{0};
    std::thread listenerThread_;
    bool listenerDone_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_; // a client ended, the listener ended, or stop
    std::vector<Slot> slots_;
    // Client threads still inside a dialogue when the host stopped; joined before the next
    // start and at destruction, so no thread outlives the host.
    std::vector<std::thread> stragglers_;
    int active_ = 0;

    CTcpListener listener_;
};
