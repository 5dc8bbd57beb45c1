// The writer of RGB 8-bit PNG files, for pictures made of colours rather than palette indexes
// (vhinspect's thumbnails, whose pixels are averages of palette colours). The chunk layout is
// the one documented in png_read.cpp; this file writes
//
//   signature, IHDR (colour type 2, depth 8, no interlace), IDAT (one zlib stream), IEND
//
// Filters. Unlike palette indexes, the bytes here are amounts of light, and smooth pictures
// compress far better as differences: each row takes the filter (none, sub, up, average, Paeth)
// whose filtered bytes, read as signed, have the smallest sum of magnitudes, the usual choice
// of PNG writers for truecolour. zlib's default level 6: a thumbnail is small, and the sheet
// writes many.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/png.h"
#include "formats/png_write.h"
#include "formats/zlib_stream.h"

namespace vh {

namespace {

constexpr int RGB_LEVEL = 6;
constexpr int RGB_WINDOW_BITS = 15;
constexpr int RGB_MEMORY_LEVEL = 8;
constexpr size_t RGB_CHANNELS = 3;
constexpr uint8_t RGB_DEPTH = 8;
constexpr uint8_t COLOUR_RGB = 2;
constexpr uint32_t RGB_IHDR_SIZE = 13;
constexpr size_t FILTER_COUNT = 5;

int paeth_predictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Filters `row` (with `prior` the row above, zeros for the first) with `filter` into `out`.
void filter_row(int filter, const uint8_t* row, const uint8_t* prior, size_t size, uint8_t* out) {
    for (size_t i = 0; i < size; ++i) {
        const int a = i >= RGB_CHANNELS ? row[i - RGB_CHANNELS] : 0;
        const int b = prior[i];
        const int c = i >= RGB_CHANNELS ? prior[i - RGB_CHANNELS] : 0;
        const int predicted = filter == 0   ? 0
                              : filter == 1 ? a
                              : filter == 2 ? b
                              : filter == 3 ? (a + b) / 2
                                            : paeth_predictor(a, b, c);
        out[i] = static_cast<uint8_t>(row[i] - predicted);
    }
}

uint64_t magnitude(const uint8_t* bytes, size_t size) {
    uint64_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum += static_cast<uint64_t>(std::abs(int8_t(bytes[i])));
    return sum;
}

Block write_png_rgb(std::span<const uint8_t> rgb, int width, int height) {
    if (width < 1 || width > PICTURE_MAX_SIDE || height < 1 || height > PICTURE_MAX_SIDE ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * RGB_CHANNELS)
        fatal_error("PNG picture of width %d height %d cannot be written", width, height);
    const size_t line = static_cast<size_t>(width) * RGB_CHANNELS;
    // The stream's input, every row a filter byte and its filtered bytes. At 32767 x 32767 it
    // would exceed a block: the size is checked before anything is allocated.
    const uint64_t raw_size = static_cast<uint64_t>(height) * (1 + line);
    z_stream stream = zlib_stream();
    int result = deflateInit2(&stream, RGB_LEVEL, Z_DEFLATED, RGB_WINDOW_BITS, RGB_MEMORY_LEVEL,
                              Z_DEFAULT_STRATEGY);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);
    const uint64_t stream_room =
        raw_size > std::numeric_limits<uLong>::max()
            ? raw_size
            : uint64_t{deflateBound(&stream, static_cast<uLong>(raw_size))};
    const uint64_t room = sizeof PNG_SIGNATURE + 12 + RGB_IHDR_SIZE + 12 + stream_room + 12;
    if (room > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        stream_room > std::numeric_limits<uInt>::max())
        fatal_error("couldn't allocate %lld bytes of memory", static_cast<long long>(room));
    Block file = must_alloc(static_cast<int32_t>(room));
    uint8_t* out = file.data();
    std::memcpy(out, PNG_SIGNATURE, sizeof PNG_SIGNATURE);
    out += sizeof PNG_SIGNATURE;

    uint8_t ihdr[RGB_IHDR_SIZE] = {};
    put_u32_be(static_cast<uint32_t>(width), ihdr);
    put_u32_be(static_cast<uint32_t>(height), ihdr + 4);
    ihdr[8] = RGB_DEPTH;
    ihdr[9] = COLOUR_RGB;  // compression, filter method and interlace stay 0
    put_png_chunk(out, "IHDR", ihdr, RGB_IHDR_SIZE);

    // Each row deflated with the filter whose filtered bytes have the smallest magnitude.
    Block zeros = must_alloc(static_cast<int32_t>(line));
    Block candidates = must_alloc(static_cast<int32_t>(FILTER_COUNT * (1 + line)));
    put_png_idat(out, stream, guard, stream_room, height, 1 + line, [&](int y) {
        const uint8_t* row = rgb.data() + static_cast<size_t>(y) * line;
        const uint8_t* prior = y > 0 ? row - line : zeros.data();
        size_t best = 0;
        uint64_t best_sum = std::numeric_limits<uint64_t>::max();
        for (size_t f = 0; f < FILTER_COUNT; ++f) {
            uint8_t* candidate = candidates.data() + f * (1 + line);
            candidate[0] = static_cast<uint8_t>(f);
            filter_row(static_cast<int>(f), row, prior, line, candidate + 1);
            const uint64_t sum = magnitude(candidate + 1, line);
            if (sum < best_sum) {
                best = f;
                best_sum = sum;
            }
        }
        return candidates.data() + best * (1 + line);
    });
    put_png_chunk(out, "IEND", nullptr, 0);
    file.shrink_to(static_cast<int32_t>(out - file.data()));
    return file;
}

}  // namespace

Result<Block> encode_png_rgb(std::span<const uint8_t> rgb, int width, int height) {
    return attempt([&] { return write_png_rgb(rgb, width, height); });
}

}  // namespace vh
