#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Reads a playlist file (TPL or M3U) a slice at a time, so that a huge or hostile list never
// holds the controller's thread for long. Lines end with CR, LF or CR LF; each is read whole up
// to the system's path limit (a longer one is skipped, never cut into pieces). The first line
// is skipped only when it is a header ("[Playlist ..." or "#EXTM3U"), the TPL's "ItemCount"
// line likewise; lines starting with '!' are comments, "#Loop"/"#Shuffle" set the switches,
// other '#' lines (the M3U extended information) are skipped, and every other line names an
// item: resolved against the list's folder when relative, kept when it names a regular file
// that can be opened for reading. Touches no shared state: any thread may use one.
class CPlaylistReader
{
public:
    // The longest line read as a path: the system's path limit.
    static constexpr size_t kMaxLine = 4096;

    CPlaylistReader() = default;
    ~CPlaylistReader();
    CPlaylistReader(const CPlaylistReader&) = delete;
    CPlaylistReader& operator=(const CPlaylistReader&) = delete;

    // False when the file cannot be opened for reading (or is not a regular file).
    bool Open(const std::string& path, size_t maxItems);
    // Reads up to maxLines more lines; true once the whole list has been read (or the item
    // limit reached, or a read failed).
    bool ReadSome(size_t maxLines);
    bool Done() const { return done_; }

    const std::string& Path() const { return path_; }
    const std::vector<std::string>& Items() const { return items_; }
    bool Loop() const { return loop_; }
    bool Shuffle() const { return shuffle_; }
    size_t LinesRead() const { return lineNumber_; }

private:
    // The next whole line (without its end) into line_; false at the end of the file.
    bool NextLine(bool& overlong);
    int NextByte();
    void TakeLine(const std::string& line);

    std::string path_;
    std::string folder_;
    int fd_ = -1;
    size_t maxItems_ = 0;
    std::vector<char> buffer_;
    size_t at_ = 0;
    size_t filled_ = 0;
    bool eof_ = false;
    bool done_ = false;
    bool afterCr_ = false; // an LF right after a CR ends nothing
    size_t lineNumber_ = 0;
    bool tplHeader_ = false;
    std::string line_;
    std::vector<std::string> items_;
    bool loop_ = false;
    bool shuffle_ = false;
};
