// Fuzz target: PACK containers. The input is unpacked as a container (as the loaders unpack a
// file or archive member that begins with "PACK") and checked as the container of an old map
// image against what it unpacks to, then packed and unpacked again, which must give back
// exactly the input.
#include <cstring>
#include <utility>

#include "core/byte_order.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "fuzz_common.h"

namespace {

vh::Block copy_block(const uint8_t* data, size_t size) {
    vh::Block block = vh::must_alloc(static_cast<int32_t>(size));
    if (size > 0) std::memcpy(block.data(), data, size);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vh;
    if (size > (1u << 24)) return -1;

    // The input as a container: either its block (of the stored size) or a fatal error.
    // Claims of 16 MiB up to the 32-bit limit are skipped: they only make every run slow (the
    // block is allocated whole), and the resource-bound tests cover them. Larger claims, which
    // a signed 32-bit size cannot hold, are kept.
    uint32_t claimed = size >= PACK_HEADER_SIZE ? get_u32_be(data + 4) : 0;
    bool huge = claimed > (16u << 20) && claimed <= 0x7FFFFFFFu;
    Block out;
    if (!huge)
        fuzz::run_guarded([&] {
            out = unpack_block(copy_block(data, size)).value_or_raise();
            FUZZ_CHECK(out.valid());
            FUZZ_CHECK(size >= PACK_HEADER_SIZE);
            FUZZ_CHECK(static_cast<uint32_t>(out.size()) == get_u32_be(data + 4));
        });

    // The input as an old map image's container: the check never raises, and a container that
    // holds the bytes it unpacks to holds no others.
    const std::span<const uint8_t> input(data, size);
    if (out.valid() && pack_holds(input, out.bytes()) && out.size() > 0) {
        out.data()[out.size() - 1] ^= 1;
        FUZZ_CHECK(!pack_holds(input, out.bytes()));
    }

    // The input as data: the round trip is exact and never fails.
    bool ok = fuzz::run_guarded([&] {
        PackedBlock result = pack_block(copy_block(data, size)).value_or_raise();
        Block packed = std::move(result.container);
        FUZZ_CHECK(result.sizes.unpacked == static_cast<int32_t>(size));
        FUZZ_CHECK(result.sizes.stream == packed.size() - PACK_HEADER_SIZE);
        FUZZ_CHECK(sniff(packed.bytes()) == FileKind::pack_container);
        FUZZ_CHECK(packed.size() > PACK_HEADER_SIZE);
        FUZZ_CHECK(get_u32_be(packed.data() + 4) == size);
        FUZZ_CHECK(pack_holds(packed.bytes(), input));
        Block back = unpack_block(std::move(packed)).value_or_raise();
        FUZZ_CHECK(static_cast<size_t>(back.size()) == size);
        FUZZ_CHECK(size == 0 || std::memcmp(back.data(), data, size) == 0);
    });
    FUZZ_CHECK(ok);
    return 0;
}
