/*
 * Tests CpuSpeedCache::Figure, which returns a figure kept in a cache file under a machine key and
 * calls the given measuring function only when no usable figure for that key is kept. Each test
 * counts the calls of its measuring function, so a kept figure and a fresh measurement can be told
 * apart. The table test also shows that a read which had to measure leaves the file holding this
 * key's figure. MachineKey is checked only for its shape.
 */
#include "app/CpuSpeedCache.h"
#include "TempDir.h"
#include "desktop/TextFile.h"

#include <gtest/gtest.h>

// A start reads the figure kept for this machine; anything else is measured (once) again.
TEST(CpuSpeedCacheTest, KeptFigureIsUsedOnlyForTheSameMachine)
{
    struct Row
    {
        const char* name;
        // nullptr writes no file at all, which differs from the "empty file" row that writes one
        // with no text.
        const char* fileText; // nullptr: no file
        int expected;
        // How many times the first read must measure; the second read must never measure.
        int measurements;
    };
    const Row rows[] = {
        {"no file yet", nullptr, 777, 1},
        {"kept for this machine", "KEY\n1234\n", 1234, 0},
        {"kept without a line end", "KEY\n1234", 1234, 0},
        {"written on another processor", "OTHER\n1234\n", 777, 1},
        {"figure not a number", "KEY\nfast\n", 777, 1},
        {"figure zero", "KEY\n0\n", 777, 1},
        {"figure out of range", "KEY\n99999999999\n", 777, 1},
        {"key only", "KEY", 777, 1},
        {"empty file", "", 777, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        CTempDir dir;
        const std::string file = dir.File("cache/cpu-speed");
        if (row.fileText)
        {
            ASSERT_TRUE(WriteTextFileAtomically(file, row.fileText));
        }
        int measured = 0;
        // Counts its calls and returns 777, which no kept figure in the table holds, so the
        // returned value shows where it came from.
        const auto measure = [&]
        {
            ++measured;
            return 777;
        };
        EXPECT_EQ(CpuSpeedCache::Figure(file, "KEY", measure), row.expected);
        EXPECT_EQ(measured, row.measurements);
        // Whatever was there, the next start finds this machine's figure without measuring.
        measured = 0;
        EXPECT_EQ(CpuSpeedCache::Figure(file, "KEY", measure), row.expected);
        EXPECT_EQ(measured, 0);
    }
}

TEST(CpuSpeedCacheTest, UnwritableCacheStillGivesTheMeasuredFigure)
{
    CTempDir dir;
    // A plain file named "blocker" means "blocker/cpu-speed" can have no parent folder, so nothing
    // can ever be kept there.
    ASSERT_TRUE(WriteTextFileAtomically(dir.File("blocker"), "a file, not a folder"));
    int measured = 0;
    const auto measure = [&]
    {
        ++measured;
        return 321;
    };
    EXPECT_EQ(CpuSpeedCache::Figure(dir.File("blocker/cpu-speed"), "KEY", measure), 321);
    EXPECT_EQ(CpuSpeedCache::Figure(dir.File("blocker/cpu-speed"), "KEY", measure), 321);
    // Two calls and two measurements: with no figure kept, each call measures again and still
    // returns the measured 321.
    EXPECT_EQ(measured, 2);
}

TEST(CpuSpeedCacheTest, MachineKeyNamesTheCoreCount)
{
    const std::string key = CpuSpeedCache::MachineKey();
    // The key must be a single non-empty line, so it fits the key line of the cache file, and must
    // hold " x" somewhere.
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key.find('\n'), std::string::npos);
    EXPECT_NE(key.rfind(" x"), std::string::npos);
}
