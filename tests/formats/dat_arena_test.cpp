// The load arena: zero-filled, aligned pieces that never overlap, across chunk boundaries and
// pieces large enough for a block of their own; a release that leaves nothing; must_alloc's
// message for a negative size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/messages.h"
#include "formats/dat_arena.h"

namespace vh {
namespace {

struct Piece {
    uint8_t* data;
    int32_t size;
    uint8_t mark;
};

// Takes pieces of the given sizes (several MiB in all, so that the chunks grow and some pieces
// get blocks of their own), checks each is zero and aligned, marks it, then checks that no
// later piece wrote over an earlier one.
void fill_and_check(Arena& arena) {
    const std::vector<int32_t> sizes = {0, 1, 7, 16, 3, 160, 4000, 17000, 5, 70000, 2, 300000, 12};
    const std::vector<size_t> alignments = {1, 2, 4, 8, 16};
    std::vector<Piece> pieces;
    for (int round = 0; round < 40; ++round) {
        for (size_t i = 0; i < sizes.size(); ++i) {
            const size_t alignment = alignments[(i + static_cast<size_t>(round)) % alignments.size()];
            uint8_t* p = arena.allocate(sizes[i], alignment);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << sizes[i];
            ASSERT_TRUE(std::all_of(p, p + sizes[i], [](uint8_t b) { return b == 0; })) << sizes[i];
            const auto mark = static_cast<uint8_t>(1 + pieces.size() % 255);
            std::fill(p, p + sizes[i], mark);
            pieces.push_back({p, sizes[i], mark});
        }
    }
    for (const Piece& piece : pieces) {
        ASSERT_TRUE(std::all_of(piece.data, piece.data + piece.size, [&](uint8_t b) { return b == piece.mark; }))
            << piece.size;
    }
}

TEST(Arena, PiecesAreZeroAlignedAndApartAcrossChunks) {
    Arena arena;
    EXPECT_TRUE(arena.empty());
    fill_and_check(arena);
    EXPECT_FALSE(arena.empty());
    arena.release();
    EXPECT_TRUE(arena.empty());
    // After a release the arena starts over, with fresh zero bytes.
    fill_and_check(arena);

    ArenaBlock none;
    EXPECT_FALSE(none.valid());
    ArenaBlock empty = arena.allocate_block(0);
    EXPECT_TRUE(empty.valid());
    EXPECT_EQ(empty.size(), 0);
}

TEST(Arena, NegativeSizeRaisesTheAllocationMessage) {
    Arena arena;
    try {
        arena.allocate(-5);
        FAIL() << "no fatal error";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "couldn't allocate -5 bytes of memory");
    }
    EXPECT_TRUE(arena.empty());
}

}  // namespace
}  // namespace vh
