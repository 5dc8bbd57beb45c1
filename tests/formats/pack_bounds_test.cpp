// Resource bounds of PACK unpacking: a container whose stored size is far larger than what its
// stream holds (allowed: the rest of the block is zero) yields a block of the stored size while
// the memory it touches stays near what the stream fills; a damaged stream that claims far more
// than it can inflate to ends with its inflate message without the block of that size being
// allocated; and a stored size that no block can hold ends with the allocation message before
// anything is allocated. Measured in a child
// process (peak resident memory and CPU time of the one call).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/pack.h"
#include "support/encoders/containers.h"
#include "support/sanitizer_allowance.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

constexpr int64_t TOUCHED_BOUND = 64 * MiB;
constexpr double SECONDS_BOUND = 2.0;

Bytes stream_data() {
    Bytes data(4000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    return data;
}

Block copy_block(const Bytes& bytes) {
    Block b = must_alloc(static_cast<int32_t>(bytes.size()));
    std::memcpy(b.data(), bytes.data(), bytes.size());
    return b;
}

struct Claim {
    uint32_t stored_size;
    const char* fatal;  // nullptr: the block comes back
};

// Names the case by its claim alone: printed as raw bytes, the struct's padding would make the
// test's name differ from one run to the next.
void PrintTo(const Claim& c, std::ostream* os) { *os << "stored size " << c.stored_size; }

class PackResourceBounds : public testing::TestWithParam<Claim> {};

TEST_P(PackResourceBounds, StoredSizeFarBeyondTheStream) {
    const Claim c = GetParam();
    const Bytes data = stream_data();
    const Bytes packed = pack_container(data, c.stored_size, PACK_VERSION);
    bool contents_ok = false;
    ResourceUse use = measure_in_child([&] {
        Block out = unpack_block(copy_block(packed)).value_or_raise();
        // The data, then zeros: the first bytes, and one byte in every MiB after them (reading
        // an untouched zero page costs no memory).
        bool ok = static_cast<uint32_t>(out.size()) == c.stored_size &&
                  std::memcmp(out.data(), data.data(), data.size()) == 0;
        for (int64_t i = static_cast<int64_t>(data.size()); ok && i < out.size(); i += MiB)
            ok = out.data()[i] == 0;
        ok = ok && out.data()[out.size() - 1] == 0;
        if (!ok) fatal_error("wrong contents");
    });
    ASSERT_TRUE(use.finished) << "unpacking crashed";
    if (c.fatal != nullptr) {
        EXPECT_TRUE(use.fatal);
        EXPECT_EQ(use.message, c.fatal);
    } else {
        contents_ok = !use.fatal;
        EXPECT_TRUE(contents_ok) << use.message;
    }
    EXPECT_LT(use.peak_growth, memory_bound(c.stored_size, TOUCHED_BOUND))
        << use.peak_growth / MiB << " MiB";
    EXPECT_LT(use.seconds, SECONDS_BOUND);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, PackResourceBounds,
    testing::Values(Claim{64u << 20, nullptr}, Claim{1u << 30, nullptr},
                    Claim{0x7FFFFFFFu, nullptr},
                    Claim{0x80000000u, "couldn't allocate -2147483648 bytes of memory"},
                    Claim{0xFFFFFFFFu, "couldn't allocate -1 bytes of memory"}));

struct DamagedClaim {
    const char* label;
    Bytes stream;
    const char* fatal;
};

// The stream's largest expansion (1032 to 1) is far below these claims: the block of the stored
// size is never asked for, while the message is the one inflating into it gives.
TEST(PackResourceBounds, DamagedStreamClaimingFarMoreFailsWithoutTheBlock) {
    const Bytes stream = test::zlib_compress9(stream_data());
    Bytes cut(stream.begin(), stream.end() - 100);
    Bytes bad_header = stream;
    bad_header[0] ^= 0x01;
    const std::vector<DamagedClaim> cases = {
        {"cut_off", cut, "inflate() returned -5 ((null))"},
        {"bad_header", bad_header, "inflate() returned -3 (incorrect header check)"},
    };
    for (const DamagedClaim& c : cases) {
        for (uint32_t stored : {1u << 30, 0x7FFFFFFFu}) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(stored));
            const Bytes packed = pack_container_around(c.stream, stored);
            ResourceUse use =
                measure_in_child([&] { unpack_block(copy_block(packed)).value_or_raise(); });
            ASSERT_TRUE(use.finished);
            EXPECT_TRUE(use.fatal);
            EXPECT_EQ(use.message, c.fatal);
            if (use.address_growth >= 0) {
                EXPECT_LT(use.address_growth, 256 * MiB)
                    << use.address_growth / MiB << " MiB of address space";
            }
            EXPECT_LT(use.seconds, SECONDS_BOUND);
        }
    }
}

}  // namespace
}  // namespace vh::test
