/*
 * Tests a fixed-length vector of doubles that carries a scale. Value returns the stored number
 * divided by the scale, RawValue returns the stored number itself, and indices outside 0 to Count
 * - 1 are ignored on write and read as 0. The vector also has a lock whose Lock can give up after
 * a time limit.
 */
#include "display/SignalVector.h"

#include <gtest/gtest.h>

#include <thread>

TEST(SignalVectorTest, ValueDividesByScaleAndGuardsRangeAndZeroScale)
{
    // Four values start at 1.0 with a scale of 2, so the unwritten Value(0) reads 0.5.
    CSignalVector v(4, 2.0, 1.0);
    v.SetValue(1, 10.0);
    v.SetValue(4, 99.0);  // outside: ignored
    v.SetValue(-1, 99.0); // outside: ignored
    EXPECT_DOUBLE_EQ(v.Value(0), 0.5);
    EXPECT_DOUBLE_EQ(v.Value(1), 5.0);
    EXPECT_DOUBLE_EQ(v.RawValue(1), 10.0);
    EXPECT_DOUBLE_EQ(v.Value(4), 0.0);
    EXPECT_DOUBLE_EQ(v.Value(-3), 0.0);
    v.SetScale(0.0);
    EXPECT_DOUBLE_EQ(v.Value(1), CSignalVector::kNoScaleValue);
    EXPECT_DOUBLE_EQ(v.Value(7), 0.0); // the range check comes first
}

TEST(SignalVectorTest, CopyFromTakesCountValuesAndScaleAndIgnoresItself)
{
    CSignalVector small(2, 1.0, 0.0);
    CSignalVector big(5, 4.0, 3.0);
    big.SetValue(4, 8.0);
    // CopyFrom resizes the target to the source's count and takes the source's scale.
    small.CopyFrom(big);
    ASSERT_EQ(small.Count(), 5);
    EXPECT_DOUBLE_EQ(small.Scale(), 4.0);
    EXPECT_DOUBLE_EQ(small.RawValue(0), 3.0);
    EXPECT_DOUBLE_EQ(small.Value(4), 2.0);

    // Copying from itself changes nothing.
    small.CopyFrom(small);
    EXPECT_EQ(small.Count(), 5);
    EXPECT_DOUBLE_EQ(small.RawValue(4), 8.0);

    CSignalVector copy(big);
    EXPECT_EQ(copy.Count(), 5);
    EXPECT_DOUBLE_EQ(copy.Value(4), 2.0);
}

TEST(SignalVectorTest, LockWithTimeLimitFailsWhileHeld)
{
    CSignalVector v(1, 1.0, 0.0);
    ASSERT_TRUE(v.Lock());
    bool other = true;
    // The lock is tried from another thread with a limit of 20, which fails while this thread
    // holds it.
    std::thread t([&] { other = v.Lock(20); });
    t.join();
    EXPECT_FALSE(other);
    v.Unlock();
    EXPECT_TRUE(v.Lock(20));
    v.Unlock();
}
