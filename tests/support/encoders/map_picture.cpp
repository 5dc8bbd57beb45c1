// The map-like picture generator. Everything is deterministic (integer hashing, no library
// random numbers), so every run measures the same bytes.
#include "support/encoders/map_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "support/encoders/hash.h"

namespace vh::test {

namespace {

// ---- Deterministic noise ----

float unit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

// Value noise in [0, 1) with cells of `cell` pixels, smoothly interpolated.
float value_noise(float x, float y, float cell, uint32_t seed) {
    float fx = x / cell, fy = y / cell;
    float ix = std::floor(fx), iy = std::floor(fy);
    float tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto cx = static_cast<uint32_t>(static_cast<int32_t>(ix));
    auto cy = static_cast<uint32_t>(static_cast<int32_t>(iy));
    float a = unit(hash3(cx, cy, seed)), b = unit(hash3(cx + 1, cy, seed));
    float c = unit(hash3(cx, cy + 1, seed)), d = unit(hash3(cx + 1, cy + 1, seed));
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Logical colours of the map; each is given a palette index spread over 0..255, so values of
// 192 and above (which PCX must store as runs) occur as they do in real pictures.
enum Colour : int {
    DEEP_SEA,
    SEA,
    SHALLOW,
    RIVER,
    ROAD,
    BORDER,
    HILL,
    MOUNTAIN,
    SNOW,
    FIRST_TERRAIN,
};
constexpr int TERRAIN_COLOURS = 24;
constexpr int COLOURS = FIRST_TERRAIN + TERRAIN_COLOURS;  // 33: "a few dozen"

uint8_t palette_index(int colour) { return static_cast<uint8_t>((colour * 71 + 13) & 0xFF); }

constexpr float REGION_CELL = 96.0f;  // mean size of a land region, pixels

void draw_disc(Picture& p, int cx, int cy, int radius, uint8_t value) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (dx * dx + dy * dy > radius * radius) continue;
            int x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
            p.pixels[static_cast<size_t>(y) * p.width + x] = value;
        }
    }
}

// A wandering line (river or road): a random walk whose direction turns slowly.
void draw_walk(Picture& p, uint32_t seed, int length, int radius, uint8_t value) {
    float x = unit(hash3(seed, 1, 77)) * p.width;
    float y = unit(hash3(seed, 2, 77)) * p.height;
    float angle = unit(hash3(seed, 3, 77)) * 6.2831853f;
    for (int i = 0; i < length; ++i) {
        angle += (unit(hash3(seed, static_cast<uint32_t>(i), 78)) - 0.5f) * 0.5f;
        x += std::cos(angle);
        y += std::sin(angle);
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) break;
        draw_disc(p, static_cast<int>(x), static_cast<int>(y), radius, value);
    }
}

}  // namespace

Picture make_map_picture(int width, int height, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, 0);
    p.palette.resize(768);
    for (int i = 0; i < 256; ++i) {
        uint32_t h = hash3(static_cast<uint32_t>(i), 0, 4242);
        p.palette[3 * i] = static_cast<uint8_t>(h);
        p.palette[3 * i + 1] = static_cast<uint8_t>(h >> 8);
        p.palette[3 * i + 2] = static_cast<uint8_t>(h >> 16);
    }
    std::array<uint8_t, COLOURS> idx{};
    for (int c = 0; c < COLOURS; ++c) idx[c] = palette_index(c);

    for (int y = 0; y < height; ++y) {
        uint8_t* row = &p.pixels[static_cast<size_t>(y) * width];
        for (int x = 0; x < width; ++x) {
            auto fx = static_cast<float>(x), fy = static_cast<float>(y);
            // Elevation: large-scale sea and land with finer coastline detail.
            float e = 0.7f * value_noise(fx, fy, 700.0f, seed) +
                      0.3f * value_noise(fx, fy, 90.0f, seed + 1);
            int colour;
            if (e < 0.36f) {
                colour = e < 0.27f ? DEEP_SEA : SEA;
            } else if (e < 0.39f) {
                // Shallow water along the coast: a checkerboard dither of sea and shallows.
                colour = ((x ^ y) & 1) ? SEA : SHALLOW;
            } else {
                // Land regions: jittered Voronoi cells over warped coordinates.
                float wx = fx + 30.0f * (value_noise(fx, fy, 60.0f, seed + 2) - 0.5f);
                float wy = fy + 30.0f * (value_noise(fx, fy, 60.0f, seed + 3) - 0.5f);
                int cx = static_cast<int>(std::floor(wx / REGION_CELL));
                int cy = static_cast<int>(std::floor(wy / REGION_CELL));
                float best = 1e30f, second = 1e30f;
                uint32_t best_hash = 0;
                for (int j = cy - 1; j <= cy + 1; ++j) {
                    for (int i = cx - 1; i <= cx + 1; ++i) {
                        uint32_t h =
                            hash3(static_cast<uint32_t>(i), static_cast<uint32_t>(j), seed + 4);
                        float sx = (static_cast<float>(i) + unit(h)) * REGION_CELL;
                        float sy = (static_cast<float>(j) + unit(h * 0x9E3779B9u)) * REGION_CELL;
                        float d = (sx - wx) * (sx - wx) + (sy - wy) * (sy - wy);
                        if (d < best) {
                            second = best;
                            best = d;
                            best_hash = h;
                        } else if (d < second) {
                            second = d;
                        }
                    }
                }
                int terrain = FIRST_TERRAIN + static_cast<int>(best_hash % TERRAIN_COLOURS);
                if (std::sqrt(second) - std::sqrt(best) < 1.2f && (best_hash >> 20) % 3 == 0) {
                    colour = BORDER;
                } else if (e > 0.72f) {
                    colour = e > 0.8f ? SNOW : MOUNTAIN;
                } else if (e > 0.66f) {
                    // Hills: one pixel in four of the hill colour over the region's terrain.
                    colour = (x & 1) == 0 && (y & 1) == 0 ? HILL : terrain;
                } else if ((best_hash >> 8) % 5 == 0) {
                    // A mixed region (forest in grassland, say): dithered with a second terrain.
                    int other =
                        FIRST_TERRAIN + static_cast<int>((best_hash >> 12) % TERRAIN_COLOURS);
                    colour = ((x ^ y) & 1) ? terrain : other;
                } else {
                    colour = terrain;
                }
            }
            row[x] = idx[colour];
        }
    }

    // Rivers and roads: two per 256 x 256 of map.
    int lines = std::max(2, width * height / (256 * 256) * 2);
    for (int i = 0; i < lines; ++i) {
        bool river = i % 3 != 0;
        draw_walk(p, seed * 1000u + static_cast<uint32_t>(i), 300 + (i * 37) % 500, river ? 1 : 0,
                  idx[river ? RIVER : ROAD]);
    }
    return p;
}

Picture make_dithered_picture(int width, int height, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.palette = test_palette();
    p.pixels.resize(static_cast<size_t>(width) * height);
    uint32_t x = seed;
    const auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 16; };
    for (int y = 0; y < height; ++y) {
        const uint32_t base = next() % 200;  // the row's dozen colours: base .. base + 11
        for (int c = 0; c < width;) {
            const auto colour = static_cast<uint8_t>(base + next() % 12);
            for (int run = 1 + static_cast<int>(next() % 4); run > 0 && c < width; --run, ++c)
                p.pixels[static_cast<size_t>(y) * width + c] = colour;
        }
    }
    return p;
}

}  // namespace vh::test
