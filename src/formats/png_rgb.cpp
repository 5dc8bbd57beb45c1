// The writer of RGB 8-bit PNG files, for pictures made of colours rather than palette indexes
// (vhinspect's thumbnails, whose pixels are averages of palette colours). The chunk layout is
// the one documented in png_read.cpp; this file writes
//
//   signature, IHDR (colour type 2, depth 8, no interlace), IDAT (one zlib stream), IEND
//
// Filters. Unlike palette indexes, the bytes here are amounts of light, and smooth pictures
// compress far better as differences: each row may take the filter (none, sub, up, average,
// Paeth) whose filtered bytes, read as signed, have the smallest sum of magnitudes, the usual
// choice of PNG writers for truecolour. But a thumbnail of a map keeps its flat regions flat,
// and there the rows as they are repeat where their differences do not: such a picture is
// smaller with no filter at all. So both ways are tried on a band of rows (as the indexed writer
// tries its ways, png_write.cpp) and the smaller writes the picture, the filtered rows on a tie.
// zlib level 3 (greedy matching): a thumbnail is small, and the sheet writes many; level 6 makes
// them 1 to 8 % smaller for twice the time.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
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

constexpr int RGB_LEVEL = 3;
constexpr size_t RGB_CHANNELS = 3;
constexpr uint8_t RGB_DEPTH = 8;
constexpr uint8_t COLOUR_RGB = 2;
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

// Rows as the image data holds them: each filtered as chosen, or all stored as they are.
class RgbRows {
public:
    RgbRows(std::span<const uint8_t> rgb, size_t line, bool filtered)
        : rgb_(rgb),
          line_(line),
          filtered_(filtered),
          zeros_(must_alloc(static_cast<int32_t>(line))),
          candidates_(
              must_alloc(static_cast<int32_t>((filtered ? FILTER_COUNT : 1) * (1 + line)))) {}

    // Row y: its filter byte and its filtered bytes, valid until the next call.
    const uint8_t* row(int y) {
        const uint8_t* row = rgb_.data() + static_cast<size_t>(y) * line_;
        if (!filtered_) {
            candidates_.data()[0] = 0;
            std::memcpy(candidates_.data() + 1, row, line_);
            return candidates_.data();
        }
        const uint8_t* prior = y > 0 ? row - line_ : zeros_.data();
        size_t best = 0;
        uint64_t best_sum = std::numeric_limits<uint64_t>::max();
        for (size_t f = 0; f < FILTER_COUNT; ++f) {
            uint8_t* candidate = candidates_.data() + f * (1 + line_);
            candidate[0] = static_cast<uint8_t>(f);
            filter_row(static_cast<int>(f), row, prior, line_, candidate + 1);
            const uint64_t sum = magnitude(candidate + 1, line_);
            if (sum < best_sum) {
                best = f;
                best_sum = sum;
            }
        }
        return candidates_.data() + best * (1 + line_);
    }

private:
    std::span<const uint8_t> rgb_;
    size_t line_;
    bool filtered_;
    Block zeros_;
    Block candidates_;
};

// Whether the rows filtered as chosen deflate the sample band no larger than the rows as they
// are.
bool filters_pay(std::span<const uint8_t> rgb, size_t line, int height) {
    const SampleBand band = sample_band(height);
    Block rows = must_alloc(static_cast<int32_t>(static_cast<size_t>(band.rows) * (1 + line)));
    Block room;
    uint64_t sizes[2] = {};
    for (const bool filtered : {true, false}) {
        RgbRows source(rgb, line, filtered);
        for (int y = 0; y < band.rows; ++y)
            std::memcpy(rows.data() + static_cast<size_t>(y) * (1 + line),
                        source.row(band.first + y), 1 + line);
        sizes[filtered ? 0 : 1] = deflated_size(rows.bytes(), RGB_LEVEL, Z_DEFAULT_STRATEGY, room);
    }
    return sizes[0] <= sizes[1];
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
    int result = deflateInit2(&stream, RGB_LEVEL, Z_DEFLATED, ZLIB_WINDOW_BITS, ZLIB_MEMORY_LEVEL,
                              Z_DEFAULT_STRATEGY);
    if (result != Z_OK) fatal_error("deflateInit() returned %d (%s)", result, zlib_message(stream));
    StreamGuard guard(stream, deflateEnd);
    const uint64_t stream_room =
        raw_size > std::numeric_limits<uLong>::max()
            ? raw_size
            : uint64_t{deflateBound(&stream, static_cast<uLong>(raw_size))};
    const uint64_t room = sizeof PNG_SIGNATURE + CHUNK_OVERHEAD + IHDR_SIZE + CHUNK_OVERHEAD +
                          stream_room + CHUNK_OVERHEAD;
    // A room that a block can have holds a stream within zlib's 32-bit count.
    Block file = must_alloc(static_cast<int64_t>(room));
    uint8_t* out = file.data();
    std::memcpy(out, PNG_SIGNATURE, sizeof PNG_SIGNATURE);
    out += sizeof PNG_SIGNATURE;

    uint8_t ihdr[IHDR_SIZE] = {};
    put_u32_be(static_cast<uint32_t>(width), ihdr + IHDR_WIDTH);
    put_u32_be(static_cast<uint32_t>(height), ihdr + IHDR_HEIGHT);
    ihdr[IHDR_DEPTH] = RGB_DEPTH;
    ihdr[IHDR_COLOUR] = COLOUR_RGB;  // compression, filter method and interlace stay 0
    put_png_chunk(out, "IHDR", ihdr, IHDR_SIZE);

    RgbRows rows(rgb, line, filters_pay(rgb, line, height));
    put_png_idat(out, stream, guard, stream_room, height, 1 + line,
                 [&](int y) { return rows.row(y); });
    put_png_chunk(out, "IEND", nullptr, 0);
    file.shrink_to(static_cast<int32_t>(out - file.data()));
    return file;
}

}  // namespace

Result<Block> encode_png_rgb(std::span<const uint8_t> rgb, int width, int height) {
    return attempt([&] { return write_png_rgb(rgb, width, height); });
}

}  // namespace vh
