// A reader of 8-bit PNG files as colours, for the tests and the sheet's screenshot check: RGB
// (vhinspect's thumbnails), RGB with alpha (a browser's screenshot; the alpha is dropped) and
// palette pictures (each index turned into its PLTE colour), without interlace. Built on the
// rows of png_reader.h, so independent of the library's PNG code too.
#pragma once

#include <string>

#include "support/encoders/bytes.h"

namespace vh::test {

struct ColourPng {
    bool ok = false;
    std::string error;  // why the file was not read, when it was not
    int width = 0;
    int height = 0;
    Bytes rgb;  // width x height pixels of 3 bytes, rows top to bottom
};

ColourPng read_colour_png(const Bytes& file);

}  // namespace vh::test
