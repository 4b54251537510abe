/*
 * Checks that a skin button reports the id it was built with.
 */
#include "display/ui/SkinButton.h"

#include <gtest/gtest.h>

TEST(SkinButtonTest, Placeholder)
{
    CSkinButton b(nullptr, 1, "X", Qt::black, nullptr, 1);
    EXPECT_EQ(b.Id(), 1);
}
