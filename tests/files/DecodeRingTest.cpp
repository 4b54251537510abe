/*
 * Tests CDecodeRing, a byte ring that takes raw bytes or 16-bit frames and returns them in order;
 * the tests show the write position wrapping at 131068 and pushes refused whole when they would
 * reach unread bytes.
 */
#include "files/DecodeRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(DecodeRingTest, WrapsAndKeepsOrder)
{
    CDecodeRing ring;
    std::vector<uint8_t> in(100000), out(100000);
    std::iota(in.begin(), in.end(), 0);
    ASSERT_TRUE(ring.PushBytes(in.data(), 100000));
    EXPECT_EQ(ring.Pull(out.data(), 90000), 90000u);
    // The write position stands at 100000, so this push wraps; 10000 unread bytes plus 100000
    // gives 110000.
    ASSERT_TRUE(ring.PushBytes(in.data(), 100000)); // wraps at 131068
    EXPECT_EQ(ring.Used(), 110000u);
    std::vector<uint8_t> rest(110000);
    EXPECT_EQ(ring.Pull(rest.data(), 110000), 110000u);
    EXPECT_EQ(rest[10000], in[0]);
    EXPECT_EQ(rest[109999], in[99999]);
    EXPECT_EQ(ring.Pull(rest.data(), 4), 0u);
}

TEST(DecodeRingTest, APushNeverOverwritesUnreadBytes)
{
    CDecodeRing ring;
    std::vector<int16_t> left(16000, 1), right(16000, 2);
    EXPECT_EQ(ring.PushFrames(left.data(), right.data(), 16000), 16000u);
    EXPECT_EQ(ring.PushFrames(left.data(), right.data(), 16000), 16000u);
    // Two pushes of 16000 frames × 4 bytes fill 128000 bytes; 1000 more frames would need another
    // 4000.
    EXPECT_EQ(ring.PushFrames(left.data(), right.data(), 1000), 0u); // would reach unread data
    EXPECT_EQ(ring.Used(), 128000u);
    EXPECT_EQ(ring.PushFrames(left.data(), right.data(), 32767), 0u); // 4n > 131064
    std::vector<uint8_t> tooMuch(131068);
    EXPECT_FALSE(ring.PushBytes(tooMuch.data(), 131068));
    EXPECT_EQ(ring.Pull(tooMuch.data(), 131068), 0u); // n beyond 131067
}

TEST(DecodeRingTest, MonoFramesAreStoredTwice)
{
    CDecodeRing ring;
    int16_t mono[2] = {7, -7};
    // With no right channel each mono sample is stored as both halves of its frame.
    ASSERT_EQ(ring.PushFrames(mono, nullptr, 2), 2u);
    int16_t out[4];
    ASSERT_EQ(ring.Pull(out, 8), 8u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(out[3], -7);
}
