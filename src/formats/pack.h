// PACK containers: one block of data compressed with zlib at level 9 behind a 10-byte header
// (the layout is documented in pack.cpp), and the check that lets an existing container stand
// for a new compression of the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/block.h"
#include "core/result.h"
#include "formats/byte_reader.h"

namespace vh {

constexpr int PACK_HEADER_SIZE = 10;
constexpr int PACK_VERSION = 10;

// The two sizes of a packed block, which the line "%d bytes compressed to %d\n" gives: the
// unpacked size in the container's header and the length of its zlib stream.
struct PackSizes {
    int32_t unpacked = 0;
    int32_t stream = 0;
};

// What pack_block returns: the container (its size is the container's) and its sizes.
struct PackedBlock {
    Block container;
    PackSizes sizes;
};

// Packs the block at zlib level 9 into a PACK container. Consumes the block. Fails with zlib's
// message ("deflate() returned %d (%s)") or the allocation message.
Result<PackedBlock> pack_block(Block&& block);

// The sizes of a container of at least PACK_HEADER_SIZE bytes, as pack_block returns them for
// the containers it makes.
PackSizes pack_sizes(std::span<const uint8_t> container);

// What a PACK container's header says and what its stream gives.
struct Unpacked {
    Block data;            // the unpacked block, of the header's unpacked size
    int64_t inflated = 0;  // the bytes the stream filled; the rest of the block is zero
};

// Unpacking a whole PACK container comes in two forms, one operation with the same checks and
// messages: the first consumes the block it is given, the second reads bytes that stay the
// caller's and tells also how much of the block the stream filled. The result's size is the
// header's unpacked size (bytes past the stream's data stay zero and are never written). A
// container shorter than the header fails with "PACK container of %d bytes is shorter than its
// 10-byte header"; a stream that does not inflate into the stored size with "inflate() returned
// %d (%s)"; an unpacked size of 2^31 or more with "couldn't allocate %d bytes of memory" (the
// size read as signed). An unpacked size beyond what the stream can inflate to (deflate's
// largest expansion, 1032 to 1) is proven before it is allocated: the stream is inflated into a
// block of that bound first, and the block of the unpacked size (zero past what the stream
// filled) is taken only once the stream has ended without error.
Result<Block> unpack_block(Block&& block);
Result<Unpacked> unpack_block(std::span<const uint8_t> container);

// What a PACK container's stream fills, without the zeros its unpacked size adds after them: `data` holds
// the bytes the stream gave, and the unpacked block is those bytes followed by zeros up to
// `size`, the unpacked size its header gives.
struct Inflated {
    Block data;
    int32_t size = 0;
};

// Unpacks as unpack_block does, with its checks and failures in the same order, but keeps only
// what the stream fills: an unpacked size the stream does not fill takes no memory beyond the stream's
// own output (while inflating, at most what deflate's largest expansion of the stream allows).
Result<Inflated> inflate_container(std::span<const uint8_t> container);

// The unpacked block of `inflated`: its data, then zeros up to its size (the data block itself
// where the stream filled it). Fails with the allocation message.
Result<Block> zero_extended(Inflated&& inflated);

// Input and output pieces of the streaming forms below.
constexpr size_t PACK_PIECE = 64 * 1024;

// Unpacks the container of `size` bytes that `read` reads (offsets from the container's start),
// as unpack_block unpacks it whole: the same checks in the same order and the same failures
// (the allocation message for an unpacked size of 2^31 or more, zlib's for the stream), and the
// same bytes, which go to `write` in order a piece at a time, the zeros past what the stream
// fills included. Nothing of the unpacked size is held: the memory is two pieces and zlib's state,
// whatever the header says. Returns the unpacked size. `write` may be empty (the container
// is only proven), and may raise, which ends the unpacking with that failure; bytes handed to it
// before a failure of the stream are not taken back, so a caller that must not show a partial
// result proves the container first. `piece` sizes the reads and the writes.
Result<int64_t> unpack_to(uint64_t size, const ByteReader& read,
                          const std::function<void(std::span<const uint8_t>)>& write,
                          size_t piece = PACK_PIECE);

// The header fields of a container of at least PACK_HEADER_SIZE bytes: the unpacked size (what
// the container claims to hold, unchecked) and the version.
uint32_t pack_unpacked_size(std::span<const uint8_t> container);
int pack_version(std::span<const uint8_t> container);

// The largest container pack_block can make of `size` bytes (the room it allocates).
int64_t pack_bound(int32_t size);

// What pack_holds holds besides its two inputs while it runs: its window of inflated bytes and
// zlib's inflate state, rounded up.
constexpr int64_t PACK_CHECK_BYTES = 128 * 1024;

// True when `container` can be written in place of pack_block(data): its header is the one
// pack_block writes for `data` ("PACK", the size of `data`, version 10), its zlib stream
// declares compression level 9 (FLEVEL 3), and the stream inflates without error, its Adler-32
// check matching, to exactly the bytes of `data`, ending at the container's last byte. The
// stream may come from any deflate implementation. It is inflated a window at a time and
// compared as it comes, so nothing of the header's unpacked size is allocated, and a
// difference stops it at once. Prints nothing and never fails: every failure, memory
// included, answers false.
bool pack_holds(std::span<const uint8_t> container, std::span<const uint8_t> data);

// The largest unpacked size vhpack can hold (a block's size is signed 32-bit); a container whose
// header gives more cannot be unpacked by it.
constexpr int64_t PACK_UNPACKED_MAX = 0x7FFFFFFF;

// What a PACK container's zlib stream gives when inflated a window at a time: nothing of the
// unpacked size its header gives is allocated, so any size costs only the stream's own work.
struct PackStream {
    bool ended = false;          // the stream ended, its Adler-32 check matching
    bool cut_short = false;      // not ended: its data ran out before the stream's end
    bool out_of_memory = false;  // not ended: zlib could not have the memory it needed
    int64_t inflated = 0;        // the bytes it gave, up to where it ended or failed
    int64_t end = 0;       // ended: the container's bytes up to the stream's end, header included
    uint32_t adler32 = 0;  // ended: the check value the stream carries (and matched)
};

// Inflates the stream of `container` (which begins with "PACK") and tells what it gives; fails
// where vhpack's unpacking fails, its value still telling what the stream gave. The failures,
// in the order they are found: a container shorter than its header ("PACK container of %d
// bytes is shorter than its 10-byte header"), the stream failing ("inflate() returned %d (%s)",
// with zlib's text or, where zlib gives none, the code's meaning: "the stream ends before its
// end"), an unpacked size above PACK_UNPACKED_MAX ("%s claims %u bytes, more than vhpack can
// hold; its stream holds %lld", `subject` naming the container), a stream that gives more than
// the unpacked size ("inflate() returned -5 (the stream holds %lld bytes, more than the %u its
// header claims)"). A stream that gives less is no failure: vhpack zero-fills the rest.
Result<PackStream> read_pack_stream(std::span<const uint8_t> container, const std::string& subject);

// One zlib inflate state for the streams of many containers, set up once and reset for each, so
// that checking many small containers costs no setup each (an archive's packed members).
class PackInflater {
public:
    PackInflater();
    ~PackInflater();
    PackInflater(const PackInflater&) = delete;
    PackInflater& operator=(const PackInflater&) = delete;

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// read_pack_stream over a container of `size` bytes that `read` reads (offsets from the
// container's start), a piece at a time, with `inflater`'s state: the same checks, failures and
// value, and nothing of the container's size held.
Result<PackStream> read_pack_stream(uint64_t size, const ByteReader& read,
                                    const std::string& subject, PackInflater& inflater,
                                    size_t piece = PACK_PIECE);

}  // namespace vh
