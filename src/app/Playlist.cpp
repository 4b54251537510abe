#include "app/Playlist.h"

#include "files/AudioFile.h"
#include "files/Id3Tag.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace
{
const char* const kHeaders[] = {"No.", "Filename", "Artist", "Title"};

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

bool StartsNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
    {
        if (i >= text.size()) return false;
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Reads a playlist file the way the line reader of the text-mode runtime does: CR LF reads
// as LF, and a line longer than the piece size comes in several pieces.
class CLineReader
{
public:
    explicit CLineReader(std::ifstream& in) : in_(in) {}

    // False at the end of the file. piece holds at most max characters, the '\n' included.
    bool Next(std::string& piece, size_t max)
    {
        piece.clear();
        while (piece.size() < max)
        {
            int c = Get();
            if (c < 0) break;
            if (c == '\r')
            {
                if (Peek() == '\n') continue; // CR LF is one line end
            }
            piece.push_back(static_cast<char>(c));
            if (c == '\n') break;
        }
        return !piece.empty();
    }

private:
    int Get()
    {
        if (pending_ >= 0)
        {
            int c = pending_;
            pending_ = -1;
            return c;
        }
        int c = in_.get();
        return c == std::char_traits<char>::eof() ? -1 : c;
    }
    int Peek()
    {
        if (pending_ < 0) pending_ = Get();
        return pending_;
    }

    std::ifstream& in_;
    int pending_ = -1;
};
} // namespace

CPlaylist::CPlaylist()
{
    cells_.Create(kRows, kColumns, kCellLength);
    for (int c = 0; c < 4; ++c)
        cells_.SetText(0, c, kHeaders[c]);
}

std::string CPlaylist::ItemPath(int index) const
{
    if (index < 0 || index >= itemCount) return {};
    return cells_.GetText(index + 1, kColPath);
}

std::string CPlaylist::ItemName(int index) const
{
    if (index < 0 || index >= itemCount) return {};
    return cells_.GetText(index + 1, kColFileName);
}

std::string CPlaylist::BatchItemPath(int index) const
{
    return cells_.GetText(index >= 0 && index < itemCount ? index + 1 : 1, kColPath);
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
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return ok;
}

bool CPlaylist::LooksLikePlaylist(const std::string& firstBytes)
{
    return (firstBytes.size() >= 9 && StartsNoCase(firstBytes, "[Playlist")) ||
           (firstBytes.size() >= 7 && StartsNoCase(firstBytes, "#EXTM3U"));
}

void CPlaylist::AddItem(const std::string& path, int index)
{
    const int r = index + 1;
    if (r < 1 || r >= kRows) return;
    const size_t slash = path.rfind('/');
    cells_.SetText(r, kColFileName, slash == std::string::npos ? path : path.substr(slash + 1));
    cells_.SetText(r, kColPath, path);
    cells_.SetText(r, kColArtist, "");
    cells_.SetText(r, kColTitle, "");

    CAudioFile file;
    const int rc = file.Open(path, MODE_WAVE_READ);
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
    for (int r = 1; r <= kMaxItems; ++r)
        for (int c = kColFileName; c <= kColPath; ++c)
            cells_.SetText(r, c, "");
    Renumber();
}

bool CPlaylist::DeleteItem(int index)
{
    if (index < 0 || index >= itemCount) return false;
    cells_.DeleteRow(index + 1);
    --itemCount;
    if (activeCount > 0) activeCount = itemCount;
    Renumber();
    return true;
}

void CPlaylist::MoveRow(int from, int to)
{
    cells_.MoveRow(from, to);
    Renumber();
}

void CPlaylist::InsertRows(int row, int count)
{
    cells_.InsertRows(row, count);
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
    for (int k = n; k >= 2; --k)
    {
        const int m = static_cast<int>((random() >> 8) & 0x7FFF) % k;
        std::swap(perm[static_cast<size_t>(m) + 1], perm[static_cast<size_t>(k)]);
    }
    for (int p = 1; p <= n - 1; ++p)
        cells_.MoveRow(p, perm[static_cast<size_t>(p)]);
    Renumber();
}

void CPlaylist::Shuffle()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    Shuffle(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
}

std::string CPlaylist::TplText() const
{
    std::string text = std::string(kTplHeader) + "\n";
    text += "ItemCount = " + std::to_string(itemCount) +
            " (This value is for your convenience only.)\n";
    for (const char* line : kTplComments)
        text += std::string(line) + "\n";
    if (loop) text += "#Loop\n";
    if (shuffle) text += "#Shuffle\n";
    for (int i = 0; i < itemCount; ++i)
        text += cells_.GetText(i + 1, kColPath) + "\n";
    text += "!\n! End of Tessaro playlist.\n!\n\n";
    return text;
}

bool CPlaylist::WriteTpl(const std::string& path) const
{
    std::string bytes;
    for (char c : TplText())
    {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    // Write beside the target and rename, so that a failed write never leaves half a list.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out)
        {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int CPlaylist::Load(const std::string& path)
{
    if (!CanOpenForReading(path)) return -1;
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    CLineReader reader(in);
    std::string line;
    // The first two lines are skipped whatever they hold.
    for (int skip = 0; skip < 2; ++skip)
    {
        do
        {
            if (!reader.Next(line, kMaxLinePiece)) break;
        } while (line.back() != '\n');
    }
    Clear();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    bool sawShuffle = false, sawLoop = false;
    int count = 0;
    while (count < kMaxItems && reader.Next(line, kMaxLinePiece))
    {
        if (line[0] == '!') continue;
        if (StartsNoCase(line, "#Shuffle"))
        {
            sawShuffle = true;
            continue;
        }
        if (StartsNoCase(line, "#Loop"))
        {
            sawLoop = true;
            continue;
        }
        if (line[0] == '#') continue;
        line.pop_back(); // the line end (or, on a last line without one, its last character)
        if (line.size() <= 4) continue;
        std::string item = line;
        // A relative entry names a file beside the list, not in our working folder.
        if (item[0] != '/') item = (folder / item).lexically_normal().string();
        if (!CanOpenForReading(item)) continue;
        AddItem(item, count++);
    }
    currentIndex = 0;
    itemCount = activeCount = count;
    if (sawShuffle) shuffle = true;
    if (shuffle) Shuffle();
    Renumber();
    if (sawLoop) loop = true;
    return count;
}
