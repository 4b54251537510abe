/*
 * Test helpers for the remote server: a loopback TCP client, a recording fake target, and counters
 * read from /proc. The client buffers whatever it reads. Every read method waits through Fill
 * against one deadline and then cuts its result from that buffer, and once the peer closes no
 * further reads happen until Close. The fake target keeps all its state in one Fields value under
 * one mutex: a test sets the fields, the server's threads call the interface, and the test drains
 * the ordered call log with TakeCalls.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "remote/RemoteTarget.h"

// A test's side of a TCP connection to 127.0.0.1.
class CTestClient
{
public:
    CTestClient() = default;
    explicit CTestClient(int port) { Connect(port); }
    ~CTestClient() { Close(); }
    CTestClient(const CTestClient&) = delete;
    CTestClient& operator=(const CTestClient&) = delete;

    // Closes any earlier connection first; returns false when the socket or the connect fails, in
    // which case a created socket stays in fd_ until Close.
    bool Connect(int port)
    {
        Close();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }
    void Close()
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        // Clearing closed_ and the buffer lets one object be reused for a later connection.
        closed_ = false;
        pending_.clear();
    }
    int Fd() const { return fd_; }

    // Loops because send may take only part of the bytes. MSG_NOSIGNAL makes writing to a closed
    // peer return an error, hence false, instead of raising SIGPIPE.
    bool Send(std::string_view bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Everything up to and including marker; what arrived so far when it does not come in time.
    std::string ReadUntil(std::string_view marker, int timeoutMs = 5000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            // Searches the buffer before reading more, so a marker already received in an earlier
            // read is returned without waiting.
            const size_t at = pending_.find(marker);
            if (at != std::string::npos)
            {
                std::string out = pending_.substr(0, at + marker.size());
                pending_.erase(0, at + marker.size());
                return out;
            }
            // On timeout or close, hands back and empties everything buffered, marker or not.
            if (!Fill(deadline)) return std::exchange(pending_, std::string());
        }
    }
    // Exactly n bytes, or fewer when they do not come in time.
    std::string ReadBytes(size_t n, int timeoutMs = 5000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pending_.size() < n && Fill(deadline))
        {
        }
        // Returns at most n bytes; anything received beyond n stays buffered for the next read.
        std::string out = pending_.substr(0, std::min(n, pending_.size()));
        pending_.erase(0, out.size());
        return out;
    }
    // Whatever arrives within ms.
    std::string ReadFor(int ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Keeps reading until the deadline passes or the peer closes, since Fill returns false in
        // either case.
        while (Fill(deadline))
        {
        }
        return std::exchange(pending_, std::string());
    }
    // True when the host closes the connection within the time (bytes before are dropped).
    bool WaitClosed(int timeoutMs = 3000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Fill(deadline))
            pending_.clear();
        // False also when the connection is still open at the deadline.
        return closed_;
    }

    // A command line at the "CMD:" prompt of a host without echo: the reply between the
    // "\r\n" sent after the read and the next prompt.
    std::string Command(std::string_view line)
    {
        // A bare carriage return ends the line for the host.
        Send(std::string(line) + "\r");
        std::string got = ReadUntil("CMD:");
        // Drops the line end that starts every reply on a host without echo.
        if (got.rfind("\r\n", 0) == 0) got.erase(0, 2);
        // When the prompt never came, the appended marker makes the row's comparison fail visibly.
        // For example, a timed-out reply reads as its partial text followed by <no prompt>.
        if (got.size() >= 4 && got.compare(got.size() - 4, 4, "CMD:") == 0)
            got.resize(got.size() - 4);
        else
            got += "<no prompt>";
        return got;
    }

private:
    bool Fill(std::chrono::steady_clock::time_point deadline)
    {
        // After a close has been seen, nothing more is read until Close resets the flag.
        if (fd_ < 0 || closed_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // A deadline already passed ends the loop without polling, so the poll never waits longer
        // than the time left.
        if (left <= 0) return false;
        pollfd pfd{fd_, POLLIN, 0};
        // A poll timeout or error returns false without marking the connection closed.
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // recv gives 0 on an orderly close and a negative value on error; both are treated as
        // closed.
        if (n <= 0)
        {
            closed_ = true;
            return false;
        }
        pending_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool closed_ = false;
    std::string pending_;
};

// A target that records every operation and answers from plain fields. Client threads and
// the test touch it, so everything is under one lock.
class CFakeTarget : public IRemoteTarget
{
public:
    struct Item
    {
        std::string name;
        std::string path;
    };
    // All state of the fake, copied in and out whole by Set and Get; calls holds the logged
    // operations in order.
    struct Fields
    {
        // The test rows use 0 as stopped, 1 as playing and 2 as recording.
        int state = 0;
        std::string workFile = "/music/current.wav";
        std::vector<Item> items;
        int currentIndex = 0;
        int runLength = 0;
        int jamIndex = -1;
        CAudioFormat format;
        std::optional<CId3Tag> tag;
        Volume volume{40, 0, 100};
        std::string lengthText = " 00:03:25";
        std::string positionText = " 00:01:02";
        // Written by SetTagBoxText and readable only through Get.
        std::string tagBox;
        std::vector<std::string> calls;
        // What the operations that can fail answer, and the time-out mark.
        bool recordStarts = true;
        bool jamPlays = true;
        AddResult addResult = AddResult::Added;
        bool timedOut = false;
    };

    Fields Get()
    {
        std::lock_guard lock(mutex_);
        return f_;
    }
    // Replaces every field, including the call log and the time-out mark.
    void Set(const Fields& fields)
    {
        std::lock_guard lock(mutex_);
        f_ = fields;
    }
    // Returns the log and leaves it empty for the next command.
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard lock(mutex_);
        return std::exchange(f_.calls, {});
    }

    int TransportState() override { return Read(&Fields::state); }
    void Stop() override { Log("Stop"); }
    void Play() override { Log("Play"); }
    void Next() override { Log("Next"); }
    void Prev() override { Log("Prev"); }
    void Replay() override { Log("Replay"); }
    bool Record() override
    {
        Log("Record");
        return Read(&Fields::recordStarts);
    }
    bool JamPlay(const std::string& file) override
    {
        Log("JamPlay " + file);
        return Read(&Fields::jamPlays);
    }
    void ShowWindow() override { Log("ShowWindow"); }
    void HideWindow() override { Log("HideWindow"); }
    void Terminate() override { Log("Terminate"); }
    std::string WorkFile() override { return Read(&Fields::workFile); }
    // Stores the path as well as logging it, so a later WorkFile call answers the new path.
    void SetWorkFile(const std::string& file) override
    {
        std::lock_guard lock(mutex_);
        f_.workFile = file;
        f_.calls.push_back("SetWorkFile " + file);
    }
    void ClearCommandLineFileMark() override { Log("ClearCommandLineFileMark"); }
    void LoadWorkFileTag() override { Log("LoadWorkFileTag"); }
    std::optional<CId3Tag> WorkFileTag() override { return Read(&Fields::tag); }
    void PrepareRecorder() override { Log("PrepareRecorder"); }
    void RefreshControls() override { Log("RefreshControls"); }
    void SetTagBoxText(const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        f_.tagBox = text;
    }
    void SetStartPosition(unsigned seconds) override
    {
        Log("SetStartPosition " + std::to_string(seconds));
    }
    void SeekPlayerToStart() override { Log("SeekPlayerToStart"); }
    std::string TotalLengthText() override { return Read(&Fields::lengthText); }
    std::string PositionText() override { return Read(&Fields::positionText); }
    CAudioFormat RecordingFormat() override { return Read(&Fields::format); }
    // Logs the format text before the check, so a refused format still shows in the log, as the
    // 8-bit MP3 row expects. Only a recordable format replaces the stored one.
    bool SetRecordingFormat(const CAudioFormat& format) override
    {
        std::lock_guard lock(mutex_);
        CAudioFormat f = format;
        f_.calls.push_back("SetRecordingFormat " + f.GetText());
        if (!f.IsRecordable()) return false;
        f_.format = format;
        return true;
    }
    void SetAppend(bool on) override { Log("SetAppend " + std::to_string(on)); }
    void SetShuffleMode(bool on) override { Log("SetShuffleMode " + std::to_string(on)); }
    void SetLoop(bool on) override { Log("SetLoop " + std::to_string(on)); }
    void SetRenderMono(bool on) override { Log("SetRenderMono " + std::to_string(on)); }
    void SetLrPlay(bool on) override { Log("SetLrPlay " + std::to_string(on)); }
    int PlaylistCount() override
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(f_.items.size());
    }
    int CurrentIndex() override { return Read(&Fields::currentIndex); }
    void SetCurrentIndex(int index) override { Log("SetCurrentIndex " + std::to_string(index)); }
    int RunLength() override { return Read(&Fields::runLength); }
    void SetRunLength(int count) override { Log("SetRunLength " + std::to_string(count)); }
    int JamIndex() override { return Read(&Fields::jamIndex); }
    // Rows are 1-based; an out-of-range row answers the marker text from Row.
    std::string PlaylistItemName(int row) override { return Row(row).name; }
    std::string PlaylistItemPath(int row) override { return Row(row).path; }
    void PlaylistClear() override { Log("PlaylistClear"); }
    AddResult PlaylistAdd(const std::string& file) override
    {
        Log("PlaylistAdd " + file);
        return Read(&Fields::addResult);
    }
    void PlaylistDelete(int row) override { Log("PlaylistDelete " + std::to_string(row)); }
    void PlaylistShuffle() override { Log("PlaylistShuffle"); }
    Volume GetVolume() override { return Read(&Fields::volume); }
    void SetVolume(int value) override { Log("SetVolume " + std::to_string(value)); }
    // Returns the mark and clears it, so each time-out is reported at most once.
    bool TakeTimedOut() override
    {
        std::lock_guard lock(mutex_);
        return std::exchange(f_.timedOut, false);
    }

private:
    // Copies one field out under the lock, for example Read(&Fields::state) for TransportState.
    template <typename T> T Read(T Fields::*member)
    {
        std::lock_guard lock(mutex_);
        return f_.*member;
    }
    void Log(const std::string& call)
    {
        std::lock_guard lock(mutex_);
        f_.calls.push_back(call);
    }
    Item Row(int row)
    {
        std::lock_guard lock(mutex_);
        // Rows 0 and count+1 and beyond answer <bad row> instead of indexing past the vector, so a
        // wrong index shows up in the reply text.
        if (row < 1 || row > static_cast<int>(f_.items.size())) return {"<bad row>", "<bad row>"};
        return f_.items[static_cast<size_t>(row - 1)];
    }

    std::mutex mutex_;
    Fields f_;
};

// Counts a folder's entries; std::filesystem::directory_iterator throws filesystem_error when the
// folder cannot be opened.
inline size_t CountEntries(const char* folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}
// One entry per descriptor open in this process at the time of listing.
inline size_t OpenDescriptors()
{
    return CountEntries("/proc/self/fd");
}
// One entry per thread of this process.
inline size_t ThreadCount()
{
    return CountEntries("/proc/self/task");
}

// Waits until pred holds, at most ms.
template <typename Pred> bool WaitFor(Pred pred, int ms = 3000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred())
    {
        // pred is tried at least once before the deadline check and then every 5 ms, so it may
        // still be tried once just after the deadline.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
