// Small pictures for the map tests and the whole-program tests: a banded pattern chosen by a
// seed, its PCX and IFF-ILBM files, and the map image the tool must write for it.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/encoders/pictures.h"
#include "support/test_support.h"

namespace vh::test {

// A map-like pattern: bands of a few colours with a diagonal line, some values above 191 (which
// PCX has to store as runs).
inline Bytes picture_pixels(int width, int height, int seed) {
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int band = (x / 4 + y / 3 + seed) % 5;
            pixels.push_back(static_cast<uint8_t>(x == y ? 250 : band * 40 + seed % 7));
        }
    return pixels;
}

inline Bytes picture_palette(int seed) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(255 - i));
        palette.push_back(static_cast<uint8_t>(i * 7 + seed));
    }
    return palette;
}

inline Picture seeded_picture(int width, int height, int seed) {
    return {width, height, picture_pixels(width, height, seed), picture_palette(seed)};
}

// A 256-colour PCX file (version 5, run-length encoded, rows as wide as the picture).
inline Bytes make_pcx(int width, int height, int seed) {
    return encode_pcx(seeded_picture(width, height, seed));
}

// An IFF-ILBM file of 8 planes, rows stored as they are.
inline Bytes make_ilbm(int width, int height, int seed) {
    return encode_ilbm(seeded_picture(width, height, seed), {.aspect_x = 1, .aspect_y = 1});
}

inline Bytes gfx_image(int width, int height, int seed) {
    return gfx_image(seeded_picture(width, height, seed));
}

// The map image the tool must write for picture (width, height, seed) named `map_name`.
inline Bytes expected_map_image(std::string_view map_name, int width, int height, int seed,
                                bool packed) {
    Bytes gfx = gfx_image(width, height, seed);
    return map_image(map_name, width, height, packed ? pack_container(gfx) : gfx);
}

}  // namespace vh::test
