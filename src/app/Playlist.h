#pragma once
#include "display/CellStore.h"

#include <cstdint>
#include <string>
#include <vector>

// The playlist: up to 511 audio files kept in the cells of the playlist grid (row 0 the
// header, item k in row k), the counters the transport steps through, the loop and shuffle
// switches, and the playlist files (TPL written and read, M3U read). One thread: the
// controller's owner.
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
    static constexpr int kColPath = 4;
    static constexpr size_t kMaxLinePiece = 253; // characters read per line piece
    static constexpr const char* kTplHeader = "[Playlist File: Tessaro V2]";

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

    // Item index (0-based) to its full path / file name; empty outside the list.
    std::string ItemPath(int index) const;
    std::string ItemName(int index) const;
    // The path Part of batch conversion asks for: item index + 1's path, else item 1's.
    std::string BatchItemPath(int index) const;

    // Fills row index + 1 with the file's name, path, artist and title. Does not count.
    void AddItem(const std::string& path, int index);
    // Appends at item count when below the limit; false when full.
    bool AppendItem(const std::string& path);
    // Column 0 of rows 1..item count numbered, rows below emptied.
    void Renumber();
    // Item count, active count and current index 0, every item row emptied.
    void Clear();
    // Removes item index (0-based); the active count follows the item count when above 0.
    bool DeleteItem(int index);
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
    // Reads a TPL or M3U file: -1 when it cannot be opened, else the number of items (the
    // list is replaced; counters, loop and shuffle as a loaded list sets them).
    int Load(const std::string& path);

    // Whether path names a regular file that can be opened for reading.
    static bool CanOpenForReading(const std::string& path);
    // Whether the first bytes mark a playlist file ("[Playlist" or "#EXTM3U").
    static bool LooksLikePlaylist(const std::string& firstBytes);

private:
    CCellStore cells_;
};
