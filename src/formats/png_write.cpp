// The writer of indexed 8-bit PNG files (map images turned back into pictures) and what it shares
// with the RGB writer (png_rgb.cpp): the chunk writers and the trial of ways to write the image
// data. The file layout is documented in png_read.cpp.
//
// The file: an indexed 8-bit picture (colour type 3, depth 8, no interlace), a PLTE of all 256
// entries, one IDAT chunk and IEND. The stream is zlib's, with its standard window and memory.
// The image data is written in one of three ways, chosen per picture:
//   filter none, level 3  palette indexes are names of colours, not amounts, so as a rule the
//                         rows are stored as they are: the differences other filters store
//                         only scramble the flat regions and repeated dithering that deflate
//                         finds in map pictures. Level 3, greedy matching along chains of up to
//                         32, is as small as level 9 on pictures of many short matches and
//                         several times faster;
//   filter none, level 7  lazy matching along chains of up to 256: finds the long repeats of
//                         map-like pictures at a fraction of level 9's time, where level 3 is
//                         much larger;
//   filter Sub, Z_RLE     where a picture is dithered between neighbouring entries of its
//                         palette (runs of a few pixels over a dozen colours in a row), the
//                         differences to the pixel on the left are mostly 0 and a few small
//                         values: zlib's run-length strategy (matches at distance 1 only, no
//                         search) makes them smaller than any search over the indexes, and
//                         fast.
// A band of rows from the middle of the picture (1/32 of its rows, at least 8) is deflated each
// way; the smallest band writes the picture, the earlier way in the list above on a tie. In the
// whole stream the two searches also match the rows before the band, up to the window's 32 KiB
// back, where the runs match nothing: so where the runs' band wins, it must also be no larger
// than the better search's band deflated after those rows (a picture whose rows repeat every
// few hundred rows is no smaller coded as runs, however small its band alone says). The
// figures behind these choices are in bench/README.md.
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
constexpr int SAMPLE_SHARE = 32;    // the band of rows tried each way: 1/32 of them ...
constexpr int SAMPLE_MIN_ROWS = 8;  // ... and at least 8
constexpr uint8_t FILTER_NONE = 0;
constexpr uint8_t FILTER_SUB = 1;
constexpr uint64_t ZLIB_DICTIONARY_ID_SIZE = 4;  // the Adler-32 of a preset dictionary

// A way of writing the image data, and the ways tried, in order (see the notes above).
struct IndexedMode {
    uint8_t filter;
    int level;
    int strategy;
};
constexpr IndexedMode INDEXED_MODES[] = {{FILTER_NONE, 3, Z_DEFAULT_STRATEGY},
                                         {FILTER_NONE, 7, Z_DEFAULT_STRATEGY},
                                         {FILTER_SUB, 3, Z_RLE}};

// A row of `width` indexes as the image data holds it under `filter`: the filter byte, then the
// indexes (none) or each index less the one on its left (Sub).
void filter_indexes(uint8_t filter, const uint8_t* pixels, int width, uint8_t* out) {
    out[0] = filter;
    if (filter == FILTER_NONE) {
        std::memcpy(out + 1, pixels, static_cast<size_t>(width));
        return;
    }
    out[1] = pixels[0];
    for (int x = 1; x < width; ++x) out[1 + x] = static_cast<uint8_t>(pixels[x] - pixels[x - 1]);
}

// `count` rows from row `first` as the image data holds them under `filter`, into `out`.
void filter_rows(uint8_t filter, std::span<const uint8_t> pixels, int width, int first, int count,
                 uint8_t* out) {
    const size_t row_size = 1 + static_cast<size_t>(width);
    for (int y = 0; y < count; ++y)
        filter_indexes(filter, pixels.data() + static_cast<size_t>(first + y) * width, width,
                       out + static_cast<size_t>(y) * row_size);
}

// The mode of INDEXED_MODES that writes the picture the smallest, as the sample band tells (see
// the notes above): the smaller of the two searches on the band, or the runs where their band is
// smaller than that, unless the search's band deflated after the window of rows before it is
// smaller still.
const IndexedMode& choose_indexed_mode(std::span<const uint8_t> pixels, int width, int height) {
    const SampleBand band = sample_band(height);
    const size_t row_size = 1 + static_cast<size_t>(width);
    // At most 32767 rows of 32768 bytes: within a block.
    Block rows = must_alloc(static_cast<int32_t>(static_cast<size_t>(band.rows) * row_size));
    Block room;
    const IndexedMode& fast = INDEXED_MODES[0];
    const IndexedMode& lazy = INDEXED_MODES[1];
    const IndexedMode& runs = INDEXED_MODES[2];
    filter_rows(FILTER_NONE, pixels, width, band.first, band.rows, rows.data());
    const uint64_t fast_size = deflated_size(rows.bytes(), fast.level, fast.strategy, room);
    const uint64_t lazy_size = deflated_size(rows.bytes(), lazy.level, lazy.strategy, room);
    const IndexedMode& search = lazy_size < fast_size ? lazy : fast;
    filter_rows(runs.filter, pixels, width, band.first, band.rows, rows.data());
    const uint64_t runs_size = deflated_size(rows.bytes(), runs.level, runs.strategy, room);
    if (runs_size >= std::min(fast_size, lazy_size)) return search;
    if (band.first == 0) return runs;

    // The rows before the band that the window reaches back to, at most 32 KiB of them.
    const size_t window = size_t{1} << ZLIB_WINDOW_BITS;
    const int before = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(band.first), (window + row_size - 1) / row_size));
    Block earlier = must_alloc(static_cast<int64_t>(static_cast<size_t>(before) * row_size));
    filter_rows(FILTER_NONE, pixels, width, band.first - before, before, earlier.data());
    filter_rows(FILTER_NONE, pixels, width, band.first, band.rows, rows.data());
    const std::span<const uint8_t> reach =
        earlier.bytes().last(std::min(window, static_cast<size_t>(earlier.size())));
    const uint64_t search_after_window =
        deflated_size(rows.bytes(), search.level, search.strategy, room, reach);
    return search_after_window < runs_size ? search : runs;
}

Block write_png(std::span<const uint8_t> pixels, int width, int height, const Palette& palette) {
    if (width < 1 || width > PICTURE_MAX_SIDE || height < 1 || height > PICTURE_MAX_SIDE ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        fatal_error("PNG picture of width %d height %d cannot be written", width, height);

    const IndexedMode& mode = choose_indexed_mode(pixels, width, height);
    z_stream stream = zlib_stream();
    int result = deflateInit2(&stream, mode.level, Z_DEFLATED, ZLIB_WINDOW_BITS, ZLIB_MEMORY_LEVEL,
                              mode.strategy);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);

    // The rows as the stream holds them: a filter byte and the row's filtered indexes.
    // deflateBound holds for every strategy; at 32767 x 32767 the whole file stays near 1 GiB, well within a
    // block.
    const size_t row_size = 1 + static_cast<size_t>(width);
    const uint64_t raw_size = static_cast<uint64_t>(height) * row_size;
    const uint64_t stream_room = deflateBound(&stream, static_cast<uLong>(raw_size));
    const uint64_t room = sizeof PNG_SIGNATURE + CHUNK_OVERHEAD + IHDR_SIZE + CHUNK_OVERHEAD +
                          PALETTE_SIZE + CHUNK_OVERHEAD + stream_room + CHUNK_OVERHEAD;
    Block file = must_alloc(static_cast<int64_t>(room));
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

    Block row = must_alloc(static_cast<int32_t>(row_size));
    put_png_idat(out, stream, guard, stream_room, height, row_size, [&](int y) {
        filter_indexes(mode.filter, pixels.data() + static_cast<size_t>(y) * width, width,
                       row.data());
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

SampleBand sample_band(int height) {
    const int rows = std::min(height, std::max(SAMPLE_MIN_ROWS, height / SAMPLE_SHARE));
    return {(height - rows) / 2, rows};
}

uint64_t deflated_size(std::span<const uint8_t> bytes, int level, int strategy, Block& room,
                       std::span<const uint8_t> before) {
    z_stream stream = zlib_stream();
    int result =
        deflateInit2(&stream, level, Z_DEFLATED, ZLIB_WINDOW_BITS, ZLIB_MEMORY_LEVEL, strategy);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);
    if (!before.empty()) {
        result = deflateSetDictionary(&stream, before.data(), static_cast<uInt>(before.size()));
        if (result != Z_OK)
            fatal_error("deflateSetDictionary() returned %d (%s)", result, zlib_message(stream));
    }
    const uLong bound = deflateBound(&stream, static_cast<uLong>(bytes.size()));
    if (room.size() < static_cast<int64_t>(bound)) room = must_alloc(static_cast<int64_t>(bound));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = room.data();
    stream.avail_out = static_cast<uInt>(room.size());
    result = deflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END)
        fatal_error("deflate() returned %d (%s)", result, zlib_message(stream));
    // A stream after a preset dictionary names it in its header (4 bytes), which the stream
    // being estimated does not.
    return stream.total_out - (before.empty() ? 0 : ZLIB_DICTIONARY_ID_SIZE);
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
