// Picture decoding: map pictures (256-colour PCX, IFF-ILBM of 7 or 8 planes, IFF PBM, palette or
// 8-bit grey PNG) into one byte per pixel and a 256-colour palette, straight into a block with
// room reserved in front.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/block.h"

namespace vh {

constexpr int PALETTE_SIZE = 768;
using Palette = std::array<uint8_t, PALETTE_SIZE>;

// Largest width or height a picture may have (signed 16-bit).
constexpr int PICTURE_MAX_SIDE = 32767;

// Decodes a whole picture file held in memory: prints the picture line ("PCX picture '%s'
// width %d height %d\n", "IFF-ILBM picture '%s' width %d height %d\n" or "PNG picture '%s'
// width %d height %d\n", with `name`) and returns a block of `reserve` zero bytes followed by
// width x height palette indexes, rows top to bottom. Every damaged file raises a fatal error.
Block decode_picture(std::span<const uint8_t> file, const std::string& name, Palette& palette_out,
                     int16_t& width_out, int16_t& height_out, int32_t reserve);

// What a picture file's header says, read by the header readers the decoders themselves use,
// without judging it: a header vhpack refuses is still described (the decoder's message tells
// why it is refused). Which fields a format fills is noted at each.
enum class PictureFormat : uint8_t { pcx, ilbm, pbm, png };

struct PictureHeader {
    PictureFormat format = PictureFormat::pcx;
    bool complete = false;  // the header was read whole; the other fields are 0 when not
    int width = 0;
    int height = 0;
    int version = 0;      // PCX: its version byte
    int planes = 0;       // PCX: its planes byte; IFF: the BMHD planes; PNG: 1
    int depth = 0;        // bits per pixel of each plane: PCX its bits byte, IFF 1, PNG its depth
    int colour_type = 0;  // PNG: its colour type
    int compression = 0;  // PCX: its encoding byte; IFF: the BMHD compression byte
    int masking = 0;      // IFF: the BMHD masking byte (0 none, 1 a mask plane, 2 a transparent
                          // colour, 3 lasso)
    bool interlaced = false;  // PNG: Adam7
    // The colours the file holds: PCX 256 (its palette has no length of its own); IFF the
    // whole entries of its CMAP, at most 256; PNG the entries of a PLTE in front of its image
    // data. -1 when there is no such chunk (a grey PNG needs none: its decoder makes the grey
    // ramp).
    int palette_entries = 0;
};

// The format decode_picture would take the file for ("FORM": IFF, "\x89PNG": PNG, anything
// else PCX) and what its header says.
PictureHeader read_picture_header(std::span<const uint8_t> file);

// ---- Within the picture decoders ----

// The PCX and IFF decoders behind decode_picture (the PNG one is in png.h), with its parameters
// and result. Each checks its header, prints its picture line, allocates the pixel block and
// decodes into it. decode_iff takes files beginning with "FORM" (iff.cpp), decode_png those
// beginning with "\x89PNG", decode_pcx every other file (pcx.cpp).
Block decode_pcx(std::span<const uint8_t> file, const std::string& name, Palette& palette_out,
                 int16_t& width_out, int16_t& height_out, int32_t reserve);
Block decode_iff(std::span<const uint8_t> file, const std::string& name, Palette& palette_out,
                 int16_t& width_out, int16_t& height_out, int32_t reserve);

// The header readers behind read_picture_header, which the decoders also use (see PictureHeader
// for the fields each fills).
PictureHeader read_pcx_header(std::span<const uint8_t> file);
PictureHeader read_iff_header(std::span<const uint8_t> file);

// Allocates the pixel block of a width x height picture (both 0..PICTURE_MAX_SIDE): `reserve`
// zero bytes, then the zero pixels. The size is checked before it is asked for; a negative
// reserve or a total beyond the signed 32-bit range raises the allocation message.
Block alloc_pixel_block(int32_t reserve, int width, int height);

}  // namespace vh
