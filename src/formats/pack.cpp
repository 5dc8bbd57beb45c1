// PACK containers: one block of data compressed with zlib behind a 10-byte header.
//
// Layout (integers big-endian):
//
//   offset  size  field
//   0       4     magic "PACK", no terminator
//   4       4     unpacked size in bytes, unsigned
//   8       2     format version, written as 10, not examined on unpacking
//   10      rest  one zlib stream (zlib wrapper, deflate data, Adler-32 trailer)
//
// The stream is zlib's level 9 with its standard parameters (15-bit window, memory level 8,
// default strategy), so a container holds exactly what compress2(..., 9) gives for the same
// bytes. Both directions work over whole blocks in one zlib call with Z_FINISH: the output is
// allocated once, there is no streaming loop and nothing is copied.
//
// The callers test the magic; unpacking trusts nothing else in the header: the stored size
// only sizes the zero-filled output block, and inflate never writes past it.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/pack.h"
#include "formats/zlib_stream.h"

namespace vh {

namespace {

constexpr char PACK_MAGIC[] = "PACK";
constexpr size_t PACK_MAGIC_SIZE = 4;
constexpr size_t PACK_SIZE_OFFSET = 4;
constexpr size_t PACK_VERSION_OFFSET = 8;
constexpr int PACK_LEVEL = 9;

}  // namespace

bool is_pack_block(std::span<const uint8_t> bytes) {
    return bytes.size() >= PACK_MAGIC_SIZE &&
           std::memcmp(bytes.data(), PACK_MAGIC, PACK_MAGIC_SIZE) == 0;
}

Block pack_block(Block&& block) {
    Block input = std::move(block);
    const int32_t input_size = input.size();

    z_stream stream = zlib_stream();
    int result = deflateInit(&stream, PACK_LEVEL);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);

    // Room for the container: the input, one byte per started thousand, 12 bytes of deflate
    // overhead and the header. zlib's own deflateBound is taken when it is larger: it is exact
    // for the stream just set up, so the single Z_FINISH call always completes, whatever the
    // data and whatever zlib version is linked. A bound past what a block can hold is cut to
    // the largest block; only data that does not compress can then fail, with deflate's message.
    const uint64_t s = static_cast<uint64_t>(input_size);
    uint64_t room = s + (s + 999) / 1000 + 12 + PACK_HEADER_SIZE;
    room = std::max<uint64_t>(room, deflateBound(&stream, static_cast<uLong>(s)) + PACK_HEADER_SIZE);
    room = std::min<uint64_t>(room, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()));
    Block output = must_alloc(static_cast<int32_t>(room));

    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input_size);
    stream.next_out = output.data() + PACK_HEADER_SIZE;
    stream.avail_out = static_cast<uInt>(room - PACK_HEADER_SIZE);
    result = deflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END) fatal_error("deflate() returned %d (%s)", result, zlib_message(stream));
    const int32_t stream_size = static_cast<int32_t>(stream.total_out);
    result = guard.finish();
    if (result != Z_OK) fatal_error("deflateEnd() returned %d (%s)", result, zlib_message(stream));

    emit(format_string("%d bytes compressed to %d\n", input_size, stream_size));
    std::memcpy(output.data(), PACK_MAGIC, PACK_MAGIC_SIZE);
    put_u32_be(static_cast<uint32_t>(input_size), output.data() + PACK_SIZE_OFFSET);
    put_u16_be(PACK_VERSION, output.data() + PACK_VERSION_OFFSET);
    output.shrink_to(stream_size + PACK_HEADER_SIZE);
    input.reset();
    return output;
}

Block unpack_block(Block&& block) {
    Block input = std::move(block);
    // Callers only hand over blocks that begin with "PACK", but such a block may still be too
    // short to hold the rest of the header; that is a broken container, not a zlib error.
    if (input.size() < PACK_HEADER_SIZE)
        fatal_error("PACK container of %d bytes is shorter than its 10-byte header", input.size());

    z_stream stream = zlib_stream();
    // The stored size is unsigned 32-bit, a block's size signed 32-bit: a stored size above
    // INT32_MAX arrives at must_alloc as the negative number and ends the run with
    // "couldn't allocate %d bytes of memory" showing that number. The block comes zero-filled
    // from calloc and is only written where the stream has data.
    const int32_t unpacked_size = get_i32(input.data() + PACK_SIZE_OFFSET);
    Block output = must_alloc(unpacked_size);

    int result = inflateInit(&stream);
    if (result != Z_OK) fatal_error("inflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, inflateEnd);

    stream.next_in = input.data() + PACK_HEADER_SIZE;
    stream.avail_in = static_cast<uInt>(input.size() - PACK_HEADER_SIZE);
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(unpacked_size);
    result = inflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END) fatal_error("inflate() returned %d (%s)", result, zlib_message(stream));
    result = guard.finish();
    if (result != Z_OK) fatal_error("inflateEnd() returned %d (%s)", result, zlib_message(stream));

    input.reset();
    return output;
}

}  // namespace vh
