#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

// One running instance per user. The first start holds an exclusive lock on a file in the
// per-user runtime folder and serves a local socket beside it; a later start finds the lock
// taken, hands its command line over the socket and waits until the first instance has run
// it. The kernel drops the lock with its holder, so a crashed instance never blocks the next
// start; a second lock (the jam lock) makes concurrent later starts take turns.
class CSingleInstance
{
public:
    static constexpr const char* kLockName = "tessaro.lock";
    static constexpr const char* kJamLockName = "tessaro.jam";
    static constexpr const char* kSocketName = "tessaro.sock";
    // The longest command line handed over (far above what the kernel lets a program's
    // arguments hold); sent in pieces as the socket takes them.
    static constexpr size_t kMaxCommand = 4u << 20;
    static constexpr int kSearchTries = 10; // × 100 ms to find the running instance
    static constexpr int kWaitMs = 2000;    // for the jam lock, and for the command to run

    // Forward results.
    static constexpr int kForwarded = 0;
    static constexpr int kNoInstance = 1;
    static constexpr int kJamLockBusy = 2;
    static constexpr int kNoAnswer = 3;
    static constexpr int kBusy = 4;    // the instance did not get to the command in time
    static constexpr int kTooLong = 5; // longer than kMaxCommand: nothing sent

    // Runs one forwarded command line; returns when it has been carried out, true, or false
    // when the instance was too busy to run it within kWaitMs. Server thread.
    using Handler = std::function<bool(const std::string& commandLine)>;

    // $XDG_RUNTIME_DIR/tessaro, else a private folder (mode 0700, ours) in the temporary
    // folder; made when missing. Empty when no safe folder can be had.
    static std::string RuntimeFolder();

    explicit CSingleInstance(std::string folder = RuntimeFolder());
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Takes the instance lock: true for the first instance (also when there is no usable
    // folder: then nothing is shared and the start runs on its own).
    bool TryBecomeFirst();
    // First instance: listens on the socket and runs each command line with handler on a
    // server thread, one at a time. False when the socket cannot be made.
    bool StartServing(Handler handler);
    void StopServing();

    // A later start: sends commandLine to the running instance and waits until it has run it.
    int Forward(const std::string& commandLine);
    // What a later start tells its user when Forward did not return kForwarded.
    static std::string ForwardFailureText(int result);

    const std::string& Folder() const { return folder_; }

private:
    void Serve();
    void HandleClient(int fd);

    std::string folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    Handler handler_;
    std::atomic<bool> stop_{false};
    std::thread server_;
};
