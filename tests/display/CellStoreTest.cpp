/*
 * Tests a fixed-size grid of text cells. Create sizes it once, SetText and SetNumber fill cells,
 * and DeleteRow, InsertRows, MoveRow and ShuffleRows rearrange whole rows. Two helpers support the
 * checks: one builds a store whose column 0 holds "rN" and whose last column holds N, and the
 * other reads one column back as strings. Together they let each test check both the order of the
 * rows and that a row's cells travel together. The row operations return 0 on success and -1 when
 * refused, and every refused call shown leaves the rows as they were.
 */
#include "display/CellStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// A store whose column 0 names each row: "r0", "r1", ...
CCellStore NamedRows(int rows, int columns = 2)
{
    CCellStore s;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A length of 16 is enough for the short names and numbers.
    EXPECT_EQ(s.Create(rows, columns, 16), 1);
    for (int r = 0; r < rows; ++r)
    {
        s.SetText(r, 0, "r" + std::to_string(r));
        // With the default two columns the number goes to column 1, so column 1 of row r reads as
        // column 0 without its leading "r"; the MoveRow and shuffle tests rely on this through
        // substr(1).
        s.SetNumber(r, columns - 1, r);
    }
    return s;
}

std::vector<std::string> Column(const CCellStore& s, int c)
{
    std::vector<std::string> out;
    // Reads every row up to GetRows, so rows that DeleteRow or InsertRows emptied show up as empty
    // strings.
    for (int r = 0; r < s.GetRows(); ++r)
        out.push_back(s.GetText(r, c));
    return out;
}
} // namespace

TEST(CellStoreTest, CreateRefusesBadSizesAndASecondCreate)
{
    // 1024 is the largest count taken for rows and for columns. "memory short" asks for 1024 x
    // 1024 cells of 1 << 20 characters each, and the store must refuse that rather than report
    // success.
    struct Row
    {
        const char* name;
        int rows, columns, length, result;
    } rows[] = {
        {"playlist", 513, 8, 128, 1},
        {"largest grid", 1024, 1024, 1, 1},
        {"no rows", 0, 8, 128, 0},
        {"no columns", 8, 0, 128, 0},
        {"no length", 8, 8, 0, 0},
        {"negative", -1, 8, 128, 0},
        {"rows over 1024", 1025, 1, 8, 0},
        {"columns over 1024", 1, 1025, 8, 0},
        {"memory short", 1024, 1024, 1 << 20, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CCellStore s;
        EXPECT_EQ(s.Create(row.rows, row.columns, row.length), row.result);
        EXPECT_EQ(s.IsCreated(), row.result == 1);
    }
    // A second Create on a store that is already created is refused and keeps the first size of 2
    // rows.
    CCellStore s;
    ASSERT_EQ(s.Create(2, 2, 8), 1);
    EXPECT_EQ(s.Create(4, 4, 8), 0);
    EXPECT_EQ(s.GetRows(), 2);
}

TEST(CellStoreTest, TextIsCutToOneBelowTheCellLength)
{
    CCellStore s;
    ASSERT_EQ(s.Create(2, 2, 128), 1);
    // A cell of length 128 keeps at most 127 characters: texts of 129 and 128 are cut to 127,
    // while one of 127 fits whole.
    const std::string long129(129, 'x');
    s.SetText(0, 0, long129);
    EXPECT_EQ(s.GetText(0, 0), std::string(127, 'x'));
    s.SetText(0, 1, std::string(128, 'y'));
    EXPECT_EQ(s.GetText(0, 1).size(), 127u);
    s.SetText(1, 0, std::string(127, 'z'));
    EXPECT_EQ(s.GetText(1, 0).size(), 127u);
    s.SetText(0, 0, "ab"); // a shorter text leaves nothing of the longer one behind
    EXPECT_EQ(s.GetText(0, 0), "ab");
    EXPECT_EQ(s.GetText(0, 1).size(), 127u); // the neighbour is intact
    // SetNumber stores the number as decimal text, and Cell returns that text as a C string.
    s.SetNumber(1, 1, -42);
    EXPECT_STREQ(s.Cell(1, 1), "-42");
}

TEST(CellStoreTest, OutsideTheGridIsIgnored)
{
    CCellStore s = NamedRows(3);
    // Row 3 and column 2 lie just past a 3 x 2 grid. Writes there change nothing, Cell returns
    // nullptr, and GetText returns an empty string.
    s.SetText(3, 0, "x");
    s.SetText(0, 2, "x");
    s.SetText(-1, 0, "x");
    EXPECT_EQ(s.Cell(3, 0), nullptr);
    EXPECT_EQ(s.Cell(0, -1), nullptr);
    EXPECT_EQ(s.GetText(5, 5), "");
    EXPECT_EQ(Column(s, 0), (std::vector<std::string>{"r0", "r1", "r2"}));
    // A store that was never created has no cells, so every access to it is out of range.
    CCellStore empty;
    EXPECT_EQ(empty.Cell(0, 0), nullptr);
    EXPECT_EQ(empty.DeleteRow(0), -1);
}

TEST(CellStoreTest, DeleteRowClosesUpAndEmptiesTheLastRow)
{
    CCellStore s = NamedRows(4);
    // Deleting row 1 of four moves rows 2 and 3 up and leaves the last row empty in both columns,
    // while the row count stays at 4.
    EXPECT_EQ(s.DeleteRow(1), 0);
    EXPECT_EQ(Column(s, 0), (std::vector<std::string>{"r0", "r2", "r3", ""}));
    EXPECT_EQ(Column(s, 1), (std::vector<std::string>{"0", "2", "3", ""}));
    // An index equal to the row count is refused.
    EXPECT_EQ(s.DeleteRow(4), -1);
    EXPECT_EQ(s.DeleteRow(-1), -1);
}

TEST(CellStoreTest, InsertRowsPushesDownAndLosesTheLastRows)
{
    CCellStore s = NamedRows(5);
    // InsertRows(r, n) empties n rows at r and shifts the rows below down by n, dropping any that
    // are pushed past the end.
    EXPECT_EQ(s.InsertRows(0, 1), 0); // a full store loses its last row
    EXPECT_EQ(Column(s, 0), (std::vector<std::string>{"", "r0", "r1", "r2", "r3"}));
    // Two empty rows inserted at index 2 push r1 from index 2 to index 4, and r2 and r3 fall off
    // the end.
    EXPECT_EQ(s.InsertRows(2, 2), 0);
    EXPECT_EQ(Column(s, 0), (std::vector<std::string>{"", "r0", "", "", "r1"}));
    EXPECT_EQ(s.InsertRows(4, 3), 0); // near the end only the rows that exist are emptied
    EXPECT_EQ(Column(s, 0), (std::vector<std::string>{"", "r0", "", "", ""}));

    struct Row
    {
        const char* name;
        int r, n;
    } refused[] = {{"row past the end", 5, 1},
                   {"negative row", -1, 1},
                   {"no rows", 0, 0},
                   {"n equal to rows - 1", 0, 4},
                   {"n beyond", 0, 9}};
    // All the refused calls share one store, so each of them must leave it unchanged for the next
    // call.
    CCellStore t = NamedRows(5);
    for (const auto& row : refused)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(t.InsertRows(row.r, row.n), -1);
        EXPECT_EQ(Column(t, 0), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
    }
}

TEST(CellStoreTest, MoveRowCarriesTheWholeRow)
{
    struct Row
    {
        const char* name;
        int from, to, result;
        std::vector<std::string> expected;
    } rows[] = {
        {"down", 1, 3, 0, {"r0", "r2", "r3", "r1", "r4"}},
        {"up", 4, 0, 0, {"r4", "r0", "r1", "r2", "r3"}},
        {"to itself", 3, 3, 0, {"r0", "r1", "r2", "r3", "r4"}},
        {"from outside", 5, 0, -1, {"r0", "r1", "r2", "r3", "r4"}},
        {"to outside: nothing is lost", 2, 7, -1, {"r0", "r1", "r2", "r3", "r4"}},
        {"to negative", 2, -1, -1, {"r0", "r1", "r2", "r3", "r4"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        CCellStore s = NamedRows(5);
        EXPECT_EQ(s.MoveRow(row.from, row.to), row.result);
        EXPECT_EQ(Column(s, 0), row.expected);
        // Column 1 must follow column 0, which proves the whole row moved.
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(s.GetText(r, 1), row.expected[r].substr(1));
    }
    // With two rows, a move is a swap.
    CCellStore two = NamedRows(2);
    EXPECT_EQ(two.MoveRow(0, 1), 0);
    EXPECT_EQ(Column(two, 0), (std::vector<std::string>{"r1", "r0"}));
}

TEST(CellStoreTest, ShuffleKeepsTheSetOfRowsAndStaysInItsRange)
{
    CCellStore s = NamedRows(20);
    // Start and end are both included, so 5..14 covers ten rows. The fixed seed makes the order
    // repeatable.
    s.ShuffleRows(5, 14, 12345u);
    auto col = Column(s, 0);
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(col[r], "r" + std::to_string(r));
    for (int r = 15; r < 20; ++r)
        EXPECT_EQ(col[r], "r" + std::to_string(r));
    std::vector<std::string> middle(col.begin() + 5, col.begin() + 15), expected;
    for (int r = 5; r < 15; ++r)
        expected.push_back("r" + std::to_string(r));
    EXPECT_NE(middle, expected); // this seed does move rows
    // Sorting both sides shows that the range holds the same rows, only reordered.
    std::sort(middle.begin(), middle.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(middle, expected);
    for (int r = 0; r < 20; ++r)
        EXPECT_EQ(s.GetText(r, 1), col[r].substr(1)); // rows stay whole
}

TEST(CellStoreTest, ShuffleWithNegativeArgumentsTakesAllRowsAndIgnoresBadRanges)
{
    CCellStore s = NamedRows(8);
    s.ShuffleRows(-1, -1);
    auto all = Column(s, 0);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}));

    // One negative argument is enough: the other one does not narrow the range.
    CCellStore whole = NamedRows(8);
    uint32_t seed = 1;
    // Looks for a seed whose shuffle of 0..7 moves row 7, so that a range narrowed by mistake
    // would give a different order.
    for (; seed < 100; ++seed)
    {
        whole = NamedRows(8);
        whole.ShuffleRows(0, 7, seed);
        if (Column(whole, 0)[7] != "r7") break; // a seed that moves the last row too
    }
    ASSERT_LT(seed, 100u);
    // Any negative start or end selects all rows. With the same seed, each of these must match the
    // 0..7 shuffle.
    for (auto [start, end] : {std::pair{-1, 2}, {3, -5}, {-7, 7}})
    {
        SCOPED_TRACE(testing::Message() << start << ".." << end);
        CCellStore u = NamedRows(8);
        u.ShuffleRows(start, end, seed);
        EXPECT_EQ(Column(u, 0), Column(whole, 0));
    }

    CCellStore t = NamedRows(4);
    const auto before = Column(t, 0);
    // A one-row range, a reversed range, and an end equal to or past the row count are each
    // ignored, leaving the order untouched.
    for (auto [start, end] : {std::pair{2, 2}, {3, 1}, {0, 4}, {1, 9}})
    {
        SCOPED_TRACE(testing::Message() << start << ".." << end);
        t.ShuffleRows(start, end, 1u);
        EXPECT_EQ(Column(t, 0), before);
    }
}
