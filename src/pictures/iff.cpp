// IFF picture decoder: ILBM of 7 or 8 bit planes, and PBM (one byte per pixel), as paint
// programs write them.
//
// An IFF file is "FORM", a 4-byte length, a 4-byte form type, then chunks: a 4-byte
// identifier, a 4-byte big-endian length and the data, which begins 8 bytes after the
// identifier. The decoder does not walk from chunk to chunk: it finds each chunk it needs by
// scanning for its identifier at even distances from a start position (so an identifier inside
// another chunk's data, at such a distance, is taken for the chunk). The scans:
//
//   chunk   searched from                                   fields read (big-endian)
//   "BMHD"  the start of the file                            0: width (u16), 2: height (u16),
//                                                            8: planes, 9: masking,
//                                                            10: compression
//   "CMAP"  the start of the BMHD data                       the colour map, 3 bytes a colour
//   "BODY"  the end of the CMAP data (length rounded even)   the image data, top row first
//
// Form type "PBM " (offset 8): one byte per pixel, rows padded to an even length, 8 planes.
// Any other form type ("ILBM", or anything else) is decoded as ILBM: each pixel row holds one
// plane row per plane, plane 0 first; a plane row holds one bit per pixel, the leftmost pixel in
// bit 7 of its first byte, padded to whole 16-bit words (2 * ceil(width / 16) bytes). Plane j
// gives bit j of the pixel. Only the first width pixels of a row are pixels; the padding is
// decoded and dropped.
//
// Compression 0 stores the rows as they are; any other value means ByteRun1 over each plane row
// (ILBM) or each row (PBM): a control byte n (signed) is followed by n + 1 literal bytes for
// n = 0..127, by one byte repeated 1 - n times for n = -127..-1; n = -128 does nothing. A
// literal or run that goes past the row's end ends decoding with the excess.
//
// Masking must be 0 (no mask plane, transparent colour or lasso); it is tested before the
// plane count. The palette is the first min(CMAP length, 768) bytes of the CMAP data; the rest
// stays zero. A height of 0 is a picture without rows.
//
// Messages besides the three fixed ones (every read is checked against the end of the file):
//   "IFF picture '%s' has no BMHD chunk"            (likewise CMAP, BODY)
//   "IFF picture '%s' ends inside its BMHD chunk"   (likewise CMAP: the colours it claims)
//   "IFF picture '%s' ends inside its image data"
//   "IFF picture '%s' is too large (width %d height %d, at most 32767 each)"
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "driver/messages.h"
#include "pictures/pictures.h"

namespace vh {

namespace {

constexpr size_t CHUNK_HEADER_SIZE = 8;  // identifier and length
constexpr size_t FORM_TYPE_OFFSET = 8;
constexpr size_t BMHD_FIELDS_SIZE = 11;  // up to and including the compression byte
constexpr size_t NOT_FOUND = std::numeric_limits<size_t>::max();

enum : size_t {
    BMHD_WIDTH = 0,
    BMHD_HEIGHT = 2,
    BMHD_PLANES = 8,
    BMHD_MASKING = 9,
    BMHD_COMPRESSION = 10,
};

constexpr int ILBM_MIN_PLANES = 7;
constexpr int ILBM_MAX_PLANES = 8;
constexpr int PBM_PLANES = 8;
constexpr int BYTERUN1_NOP = -128;

int get_u16_be(const uint8_t* p) { return (p[0] << 8) | p[1]; }
uint32_t get_u32_be(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// The offset of the first `id` at an even distance from `start`, or NOT_FOUND. Never looks
// past the end of the file.
size_t find_chunk(std::span<const uint8_t> file, uint64_t start, const char (&id)[5]) {
    for (uint64_t pos = start; pos + 4 <= file.size(); pos += 2) {
        if (std::memcmp(file.data() + pos, id, 4) == 0) return static_cast<size_t>(pos);
    }
    return NOT_FOUND;
}

// SPREAD[b] holds the 8 bits of b as 8 bytes of 0 or 1 in pixel order: memory byte k is bit
// 7 - k of b. Shifted left by j, it is the contribution of a plane-j byte to 8 pixels, so a
// source byte costs one table look-up whatever its bits.
constexpr std::array<uint64_t, 256> make_spread() {
    std::array<uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        std::array<uint8_t, 8> pixels{};
        for (int k = 0; k < 8; ++k) pixels[k] = static_cast<uint8_t>((b >> (7 - k)) & 1);
        table[b] = std::bit_cast<uint64_t>(pixels);
    }
    return table;
}
constexpr std::array<uint64_t, 256> SPREAD = make_spread();

inline void or_group(uint8_t* p, uint64_t pattern) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    x |= pattern;
    std::memcpy(p, &x, 8);
}

inline void or_partial(uint8_t* p, uint64_t pattern, int count) {
    uint8_t bytes[8];
    std::memcpy(bytes, &pattern, 8);
    for (int k = 0; k < count; ++k) p[k] |= bytes[k];
}

// One pixel row as the plane rows see it: `groups` whole groups of 8 pixels, then `tail`
// (0..7) pixels of the group that the width cuts; source bytes past those are padding.
struct PlaneRow {
    uint8_t* out;
    int groups;
    int tail;
    int shift;  // the plane's bit

    void literal(int pos, const uint8_t* src, int count) const {
        int stop = std::min(pos + count, groups);
        for (int g = pos; g < stop; ++g) or_group(out + 8 * g, SPREAD[src[g - pos]] << shift);
        if (tail != 0 && pos <= groups && pos + count > groups)
            or_partial(out + 8 * groups, SPREAD[src[groups - pos]] << shift, tail);
    }
    void run(int pos, int count, uint8_t value) const {
        uint64_t pattern = SPREAD[value] << shift;  // the bit tests once for the whole run
        int stop = std::min(pos + count, groups);
        for (int g = pos; g < stop; ++g) or_group(out + 8 * g, pattern);
        if (tail != 0 && pos <= groups && pos + count > groups)
            or_partial(out + 8 * groups, pattern, tail);
    }
};

// A PBM row: one byte per pixel, the first `width` of each row kept.
struct ChunkyRow {
    uint8_t* out;
    int width;

    void literal(int pos, const uint8_t* src, int count) const {
        int kept = std::min(pos + count, width) - pos;
        if (kept > 0) std::memcpy(out + pos, src, static_cast<size_t>(kept));
    }
    void run(int pos, int count, uint8_t value) const {
        int kept = std::min(pos + count, width) - pos;
        if (kept > 0) std::memset(out + pos, value, static_cast<size_t>(kept));
    }
};

struct Cursor {
    const uint8_t* src;
    const uint8_t* end;
    const std::string& name;

    [[noreturn]] void cut_off() const {
        fatal_error("IFF picture '%s' ends inside its image data", name.c_str());
    }
};

// Decodes one ByteRun1 row of `length` bytes into `row`. Bytes of a literal or run past the
// row's end are not expanded: decoding ends there with the excess.
template <typename Row>
void byterun1_row(Cursor& in, int length, const Row& row) {
    int remaining = length;
    int pos = 0;
    while (remaining > 0) {
        if (in.src == in.end) in.cut_off();
        int n = static_cast<int8_t>(*in.src++);
        if (n >= 0) {
            int count = n + 1;
            int take = std::min(count, remaining);
            if (in.end - in.src < take) in.cut_off();
            row.literal(pos, in.src, take);
            in.src += take;
            pos += take;
            remaining -= count;
        } else if (n != BYTERUN1_NOP) {
            int count = 1 - n;
            if (in.src == in.end) in.cut_off();
            uint8_t value = *in.src++;
            row.run(pos, std::min(count, remaining), value);
            pos += count;
            remaining -= count;
        }
    }
    if (remaining < 0) fatal_error("iff decoding failed %d (corrupt picture?)", -remaining);
}

// The 8 pixels of group g from the plane rows `plane[0..PLANES-1]`, ORed in pairs so the
// look-ups do not wait on one another.
template <int PLANES>
inline uint64_t gather_group(const uint8_t* const* plane, int g) {
    uint64_t a = SPREAD[plane[0][g]] | SPREAD[plane[1][g]] << 1;
    uint64_t b = SPREAD[plane[2][g]] << 2 | SPREAD[plane[3][g]] << 3;
    uint64_t c = SPREAD[plane[4][g]] << 4 | SPREAD[plane[5][g]] << 5;
    uint64_t d = SPREAD[plane[6][g]] << 6;
    if constexpr (PLANES == 8) d |= SPREAD[plane[7][g]] << 7;
    return (a | b) | (c | d);
}

// GCC's vectorizer (at -O3) turns the table look-ups of the gathering loop into emulated
// vector gathers that run at half the speed of the plain loop; it is kept scalar there.
#if defined(__GNUC__) && !defined(__clang__)
#define VH_SCALAR_LOOP __attribute__((optimize("no-tree-vectorize")))
#else
#define VH_SCALAR_LOOP
#endif

// Rows stored as they are: all planes of a group of 8 pixels are gathered at once and the
// group written in one store (the block is zero, so this equals ORing plane after plane).
template <int PLANES>
VH_SCALAR_LOOP void ilbm_plain(Cursor& in, uint8_t* out, int width, int height, int plane_row) {
    static_assert(PLANES == ILBM_MIN_PLANES || PLANES == ILBM_MAX_PLANES);
    const int groups = width / 8, tail = width % 8;
    const int64_t row_bytes = static_cast<int64_t>(PLANES) * plane_row;
    for (int y = 0; y < height; ++y, out += width) {
        if (in.end - in.src < row_bytes) in.cut_off();
        const uint8_t* plane[PLANES];
        for (int j = 0; j < PLANES; ++j) plane[j] = in.src + j * plane_row;
        for (int g = 0; g < groups; ++g) {
            uint64_t pixels = gather_group<PLANES>(plane, g);
            std::memcpy(out + 8 * g, &pixels, 8);
        }
        if (tail != 0) or_partial(out + 8 * groups, gather_group<PLANES>(plane, groups), tail);
        in.src += row_bytes;
    }
}

void decode_ilbm_body(Cursor& in, uint8_t* out, int width, int height, int planes,
                      bool compressed) {
    // Plane rows are padded to whole 16-bit words.
    const int plane_row = 2 * ((width + 15) / 16);
    if (!compressed) {
        if (planes == ILBM_MAX_PLANES)
            ilbm_plain<ILBM_MAX_PLANES>(in, out, width, height, plane_row);
        else
            ilbm_plain<ILBM_MIN_PLANES>(in, out, width, height, plane_row);
        return;
    }
    for (int y = 0; y < height; ++y, out += width) {
        for (int j = 0; j < planes; ++j)
            byterun1_row(in, plane_row, PlaneRow{out, width / 8, width % 8, j});
    }
}

void decode_pbm_body(Cursor& in, uint8_t* out, int width, int height, bool compressed) {
    // Rows are padded to an even length.
    const int row = width + (width & 1);
    for (int y = 0; y < height; ++y, out += width) {
        if (compressed) {
            byterun1_row(in, row, ChunkyRow{out, width});
        } else {
            if (in.end - in.src < row) in.cut_off();
            std::memcpy(out, in.src, static_cast<size_t>(width));
            in.src += row;
        }
    }
}

}  // namespace

Block decode_iff(std::span<const uint8_t> file, const std::string& name, Palette& palette_out,
                 int16_t& width_out, int16_t& height_out, int32_t reserve) {
    const char* cname = name.c_str();
    const size_t size = file.size();

    size_t bmhd = find_chunk(file, 0, "BMHD");
    if (bmhd == NOT_FOUND) fatal_error("IFF picture '%s' has no BMHD chunk", cname);
    const uint64_t header = static_cast<uint64_t>(bmhd) + CHUNK_HEADER_SIZE;
    if (header + BMHD_FIELDS_SIZE > size)
        fatal_error("IFF picture '%s' ends inside its BMHD chunk", cname);
    const uint8_t* fields = file.data() + header;
    const int width = get_u16_be(fields + BMHD_WIDTH);
    const int height = get_u16_be(fields + BMHD_HEIGHT);
    const int planes = fields[BMHD_PLANES];
    const int masking = fields[BMHD_MASKING];
    const bool compressed = fields[BMHD_COMPRESSION] != 0;
    // Width 0 is let through like height 0: a picture without pixels.
    if (width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE)
        fatal_error("IFF picture '%s' is too large (width %d height %d, at most 32767 each)", cname,
                    width, height);
    // A FORM too short to hold a type is taken for ILBM; its chunks are not there anyway.
    const bool chunky =
        size >= FORM_TYPE_OFFSET + 4 && std::memcmp(file.data() + FORM_TYPE_OFFSET, "PBM ", 4) == 0;

    width_out = static_cast<int16_t>(width);
    height_out = static_cast<int16_t>(height);
    Block block = alloc_pixel_block(reserve, width, height);
    emit(format_string("IFF-ILBM picture '%s' width %d height %d\n", cname, width, height));

    if (masking != 0) fatal_error("IFF picture decoder: incorrect format (stencil on?)");
    // A PBM is one byte per pixel: it must say 8 planes.
    bool planes_ok =
        chunky ? planes == PBM_PLANES : planes == ILBM_MIN_PLANES || planes == ILBM_MAX_PLANES;
    if (!planes_ok) fatal_error("IFF picture decoder: only 128 or 256 color pictures accepted");

    size_t cmap = find_chunk(file, header, "CMAP");
    if (cmap == NOT_FOUND) fatal_error("IFF picture '%s' has no CMAP chunk", cname);
    const uint64_t colours = static_cast<uint64_t>(cmap) + CHUNK_HEADER_SIZE;
    if (colours > size) fatal_error("IFF picture '%s' ends inside its CMAP chunk", cname);
    const uint32_t cmap_length = get_u32_be(file.data() + cmap + 4);
    const size_t copied = std::min<uint64_t>(cmap_length, palette_out.size());
    if (colours + copied > size) fatal_error("IFF picture '%s' ends inside its CMAP chunk", cname);
    palette_out.fill(0);
    std::memcpy(palette_out.data(), file.data() + colours, copied);

    size_t body = find_chunk(file, colours + cmap_length + (cmap_length & 1), "BODY");
    if (body == NOT_FOUND) fatal_error("IFF picture '%s' has no BODY chunk", cname);
    // The BODY data may begin past the end of a cut-off file: it is empty then.
    const size_t data = std::min<uint64_t>(static_cast<uint64_t>(body) + CHUNK_HEADER_SIZE, size);
    Cursor in{file.data() + data, file.data() + size, name};

    uint8_t* pixels = block.data() + reserve;
    if (chunky)
        decode_pbm_body(in, pixels, width, height, compressed);
    else
        decode_ilbm_body(in, pixels, width, height, planes, compressed);
    return block;
}

}  // namespace vh
