#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <utility>

// Owns a POSIX file descriptor and closes it.
class CFileHandle
{
public:
    CFileHandle() = default;
    explicit CFileHandle(int fd) : fd_(fd) {}
    ~CFileHandle() { Reset(); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    CFileHandle(CFileHandle&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    CFileHandle& operator=(CFileHandle&& o) noexcept
    {
        if (this != &o)
        {
            Reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Closes the descriptor; false when close reported an error (data may be lost).
    bool Reset(int fd = -1)
    {
        bool ok = true;
        if (fd_ >= 0) ok = ::close(fd_) == 0;
        fd_ = fd;
        return ok;
    }

private:
    int fd_ = -1;
};
