/*
 * The list is a fixed table, cells_, in which row 0 holds the headers and rows 1 to kMaxItems hold
 * the items. paths_ and seconds_ are parallel arrays indexed by the same row, and every row edit
 * moves all three together and bumps revision_. AddItem fills a row from the file's tags and
 * length. Load and Apply rebuild the list from a CPlaylistReader. TplText and M3uText turn the
 * rows into text, and WriteSafely puts it on disk through a temporary file and a rename.
 */
#include "app/Playlist.h"

#include "app/PlaylistReader.h"

#include "files/AudioFile.h"
#include "files/Id3Tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{
// The constructor writes these texts into row 0 for columns 0 to kColLength, so their order must
// follow the column constants.
const char* const kHeaders[] = {"No.", "Filename", "Artist", "Title", "Length"};

// These lines are written into the TPL text as they stand, right after the ItemCount line.
const char* const kTplComments[] = {
    "! ",
    "! You may manually edit this file with a text editor such as",
    "! NOTEPAD, if desired. You may also insert additional comments",
    "! like these. Be aware that executing the SAVE command will create a new",
    "! playlist file, overwriting any old content (including any comments you may",
    "! have added.)",
    "!",
    "! To create a looping playlist, click the \"Playlist Loop\" checkbox before saving the list.",
    "!",
    "!",
    "! To create an auto-shuffled playlist, click the \"Playlist Shuffle\" checkbox before saving.",
    "!",
    "!",
    // One long line of the header, split only for the editor.
    ("! To chain playlists together, simply drag the next playlist into the current one. Tessaro "
     "will"),
    "! automatically load and execute the next playlist when the item is reached.",
    "!",
};

} // namespace

bool CPlaylist::StartsNoCase(const std::string& text, const char* prefix)
{
    // An empty prefix matches any text, and text shorter than the prefix never matches.
    for (size_t i = 0; prefix[i]; ++i)
    {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

namespace
{

// "m:ss", or "h:mm:ss" from an hour on.
std::string LengthText(int seconds)
{
    if (seconds < 0) return {};
    char text[32];
    // For example, 125 becomes "2:05" and 3725 becomes "1:02:05". A negative value, meaning an
    // unknown length, becomes empty text.
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string Lower(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const char* end)
{
    const size_t n = std::char_traits<char>::length(end);
    // Checking the size first keeps compare inside the text.
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// A text for one M3U line: line ends inside a tag would start a line of their own.
std::string OneLine(std::string text)
{
    for (auto& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}
} // namespace

// Both vectors hold kRows entries, so a row number indexes them directly. -1 marks an unknown
// length.
CPlaylist::CPlaylist() : paths_(kRows), seconds_(kRows, -1)
{
    cells_.Create(kRows, kColumns, kCellLength);
    for (int c = 0; c <= kColLength; ++c)
        cells_.SetText(0, c, kHeaders[c]);
}

std::string CPlaylist::ItemPath(int index) const
{
    if (index < 0 || index >= itemCount) return {};
    // The zero-based item index is one less than its row, because row 0 holds the headers.
    return paths_[static_cast<size_t>(index) + 1];
}

int CPlaylist::ItemSeconds(int index) const
{
    if (index < 0 || index >= itemCount) return -1;
    return seconds_[static_cast<size_t>(index) + 1];
}

std::string CPlaylist::ItemName(int index) const
{
    if (index < 0 || index >= itemCount) return {};
    return cells_.GetText(index + 1, kColFileName);
}

std::string CPlaylist::BatchItemPath(int index) const
{
    // An out-of-range index, such as -1 or itemCount, falls back to row 1 rather than to empty
    // text.
    return paths_[index >= 0 && index < itemCount ? static_cast<size_t>(index) + 1 : 1];
}

bool CPlaylist::CanOpenForReading(const std::string& path)
{
    if (path.empty()) return false;
    // Non-blocking, so that a FIFO named in a list cannot hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st
    {
    };
    // Opening a FIFO read-only with O_NONBLOCK returns at once, and the regular-file test then
    // rejects it.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok;
}

bool CPlaylist::LooksLikePlaylist(const std::string& firstBytes)
{
    // The first bytes must begin with "[Playlist" or "#EXTM3U", in any case.
    return (firstBytes.size() >= 9 && StartsNoCase(firstBytes, "[Playlist")) ||
           (firstBytes.size() >= 7 && StartsNoCase(firstBytes, "#EXTM3U"));
}

void CPlaylist::AddItem(const std::string& path, int index)
{
    const int r = index + 1;
    // Rows outside 1 to kRows-1 are ignored. AddItem never changes itemCount, so the callers do
    // that.
    if (r < 1 || r >= kRows) return;
    ++revision_;
    const size_t slash = path.rfind('/');
    cells_.SetText(r, kColFileName, slash == std::string::npos ? path : path.substr(slash + 1));
    cells_.SetText(r, kColPath, path);
    // Clearing first keeps text from the row's previous item from surviving when the file cannot
    // be read.
    cells_.SetText(r, kColArtist, "");
    cells_.SetText(r, kColTitle, "");
    cells_.SetText(r, kColLength, "");
    paths_[static_cast<size_t>(r)] = path;
    seconds_[static_cast<size_t>(r)] = -1;

    CAudioFile file;
    const int rc = file.Open(path, MODE_WAVE_READ);
    // For OPEN_MP3_BUSY only the ID3v1 artist and title are read, and the length stays unknown.
    if (rc == OPEN_MP3_BUSY)
    {
        CId3Tag tag;
        if (tag.ReadId3v1(path) == 0)
        {
            cells_.SetText(r, kColArtist, tag.GetArtist());
            cells_.SetText(r, kColTitle, tag.GetTitle());
        }
        return;
    }
    if (rc != 0) return;
    const double duration = file.GetDuration();
    // This range rejects negative and absurd durations. lround turns 59.5 into 60.
    if (duration >= 0 && duration < 1e7)
    {
        seconds_[static_cast<size_t>(r)] = static_cast<int>(std::lround(duration));
        cells_.SetText(r, kColLength, LengthText(seconds_[static_cast<size_t>(r)]));
    }
    // Tags are read only for files not opened in WAVE mode.
    if (file.GetMode() != MODE_WAVE_READ)
    {
        const CId3Tag tag = file.GetMetaTag();
        cells_.SetText(r, kColArtist, tag.GetArtist());
        cells_.SetText(r, kColTitle, tag.GetTitle());
    }
    file.Close();
}

bool CPlaylist::AppendItem(const std::string& path)
{
    // A full list refuses the item and returns false.
    if (itemCount >= kMaxItems) return false;
    AddItem(path, itemCount);
    ++itemCount;
    return true;
}

void CPlaylist::Renumber()
{
    for (int r = 1; r < kRows; ++r)
    {
        if (r <= itemCount)
            cells_.SetNumber(r, kColNumber, r);
        else
            cells_.SetText(r, kColNumber, "");
    }
}

void CPlaylist::Clear()
{
    itemCount = 0;
    activeCount = 0;
    currentIndex = 0;
    // Only the item rows are cleared. The number column is left for Renumber to blank.
    for (int r = 1; r <= kMaxItems; ++r)
    {
        for (int c = kColFileName; c <= kColPath; ++c)
            cells_.SetText(r, c, "");
        paths_[static_cast<size_t>(r)].clear();
        seconds_[static_cast<size_t>(r)] = -1;
    }
    ++revision_;
    Renumber();
}

bool CPlaylist::DeleteItem(int index)
{
    if (index < 0 || index >= itemCount) return false;
    RemoveRow(index + 1);
    --itemCount;
    // activeCount follows the shrinking list only when it was non-zero.
    if (activeCount > 0) activeCount = itemCount;
    Renumber();
    return true;
}

void CPlaylist::RemoveRow(int row)
{
    // The vectors change only after the cells accept the deletion, so the three stay aligned. A
    // blank entry is appended so that each stays kRows long.
    if (cells_.DeleteRow(row) != 0) return;
    paths_.erase(paths_.begin() + row);
    paths_.emplace_back();
    seconds_.erase(seconds_.begin() + row);
    seconds_.push_back(-1);
    ++revision_;
}

void CPlaylist::MoveRowWithPath(int from, int to)
{
    // The same rule applies here: paths_ and seconds_ move only after the cells have moved.
    if (from == to || cells_.MoveRow(from, to) != 0) return;
    std::string path = std::move(paths_[static_cast<size_t>(from)]);
    const int seconds = seconds_[static_cast<size_t>(from)];
    paths_.erase(paths_.begin() + from);
    paths_.insert(paths_.begin() + to, std::move(path));
    seconds_.erase(seconds_.begin() + from);
    seconds_.insert(seconds_.begin() + to, seconds);
    ++revision_;
}

void CPlaylist::MoveRow(int from, int to)
{
    MoveRowWithPath(from, to);
    Renumber();
}

void CPlaylist::InsertRows(int row, int count)
{
    if (cells_.InsertRows(row, count) != 0) return;
    // The rows pushed past the end are lost, as in the cells.
    paths_.insert(paths_.begin() + row, static_cast<size_t>(count), std::string());
    // Entries pushed past the last row are cut off, so the vectors stay kRows long.
    paths_.resize(kRows);
    seconds_.insert(seconds_.begin() + row, static_cast<size_t>(count), -1);
    seconds_.resize(kRows);
    ++revision_;
}

void CPlaylist::Shuffle(uint32_t seed)
{
    const int n = itemCount;
    if (n <= 1) return;
    // A generator of 15-bit values, as the classic runtime's rand().
    std::minstd_rand random(seed == 0 ? 1 : seed);
    std::vector<int> perm(static_cast<size_t>(n) + 1);
    for (int j = 0; j <= n; ++j)
        perm[static_cast<size_t>(j)] = j;
    // perm[1..n] is shuffled as a one-based array, and perm[0] is never used. For n = 3 the pass
    // with k = 3 swaps position 3 with a position from 1 to 3, and the pass with k = 2 swaps
    // position 2 with 1 or 2.
    for (int k = n; k >= 2; --k)
    {
        // Bits 8 to 22 give a value from 0 to 32767, which is then reduced modulo k.
        const int m = static_cast<int>((random() >> 8) & 0x7FFF) % k;
        std::swap(perm[static_cast<size_t>(m) + 1], perm[static_cast<size_t>(k)]);
    }
    for (int p = 1; p <= n - 1; ++p)
        MoveRowWithPath(p, perm[static_cast<size_t>(p)]);
    Renumber();
}

void CPlaylist::Shuffle()
{
    // The seed is in whole seconds, so shuffling the same list twice within one second gives the
    // same order.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    Shuffle(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

std::string CPlaylist::TplText() const
{
    // Lines are built with LF endings, and WriteTpl turns them into CRLF.
    std::string text = std::string(kTplHeader) + "\n";
    text += "ItemCount = " + std::to_string(itemCount) +
            " (This value is for your convenience only.)\n";
    for (const char* line : kTplComments)
        text += std::string(line) + "\n";
    if (loop) text += "#Loop\n";
    if (shuffle) text += "#Shuffle\n";
    for (int i = 0; i < itemCount; ++i)
        text += ItemPath(i) + "\n";
    text += "!\n! End of Tessaro playlist.\n!\n\n";
    return text;
}

bool CPlaylist::WriteTpl(const std::string& path) const
{
    std::string bytes;
    for (char c : TplText())
    {
        // Each LF gets a CR in front of it, so "a\n" becomes "a\r\n".
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return WriteSafely(path, bytes);
}

bool CPlaylist::WriteM3u(const std::string& path) const
{
    // The folder of the target file is the base for relative entries.
    return WriteSafely(path, M3uText(std::filesystem::path(path).parent_path().string()));
}

std::string CPlaylist::M3uText(const std::string& folder) const
{
    namespace fs = std::filesystem;
    // With an empty folder the base is ".". A relative base never passes the absolute test below,
    // so every entry is written as stored.
    const fs::path base = fs::path(folder.empty() ? "." : folder).lexically_normal();
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < itemCount; ++i)
    {
        const int r = i + 1;
        const std::string artist = cells_.GetText(r, kColArtist);
        std::string title = cells_.GetText(r, kColTitle);
        // Without a title, the file name minus its extension is used. With an artist, the text
        // becomes "Artist - Title".
        if (title.empty()) title = fs::path(ItemPath(i)).stem().string();
        if (!artist.empty()) title = std::string(artist).append(" - ").append(title);
        // An unknown length is written as -1.
        text += "#EXTINF:" + std::to_string(ItemSeconds(i)) + "," + OneLine(title) + "\n";
        // Beside or below the list the entry is relative, so that the folder can move whole.
        std::string entry = ItemPath(i);
        const fs::path relative = fs::path(entry).lexically_normal().lexically_relative(base);
        // Example: with base /music, the entry /music/a/b.mp3 is written as a/b.mp3, while
        // /other/x.mp3 gives ../other/x.mp3, which begins with "..", so it stays absolute.
        if (!relative.empty() && *relative.begin() != ".." && fs::path(entry).is_absolute() &&
            base.is_absolute())
            entry = relative.string();
        text += entry + "\n";
    }
    return text;
}

CPlaylist::FileKind CPlaylist::KindOfName(const std::string& name)
{
    const std::string lower = Lower(name);
    // Names ending in .m3u or .m3u8, in any case, are M3U. Every other name is TPL.
    return EndsWith(lower, ".m3u") || EndsWith(lower, ".m3u8") ? FileKind::M3u : FileKind::Tpl;
}

bool CPlaylist::WriteSafely(const std::string& path, const std::string& bytes) const
{
    // Write beside the target and rename, so that a failed write never leaves half a list.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // The stream state is checked after flush, so a failed write removes the temporary file
        // and leaves the target untouched.
        if (!out)
        {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    // If the rename fails, the temporary file is removed and the old target stays as it was.
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int CPlaylist::Load(const std::string& path)
{
    CPlaylistReader reader;
    // -1 means the reader could not open the file. The reader is given kMaxItems as its limit.
    if (!reader.Open(path, kMaxItems)) return -1;
    // The loop reads in steps of 4096 until ReadSome returns true.
    while (!reader.ReadSome(4096))
    {
    }
    return Apply(reader);
}

int CPlaylist::Apply(const CPlaylistReader& reader)
{
    // Clear resets the counts and rows, but it leaves the loop and shuffle flags alone.
    Clear();
    int count = 0;
    for (const std::string& item : reader.Items())
    {
        if (count >= kMaxItems) break;
        AddItem(item, count++);
    }
    currentIndex = 0;
    itemCount = activeCount = count;
    // A list that asks for shuffle turns the flag on, while a flag already on shuffles any list.
    // The loop flag below behaves the same way.
    if (reader.Shuffle()) shuffle = true;
    if (shuffle) Shuffle();
    Renumber();
    if (reader.Loop()) loop = true;
    return count;
}
