#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A fixed grid of text cells (the playlist's table). Rows and columns count from 0; any cell
// is found in constant time. One thread.
class CCellStore
{
public:
    static constexpr int kMaxRows = 1024;
    static constexpr int kMaxColumns = 1024;
    // Bigger text areas count as "memory short": a grid that size is never meant.
    static constexpr size_t kMaxTextBytes = size_t{256} << 20;

    // 1 on success; 0 when an argument is below 1, rows or columns exceed 1024, the store
    // exists already, or the text area cannot be had.
    int Create(int rows, int columns, int cellLength);
    bool IsCreated() const { return rows_ > 0; }
    int GetRows() const { return rows_; }
    int GetColumns() const { return columns_; }
    int GetCellLength() const { return cellLength_; }

    // Ignored outside the grid; a text of cell length characters or more keeps its first
    // cell length − 1.
    void SetText(int r, int c, std::string_view text);
    void SetNumber(int r, int c, int n);
    // The cell's text, or empty outside the grid.
    std::string GetText(int r, int c) const;
    // The cell's text, or nullptr outside the grid.
    const char* Cell(int r, int c) const;

    // Rows below r move up; the last row becomes empty. 0, or −1 for r outside the grid.
    int DeleteRow(int r);
    // Rows from r move down n (the last n are lost); rows r … r + n − 1 become empty.
    // 0, or −1 unless 0 ≤ r < rows and 1 ≤ n < rows − 1.
    int InsertRows(int r, int n);
    // Takes row from out and puts it in at row to, the rows between closing up. 0, or −1
    // when either row lies outside the grid (nothing changes then).
    int MoveRow(int from, int to);
    // Puts rows start … end into random order (a negative start or end means all rows);
    // nothing unless start < end < rows. Seeded from the clock.
    void ShuffleRows(int start, int end);
    // The same with a given seed, so that an order can be reproduced.
    void ShuffleRows(int start, int end, uint32_t seed);

private:
    bool Inside(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < columns_; }
    char* Slot(int r, int c) { return text_.data() + Offset(r, c); }
    const char* Slot(int r, int c) const { return text_.data() + Offset(r, c); }
    size_t Offset(int r, int c) const
    {
        return (static_cast<size_t>(r) * columns_ + c) * (static_cast<size_t>(cellLength_) + 1);
    }
    size_t RowBytes() const { return static_cast<size_t>(columns_) * (cellLength_ + 1); }

    int rows_ = 0;
    int columns_ = 0;
    int cellLength_ = 0;
    std::vector<char> text_;
    std::vector<char> rowCopy_; // scratch row for MoveRow
};
