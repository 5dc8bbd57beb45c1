// Bench inputs: map-like pictures, their PCX and IFF-ILBM files, and a large DAT image.
//
// Everything here is deterministic (integer hashing, no library random numbers), so every run
// of the bench measures the same bytes.
#include "bench_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vh::bench {

namespace {

// ---- Deterministic noise ----

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    // Each input has its own odd multiplier, so swapping x and y changes the result. The
    // arithmetic is unsigned and wraps modulo 2^32. The later shifts and odd multiplications are
    // each reversible, so they spread the bits without merging two different values of h.
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Dropping the low 8 bits leaves 24, which a float holds exactly. The largest result is
// 16777215/16777216, still below 1; converting all 32 bits could round up to 1.0 and break the [0,
// 1) range.
float unit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

// Value noise in [0, 1) with cells of `cell` pixels, smoothly interpolated.
float value_noise(float x, float y, float cell, uint32_t seed) {
    float fx = x / cell, fy = y / cell;
    // Rounding down, not towards zero, keeps the fractions tx and ty from going negative for
    // coordinates below 0 too.
    float ix = std::floor(fx), iy = std::floor(fy);
    float tx = fx - ix, ty = fy - iy;
    // Smoothstep: 0 stays 0, 1 stays 1 and 0.25 becomes 0.15625. Its slope is zero at both ends,
    // so no crease shows where two cells meet.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    // The cast goes through int32_t because converting a negative float straight to an unsigned
    // type is undefined. Cell -1 becomes 0xFFFFFFFF, and cx + 1 then wraps to 0 as it should.
    auto cx = static_cast<uint32_t>(static_cast<int32_t>(ix));
    auto cy = static_cast<uint32_t>(static_cast<int32_t>(iy));
    // The four values belong to the cell's corners, not to the cell. Neighbouring cells hash the
    // same shared corners, which makes the noise continuous across their edge.
    float a = unit(hash3(cx, cy, seed)), b = unit(hash3(cx + 1, cy, seed));
    float c = unit(hash3(cx, cy + 1, seed)), d = unit(hash3(cx + 1, cy + 1, seed));
    float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

// Logical colours of the map; each is given a palette index spread over 0..255, so values of
// 192 and above (which PCX must store as runs) occur as they do in real pictures.
enum Colour : int {
    // These values index the idx table in make_map_picture, so they must run from 0 without gaps
    // and FIRST_TERRAIN must stay last. It is 9, and the terrain colours take 9 to 32.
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

// 71 is odd, so distinct colours below 256 get distinct indexes. DEEP_SEA (0) gives 13, RIVER (3)
// gives 226 and ROAD (4) gives 297 & 0xFF = 41.
uint8_t palette_index(int colour) { return static_cast<uint8_t>((colour * 71 + 13) & 0xFF); }

constexpr float REGION_CELL = 96.0f;  // mean size of a land region, pixels

void draw_disc(Picture& p, int cx, int cy, int radius, uint8_t value) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            // Radius 0 leaves the centre pixel alone; radius 1 leaves a plus of five pixels, since
            // the corners have 1 + 1 > 1.
            if (dx * dx + dy * dy > radius * radius) continue;
            int x = cx + dx, y = cy + dy;
            // Clipping is done per pixel, so a disc that straddles the picture's edge still draws
            // the part inside.
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
            p.pixels[static_cast<size_t>(y) * p.width + x] = value;
        }
    }
}

// A wandering line (river or road): a random walk whose direction turns slowly.
void draw_walk(Picture& p, uint32_t seed, int length, int radius, uint8_t value) {
    // The last hash argument keeps the random streams apart: 77 for the starting point and angle,
    // 78 for the turns.
    float x = unit(hash3(seed, 1, 77)) * p.width;
    float y = unit(hash3(seed, 2, 77)) * p.height;
    float angle = unit(hash3(seed, 3, 77)) * 6.2831853f;
    for (int i = 0; i < length; ++i) {
        // Each step turns by at most a quarter of a radian either way, and the turns add up, which
        // gives slow bends instead of jitter.
        angle += (unit(hash3(seed, static_cast<uint32_t>(i), 78)) - 0.5f) * 0.5f;
        // The step has length 1, so successive pixel positions differ by about one pixel per axis
        // at most and the line has no gaps even at radius 0.
        x += std::cos(angle);
        y += std::sin(angle);
        // Leaving the picture ends the walk for good. The test comes before the casts below, which
        // would otherwise turn -0.5 into column 0.
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) break;
        draw_disc(p, static_cast<int>(x), static_cast<int>(y), radius, value);
    }
}

// ---- Byte writers ----

void put_u8(Bytes& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }
void put_be16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put_be32(Bytes& out, uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}
void put_le16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_text(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
void put_cstr(Bytes& out, const std::string& s) {
    put_text(out, s);
    out.push_back(0);
}
void put_chunk(Bytes& out, const char* id, const Bytes& data) {
    put_text(out, id);
    // The length field holds the size without the pad byte. Five bytes of data give length 5 but
    // occupy 8 + 5 + 1 = 14 bytes, so the next chunk starts at an even offset. The id must have
    // exactly four characters.
    put_be32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
}

// ByteRun1 (PackBits) of one plane row: runs of 3 or more equal bytes as a run, the rest as
// literals of up to 128 bytes.
void byterun1(Bytes& out, const uint8_t* row, size_t n) {
    // Example: A A A A B C becomes 253 A (a run of four), then 1 B C (two literals). An empty row
    // writes nothing.
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            // Runs of 3 to 128 give control bytes 254 down to 129, and literals give 0 to 127, so
            // the two never overlap and 128 is not produced.
            out.push_back(static_cast<uint8_t>(257 - run));  // -(run - 1)
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // No run of three starts at i here, so the loop below takes at least one byte. Therefore
        // lit - 1 cannot wrap, and the outer loop makes progress.
        size_t start = i, lit = 0;
        while (i < n && lit < 128) {
            // Stops ahead of three equal bytes, so that the next outer pass packs them as a run.
            // Pairs stay among the literals. The bound on i + 2 keeps the look-ahead inside the
            // row.
            if (i + 2 < n && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            ++i;
            ++lit;
        }
        out.push_back(static_cast<uint8_t>(lit - 1));
        out.insert(out.end(), row + start, row + start + lit);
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
        // The seed here is fixed, so every picture has the same palette whatever its own seed.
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
            // Elevation is split by thresholds: below 0.27 deep sea, below 0.36 sea, below 0.39
            // shallows, and land above that.
            if (e < 0.36f) {
                colour = e < 0.27f ? DEEP_SEA : SEA;
            } else if (e < 0.39f) {
                // Shallow water along the coast: a checkerboard dither of sea and shallows.
                colour = ((x ^ y) & 1) ? SEA : SHALLOW;
            } else {
                // Land regions: jittered Voronoi cells over warped coordinates.
                float wx = fx + 30.0f * (value_noise(fx, fy, 60.0f, seed + 2) - 0.5f);
                // The two coordinates use different noise seeds, so they are displaced
                // independently, each by at most 15 pixels. This bends the otherwise straight
                // borders of the Voronoi cells.
                float wy = fy + 30.0f * (value_noise(fx, fy, 60.0f, seed + 3) - 0.5f);
                int cx = static_cast<int>(std::floor(wx / REGION_CELL));
                int cy = static_cast<int>(std::floor(wy / REGION_CELL));
                float best = 1e30f, second = 1e30f;
                uint32_t best_hash = 0;
                // One site lies in each grid cell, so the search covers the pixel's own cell and
                // its eight neighbours.
                for (int j = cy - 1; j <= cy + 1; ++j) {
                    for (int i = cx - 1; i <= cx + 1; ++i) {
                        // The site's hash is also the region's identity: it gives the site's
                        // position, the terrain and the border and dither choices, so all pixels
                        // nearest to one site agree on them.
                        uint32_t h = hash3(static_cast<uint32_t>(i), static_cast<uint32_t>(j),
                                           seed + 4);
                        float sx = (static_cast<float>(i) + unit(h)) * REGION_CELL;
                        // Multiplying the hash by an odd constant gives a second offset from the
                        // same value, so the site's y does not simply repeat its x.
                        float sy = (static_cast<float>(j) + unit(h * 0x9E3779B9u)) * REGION_CELL;
                        // Squared distances are enough to rank the sites; the roots are taken
                        // once, after the search.
                        float d = (sx - wx) * (sx - wx) + (sy - wy) * (sy - wy);
                        if (d < best) {
                            // The former nearest site becomes the runner-up, so it must be saved
                            // before best is overwritten.
                            second = best;
                            best = d;
                            best_hash = h;
                        } else if (d < second) {
                            second = d;
                        }
                    }
                }
                int terrain = FIRST_TERRAIN + static_cast<int>(best_hash % TERRAIN_COLOURS);
                // The two distances are nearly equal only close to the line between two sites:
                // 50.0 and 50.8 differ by 0.8 and qualify. About one region in three draws its
                // border, and only on its own side, because best_hash belongs to the region the
                // pixel is in. Borders win over hills and mountains.
                if (std::sqrt(second) - std::sqrt(best) < 1.2f && (best_hash >> 20) % 3 == 0) {
                    colour = BORDER;
                } else if (e > 0.72f) {
                    colour = e > 0.8f ? SNOW : MOUNTAIN;
                } else if (e > 0.66f) {
                    // Hills: one pixel in four of the hill colour over the region's terrain.
                    colour = (x & 1) == 0 && (y & 1) == 0 ? HILL : terrain;
                } else if ((best_hash >> 8) % 5 == 0) {
                    // A mixed region (forest in grassland, say): dithered with a second terrain.
                    int other = FIRST_TERRAIN + static_cast<int>((best_hash >> 12) % TERRAIN_COLOURS);
                    // The second terrain may turn out equal to the first, and then the region is
                    // plain.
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
    // The division is by whole blocks: 512 x 512 gives 4 * 2 = 8 lines, while 300 x 300 gives 2.
    for (int i = 0; i < lines; ++i) {
        // Every third line, beginning with the first, is a road: of 8 lines, 0, 3 and 6 are roads
        // and five are rivers.
        bool river = i % 3 != 0;
        // Lines are drawn over the finished terrain, later ones over earlier ones. Lengths run
        // from 300 to 799 steps, fewer if the walk leaves the map.
        draw_walk(p, seed * 1000u + static_cast<uint32_t>(i), 300 + (i * 37) % 500, river ? 1 : 0,
                  idx[river ? RIVER : ROAD]);
    }
    return p;
}

Bytes encode_pcx(const Picture& picture) {
    // Rounds an odd width up to the next even number: 5 gives 6, and 6 stays 6.
    const int bytes_per_line = (picture.width + 1) & ~1;
    Bytes out;
    out.reserve(picture.pixels.size() / 4 + 1024);
    put_u8(out, 10);  // manufacturer
    put_u8(out, 5);   // version
    put_u8(out, 1);   // RLE
    put_u8(out, 8);   // bits per pixel
    put_le16(out, 0);
    put_le16(out, 0);
    // The window's limits are inclusive, so a width of 4096 is stored as 4095.
    put_le16(out, static_cast<uint32_t>(picture.width - 1));
    put_le16(out, static_cast<uint32_t>(picture.height - 1));
    put_le16(out, 72);
    put_le16(out, 72);
    out.resize(out.size() + 48, 0);  // 16-colour palette, unused
    put_u8(out, 0);                  // reserved
    put_u8(out, 1);                  // planes
    put_le16(out, static_cast<uint32_t>(bytes_per_line));
    put_le16(out, 1);  // colour palette
    // The fields so far take 70 bytes; zeros fill the header up to its fixed 128, where the pixel
    // data begins.
    out.resize(128, 0);
    Bytes line(static_cast<size_t>(bytes_per_line), 0);
    for (int y = 0; y < picture.height; ++y) {
        // Only width bytes are copied, so the pad byte of an odd width keeps the 0 it was given
        // above.
        std::copy_n(&picture.pixels[static_cast<size_t>(y) * picture.width], picture.width,
                    line.begin());
        // Runs are sought within one line and so never cross into the next. They stop at 63
        // because the count has only the low six bits of its byte.
        for (int x = 0; x < bytes_per_line;) {
            uint8_t v = line[x];
            int run = 1;
            while (x + run < bytes_per_line && run < 63 && line[x + run] == v) ++run;
            // A byte with its two top bits set reads as a count, so a pixel of 192 or more needs a
            // count even when it stands alone. A single 226 becomes C1 E2, a single 13 stays 0D,
            // and five 13s become C5 0D.
            if (run > 1 || v >= 0xC0) put_u8(out, 0xC0u | static_cast<uint32_t>(run));
            put_u8(out, v);
            x += run;
        }
    }
    // The marker byte and the 768 palette bytes must end the file, since readers look for the
    // marker 769 bytes from the end.
    put_u8(out, 12);
    out.insert(out.end(), picture.palette.begin(), picture.palette.end());
    return out;
}

Bytes encode_ilbm(const Picture& picture, bool byterun1_on) {
    constexpr int PLANES = 8;
    // Width 16 needs one word, 2 bytes; width 17 needs two words, 4 bytes.
    const size_t row_bytes = 2 * ((static_cast<size_t>(picture.width) + 15) / 16);
    Bytes bmhd;
    put_be16(bmhd, static_cast<uint32_t>(picture.width));
    put_be16(bmhd, static_cast<uint32_t>(picture.height));
    put_be16(bmhd, 0);
    put_be16(bmhd, 0);
    put_u8(bmhd, PLANES);
    put_u8(bmhd, 0);  // no masking
    put_u8(bmhd, byterun1_on ? 1 : 0);
    put_u8(bmhd, 0);
    put_be16(bmhd, 0);  // transparent colour
    put_u8(bmhd, 10);
    put_u8(bmhd, 11);
    put_be16(bmhd, static_cast<uint32_t>(picture.width));
    put_be16(bmhd, static_cast<uint32_t>(picture.height));

    Bytes body;
    body.reserve(picture.pixels.size() + 1024);
    Bytes plane_row(row_bytes);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = &picture.pixels[static_cast<size_t>(y) * picture.width];
        for (int j = 0; j < PLANES; ++j) {
            // The row buffer is reused and the loop below only sets bits, so bits of the previous
            // plane would remain without this.
            std::fill(plane_row.begin(), plane_row.end(), 0);
            for (int x = 0; x < picture.width; ++x) {
                // The leftmost pixel is the top bit of its byte: x = 10 goes to byte 1 with mask
                // 0x20. Plane j collects bit j of every pixel, and all eight planes of a row are
                // written before the next row.
                if (row[x] & (1 << j)) plane_row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            if (byterun1_on) {
                byterun1(body, plane_row.data(), row_bytes);
            } else {
                body.insert(body.end(), plane_row.begin(), plane_row.end());
            }
        }
    }

    // The inner chunks are gathered first because the outer FORM length must be known before they
    // are written. It counts the "ILBM" text as well.
    Bytes form;
    put_text(form, "ILBM");
    put_chunk(form, "BMHD", bmhd);
    put_chunk(form, "CMAP", picture.palette);
    put_chunk(form, "BODY", body);
    Bytes out;
    put_chunk(out, "FORM", form);
    return out;
}

// ---- Game data ----

namespace {

// Value kinds of every property of each record type, in slot order, one character per value:
// '1'..'9' the kind of that number, 'a' 10 (IdCode), 'b' 11 (YesNo).
struct TypePlan {
    const char* kinds;
    // The count at 100 percent. Terrain's 0 is not used, as its count comes from terrain_plan.
    int records;
    char letter;          // first character of the records' names
    bool display_names;   // records carry a display name of their own
};

constexpr int TYPES = 11;
// Unit, Building, Invention, Nation, Terrain, Work, Goverment, Relation, Extra, Text, Constant.
// The Terrain count is the set built by terrain_plan below.
constexpr TypePlan PLANS[TYPES] = {
    {"11131111111111" "3b33" "111" "3b" "7" "55" "22222222222" "3", 900, 'u', false},
    {"11111111111111111111" "b" "77" "1" "222222", 700, 'b', false},
    {"13bb7" "2222", 700, 'i', false},
    {"1715" "2222222", 100, 'n', true},
    {"1111111111111111" "bbb" "6" "7" "1" "222222" "111" "22", 0, 't', true},
    {"333" "b" "aa" "33" "5" "77" "2222222", 300, 'w', false},
    {"1111111111111111111" "bbb" "7" "2222222" "333", 60, 'g', false},
    {"3" "bbbbbb" "3" "7" "22222", 60, 'r', false},
    {"222222222", 150, 'e', false},
    {"55", 2000, 'x', false},
    {"3", 2000, 'c', false},
};
// The property counts the loader checks every record against.
constexpr int KEYWORD_COUNTS[TYPES] = {38, 30, 9, 11, 33, 18, 33, 14, 9, 2, 1};
constexpr int SPYINFO_KEYWORDS = 29;
// Both slots count from 0 and must be of kind 1 in the Terrain plan, because make_game_data sets
// their values only in that case.
constexpr int TERRAIN_PROBABILITY_SLOT = 13;
constexpr int TERRAIN_TYPE_SLOT = 14;

int kind_of(char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; }

// Terrain classes (the "type" property): 8 land, 5 water, the 5 required overlays and 5 other
// overlays, 24 extras.
std::vector<int> terrain_plan() {
    // The position in this list is the Terrain record's number, 47 in all.
    std::vector<int> types;
    for (int i = 0; i < 8; ++i) types.push_back(1);
    for (int i = 0; i < 5; ++i) types.push_back(2);
    for (int t : {11, 12, 13, 20, 21, 10, 14, 15, 16, 22}) types.push_back(t);
    for (int i = 0; i < 24; ++i) types.push_back(3 + i % 2);
    return types;
}

std::string record_name(char letter, int n) {
    // Three base-36 digits follow the letter: 'u' and 899 give "u0oz". Names are always four
    // characters long and stay unique within a type up to 46656 records.
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(1, letter);
    s += DIGITS[(n / 1296) % 36];
    s += DIGITS[(n / 36) % 36];
    s += DIGITS[n % 36];
    return s;
}

void put_fixed(Bytes& out, double v) {
    // Stored as signed thousandths: -1.5 becomes -1500, written as FF FF FA 24. Rounding keeps a
    // product that falls just below a whole number from losing one.
    put_be32(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 1000.0))));
}

}  // namespace

Bytes make_game_data(GameDataStats* stats, int percent) {
    GameDataStats st;
    Bytes out;
    out.reserve(2 << 20);
    put_text(out, "DAT");
    put_u8(out, 1);
    put_u8(out, 6);
    put_u8(out, 0);
    const std::vector<int> terrains = terrain_plan();
    // Runs on across the types and feeds the value hash, so equally numbered records of different
    // types get different values.
    int serial = 0;
    auto keyword_info = [&](int type, int k) {
        ++st.keyword_infos;
        put_cstr(out, "keyword" + std::to_string(k));
        put_cstr(out, "what keyword " + std::to_string(k) + " of type " + std::to_string(type) +
                          " means");
        put_u8(out, static_cast<uint32_t>(k));
        put_u8(out, static_cast<uint32_t>(type));
        put_u8(out, 0);
        // Only keywords whose number is a multiple of 4, 0 included, carry an item list; the
        // others end with a zero flag.
        if (k % 4 != 0) {
            put_u8(out, 0);
            return;
        }
        put_u8(out, 1);
        // The items are built apart because their total size precedes them. Keyword 8 has 3 + 3 =
        // 6 items of 7 bytes each, so its size field is 42.
        Bytes items;
        const int m = 3 + k % 5;
        for (int i = 0; i < m; ++i) {
            put_cstr(items, "item" + std::to_string(i));
            put_u8(items, static_cast<uint32_t>(i));
        }
        put_u8(out, static_cast<uint32_t>(m));
        put_be16(out, static_cast<uint32_t>(items.size()));
        out.insert(out.end(), items.begin(), items.end());
    };

    for (int type = 0; type < TYPES; ++type) {
        const TypePlan& plan = PLANS[type];
        const std::string kinds = plan.kinds;
        if (static_cast<int>(kinds.size()) != KEYWORD_COUNTS[type])
            throw std::logic_error("bench game data: wrong property count");
        // Multiplying before dividing keeps small percentages exact to the whole record: 60
        // records at 30 percent give 18.
        const int count =
            type == 4 ? static_cast<int>(terrains.size()) : plan.records * percent / 100;
        put_be16(out, static_cast<uint32_t>(count));
        for (int r = 0; r < count; ++r, ++serial) {
            const std::string name = record_name(plan.letter, r);
            put_cstr(out, name);
            // The extra byte is the terminating null. A record without a display name still takes
            // one byte for its empty string.
            st.store_bytes += static_cast<int>(name.size()) + 1;
            std::string display;
            if (plan.display_names) display = "Shown name " + std::to_string(r);
            put_cstr(out, display);
            st.store_bytes += static_cast<int>(display.size()) + 1;
            put_u8(out, static_cast<uint32_t>(r & 0xFF));  // aux byte
            put_u8(out, static_cast<uint32_t>(type));
            put_be16(out, static_cast<uint32_t>(kinds.size()));
            for (size_t slot = 0; slot < kinds.size(); ++slot) {
                const int kind = kind_of(kinds[slot]);
                // The value depends only on the record's serial and the slot; the cases below take
                // different bits of it for their parts.
                const uint32_t h = hash3(static_cast<uint32_t>(serial), static_cast<uint32_t>(slot), 99);
                put_u8(out, static_cast<uint32_t>(kind));
                switch (kind) {
                    case 1: {
                        double first = static_cast<double>(h % 20000) / 100.0;
                        if (type == 4 && static_cast<int>(slot) == TERRAIN_PROBABILITY_SLOT)
                            first = 5 + r % 7;
                        if (type == 4 && static_cast<int>(slot) == TERRAIN_TYPE_SLOT)
                            first = terrains[static_cast<size_t>(r)];
                        // A kind 1 value is three numbers: the first, normally 0 to 199.99, then 0
                        // to 99.9, then 0 down to -99.
                        put_fixed(out, first);
                        put_fixed(out, static_cast<double>((h >> 8) % 1000) / 10.0);
                        put_fixed(out, -static_cast<double>((h >> 16) % 100));
                        break;
                    }
                    case 2: {
                        // Mostly one-word lists; every fifth list names two records.
                        const int words = h % 5 == 0 ? 2 : 1;
                        for (int w = 0; w < words; ++w) {
                            // Words have 15 bits, and the top bit marks the last of a list. For h
                            // = 0x12345, a multiple of 5, the words are 0x2345 and 0x9234.
                            uint32_t word = (h >> (4 * w)) & 0x7FFF;
                            if (w == words - 1) word |= 0x8000;
                            put_be16(out, word);
                        }
                        st.store_bytes += 2 * words;
                        break;
                    }
                    case 3:
                    case 10:
                    case 11:
                        put_be32(out, kind == 11 ? h & 1 : h % 100000);
                        break;
                    case 4:
                        put_fixed(out, static_cast<double>(h % 5000) / 10.0);
                        break;
                    case 5:
                        // Type 9 is Text, whose records get a full sentence; elsewhere this kind
                        // names one of 100 sound files. Neither counts towards store_bytes.
                        if (type == 9) {
                            put_cstr(out, "Text number " + std::to_string(r) +
                                              ": a sentence of the game's help and messages.");
                        } else {
                            put_cstr(out, "sound" + std::to_string(h % 100) + ".wav");
                        }
                        break;
                    case 6:
                        put_u8(out, h);
                        put_u8(out, h >> 8);
                        put_u8(out, h >> 16);
                        break;
                    case 7:
                        put_be16(out, h % 640);
                        put_be16(out, (h >> 16) % 480);
                        break;
                    default:
                        break;
                }
            }
            ++st.records;
        }
        // The keyword entries follow the type's records, one per property slot.
        for (int k = 0; k < static_cast<int>(kinds.size()); ++k) keyword_info(type, k);
    }
    for (int k = 0; k < SPYINFO_KEYWORDS; ++k) keyword_info(11, k);
    // The Nation string lists, one per Nation record.
    for (int r = 0; r < PLANS[3].records * percent / 100; ++r) {
        // The outer loop repeats the formula for the Nation record count and must change along
        // with it. Each list has 6 to 10 names.
        const int c = 6 + r % 5;
        put_be16(out, static_cast<uint32_t>(c));
        for (int i = 0; i < c; ++i) put_cstr(out, "City " + std::to_string(r) + "-" + std::to_string(i));
    }
    // The string store holds at most 99999 bytes: the data set must fit, or the bench would
    // measure a failed load.
    if (st.store_bytes >= 99999) throw std::logic_error("bench game data overfills the string store");
    // Copied only after the size check, so the caller's statistics stay untouched when this
    // function throws.
    if (stats != nullptr) *stats = st;
    return out;
}

Bytes pack_container(const Bytes& data) {
    uLongf bound = compressBound(static_cast<uLong>(data.size()));
    // Room for the 10 header bytes and the worst-case compressed size, so the data is compressed
    // straight into place behind the header.
    Bytes out(10 + bound);
    // On entry bound is the space available; on return it is the compressed length, which the
    // resize below relies on.
    if (compress2(out.data() + 10, &bound, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(10 + bound);
    out[0] = 'P';
    out[1] = 'A';
    out[2] = 'C';
    out[3] = 'K';
    const auto n = static_cast<uint32_t>(data.size());
    // The uncompressed size, high byte first: 600 is stored as 0, 0, 2, 88.
    out[4] = static_cast<uint8_t>(n >> 24);
    out[5] = static_cast<uint8_t>(n >> 16);
    out[6] = static_cast<uint8_t>(n >> 8);
    out[7] = static_cast<uint8_t>(n);
    out[8] = 0;
    out[9] = 10;
    return out;
}

}  // namespace vh::bench
