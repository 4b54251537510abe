#include "TcpHost.h"

#include <chrono>
#include <system_error>

CTcpHost::CTcpHost(DialogueHandler dialogue, IdleHandler idle, int maxClients, int port)
    : dialogue_(std::move(dialogue)), idle_(std::move(idle)),
      maxClients_(maxClients > 0 ? maxClients : 1), port_(port)
{
}

CTcpHost::~CTcpHost()
{
    Stop();
    // Stop may have given up waiting; a destroyed host must leave no thread behind.
    if (listenerThread_.joinable()) listenerThread_.join();
    JoinStragglers();
    listener_.Close();
}

int CTcpHost::ActiveClients() const
{
    std::lock_guard lock(mutex_);
    return active_;
}

bool CTcpHost::ThreadsEnded() const
{
    std::lock_guard lock(mutex_);
    return running_.load() == 0 && (!listenerThread_.joinable() || listenerDone_) && active_ == 0;
}

const char* ResultText(HostStartResult code)
{
    switch (code)
    {
    case HOST_STARTED:
        return "listening";
    case HOST_PORT_FAILED:
        return "the port could not be opened";
    case HOST_RUNNING:
        return "already running";
    case HOST_THREAD_FAILED:
        return "the listener thread could not be created";
    }
    return "unknown start result";
}

int CTcpHost::Start()
{
    if (running_.load() != 0 || listenerThread_.joinable()) return HOST_RUNNING;
    JoinStragglers();
    listener_.Close();
    if (listener_.Open(port_, address_) == 0) return HOST_PORT_FAILED;
    {
        std::lock_guard lock(mutex_);
        active_ = 0;
        slots_.clear();
        slots_.resize(static_cast<size_t>(maxClients_));
        listenerDone_ = false;
    }
    // Running is set before the thread exists, so a Stop right after Start is never lost.
    running_ = 1;
    try
    {
        listenerThread_ = std::thread(&CTcpHost::ListenerLoop, this);
    }
    catch (const std::system_error&)
    {
        running_ = 0;
        listener_.Close();
        return HOST_THREAD_FAILED;
    }
    return HOST_STARTED;
}

void CTcpHost::Stop()
{
    if (running_.exchange(0) == 0) return;
    listener_.Interrupt();
    std::unique_lock lock(mutex_);
    changed_.notify_all();
    const auto limit = std::chrono::milliseconds(static_cast<long long>(pollMs_) * maxClients_ * 2);
    const bool ended = changed_.wait_for(lock, limit, [this] { return listenerDone_; });
    lock.unlock();
    // A listener that did not end in time keeps its handle, so Start answers 2 until it
    // has, and the destructor joins it.
    if (ended && listenerThread_.joinable()) listenerThread_.join();
}

int CTcpHost::FreeSlotLocked() const
{
    for (size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i].thread.joinable()) return static_cast<int>(i);
    return -1;
}

void CTcpHost::ReapLocked()
{
    for (auto& slot : slots_)
        if (slot.thread.joinable() && slot.done)
        {
            slot.thread.join();
            slot.done = false;
        }
}

void CTcpHost::JoinStragglers()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(stragglers_);
    }
    for (auto& t : threads)
        t.join();
}

void CTcpHost::ListenerLoop()
{
    listener_.SetWaitTime(pollMs_);
    while (running_.load() == 1)
    {
        bool interrupted = false;
        std::unique_ptr<CTcpConnection> connection = listener_.Accept(&interrupted);
        if (!connection)
        {
            // A client leaving or a stop wakes the wait early; only a full wait counts as idle.
            if (!interrupted && running_.load() == 1 && idle_) idle_();
            continue;
        }
        std::unique_lock lock(mutex_);
        ReapLocked();
        int slot = FreeSlotLocked();
        if (slot < 0)
        {
            // A client that has just left may still be ending its dialogue: a short grace
            // keeps a quick reconnect from being turned away for it.
            changed_.wait_for(lock, std::chrono::milliseconds(kBusyGraceMs),
                              [this]
                              {
                                  if (running_.load() != 1) return true;
                                  for (const auto& entry : slots_)
                                      if (entry.done) return true;
                                  return false;
                              });
            ReapLocked();
            slot = FreeSlotLocked();
        }
        if (slot < 0)
        {
            // A fresh socket's send buffer is empty: this never waits. What the client sent
            // already is read away first, or closing would reset the connection and could
            // take the reply with it.
            if (!busyReply_.empty()) connection->Send(busyReply_);
            char drain[4096];
            for (int i = 0; i < 16 && connection->Receive(drain, sizeof drain) > 0; ++i)
            {
            }
            continue; // the connection closes as it goes
        }
        Slot& s = slots_[static_cast<size_t>(slot)];
        CTcpConnection* raw = connection.get();
        s.connection = std::move(connection);
        s.done = false;
        try
        {
            s.thread = std::thread(&CTcpHost::ClientMain, this, static_cast<size_t>(slot), raw);
        }
        catch (const std::system_error&)
        {
            s.connection.reset();
        }
    }

    // Stopping: close every client connection, which wakes its dialogue, and give each
    // thread a limited time to end.
    std::unique_lock lock(mutex_);
    for (auto& slot : slots_)
        if (slot.connection) slot.connection->Close();
    for (auto& slot : slots_)
    {
        if (!slot.thread.joinable()) continue;
        changed_.wait_for(lock, std::chrono::milliseconds(kClientStopWaitMs),
                          [&slot] { return slot.done; });
        if (slot.done)
            slot.thread.join();
        else
            stragglers_.push_back(std::move(slot.thread));
        slot.done = false;
    }
    listener_.Close();
    listenerDone_ = true;
    changed_.notify_all();
}

void CTcpHost::ClientMain(size_t slot, CTcpConnection* connection)
{
    {
        std::lock_guard lock(mutex_);
        ++active_;
    }
    if (dialogue_) dialogue_(*connection, running_);
    connection->Close();
    std::lock_guard lock(mutex_);
    // The connection is destroyed under the lock, so the listener never closes a freed one.
    slots_[slot].connection.reset();
    slots_[slot].done = true;
    if (active_ > 0) --active_;
    changed_.notify_all();
    listener_.Interrupt();
}
