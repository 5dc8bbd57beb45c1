// Small pictures, map images and archives built in code for the map tests and the whole-program
// tests, and the bytes a map image must hold, laid out independently of the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A 256-colour PCX file (version 5, run-length encoded) holding `pixels` and `palette`.
inline Bytes make_pcx(int width, int height, const Bytes& pixels, const Bytes& palette) {
    Bytes f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = static_cast<uint8_t>((width - 1) & 0xFF);
    f[9] = static_cast<uint8_t>((width - 1) >> 8);
    f[10] = static_cast<uint8_t>((height - 1) & 0xFF);
    f[11] = static_cast<uint8_t>((height - 1) >> 8);
    f[65] = 1;
    f[66] = static_cast<uint8_t>(width & 0xFF);
    f[67] = static_cast<uint8_t>(width >> 8);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            uint8_t v = pixels[static_cast<size_t>(y * width + x)];
            int run = 1;
            while (x + run < width && run < 63 && pixels[static_cast<size_t>(y * width + x + run)] == v)
                ++run;
            if (run > 1 || v >= 192) {
                f.push_back(static_cast<uint8_t>(0xC0 | run));
                f.push_back(v);
            } else {
                f.push_back(v);
            }
            x += run;
        }
    }
    f.push_back(12);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

inline Bytes make_pcx(int width, int height, int seed) {
    return make_pcx(width, height, picture_pixels(width, height, seed), picture_palette(seed));
}

// The GfxImage of a picture: "GFX\0", version 10, palette, width, height, pixels.
inline Bytes gfx_image(int width, int height, const Bytes& pixels, const Bytes& palette) {
    Bytes g;
    put_text(g, std::string_view("GFX\0", 4));
    put_be16(g, 10);
    g.insert(g.end(), palette.begin(), palette.end());
    put_be16(g, static_cast<uint32_t>(width));
    put_be16(g, static_cast<uint32_t>(height));
    g.insert(g.end(), pixels.begin(), pixels.end());
    return g;
}

inline Bytes gfx_image(int width, int height, int seed) {
    return gfx_image(width, height, picture_pixels(width, height, seed), picture_palette(seed));
}

// A PACK container as the system zlib at level 9 makes it.
inline Bytes pack_container(const Bytes& data) {
    Bytes p;
    put_text(p, "PACK");
    put_be32(p, static_cast<uint32_t>(data.size()));
    put_be16(p, 10);
    Bytes z = zlib_compress9(data);
    p.insert(p.end(), z.begin(), z.end());
    return p;
}

// A map image: HEAD block with the MapHeader, then `image_part` (GfxImage or PACK container).
inline Bytes map_image(std::string_view map_name, int width, int height, const Bytes& image_part) {
    Bytes m;
    put_text(m, "HEAD");
    put_be32(m, static_cast<uint32_t>(map_name.size() + 7));
    put_be16(m, 10);
    put_be16(m, static_cast<uint32_t>(width));
    put_be16(m, static_cast<uint32_t>(height));
    put_cstr(m, map_name);
    m.insert(m.end(), image_part.begin(), image_part.end());
    return m;
}

// The map image the tool must write for picture (width, height, seed) named `map_name`.
inline Bytes expected_map_image(std::string_view map_name, int width, int height, int seed,
                                bool packed) {
    Bytes gfx = gfx_image(width, height, seed);
    return map_image(map_name, width, height, packed ? pack_container(gfx) : gfx);
}

// A PAK archive: "PAK", two unused bytes, version 10, directory offset, directory, data.
inline Bytes pak_archive(const std::vector<std::pair<std::string, Bytes>>& members) {
    Bytes dir;
    for (const auto& [name, data] : members) {
        put_cstr(dir, name);
        put_be32(dir, static_cast<uint32_t>(data.size()));
    }
    dir.push_back(0);
    Bytes a;
    put_text(a, "PAK");
    a.push_back(0);
    a.push_back(0);
    a.push_back(10);
    put_be32(a, static_cast<uint32_t>(10 + dir.size()));
    a.insert(a.end(), dir.begin(), dir.end());
    for (const auto& member : members) a.insert(a.end(), member.second.begin(), member.second.end());
    return a;
}

// An IFF-ILBM file of 8 planes, rows stored as they are (plane rows padded to whole words).
inline Bytes make_ilbm(int width, int height, const Bytes& pixels, const Bytes& palette) {
    const int row_bytes = 2 * ((width + 15) / 16);
    Bytes body;
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < 8; ++plane)
            for (int b = 0; b < row_bytes; ++b) {
                uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = b * 8 + bit;
                    if (x < width && (pixels[static_cast<size_t>(y * width + x)] >> plane) & 1)
                        byte |= static_cast<uint8_t>(0x80 >> bit);
                }
                body.push_back(byte);
            }
    Bytes f;
    put_text(f, "FORM");
    put_be32(f, static_cast<uint32_t>(4 + 28 + 8 + palette.size() + 8 + body.size()));
    put_text(f, "ILBM");
    put_text(f, "BMHD");
    put_be32(f, 20);
    put_be16(f, static_cast<uint32_t>(width));
    put_be16(f, static_cast<uint32_t>(height));
    put_be32(f, 0);  // position
    f.push_back(8);  // planes
    f.push_back(0);  // masking
    f.push_back(0);  // compression
    f.push_back(0);
    put_be16(f, 0);  // transparent colour
    f.push_back(1);
    f.push_back(1);
    put_be16(f, static_cast<uint32_t>(width));
    put_be16(f, static_cast<uint32_t>(height));
    put_text(f, "CMAP");
    put_be32(f, static_cast<uint32_t>(palette.size()));
    f.insert(f.end(), palette.begin(), palette.end());
    put_text(f, "BODY");
    put_be32(f, static_cast<uint32_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    if (body.size() % 2) f.push_back(0);
    return f;
}

inline Bytes make_ilbm(int width, int height, int seed) {
    return make_ilbm(width, height, picture_pixels(width, height, seed), picture_palette(seed));
}

}  // namespace vh::test
