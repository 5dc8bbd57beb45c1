// Encoders of the files the tool writes: the GFX image of a picture and the map image around
// it, laid out here on their own so that tests compare the tool's output with them.
//
// GFX image (big-endian), a 778-byte header then the pixels:
//   | offset | size | field                         |
//   |--------|------|-------------------------------|
//   | 0      | 4    | "GFX" and a NUL               |
//   | 4      | 2    | version, 10                   |
//   | 6      | 768  | palette, red, green, blue     |
//   | 774    | 2, 2 | width, height                 |
//   | 778    |      | width x height palette indexes, rows top to bottom |
//
// Map image: a HEAD block, then the GFX image, stored plain or as a PACK container:
//   | offset | size | field                                      |
//   |--------|------|--------------------------------------------|
//   | 0      | 4    | "HEAD"                                     |
//   | 4      | 4    | the size of the rest of the block (7 + the name's length) |
//   | 8      | 2    | version, 10                                |
//   | 10     | 2, 2 | width, height                              |
//   | 14     |      | the map name and a NUL                     |
#pragma once

#include <cstdint>
#include <string_view>

#include "support/encoders/bytes.h"
#include "support/encoders/pictures.h"

namespace vh::test {

Bytes gfx_image(int width, int height, const Bytes& pixels, const Bytes& palette);
Bytes gfx_image(const Picture& picture);

// A HEAD block made by hand: "HEAD", `stored_size` as given, version, width and height, then
// `rest` as it is (a name with or without its NUL, or nothing).
Bytes head_block(uint32_t stored_size, int width, int height, std::string_view rest);

// A map image: the HEAD block for `map_name`, then `image_part` as it is (a GFX image, its
// PACK container, or any bytes).
Bytes map_image(std::string_view map_name, int width, int height, const Bytes& image_part);

}  // namespace vh::test
