// PNG files: the writers of indexed 8-bit and RGB PNG files (the file layout and the rules are
// documented in png_write.cpp; the decoder of PNG map pictures, behind decode_picture, is in
// picture_decoders.h and png_read.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/block.h"
#include "core/result.h"
#include "formats/picture.h"

namespace vh {

// The eight bytes every PNG file begins with. decode_picture takes a file for PNG on the first
// four of them (sniff's png_picture); the decoder checks all eight.
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Writes an indexed 8-bit PNG file (colour type 3, depth 8, not interlaced, a PLTE of 256
// entries, one IDAT, IEND) and returns it:
//   pixels   width x height palette indexes, rows top to bottom
//   width    1..PICTURE_MAX_SIDE
//   height   1..PICTURE_MAX_SIDE
//   palette  the 256 RGB entries written to PLTE
// A size out of range, or a pixel span of another length, fails with "PNG picture of width %d
// height %d cannot be written"; zlib's own failures with its message.
Result<Block> encode_png(std::span<const uint8_t> pixels, int width, int height,
                         const Palette& palette);

// Writes an RGB 8-bit PNG file (colour type 2, depth 8, not interlaced, one IDAT, IEND) and
// returns it (the writer is in png_rgb.cpp):
//   rgb      width x height pixels of three bytes, red, green, blue, rows top to bottom
//   width    1..PICTURE_MAX_SIDE
//   height   1..PICTURE_MAX_SIDE
// A size out of range, or an rgb span of another length, fails with "PNG picture of width %d
// height %d cannot be written"; zlib's own failures with its message.
Result<Block> encode_png_rgb(std::span<const uint8_t> rgb, int width, int height);

}  // namespace vh
