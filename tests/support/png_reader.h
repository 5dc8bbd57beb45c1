// An independent reader of the PNG files vhinspect writes, for the tests: its own chunk walk and
// CRC check, the image data inflated with the system zlib and unfiltered here, so that nothing
// of the library's PNG code takes part in checking what the library's writer made. It reads
// 8-bit pictures without interlace: palette ones (the map PNGs), RGB (the sheet's thumbnails)
// and RGB with alpha (a browser's screenshot); png_colour_reader.h turns any of them into
// colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/encoders/bytes.h"

namespace vh::test {

// A picture's rows as stored, unfiltered: colour type 2 (RGB), 3 (palette) or 6 (RGB with
// alpha), pixel_size bytes per pixel.
struct PngRows {
    bool ok = false;
    std::string error;  // why the file was not read, when it was not
    int width = 0;
    int height = 0;
    int colour_type = -1;
    size_t pixel_size = 0;  // 3, 1 or 4
    Bytes palette;          // 3 bytes per PLTE entry, when there is a PLTE chunk
    Bytes pixels;           // width x height pixels, rows top to bottom
};

PngRows read_png_rows(const Bytes& file);

struct IndexedPng {
    bool ok = false;
    std::string error;  // why the file was not read, when it was not
    int width = 0;
    int height = 0;
    Bytes palette;  // 3 bytes per PLTE entry
    Bytes pixels;   // width x height indexes, rows top to bottom
};

// A palette picture, the only kind vhinspect writes for a map.
IndexedPng read_indexed_png(const Bytes& file);

}  // namespace vh::test
