// What the two PNG writers share (png_write.cpp writes palette pictures, png_rgb.cpp colour ones):
// a chunk from its data, and the IDAT chunk deflated row by row in place. Internal to the
// format code.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>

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

}  // namespace vh
