// An independent reader of the PNG files vhinspect writes, for the tests: its own chunk walk and
// CRC check, the image data inflated with the system zlib and unfiltered here, so that nothing
// of the library's PNG code takes part in checking what the library's writer made. It reads
// 8-bit palette pictures without interlace, the only kind the writer makes.
#pragma once

#include <cstdint>
#include <string>

#include "support/encoders/bytes.h"

namespace vh::test {

struct IndexedPng {
    bool ok = false;
    std::string error;  // why the file was not read, when it was not
    int width = 0;
    int height = 0;
    Bytes palette;  // 3 bytes per PLTE entry
    Bytes pixels;   // width x height indexes, rows top to bottom
};

IndexedPng read_indexed_png(const Bytes& file);

}  // namespace vh::test
