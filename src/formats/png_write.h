// What the two PNG writers share (png_write.cpp writes palette pictures, png_rgb.cpp colour ones):
// a chunk from its data, the IDAT chunk deflated row by row in place, and the trial of ways to
// write the image data on a band of rows. Internal to the format code.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/block.h"
#include "formats/zlib_stream.h"

namespace vh {

// Appends a chunk at `out`: length, type, `size` bytes of data and the CRC of type and data.
void put_png_chunk(uint8_t*& out, const char (&type)[5], const uint8_t* data, uint32_t size);

// Appends the IDAT chunk at `out`: `height` rows of `row_size` bytes (each a filter byte and the
// filtered row, as `row(y)` gives it) deflated by `stream`, which has `stream_room` bytes of
// room behind the chunk's length and type and is ended here through `guard`. A zlib failure is
// fatal.
void put_png_idat(uint8_t*& out, z_stream& stream, StreamGuard& guard, uint64_t stream_room,
                  int height, size_t row_size, const std::function<const uint8_t*(int y)>& row);

// The rows of a picture of `height` rows on which a writer tries its ways of writing the image
// data: `rows` rows from `first`, from the middle of the picture (1/32 of its rows, at least 8).
struct SampleBand {
    int first;
    int rows;
};
SampleBand sample_band(int height);

// The size of `bytes` deflated by zlib at `level` with `strategy`, its standard window and
// memory, after the bytes `before` them (at most the window's, as a preset dictionary: matched,
// not counted); `room` (grown as needed) takes the output. A zlib failure is fatal.
uint64_t deflated_size(std::span<const uint8_t> bytes, int level, int strategy, Block& room,
                       std::span<const uint8_t> before = {});

}  // namespace vh
