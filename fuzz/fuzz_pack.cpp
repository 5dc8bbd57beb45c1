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

    // The same container read a piece at a time (pieces of a size the input chooses), as an
    // archive member on disk is: the bytes and the failure of unpacking it whole, and the stream
    // check of the container in memory, with one inflate state kept from run to run.
    if (!huge) {
        const ByteReader read = memory_reader({data, size}, "read past the end");
        const size_t piece = claimed > (1u << 20) ? PACK_PIECE : 1 + size % 4093;
        int64_t at = 0;
        bool same = true;
        const Result<int64_t> pieces = unpack_to(
            size, read,
            [&](std::span<const uint8_t> p) {
                same = same && out.valid() && at + static_cast<int64_t>(p.size()) <= out.size() &&
                       std::memcmp(out.data() + at, p.data(), p.size()) == 0;
                at += static_cast<int64_t>(p.size());
            },
            piece);
        const Result<Unpacked> whole = unpack_block(std::span<const uint8_t>(data, size));
        FUZZ_CHECK(pieces.ok() == whole.ok());
        FUZZ_CHECK(pieces.ok() || pieces.failure().text() == whole.failure().text());
        FUZZ_CHECK(!pieces.ok() || (same && at == out.size()));

        static PackInflater inflater;
        const Result<PackStream> memory = read_pack_stream({data, size}, "PACK container");
        const Result<PackStream> streamed =
            read_pack_stream(size, read, "PACK container", inflater, piece);
        FUZZ_CHECK(memory.ok() == streamed.ok());
        FUZZ_CHECK(memory.ok() || memory.failure().text() == streamed.failure().text());
        FUZZ_CHECK(memory->inflated == streamed->inflated && memory->end == streamed->end &&
                   memory->ended == streamed->ended && memory->adler32 == streamed->adler32);
    }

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
