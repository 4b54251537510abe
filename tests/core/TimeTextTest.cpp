/*
 * FormatTime writes a blank, then hours, minutes and seconds of at least two digits each. Hours
 * grow past two digits as needed, and negative counts show as zero.
 */
#include "core/TimeText.h"

#include <gtest/gtest.h>

TEST(TimeTextTest, BlanksBecomeZeros)
{
    // 3725 seconds is 1 hour (3600), 2 minutes (120) and 5 seconds.
    EXPECT_EQ(FormatTime(3725), " 01:02:05");
    EXPECT_EQ(FormatTime(0), " 00:00:00");
    EXPECT_EQ(FormatTime(205), " 00:03:25");
    EXPECT_EQ(FormatTime(36000 + 59), " 10:00:59");
}

TEST(TimeTextTest, HundredsOfHoursKeepTwoDigitMinutesAndSeconds)
{
    EXPECT_EQ(FormatTime(120 * 3600 + 4 * 60 + 12), " 120:04:12");
    EXPECT_EQ(FormatTime(99 * 3600 + 59 * 60 + 59), " 99:59:59");
    EXPECT_EQ(FormatTime(3149LL * 3600 + 7), " 3149:00:07");
    EXPECT_EQ(FormatTime(-5), " 00:00:00");
}
