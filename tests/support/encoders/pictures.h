// Encoders of the map picture formats: PCX and IFF (ILBM and PBM) files made in code, whole
// ones from a picture or piece by piece for files that no writer would make.
//
// PCX (little-endian header numbers):
//   | offset | size | field                                          |
//   |--------|------|------------------------------------------------|
//   | 0      | 1    | manufacturer, 10                               |
//   | 1      | 1    | version, 5 for a 256-colour palette            |
//   | 2      | 1    | encoding: 1 run-length, 0 stored               |
//   | 3      | 1    | bits per pixel, 8                              |
//   | 4, 6   | 2, 2 | xmin, ymin                                     |
//   | 8, 10  | 2, 2 | xmax, ymax (width = xmax - xmin + 1)           |
//   | 12, 14 | 2, 2 | horizontal and vertical resolution             |
//   | 65     | 1    | planes, 1                                      |
//   | 66     | 2    | bytes per line of a plane (the width or more)  |
//   | 68     | 2    | palette info, 1 for colour                     |
//   | 128    |      | image data, then the byte 12 and 768 palette bytes |
// Run-length data: a byte of 192 or more is a count (its low six bits) for the byte after it;
// any other byte stands for itself.
//
// IFF: "FORM", a 32-bit big-endian size, the form type ("ILBM" or "PBM "), then chunks: a
// four-character id, a 32-bit size, the data and a pad byte when the size is odd.
//   BMHD (20 bytes): width, height, x, y (16 bits each), planes, masking, compression, a pad
//        byte, transparent colour (16 bits), x and y aspect (a byte each), page width and
//        height (16 bits each).
//   CMAP: red, green, blue per palette entry.
//   BODY: ILBM: for each pixel row one row per plane, plane 0 (the lowest bit) first, each
//        padded to whole 16-bit words, leftmost pixel in the top bit. PBM: one byte per pixel,
//        rows padded to an even length.
// ByteRun1 (compression 1) packs each row on its own: a byte n of 0..127 is followed by n + 1
// bytes as they are, n of -127..-1 by one byte repeated 1 - n times; -128 does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/encoders/bytes.h"

namespace vh::test {

// A 256-colour picture: width x height palette indexes, rows top to bottom, and its palette
// (red, green, blue per entry; 768 bytes for a whole palette).
struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette;
};

// A palette whose entry i is (i, 255 - i, i ^ 0x55): every byte position tells apart.
Bytes test_palette();

// Each row of `width` pixels, cut or padded with zeros to `line` bytes.
Bytes padded_rows(const Bytes& pixels, int width, int height, int line);

// ---- PCX ----

struct PcxHeader {
    int width = 1;
    int height = 1;
    uint8_t encoding = 1;
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t bits = 8;
    uint8_t planes = 1;
    int bytes_per_line = -1;  // -1: the width
    int xmin = 0;
    int ymin = 0;
    int resolution = 0;    // both resolution fields; 0, or the 72 most writers put there
    int palette_info = 0;  // 0, or the 1 most writers put there
};

// The 128-byte header, `data` as it is, the palette marker and `palette`.
Bytes pcx_file(const PcxHeader& h, const Bytes& data, uint8_t marker = 12,
               const Bytes& palette = test_palette());

// Run-length encodes rows of `width` pixels as `line` bytes each (padded_rows), the way
// writers do: repeats and bytes of 192 or more as runs of at most 63, other bytes alone.
// With `no_ops` on, a run of 0 copies (192 and a colour) goes in front of every fifth item.
Bytes pcx_rle(const Bytes& pixels, int width, int height, int line, bool no_ops = false);

// A whole PCX file of `picture`: `header` gives every field but the size, which is the
// picture's; the rows are run-length encoded or stored as header.encoding says, each
// header.bytes_per_line long; the palette is the picture's.
Bytes encode_pcx(const Picture& picture, PcxHeader header = {}, uint8_t marker = 12);

// ---- IFF ----

// A chunk: id, size, data, and the pad byte of odd sizes.
Bytes iff_chunk(std::string_view id, const Bytes& data);

// A BMHD chunk; x, y and the transparent colour are 0, the page is the picture's size.
Bytes bmhd(int width, int height, int planes, int masking = 0, int compression = 0,
           int aspect_x = 10, int aspect_y = 11);

// A FORM of `type` holding the chunks in order.
Bytes iff_form(std::string_view type, const std::vector<Bytes>& chunks);

// A whole ILBM (or other form type) with a 768-byte test_palette CMAP and `body` as the BODY.
Bytes iff_file(int width, int height, int planes, int compression, const Bytes& body,
               std::string_view type = "ILBM", int masking = 0);

// Splits palette indexes into ILBM plane rows: for each pixel row, one plane row per plane,
// plane 0 first, padded to whole 16-bit words. Bits at and above `planes` are dropped.
Bytes ilbm_planes(const Bytes& pixels, int width, int height, int planes);

// ByteRun1 of consecutive rows of `row_bytes` each, every row packed on its own: `min_run` or
// more equal bytes (at most 128) become a run, the rest literals of at most 128 bytes that end
// where such a run begins. Writers differ on where a run pays: 3 is the usual choice, 2 the
// greedy one.
Bytes byterun1(const Bytes& rows, size_t row_bytes, int min_run = 3);

struct IlbmLayout {
    int planes = 8;
    int compression = 0;  // 0: plane rows as they are, 1: ByteRun1
    int min_run = 3;      // of ByteRun1
    int masking = 0;
    int aspect_x = 10;
    int aspect_y = 11;
    std::vector<Bytes> extra_chunks{};  // written between BMHD and CMAP
};

// A whole IFF-ILBM file of `picture`: BMHD, the extra chunks, the picture's palette as CMAP,
// the BODY laid out as `layout` says.
Bytes encode_ilbm(const Picture& picture, const IlbmLayout& layout = {});

// A whole IFF PBM file of `picture` (8 bits, rows padded to an even length), its rows stored as
// they are or, with compression 1, packed with ByteRun1.
Bytes encode_pbm(const Picture& picture, int compression);

}  // namespace vh::test
