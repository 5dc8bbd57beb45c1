// The PNG file layout that the reader (png_read.cpp) and the writers (png_write.cpp,
// png_rgb.cpp) share: chunk framing, the IHDR fields, the colour types and zlib's stream
// parameters. Internal to the format code; the layout itself is documented in png_read.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vh::png_layout {

constexpr size_t CHUNK_OVERHEAD = 12;  // length, type and CRC
constexpr size_t CHUNK_TYPE_OFFSET = 4;
constexpr size_t CHUNK_DATA_OFFSET = 8;
constexpr uint32_t CHUNK_MAX_LENGTH = 0x7FFFFFFF;

constexpr uint32_t chunk_type(const char (&id)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(id[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(id[3]));
}
constexpr uint32_t IHDR = chunk_type("IHDR");
constexpr uint32_t PLTE = chunk_type("PLTE");
constexpr uint32_t IDAT = chunk_type("IDAT");
constexpr uint32_t IEND = chunk_type("IEND");
constexpr uint32_t ANCILLARY_BIT = 0x20000000;  // bit 5 of the first type letter: lower case

constexpr size_t IHDR_SIZE = 13;
enum : size_t {
    IHDR_WIDTH = 0,
    IHDR_HEIGHT = 4,
    IHDR_DEPTH = 8,
    IHDR_COLOUR = 9,
    IHDR_COMPRESSION = 10,
    IHDR_FILTER = 11,
    IHDR_INTERLACE = 12,
};
constexpr uint8_t COLOUR_GREY = 0;
constexpr uint8_t COLOUR_PALETTE = 3;
constexpr uint8_t INTERLACE_ADAM7 = 1;

// The zlib stream of the image data: the standard window and memory.
constexpr int ZLIB_WINDOW_BITS = 15;
constexpr int ZLIB_MEMORY_LEVEL = 8;

}  // namespace vh::png_layout
