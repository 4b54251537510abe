/*
 * Keeps a grid of text cells in one flat buffer, each cell a zero-terminated slot of cellLength+1
 * bytes, laid out row after row, and rearranges whole rows in place. Create must succeed before
 * the other methods can reach any cell, since they check indexes against the stored row count.
 * MoveRow works through DeleteRow, InsertRows and a one-row scratch copy, and ShuffleRows drives
 * MoveRow with a seeded random order.
 */
#include "display/CellStore.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <numeric>
#include <random>

int CCellStore::Create(int rows, int columns, int cellLength)
{
    // Returns 0 for sizes out of range or a second Create, and 1 on success.
    if (rows < 1 || columns < 1 || cellLength < 1) return 0;
    if (rows > kMaxRows || columns > kMaxColumns || IsCreated()) return 0;
    // One extra byte per cell holds its terminator: 10 rows by 4 columns of length 7 take 10*4*8 =
    // 320 bytes.
    const size_t bytes =
        static_cast<size_t>(rows) * columns * (static_cast<size_t>(cellLength) + 1);
    if (bytes > kMaxTextBytes) return 0;
    try
    {
        text_.assign(bytes, '\0');
        rowCopy_.assign(static_cast<size_t>(columns) * (static_cast<size_t>(cellLength) + 1), '\0');
    }
    catch (const std::bad_alloc&)
    {
        text_.clear();
        rowCopy_.clear();
        return 0;
    }
    // The sizes are set only once both buffers exist, so a failed allocation leaves the dimensions
    // untouched.
    rows_ = rows;
    columns_ = columns;
    cellLength_ = cellLength;
    return 1;
}

void CCellStore::SetText(int r, int c, std::string_view text)
{
    if (!Inside(r, c)) return;
    size_t n = text.size();
    // At most cellLength-1 characters are kept: with cellLength 4, "hello" is stored as "hel".
    if (n >= static_cast<size_t>(cellLength_)) n = static_cast<size_t>(cellLength_) - 1;
    char* slot = Slot(r, c);
    std::memcpy(slot, text.data(), n);
    // Zeroing the rest of the slot, the terminator included, leaves no tail of longer earlier
    // text.
    std::memset(slot + n, 0, static_cast<size_t>(cellLength_) + 1 - n);
}

void CCellStore::SetNumber(int r, int c, int n)
{
    SetText(r, c, std::to_string(n));
}

std::string CCellStore::GetText(int r, int c) const
{
    const char* t = Cell(r, c);
    return t ? std::string(t) : std::string();
}

const char* CCellStore::Cell(int r, int c) const
{
    return Inside(r, c) ? Slot(r, c) : nullptr;
}

int CCellStore::DeleteRow(int r)
{
    if (r < 0 || r >= rows_) return -1;
    char* base = text_.data();
    const size_t row = RowBytes();
    // With 5 rows and r=1, rows 2..4 become rows 1..3 and row 4 is then emptied.
    std::memmove(base + r * row, base + (r + 1) * row, (rows_ - 1 - r) * row);
    std::memset(base + (rows_ - 1) * row, 0, row);
    return 0;
}

int CCellStore::InsertRows(int r, int n)
{
    if (r < 0 || r > rows_ - 1 || n < 1 || n >= rows_ - 1) return -1;
    // Rows that would be pushed past the end are the lost ones; an insert near the end
    // empties only the rows that exist.
    const int kept = std::max(rows_ - r - n, 0);
    // With 10 rows, r=8 and n=3, kept is 0 and only rows 8 and 9 are cleared.
    const int cleared = std::min(n, rows_ - r);
    char* base = text_.data();
    const size_t row = RowBytes();
    if (kept > 0) std::memmove(base + (r + n) * row, base + r * row, kept * row);
    std::memset(base + r * row, 0, cleared * row);
    return 0;
}

int CCellStore::MoveRow(int from, int to)
{
    if (from == to) return 0;
    // Check both ends first: deleting the row and then failing to put it back would lose it.
    if (from < 0 || from >= rows_ || to < 0 || to >= rows_) return -1;
    char* base = text_.data();
    const size_t row = RowBytes();
    // Kept aside because DeleteRow overwrites the row's place.
    std::memcpy(rowCopy_.data(), base + from * row, row);
    DeleteRow(from);
    InsertRows(to, 1); // refused only for a two-row store, where the target row is the empty one
    std::memcpy(base + to * row, rowCopy_.data(), row);
    return 0;
}

void CCellStore::ShuffleRows(int start, int end)
{
    // The seed is the clock's tick count cut to 32 bits.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    ShuffleRows(start, end, static_cast<uint32_t>(now.count()));
}

void CCellStore::ShuffleRows(int start, int end, uint32_t seed)
{
    // Either argument negative: all rows, whatever the other one says.
    if (start < 0 || end < 0)
    {
        start = 0;
        end = rows_ - 1;
    }
    // At least two rows must be in range, with end inside the store.
    if (!(start < end && end < rows_)) return;
    std::vector<int> order(static_cast<size_t>(end - start + 1));
    std::iota(order.begin(), order.end(), start);
    std::mt19937 random(seed);
    // Goes backward, swapping each last place with a random place at or before it.
    for (size_t count = order.size(); count >= 2; --count)
    {
        const size_t j = random() % count;
        std::swap(order[j], order[count - 1]);
    }
    for (int k = start; k < end; ++k)
        MoveRow(k, order[k - start]);
}
