// The sample data of examples/: three small map-like pictures drawn from a few shapes, the map
// image of one of them, the example game data, and an archive holding a fourth map.
//
// The shapes are computed in double precision. Apart from sin, every operation (+, -, *, /,
// sqrt) rounds alike on every IEEE machine, and fused multiply-adds are off for this file
// (CMakeLists.txt). The sines are 0 in row 0 and elsewhere keep every coast and river pixel at
// least 0.001 from a colour boundary, far beyond any maths library's rounding error, so the
// pictures come out the same wherever they are made.
#include <cmath>
#include <cstdlib>

#include "support/encoders/containers.h"
#include "support/encoders/dat.h"
#include "support/encoders/map_image.h"
#include "support/encoders/pictures.h"
#include "support/encoders/samples.h"

namespace vh::test {

namespace {

enum Terrain : uint8_t {
    DEEP,
    SEA,
    SHALLOW,
    SAND,
    GRASS,
    FOREST,
    HILLS,
    MOUNTAINS,
    SNOW,
    RIVER,
    WOOD,
    ROOF
};

// The terrain colours, in Terrain order; the other entries of the 256 stay black.
Bytes example_palette() {
    const uint8_t colours[][3] = {
        {8, 24, 88},     {16, 48, 136},  {40, 96, 176},  {224, 208, 144},
        {88, 160, 64},   {40, 112, 40},  {136, 120, 80}, {112, 112, 112},
        {240, 240, 248}, {56, 120, 200}, {120, 72, 40},  {200, 40, 40},
    };
    Bytes palette(768, 0);
    for (size_t i = 0; i < std::size(colours); ++i)
        for (size_t c = 0; c < 3; ++c) palette[3 * i + c] = colours[i][c];
    return palette;
}

template <typename TerrainAt>
Picture draw(int width, int height, TerrainAt terrain_at) {
    Picture p{width, height, {}, example_palette()};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(terrain_at(x, y));
    return p;
}

// Sea to the west, a winding coast, a river, a snow-capped mountain with hills around it, and
// patches of forest inland.
Picture coast() {
    return draw(96, 64, [](int x, int y) -> uint8_t {
        const double shore = 30 + 8 * std::sin(y / 7.0) + 4 * std::sin(y / 2.3);
        const double river = 70 + 6 * std::sin(y / 5.0);
        const double d = x - shore;
        const int peak = (x - 80) * (x - 80) + (y - 14) * (y - 14);
        if (d < -10) return DEEP;
        if (d < -3) return SEA;
        if (d < 0) return SHALLOW;
        if (d < 3) return SAND;
        if (std::abs(x - river) < 1.5) return RIVER;
        if (peak < 30) return peak < 6 ? SNOW : MOUNTAINS;
        if (peak < 120) return HILLS;
        if ((x * 7 + y * 13) % 11 < 4 && d > 20) return FOREST;
        return GRASS;
    });
}

// A sea with four round islands: beaches, grass dotted with forest, hills at the centre.
Picture isles() {
    struct Island {
        int x, y, size;
    };
    static const Island ISLANDS[] = {{18, 16, 9}, {55, 12, 6}, {44, 38, 12}, {70, 46, 4}};
    return draw(80, 56, [](int x, int y) -> uint8_t {
        double r = 1e9;  // distance to the nearest coast, negative inland
        for (const Island& i : ISLANDS) {
            const int dx = x - i.x, dy = y - i.y;
            r = std::min(r, std::sqrt(static_cast<double>(dx * dx + dy * dy)) - i.size);
        }
        if (r > 6) return DEEP;
        if (r > 2) return SEA;
        if (r > 0) return SHALLOW;
        if (r > -1.5) return SAND;
        if (r > -5) return (x + y) % 5 != 0 ? GRASS : FOREST;
        return HILLS;
    });
}

// A bay in the south with a wooden pier, roofs along the north edge.
Picture harbour() {
    return draw(64, 48, [](int x, int y) -> uint8_t {
        const double bay = (x - 32) * (x - 32) / 400.0 + (y - 48) * (y - 48) / 900.0;
        if (30 <= x && x <= 32 && y >= 24) return WOOD;
        if (bay < 0.8) return bay < 0.6 ? SEA : SHALLOW;
        if (bay < 0.95) return SAND;
        if (y < 14 && 8 <= x % 16 && x % 16 <= 12 && 4 <= y % 14 && y % 14 <= 8) return ROOF;
        return GRASS;
    });
}

// A fjord: a narrow arm of the sea reaching in from the west, between hills and snowy mountains.
// Whole numbers only, so no rounding comes near a colour boundary.
Picture fjord() {
    return draw(48, 32, [](int x, int y) -> uint8_t {
        const int centre = 15 + (x / 9) % 2;  // a bend every 9 columns
        const int half_width = (40 - x) / 8;  // narrowing eastward, closed 8 columns from the end
        const int d = std::abs(y - centre) - half_width;  // distance from the water's edge
        if (x < 3) return d < 0 ? DEEP : SEA;             // the open sea
        if (d < 0) return x < 16 ? DEEP : x < 30 ? SEA : SHALLOW;
        if (d < 1) return SAND;
        if (d < 3) return (x * 7 + y * 13) % 11 < 4 ? FOREST : GRASS;
        if (d < 5) return HILLS;
        return d < 8 + (x * 3 + y) % 4 ? MOUNTAINS : SNOW;
    });
}

// The PCX header fields most writers fill in.
constexpr PcxHeader EXAMPLE_PCX{.resolution = 72, .palette_info = 1};

}  // namespace

std::vector<SampleFile> example_files() {
    const Picture h = harbour();
    const Picture f = fjord();
    return {
        {"coast.map", encode_pcx(coast(), EXAMPLE_PCX)},
        {"isles.map",
         encode_ilbm(isles(), {.compression = 1, .min_run = 2, .aspect_x = 1, .aspect_y = 1})},
        {"harbour.map", encode_pcx(h, EXAMPLE_PCX)},
        {"harbour.vhm", map_image("Old Harbour", h.width, h.height, gfx_image(h))},
        {"vhdata.dat", build_dat(example_set())},
        // Neither member's name is one vhpack looks for among the other samples, so the archive
        // changes nothing in their conversion.
        {"base.pak", pak_archive({{"fjord.map", pack_container(encode_pcx(f, EXAMPLE_PCX))},
                                  {"fjord.vhm", map_image("The Fjord", f.width, f.height,
                                                          pack_container(gfx_image(f)))}})},
    };
}

}  // namespace vh::test
