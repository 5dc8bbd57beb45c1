// The writer of indexed 8-bit PNG files (map images turned back into pictures) and the chunk
// writers it shares with the RGB writer (png_rgb.cpp). The file layout is documented in
// png_read.cpp.
//
// The file: an indexed 8-bit picture (colour type 3, depth 8, no interlace), a PLTE of all 256
// entries, one IDAT chunk and IEND. Every row uses filter type 0 (none): palette indexes are
// names of colours, not amounts, so the differences other filters store only scramble the flat
// regions and repeated dithering that deflate finds in map pictures as they are. The stream is
// zlib's, with its standard window and memory, at one of two levels chosen per picture:
//   level 7  lazy matching along chains of up to 256: finds the long repeats of map-like
//            pictures at a fraction of level 9's time;
//   level 3  greedy matching along chains of up to 32: on dithered pictures (many short
//            matches, where the longer chains only slow level 9 down) as small as level 9 and
//            several times faster, but much larger than level 7 on map-like ones.
// A band of rows from the middle of the picture (1/32 of its rows, at least 8) is deflated with
// each; the level whose band is smaller writes the picture, level 3 where they tie. The figures
// behind these choices (filters and levels against each other) are in bench/README.md.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/png.h"
#include "formats/png_chunks.h"
#include "formats/png_write.h"
#include "formats/zlib_stream.h"

namespace vh {

using namespace png_layout;

namespace {

constexpr int WRITE_DEPTH = 8;
// The writer's zlib levels, the first winning ties (see the notes above).
constexpr int WRITE_LEVELS[] = {3, 7};
constexpr int SAMPLE_SHARE = 32;    // the band of rows tried with each level: 1/32 of them ...
constexpr int SAMPLE_MIN_ROWS = 8;  // ... and at least 8

// The level of WRITE_LEVELS that deflates a band of the picture's rows, as the image data holds
// them, the smallest.
int choose_write_level(std::span<const uint8_t> pixels, int width, int height) {
    const int rows = std::min(height, std::max(SAMPLE_MIN_ROWS, height / SAMPLE_SHARE));
    const int first = (height - rows) / 2;
    const size_t row_size = 1 + static_cast<size_t>(width);
    // At most 32767 rows of 32768 bytes: within a block.
    Block band = must_alloc(static_cast<int32_t>(static_cast<size_t>(rows) * row_size));
    for (int y = 0; y < rows; ++y)
        std::memcpy(band.data() + static_cast<size_t>(y) * row_size + 1,
                    pixels.data() + static_cast<size_t>(first + y) * width,
                    static_cast<size_t>(width));
    int best_level = WRITE_LEVELS[0];
    uint64_t best_size = std::numeric_limits<uint64_t>::max();
    Block room;
    for (int level : WRITE_LEVELS) {
        z_stream stream = zlib_stream();
        int result = deflateInit2(&stream, level, Z_DEFLATED, ZLIB_WINDOW_BITS, ZLIB_MEMORY_LEVEL,
                                  Z_DEFAULT_STRATEGY);
        if (result != Z_OK)
            fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
        StreamGuard guard(stream, deflateEnd);
        const uLong bound = deflateBound(&stream, static_cast<uLong>(band.size()));
        if (room.size() < static_cast<int64_t>(bound)) {
            if (bound > static_cast<uLong>(std::numeric_limits<int32_t>::max()))
                fatal_error("couldn't allocate %lld bytes of memory",
                            static_cast<long long>(bound));
            room = must_alloc(static_cast<int32_t>(bound));
        }
        stream.next_in = band.data();
        stream.avail_in = static_cast<uInt>(band.size());
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(room.size());
        result = deflate(&stream, Z_FINISH);
        if (result != Z_STREAM_END)
            fatal_error("deflate() returned %d (%s)", result, zlib_message(stream));
        if (stream.total_out < best_size) {
            best_size = stream.total_out;
            best_level = level;
        }
    }
    return best_level;
}

Block write_png(std::span<const uint8_t> pixels, int width, int height, const Palette& palette) {
    if (width < 1 || width > PICTURE_MAX_SIDE || height < 1 || height > PICTURE_MAX_SIDE ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        fatal_error("PNG picture of width %d height %d cannot be written", width, height);

    const int level = choose_write_level(pixels, width, height);
    z_stream stream = zlib_stream();
    int result = deflateInit2(&stream, level, Z_DEFLATED, ZLIB_WINDOW_BITS, ZLIB_MEMORY_LEVEL,
                              Z_DEFAULT_STRATEGY);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);

    // The rows as the stream holds them: a filter byte and the row's indexes. deflateBound is
    // exact for this stream; at 32767 x 32767 the whole file stays near 1 GiB, well within a
    // block.
    const size_t row_size = 1 + static_cast<size_t>(width);
    const uint64_t raw_size = static_cast<uint64_t>(height) * row_size;
    const uint64_t stream_room = deflateBound(&stream, static_cast<uLong>(raw_size));
    const uint64_t room = sizeof PNG_SIGNATURE + CHUNK_OVERHEAD + IHDR_SIZE + CHUNK_OVERHEAD +
                          PALETTE_SIZE + CHUNK_OVERHEAD + stream_room + CHUNK_OVERHEAD;
    if (room > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        fatal_error("couldn't allocate %lld bytes of memory", static_cast<long long>(room));
    Block file = must_alloc(static_cast<int32_t>(room));
    uint8_t* out = file.data();

    std::memcpy(out, PNG_SIGNATURE, sizeof PNG_SIGNATURE);
    out += sizeof PNG_SIGNATURE;

    uint8_t ihdr[IHDR_SIZE] = {};  // compression, filter method and interlace stay 0
    put_u32_be(static_cast<uint32_t>(width), ihdr + IHDR_WIDTH);
    put_u32_be(static_cast<uint32_t>(height), ihdr + IHDR_HEIGHT);
    ihdr[IHDR_DEPTH] = WRITE_DEPTH;
    ihdr[IHDR_COLOUR] = COLOUR_PALETTE;
    put_png_chunk(out, "IHDR", ihdr, IHDR_SIZE);
    put_png_chunk(out, "PLTE", palette.data(), PALETTE_SIZE);

    Block row = must_alloc(static_cast<int32_t>(row_size));  // its filter byte stays 0: none
    put_png_idat(out, stream, guard, stream_room, height, row_size, [&](int y) {
        std::memcpy(row.data() + 1, pixels.data() + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width));
        return row.data();
    });
    put_png_chunk(out, "IEND", nullptr, 0);

    file.shrink_to(static_cast<int32_t>(out - file.data()));
    return file;
}

}  // namespace

Result<Block> encode_png(std::span<const uint8_t> pixels, int width, int height,
                         const Palette& palette) {
    return attempt([&] { return write_png(pixels, width, height, palette); });
}

void put_png_chunk(uint8_t*& out, const char (&type)[5], const uint8_t* data, uint32_t size) {
    put_u32_be(size, out);
    std::memcpy(out + CHUNK_TYPE_OFFSET, type, 4);
    if (size > 0) std::memcpy(out + CHUNK_DATA_OFFSET, data, size);
    const uLong crc = crc32(0L, out + CHUNK_TYPE_OFFSET, static_cast<uInt>(4 + size));
    put_u32_be(static_cast<uint32_t>(crc), out + CHUNK_DATA_OFFSET + size);
    out += CHUNK_OVERHEAD + size;
}

void put_png_idat(uint8_t*& out, z_stream& stream, StreamGuard& guard, uint64_t stream_room,
                  int height, size_t row_size, const std::function<const uint8_t*(int y)>& row) {
    uint8_t* idat = out;
    stream.next_out = idat + CHUNK_DATA_OFFSET;
    stream.avail_out = static_cast<uInt>(stream_room);
    for (int y = 0; y < height; ++y) {
        stream.next_in = const_cast<Bytef*>(row(y));
        stream.avail_in = static_cast<uInt>(row_size);
        const int result = deflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK || stream.avail_in != 0)
            fatal_error("deflate() returned %d (%s)", result, zlib_message(stream));
    }
    int result = deflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END)
        fatal_error("deflate() returned %d (%s)", result, zlib_message(stream));
    const uint32_t stream_size = static_cast<uint32_t>(stream.total_out);
    result = guard.finish();
    if (result != Z_OK) fatal_error("deflateEnd() returned %d (%s)", result, zlib_message(stream));
    put_u32_be(stream_size, idat);
    std::memcpy(idat + CHUNK_TYPE_OFFSET, "IDAT", 4);
    const uLong crc = crc32(0L, idat + CHUNK_TYPE_OFFSET, static_cast<uInt>(4 + stream_size));
    put_u32_be(static_cast<uint32_t>(crc), idat + CHUNK_DATA_OFFSET + stream_size);
    out = idat + CHUNK_OVERHEAD + stream_size;
}

}  // namespace vh
