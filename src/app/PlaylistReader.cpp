#include "app/PlaylistReader.h"

#include "app/Playlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

namespace
{
constexpr size_t kBufferBytes = 64 * 1024;

} // namespace

CPlaylistReader::~CPlaylistReader()
{
    if (fd_ >= 0) ::close(fd_);
}

bool CPlaylistReader::Open(const std::string& path, size_t maxItems)
{
    if (!CPlaylist::CanOpenForReading(path)) return false;
    // Non-blocking only for the open: a FIFO swapped in after the check cannot hang us there,
    // and the check above already refused anything but a regular file.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st
    {
    };
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    path_ = path;
    folder_ = std::filesystem::path(path).parent_path().string();
    maxItems_ = maxItems;
    buffer_.resize(kBufferBytes);
    done_ = maxItems == 0;
    return true;
}

int CPlaylistReader::NextByte()
{
    if (at_ == filled_)
    {
        if (eof_) return -1;
        ssize_t got;
        do
            got = ::read(fd_, buffer_.data(), buffer_.size());
        while (got < 0 && errno == EINTR);
        if (got <= 0)
        {
            eof_ = true;
            return -1;
        }
        at_ = 0;
        filled_ = static_cast<size_t>(got);
    }
    return static_cast<unsigned char>(buffer_[at_++]);
}

bool CPlaylistReader::NextLine(bool& overlong)
{
    line_.clear();
    overlong = false;
    bool any = false;
    for (;;)
    {
        const int c = NextByte();
        if (c < 0) return any;
        if (c == '\n' && afterCr_)
        {
            afterCr_ = false;
            continue; // the second half of a CR LF
        }
        afterCr_ = c == '\r';
        if (c == '\r' || c == '\n') return true;
        any = true;
        if (line_.size() < kMaxLine)
            line_.push_back(static_cast<char>(c));
        else
            overlong = true; // read on to the line's end, keep nothing of it
    }
}

void CPlaylistReader::TakeLine(const std::string& text)
{
    std::string line = text;
    if (lineNumber_ == 1)
    {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3); // a UTF-8 byte order mark
        if (CPlaylist::StartsNoCase(line, "[Playlist"))
        {
            tplHeader_ = true;
            return;
        }
    }
    if (lineNumber_ == 2 && tplHeader_ && CPlaylist::StartsNoCase(line, "ItemCount")) return;
    // A NUL would cut the name short at the system call: such a line names nothing.
    if (line.empty() || line[0] == '!' || line.find('\0') != std::string::npos) return;
    if (line[0] == '#')
    {
        if (CPlaylist::StartsNoCase(line, "#Shuffle"))
            shuffle_ = true;
        else if (CPlaylist::StartsNoCase(line, "#Loop"))
            loop_ = true;
        return;
    }
    // A relative entry names a file beside the list, not in our working folder.
    if (line[0] != '/') line = (std::filesystem::path(folder_) / line).lexically_normal().string();
    if (CPlaylist::CanOpenForReading(line)) items_.push_back(std::move(line));
}

bool CPlaylistReader::ReadSome(size_t maxLines)
{
    for (size_t n = 0; n < maxLines && !done_; ++n)
    {
        bool overlong = false;
        if (!NextLine(overlong))
        {
            done_ = true;
            break;
        }
        ++lineNumber_;
        if (!overlong) TakeLine(line_);
        if (items_.size() >= maxItems_) done_ = true;
    }
    if (done_ && fd_ >= 0)
    {
        ::close(fd_);
        fd_ = -1;
    }
    return done_;
}
