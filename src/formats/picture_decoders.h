// Inside the formats module (and for the fuzz targets and benchmarks, which drive one format at
// a time): the two phases of each picture format behind check_picture_header and
// decode_picture (picture.h), the header readers behind read_picture_header, and the pixel
// block they all decode into. Each raises its format's fatal message for a file it refuses.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/block.h"
#include "formats/picture.h"

namespace vh {

// The two phases of each format: the IFF ones take files beginning with "FORM" (iff.cpp), the
// PNG ones those beginning with "\x89PNG" (png_read.cpp), the PCX ones every other file
// (pcx.cpp).
PictureHeader check_pcx_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_pcx(std::span<const uint8_t> file, const std::string& name, int32_t reserve);
PictureHeader check_iff_header(std::span<const uint8_t> file, const std::string& name);
DecodedPicture decode_iff(std::span<const uint8_t> file, const std::string& name, int32_t reserve);

// The PNG phases:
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

// The header readers behind read_picture_header, which the decoders also use (see PictureHeader
// for the fields each fills). The PNG one reads IHDR and PLTE with the decoder's own chunk
// reader; none is complete when the signature or the header is damaged.
PictureHeader read_pcx_header(std::span<const uint8_t> file);
PictureHeader read_iff_header(std::span<const uint8_t> file);
PictureHeader read_png_header(std::span<const uint8_t> file);

// Allocates the pixel block of a width x height picture (both 0..PICTURE_MAX_SIDE): `reserve`
// zero bytes, then the pixels, which the decoder must write, every one (they are not cleared).
// The size is checked before it is asked for; a negative reserve or a total beyond the signed
// 32-bit range raises the allocation message.
Block alloc_pixel_block(int32_t reserve, int width, int height);

}  // namespace vh
