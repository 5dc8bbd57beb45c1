// PNG files taken apart and put together by the tests: the chunks of a file, a file made of
// chunks (each CRC computed with zlib's crc32, independently of the code under test), and
// small pictures built from their inflated image data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/encoders/bytes.h"
#include "support/encoders/pictures.h"

namespace vh::test {

struct PngChunk {
    std::string type;
    Bytes data;
    bool crc_matches = true;  // as read: the stored CRC is that of the type and data
};

// The chunks after the 8-byte signature, in file order; a chunk that does not fit in the file
// ends the list.
std::vector<PngChunk> png_chunks(const Bytes& file);

// The signature, then each chunk with its length and its CRC.
Bytes png_file(const std::vector<PngChunk>& chunks);

// IHDR's 13 data bytes (compression and filter method 0).
Bytes png_ihdr(uint32_t width, uint32_t height, int depth, int colour, int interlace = 0);

// IHDR, PLTE unless `plte` is empty, one IDAT holding `image_data` compressed by zlib at level 9,
// and IEND.
Bytes png_picture(const Bytes& ihdr, const Bytes& plte, const Bytes& image_data);

// The image data of a picture stored without interlace and without filters: each row of
// `row_bytes` bytes from `rows` behind a filter byte 0.
Bytes unfiltered_rows(const Bytes& rows, size_t row_bytes);

// The same with every row under filter 1 (Sub) for one byte a pixel: a filter byte 1, the
// row's first byte, then each byte less the one before it.
Bytes sub_filtered_rows(const Bytes& rows, size_t row_bytes);

struct PngLayout {
    bool grey = false;        // colour type 0, each pixel's index taken as its grey level
    bool interlaced = false;  // Adam7
    int level = 6;            // zlib level (6 is what PNG writers use by default)
};

// A whole 8-bit PNG file of `picture`, as common writers make one: a palette picture (colour
// type 3, PLTE the picture's palette) with every row unfiltered, or a grey one whose rows each
// take the filter with the smallest sum of absolute differences; one IDAT.
Bytes encode_png_picture(const Picture& picture, const PngLayout& layout = {});

// The concatenated data of the IDAT chunks of a PNG file: its zlib stream.
Bytes png_image_stream(const Bytes& file);

}  // namespace vh::test
