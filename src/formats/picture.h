// Picture decoding: map pictures (256-colour PCX, IFF-ILBM of 7 or 8 planes, IFF PBM, palette or
// 8-bit grey PNG) into one byte per pixel and a 256-colour palette, straight into a block with
// room reserved in front.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/block.h"
#include "core/result.h"
#include "formats/sniff.h"

namespace vh {

constexpr int PALETTE_SIZE = 768;
using Palette = std::array<uint8_t, PALETTE_SIZE>;

// Largest width or height a picture may have (signed 16-bit).
constexpr int PICTURE_MAX_SIDE = 32767;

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

// The three operations below take the file with its kind, as sniff tells it from the first
// bytes (the caller has asked already, to know that it holds a picture): iff_picture ("FORM")
// and png_picture ("\x89PNG") go to their decoders, every other kind to the PCX decoder (vhpack
// takes any other file for a PCX picture, and refuses one that is not with that decoder's
// message).

// The format decode_picture takes the file for and what its header says.
PictureHeader read_picture_header(std::span<const uint8_t> file, FileKind kind);

// A decoded picture: the pixel block, `reserve` zero bytes followed by width x height palette
// indexes, rows top to bottom, and the 256-colour palette.
struct DecodedPicture {
    Block block;
    int32_t reserve = 0;
    Palette palette{};
    int16_t width = 0;
    int16_t height = 0;

    // The pixels after the reserve; empty when there is no block.
    std::span<const uint8_t> pixels() const {
        return block ? block.bytes().subspan(static_cast<size_t>(reserve))
                     : std::span<const uint8_t>{};
    }
};

// Decoding comes in two phases, so that the caller can tell the picture line between them:
//   1. check_picture_header reads the header and checks what is refused before the picture
//      line: the header's fields and the picture's size. It returns the header, complete, with
//      the format (PCX, ILBM, PBM or PNG), the width and the height the line names.
//   2. decode_picture decodes the whole file into a DecodedPicture with `reserve` (0 or more)
//      bytes in front of the pixels. It checks the header again, as phase 1 does and with the
//      same messages, so it may also be called alone; every other damage it meets, it finds
//      after the point where phase 1 passed.
// Each fails with the decoder's message for a file it refuses. Neither prints anything. The
// picture lines are "PCX picture '%s' width %d height %d\n", "IFF-ILBM picture '%s' width %d
// height %d\n" (ILBM and PBM) and "PNG picture '%s' width %d height %d\n"; the order of the
// checks of each format is documented in its source. Before the pixel block is allocated, each
// decoder checks that the file holds at least the fewest bytes that could encode the rows the
// header claims; a file that holds fewer fails with the message it would give where its data
// ends, without the block.
Result<PictureHeader> check_picture_header(std::span<const uint8_t> file, FileKind kind,
                                           const std::string& name);
Result<DecodedPicture> decode_picture(std::span<const uint8_t> file, FileKind kind,
                                      const std::string& name, int32_t reserve);

}  // namespace vh
