// The BIOS keyboard buffer: 15 keys in the order typed, an extended key
// one of them, and a key that finds the buffer full dropped.

#include <gtest/gtest.h>

#include <vector>

#include "machine/key_buffer.h"

namespace qv {
namespace {

std::vector<int> take_all(KeyBuffer& b)
{
    std::vector<int> out;
    while (b.waiting())
        out.push_back(b.take());
    return out;
}

bool put_byte(KeyBuffer& b, uint8_t c)
{
    const uint8_t key[] = {c};
    return b.put(key);
}

TEST(KeyBuffer, HoldsFifteenKeysAndDropsWhatFindsItFull)
{
    KeyBuffer b;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(put_byte(b, static_cast<uint8_t>('a' + i)), i < 15) << i;
    EXPECT_EQ(b.keys(), 15u);
    EXPECT_EQ(b.dropped(), 5u);
    std::vector<int> expected;
    for (int i = 0; i < 15; ++i)
        expected.push_back('a' + i);
    EXPECT_EQ(take_all(b), expected);
}

TEST(KeyBuffer, AnExtendedKeyIsOneEntryTakenInTwoReads)
{
    KeyBuffer b;
    const uint8_t up[] = {0x00, 72};
    const uint8_t right[] = {0xE0, 77};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(b.put(up));
        ASSERT_TRUE(b.put(right));
    }
    ASSERT_TRUE(put_byte(b, '\r'));
    EXPECT_FALSE(b.put(up));  // the sixteenth key, of 29 bytes so far
    EXPECT_EQ(b.take(), 0x00);
    // The prefix has been taken: the key has left the buffer, so there is
    // room for one more, and its scan code comes next all the same.
    EXPECT_TRUE(put_byte(b, 'x'));
    EXPECT_FALSE(put_byte(b, 'y'));
    EXPECT_EQ(b.take(), 72);
    EXPECT_EQ(b.take(), 0xE0);
    EXPECT_EQ(b.take(), 77);
}

TEST(KeyBuffer, TakingMakesRoomAgainAndKeepsTheOrder)
{
    KeyBuffer b;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 15; ++i)
            ASSERT_TRUE(put_byte(b, static_cast<uint8_t>('a' + i)));
        ASSERT_FALSE(put_byte(b, 'z'));
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(b.take(), 'a' + i);
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(put_byte(b, static_cast<uint8_t>('A' + i)));
        ASSERT_FALSE(put_byte(b, 'z'));
        std::vector<int> rest = take_all(b);
        ASSERT_EQ(rest.size(), 15u);
        EXPECT_EQ(rest.front(), 'a' + 10);
        EXPECT_EQ(rest.back(), 'A' + 9);
    }
}

// Dropping the waiting keys leaves the scan code of a key whose prefix
// was taken: the read that wants it must not get the next key instead.
TEST(KeyBuffer, DroppingKeysKeepsAScanCodeHalfTaken)
{
    KeyBuffer b;
    const uint8_t right[] = {0, 77};
    ASSERT_TRUE(b.put(right));
    ASSERT_TRUE(put_byte(b, 'x'));
    ASSERT_TRUE(put_byte(b, 'y'));
    EXPECT_EQ(b.take(), 0);
    EXPECT_EQ(b.drop_keys(), 2u);
    EXPECT_EQ(take_all(b), std::vector<int>{77});
    EXPECT_EQ(b.drop_keys(), 0u);
    // Room for fifteen again.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(put_byte(b, 'a'));
    EXPECT_FALSE(put_byte(b, 'a'));
}

}  // namespace
}  // namespace qv
