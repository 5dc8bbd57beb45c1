// PNG pictures: the decoder behind decode_picture for map pictures kept as PNG, the writer of
// indexed 8-bit PNG files (the file layout and the rules of both are documented in png_read.cpp and png_write.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/block.h"
#include "formats/picture.h"

namespace vh {

// The eight bytes every PNG file begins with. decode_picture hands a file to decode_png on the
// first four of them (sniff's png_picture); check_png_header checks all eight.
constexpr uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the PNG file's IHDR and PLTE say (the fields PictureHeader gives for PNG), read by the
// decoder's own chunk reader; not complete when the signature or IHDR is damaged.
PictureHeader read_png_header(std::span<const uint8_t> file);

// The two phases of decoding a PNG file held in memory (see check_picture_header and
// decode_picture):
//   check_png_header  the signature and IHDR, the colour type and bit depth, and the size; then
//                     the caller may print "PNG picture '%s' width %d height %d\n"
//   decode_png        the whole file (the header checked again first): `name` names the picture
//                     in the messages; the result's palette is PLTE (entries past its end
//                     zero) or the grey ramp i, i, i for a grey picture; width and height are
//                     1..PICTURE_MAX_SIDE; `reserve` (0 or more) zero bytes stand in front of
//                     the pixels
// A picture that is not palette 1/2/4/8-bit or grey 8-bit, is larger than PICTURE_MAX_SIDE a
// side or is damaged raises its fatal message.
PictureHeader check_png_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_png(std::span<const uint8_t> file, const std::string& name, int32_t reserve);

// Writes an indexed 8-bit PNG file (colour type 3, depth 8, not interlaced, a PLTE of 256
// entries, one IDAT, IEND) and returns it:
//   pixels   width x height palette indexes, rows top to bottom
//   width    1..PICTURE_MAX_SIDE
//   height   1..PICTURE_MAX_SIDE
//   palette  the 256 RGB entries written to PLTE
// A size out of range, or a pixel span of another length, raises "PNG picture of width %d
// height %d cannot be written"; zlib's own failures raise its message.
Block encode_png(std::span<const uint8_t> pixels, int width, int height, const Palette& palette);

// Writes an RGB 8-bit PNG file (colour type 2, depth 8, not interlaced, one IDAT, IEND) and
// returns it (the writer is in png_rgb.cpp):
//   rgb      width x height pixels of three bytes, red, green, blue, rows top to bottom
//   width    1..PICTURE_MAX_SIDE
//   height   1..PICTURE_MAX_SIDE
// A size out of range, or an rgb span of another length, raises "PNG picture of width %d
// height %d cannot be written"; zlib's own failures raise its message.
Block encode_png_rgb(std::span<const uint8_t> rgb, int width, int height);

}  // namespace vh
