// The picture pool: blocks let go come back warm, idle blocks stay within the room the
// cache leaves, and blocks of a size no longer in use go first.
#include <gtest/gtest.h>
#include <cstring>
#include "cache/PicturePool.h"

namespace {
using moxrt::cache::PicturePool;
constexpr std::size_t kBlock = 64 * 1024;

TEST(PicturePool, ABlockLetGoIsTheNextOneOfItsSize) {
    PicturePool pool([] { return std::uint64_t{1} << 30; });
    std::uint8_t* first = pool.Take(kBlock);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 0);  // fresh memory is zeroed
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first) % 64, 0u);
    std::memset(first, 7, kBlock);
    pool.Give(first, kBlock);
    std::uint8_t* other = pool.Take(2 * kBlock);  // another size: fresh
    std::uint8_t* again = pool.Take(kBlock);
    EXPECT_EQ(again, first);
    EXPECT_EQ(pool.Statistics().reused, 1u);
    EXPECT_EQ(pool.Statistics().fresh, 2u);
    pool.Give(other, 2 * kBlock);
    pool.Give(again, kBlock);
    EXPECT_EQ(pool.Statistics().idleBytes, 3 * kBlock);
}

TEST(PicturePool, IdleBlocksStayWithinTheRoomLeft) {
    std::uint64_t room = 3 * kBlock;
    PicturePool pool([&room] { return room; });
    std::uint8_t* blocks[4];
    for (auto*& b : blocks) b = pool.Take(kBlock);
    for (auto* b : blocks) pool.Give(b, kBlock);
    EXPECT_EQ(pool.Statistics().idleBytes, 3 * kBlock);  // the fourth went back to the system
    EXPECT_EQ(pool.Statistics().released, 1u);
    // A block of the size in use returns while the room is taken by an older size: the
    // older size goes.
    std::uint8_t* wide = pool.Take(2 * kBlock);
    pool.Give(wide, 2 * kBlock);
    EXPECT_EQ(pool.Statistics().idleBytes, 3 * kBlock);
    EXPECT_EQ(pool.Take(2 * kBlock), wide);
    pool.Give(wide, 2 * kBlock);
    room = kBlock;  // the cache took the room: trimming to it keeps at most that
    pool.Trim(room);
    EXPECT_LE(pool.Statistics().idleBytes, kBlock);
}

}  // namespace
