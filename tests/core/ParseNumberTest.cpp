/*
 * Tests ParseNumber on a table of texts parsed as double and on a few direct int calls. A text is
 * accepted only when the whole of it is one number with no blanks, no second sign, no nan or
 * infinity, and a value inside the given inclusive bounds.
 */
#include "core/ParseNumber.h"

#include <gtest/gtest.h>

#include <string>

TEST(ParseNumberTest, AcceptsWholeNumbersInRangeOnly)
{
    struct Row
    {
        const char* name;
        std::string text;
        bool ok;
        double value;
    };
    const Row rows[] = {
        {"plain", "12.5", true, 12.5},
        {"leading plus", "+3", true, 3},
        {"negative", "-7", true, -7},
        {"exponent", "1e2", true, 100},
        {"empty", "", false, 0},
        {"text", "abc", false, 0},
        {"trailing garbage", "12x", false, 0},
        {"trailing blank", "12 ", false, 0},
        {"leading blank", " 12", false, 0},
        {"nan", "nan", false, 0},
        {"infinity", "inf", false, 0},
        {"double sign", "+-1", false, 0},
        {"above range", "1001", false, 0},
        {"below range", "-1001", false, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The bounds -1000 and 1000 reject "1001" and "-1001", while "1e2" passes as 100.
        const auto v = ParseNumber<double>(row.text, -1000.0, 1000.0);
        // ASSERT ends the test here, so *v below is never read from an empty optional.
        ASSERT_EQ(v.has_value(), row.ok);
        if (row.ok)
        {
            EXPECT_DOUBLE_EQ(*v, row.value);
        }
    }
}

TEST(ParseNumberTest, IntegersRefuseFractionsAndOverflow)
{
    EXPECT_EQ(ParseNumber<int>("42"), 42);
    EXPECT_FALSE(ParseNumber<int>("4.2"));
    // 99999999999 is beyond a 32-bit int, so overflow must give no value rather than a wrapped
    // one.
    EXPECT_FALSE(ParseNumber<int>("99999999999"));
    // The bounds are inclusive: 255 at the upper bound passes and 300 fails.
    EXPECT_FALSE(ParseNumber<int>("300", 0, 255));
    EXPECT_EQ(ParseNumber<int>("255", 0, 255), 255);
}
