#pragma once
#include "display/CellStore.h"

class CPlaylistReader;

#include <cstdint>
#include <string>
#include <vector>

// The playlist: up to 511 audio files shown in the cells of the playlist grid (row 0 the
// header, item k in row k), the counters the transport steps through, the loop and shuffle
// switches, and the playlist files (TPL and M3U, both written and read). A cell holds at most
// 126 characters, so every item's whole path is kept beside the cells and moves with its row.
// One thread: the controller's owner.
class CPlaylist
{
public:
    static constexpr int kRows = 513;
    static constexpr int kColumns = 8;
    static constexpr int kCellLength = 127;
    static constexpr int kMaxItems = 511;
    static constexpr int kColNumber = 0;
    static constexpr int kColFileName = 1;
    static constexpr int kColArtist = 2;
    static constexpr int kColTitle = 3;
    static constexpr int kColLength = 4;
    static constexpr int kColPath = 5;
    static constexpr const char* kTplHeader = "[Playlist File: Tessaro V2]";

    // What a saved list is written as.
    enum class FileKind
    {
        Tpl,
        M3u
    };

    CPlaylist();

    CCellStore& Cells() { return cells_; }
    const CCellStore& Cells() const { return cells_; }

    // Counters (the controller steps them).
    int itemCount = 0;
    int activeCount = 0;
    int currentIndex = 0;
    int jamIndex = -1;
    // "Playlist Loop" (1044) and "Playlist Shuffle" (1046).
    bool loop = false;
    bool shuffle = false;

    // Counts every change of the items (added, removed, moved, cleared, shuffled), so that a
    // view can tell whether it is still showing the list.
    uint64_t Revision() const { return revision_; }

    // Item index (0-based) to its full path / file name; empty outside the list.
    std::string ItemPath(int index) const;
    std::string ItemName(int index) const;
    // The path Part of batch conversion asks for: item index + 1's path, else item 1's.
    std::string BatchItemPath(int index) const;

    // The item's length in seconds as read when it was added; -1 when unknown.
    int ItemSeconds(int index) const;

    // Fills row index + 1 with the file's name, path, artist, title and length. Does not count.
    void AddItem(const std::string& path, int index);
    // Appends at item count when below the limit; false when full.
    bool AppendItem(const std::string& path);
    // Column 0 of rows 1..item count numbered, rows below emptied.
    void Renumber();
    // Item count, active count and current index 0, every item row emptied.
    void Clear();
    // Removes item index (0-based); the active count follows the item count when above 0.
    bool DeleteItem(int index);
    // Removes row (1-based) and its path, the rows below moving up; the counters stay.
    void RemoveRow(int row);
    // Moves the item in row from to row to (both 1-based rows), renumbers.
    void MoveRow(int from, int to);
    // Shuffles rows 1..item count (when above 1) with a 15-bit generator seeded with seed.
    void Shuffle(uint32_t seed);
    void Shuffle();
    // Inserts count empty rows at row (1-based) and shifts the rows below down.
    void InsertRows(int row, int count);

    // Writes the TPL text to path through a temporary file renamed over it; false on failure.
    bool WriteTpl(const std::string& path) const;
    // The TPL text with LF line ends (the file uses CR LF).
    std::string TplText() const;
    // Writes the M3U text (UTF-8, LF) the same safe way; false on failure.
    bool WriteM3u(const std::string& path) const;
    // The M3U text for a list saved in folder: "#EXTM3U", then per item "#EXTINF:<seconds>,
    // <title>" and its path, relative to folder when the item lies inside it.
    std::string M3uText(const std::string& folder) const;
    // The kind a chosen file name asks for: M3U for ".m3u" and ".m3u8" (any case).
    static FileKind KindOfName(const std::string& name);
    // Reads a TPL or M3U file: -1 when it cannot be opened, else the number of items (the
    // list is replaced; counters, loop and shuffle as a loaded list sets them).
    int Load(const std::string& path);
    // Replaces the list by what a finished reader found (as Load does with it).
    int Apply(const CPlaylistReader& reader);

    // Whether path names a regular file that can be opened for reading.
    static bool CanOpenForReading(const std::string& path);
    // Whether text starts with prefix, letters in any case.
    static bool StartsNoCase(const std::string& text, const char* prefix);
    // Whether the first bytes mark a playlist file ("[Playlist" or "#EXTM3U").
    static bool LooksLikePlaylist(const std::string& firstBytes);

private:
    void MoveRowWithPath(int from, int to);
    bool WriteSafely(const std::string& path, const std::string& bytes) const;

    CCellStore cells_;
    std::vector<std::string> paths_; // per row: the item's whole path
    std::vector<int> seconds_;       // per row: the item's length, -1 unknown
    uint64_t revision_ = 0;
};
