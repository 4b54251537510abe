#include "core/TimeText.h"

#include <gtest/gtest.h>

TEST(TimeTextTest, BlanksBecomeZeros)
{
    EXPECT_EQ(FormatTime(3725), " 01:02:05");
    EXPECT_EQ(FormatTime(0), " 00:00:00");
    EXPECT_EQ(FormatTime(205), " 00:03:25");
    EXPECT_EQ(FormatTime(36000 + 59), " 10:00:59");
}
