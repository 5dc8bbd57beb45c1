// must_alloc and Block ownership; emit, report and fatal_error formatting.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/block.h"
#include "core/messages.h"

namespace vh {
namespace {

// Validity is separate from size: a zero-byte block is valid until it is freed, so empty and
// released stay distinguishable.
TEST(Memory, BlocksAreZeroFilledAndZeroBytesIsAValidBlock) {
    Block b = must_alloc(64);
    ASSERT_TRUE(b.valid());
    EXPECT_EQ(b.size(), 64);
    for (uint8_t byte : b.bytes()) EXPECT_EQ(byte, 0);
    Block empty = must_alloc(0);
    EXPECT_TRUE(empty.valid());
    EXPECT_EQ(empty.size(), 0);
    free_block(empty);
    EXPECT_FALSE(empty.valid());
    free_block(empty);  // releasing none does nothing
}

TEST(Memory, NegativeAndImpossibleSizesRaiseTheAllocationMessage) {
    try {
        must_alloc(-5);
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "couldn't allocate -5 bytes of memory");
    }
}

TEST(Memory, SizesPastABlocksRangeRaiseTheAllocationMessageWithTheWholeSize) {
    // Sizes are computed in 64 bits and reach must_alloc uncut: each is refused with its own
    // value, never with what 32 bits would make of it.
    const struct {
        // Cut to 32 bits, 2^32 + 5 would become 5 and -(2^33) would become 0, both sizes that
        // must_alloc would grant.
        int64_t size;
        const char* message;
    } cases[] = {
        {int64_t{1} << 31, "couldn't allocate 2147483648 bytes of memory"},
        {(int64_t{1} << 32) + 5, "couldn't allocate 4294967301 bytes of memory"},
        {-(int64_t{1} << 33), "couldn't allocate -8589934592 bytes of memory"},
    };
    for (const auto& c : cases) {
        try {
            must_alloc(c.size);
            // ADD_FAILURE records the failure and goes on, so the remaining sizes are still tried;
            // FAIL would leave the test.
            ADD_FAILURE() << c.size;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), c.message);
        }
        try {
            block_size(c.size);
            ADD_FAILURE() << c.size;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), c.message);
        }
    }
    // 2^31 - 1 is the largest size accepted, one below the first refused case.
    EXPECT_EQ(block_size(0x7FFFFFFF), 0x7FFFFFFF);
}

TEST(Memory, MovingTransfersOwnershipAndShrinkNeverGrows) {
    Block a = must_alloc(10);
    // The address is kept from before the move to show that b takes over the same memory rather
    // than a copy.
    uint8_t* p = a.data();
    Block b = std::move(a);
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.data(), p);
    b.shrink_to(4);
    EXPECT_EQ(b.size(), 4);
    // Asking for 9 leaves the size at 4, although the block began with 10 bytes.
    b.shrink_to(9);
    EXPECT_EQ(b.size(), 4);
}

TEST(Messages, PercentInAnInsertedNameIsPrintedAsIs) {
    OutputCapture capture;
    report("file '%s' size %d bytes\n", "100%d.map", 7);
    EXPECT_EQ(capture.text(), "file '100%d.map' size 7 bytes\n");
    try {
        // If the finished text were used as a format again, its %s and %n would look for arguments
        // that were never passed.
        fatal_error("couldn't open file '%s' for writing", "%s%n");
        FAIL();
    } catch (const FatalError& e) {
        EXPECT_EQ(e.text(), "couldn't open file '%s%n' for writing");
    }
}

TEST(Messages, LongMessagesAreNotCut) {
    std::string name(5000, 'n');
    OutputCapture capture;
    report("<%s>", name.c_str());
    EXPECT_EQ(capture.text(), "<" + name + ">");
}

TEST(Messages, CapturesNestAndRestore) {
    OutputCapture outer;
    emit("a");
    {
        // While inner lives it alone receives the output; the end of its scope hands emit back to
        // outer, which therefore never sees "b".
        OutputCapture inner;
        emit("b");
        EXPECT_EQ(inner.text(), "b");
    }
    emit("c");
    EXPECT_EQ(outer.text(), "ac");
}

}  // namespace
}  // namespace vh
