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
//   "CAMG"  the start of the BMHD data, up to the "BODY"     0: display modes (u32)
//
// The CAMG search ends where the BODY chunk begins: like every property of the picture it
// stands in front of the image data, which may hold its four letters by chance. A CAMG whose
// length is below 4, or whose 4 bytes the file does not hold, is taken as absent.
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
// stays zero. A height of 0 is a picture without rows. An ILBM whose display modes have the HAM
// flag (0x800) holds hold-and-modify colour codes, not palette indexes, and is refused; a PBM
// is one palette index per byte whatever its CAMG says.
//
// The order of the checks: the BMHD chunk and the size (the header phase, check_iff_header,
// before the picture line), then the picture line, which the caller prints, then masking,
// planes, the CMAP and BODY chunks, HAM, whether the image data can fill the rows (below), the
// pixel block, the image data. So a picture that an earlier check refuses keeps that check's
// message (a HAM6 picture the plane count's), and HAM is refused only once its chunks have been
// found.
//
// The pixel block is allocated only once the image data is known to be long enough for it:
// rows stored as they are need their whole length, ByteRun1 rows at least 2 bytes for every
// started 128 bytes. A file that holds less fails with the message decoding would give (for
// ByteRun1 the rows are walked without the block to find it), so a 40-byte file claiming
// 32767 x 32767 never asks for its 1 GiB.
//
// Messages besides the three fixed ones (every read is checked against the end of the file):
//   "IFF picture '%s' has no BMHD chunk"            (likewise CMAP, BODY)
//   "IFF picture '%s' ends inside its BMHD chunk"   (likewise CMAP: the colours it claims)
//   "IFF picture '%s' ends inside its image data"
//   "IFF picture '%s' is a HAM picture, not a 256-colour one"
//   "IFF picture '%s' is too large (width %d height %d, at most 32767 each)"
//
// The decoding loops come in two builds, chosen by VHPACK_FAST_PATHS (the CMake option of that
// name, on by default). The fast build converts the plane rows of a pixel row together, 64
// pixels a step, by a bit transpose, and expands ByteRun1 rows into a scratch row with 32-byte
// wide copies (VHPACK_FAST_BYTERUN1_WIDE=0 keeps the transpose but copies exactly). The plain
// build expands every plane byte bit by bit straight into the pixels. Both give the same
// pixels, palette, lines and messages for every input. VHPACK_DECODER_NAMESPACE, when defined,
// moves the IFF functions into vh::VHPACK_DECODER_NAMESPACE, so that a second build can be linked
// beside the first and the two compared.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/picture_decoders.h"

#ifndef VHPACK_FAST_PATHS
#define VHPACK_FAST_PATHS 1
#endif
#ifndef VHPACK_FAST_BYTERUN1_WIDE
#define VHPACK_FAST_BYTERUN1_WIDE VHPACK_FAST_PATHS
#endif

#ifdef VHPACK_DECODER_NAMESPACE
namespace vh::VHPACK_DECODER_NAMESPACE {
#else
namespace vh {
#endif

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
constexpr size_t CAMG_MODES_SIZE = 4;
constexpr uint32_t CAMG_HAM = 0x800;

// The offset of the first `id` at an even distance from `start` that ends by `limit`, or
// NOT_FOUND. Never looks past the end of the file.
size_t find_chunk(std::span<const uint8_t> file, uint64_t start, const char (&id)[5],
                  uint64_t limit = NOT_FOUND) {
    limit = std::min<uint64_t>(limit, file.size());
    for (uint64_t pos = start; pos + 4 <= limit; pos += 2) {
        if (std::memcmp(file.data() + pos, id, 4) == 0) return static_cast<size_t>(pos);
    }
    return NOT_FOUND;
}

// Whether the CAMG chunk between `start` and `body` holds display modes with the HAM flag.
bool is_ham(std::span<const uint8_t> file, uint64_t start, size_t body) {
    const size_t camg = find_chunk(file, start, "CAMG", body);
    if (camg == NOT_FOUND || camg + CHUNK_HEADER_SIZE + CAMG_MODES_SIZE > file.size()) return false;
    const uint8_t* chunk = file.data() + camg;
    return get_u32_be(chunk + 4) >= CAMG_MODES_SIZE &&
           (get_u32_be(chunk + CHUNK_HEADER_SIZE) & CAMG_HAM) != 0;
}

struct Cursor {
    const uint8_t* src;
    const uint8_t* end;
    const std::string& name;

    [[noreturn]] void cut_off() const {
        fatal_error("IFF picture '%s' ends inside its image data", name.c_str());
    }
};

#if VHPACK_FAST_PATHS
// ---- Planar to chunky: a bit transpose, 64 pixels a step ----
//
// The plane bytes of one group of 8 pixels form an 8 x 8 bit matrix (row j: the byte of plane
// j, column: the pixel); the group's pixels are its transpose. A step transposes 8 groups at
// once: 8 bytes of each plane row are loaded as one 64-bit word (byte i: group i), and three
// rounds of masked swaps between words (bits 1, 2 and 4 apart) leave word x holding bit x of
// every plane, that is pixel 7 - x of every group, one byte per group. An 8 x 8 byte transpose
// of those words then puts each group's 8 pixels into one word.

// Words are read and written in little-endian order whatever the machine's, so byte i of a
// word is group i.
inline uint64_t load_le64(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

inline void store_le64(uint8_t* p, uint64_t x) {
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    std::memcpy(p, &x, 8);
}

// One round of masked swaps between the words a and b: the bits of a selected by mask << shift
// trade places with the bits of b selected by mask.
inline void swap_masked(uint64_t& a, uint64_t& b, int shift, uint64_t mask) {
    uint64_t t = ((a >> shift) ^ b) & mask;
    b ^= t;
    a ^= t << shift;
}

// Pixels 8g .. 8g + 63 from plane bytes g .. g + 7 of each plane row.
template <int PLANES>
inline void chunky64(const uint8_t* const* plane, int g, uint8_t* out) {
    uint64_t r[8];
    for (int j = 0; j < PLANES; ++j) r[j] = load_le64(plane[j] + g);
    if constexpr (PLANES == 7) r[7] = 0;
    // Each byte position on its own: afterwards bit j of byte i of r[x] is what bit x of byte
    // i of r[j] was.
    for (int a : {0, 2, 4, 6}) swap_masked(r[a], r[a + 1], 1, 0x5555555555555555ull);
    for (int a : {0, 1, 4, 5}) swap_masked(r[a], r[a + 2], 2, 0x3333333333333333ull);
    for (int a : {0, 1, 2, 3}) swap_masked(r[a], r[a + 4], 4, 0x0F0F0F0F0F0F0F0Full);
    // c[k] = r[7 - k] holds pixel k of every group; the byte transpose makes word i the 8
    // pixels of group i.
    uint64_t c[8];
    for (int k = 0; k < 8; ++k) c[k] = r[7 - k];
    for (int a : {0, 2, 4, 6}) swap_masked(c[a], c[a + 1], 8, 0x00FF00FF00FF00FFull);
    for (int a : {0, 1, 4, 5}) swap_masked(c[a], c[a + 2], 16, 0x0000FFFF0000FFFFull);
    for (int a : {0, 1, 2, 3}) swap_masked(c[a], c[a + 4], 32, 0x00000000FFFFFFFFull);
    for (int i = 0; i < 8; ++i) store_le64(out + 8 * i, c[i]);
}

// Converts one pixel row of `width` pixels from its plane rows, each holding at least
// ceil(width / 8) readable bytes. The steps read and write only inside the row; the last
// pixels (fewer than 64) go through a copy of their plane bytes, zero-padded to a whole step,
// and only the row's own pixels are stored.
template <int PLANES>
void chunky_row(const uint8_t* const* rows, uint8_t* out, int width) {
    // A local copy of the row pointers: the compiler can then keep them in registers, as no
    // store to the pixels can change them.
    const uint8_t* plane[PLANES];
    std::copy_n(rows, PLANES, plane);
    const int groups = width / 8;
    int g = 0;
    for (; g + 8 <= groups; g += 8) chunky64<PLANES>(plane, g, out + 8 * g);
    const int left = width - 8 * g;
    if (left == 0) return;
    const int bytes = (left + 7) / 8;
    uint8_t part[PLANES][8] = {};
    const uint8_t* part_rows[PLANES];
    for (int j = 0; j < PLANES; ++j) {
        std::memcpy(part[j], plane[j] + g, static_cast<size_t>(bytes));
        part_rows[j] = part[j];
    }
    uint8_t pixels[64];
    chunky64<PLANES>(part_rows, 0, pixels);
    std::memcpy(out + 8 * g, pixels, static_cast<size_t>(left));
}
#else
// ---- Planar to chunky: bit by bit ----
//
// Each plane byte covers 8 pixels, the leftmost in bit 7; every set bit ORs the plane's bit
// into its pixel (each pixel row is cleared first: the block's pixels are not). Only pixels
// below the width are written: the last byte of a plane row may hold padding bits.

// ORs `mask` into the first `count` (at most 8) of the pixels at `out` whose bits are set in
// `bits`.
inline void expand_byte(uint8_t bits, uint8_t mask, uint8_t* out, int count) {
    for (int k = 0; k < count; ++k)
        if (bits & (0x80 >> k)) out[k] |= mask;
}
#endif

template <int PLANES>
void ilbm_plain(Cursor& in, uint8_t* out, int width, int height, int plane_row) {
    static_assert(PLANES == ILBM_MIN_PLANES || PLANES == ILBM_MAX_PLANES);
    const int64_t row_bytes = static_cast<int64_t>(PLANES) * plane_row;
    for (int y = 0; y < height; ++y, out += width) {
        if (in.end - in.src < row_bytes) in.cut_off();
#if VHPACK_FAST_PATHS
        // The plane rows of a pixel row are converted together, straight from the file.
        const uint8_t* plane[PLANES];
        for (int j = 0; j < PLANES; ++j) plane[j] = in.src + j * plane_row;
        chunky_row<PLANES>(plane, out, width);
#else
        std::memset(out, 0, static_cast<size_t>(width));
        for (int j = 0; j < PLANES; ++j) {
            const uint8_t* bytes = in.src + j * plane_row;
            const auto mask = static_cast<uint8_t>(1 << j);
            int x = 0;
            for (; x + 8 <= width; x += 8) expand_byte(*bytes++, mask, out + x, 8);
            if (x < width) expand_byte(*bytes, mask, out + x, width - x);
        }
#endif
        in.src += row_bytes;
    }
}

// ---- ByteRun1 ----

// Expands one ByteRun1 row of `length` bytes, handing its literals and runs to `sink`:
// literal(src, end, count) for `count` bytes at src (the file ends at end), run(value, count).
// Bytes of a literal or run past the row's end are not handed on, and a literal's bytes past it
// need not be in the file: decoding ends there with the excess.
template <typename Sink>
void byterun1_row(Cursor& in, int length, Sink& sink) {
    const uint8_t* src = in.src;
    const uint8_t* const end = in.end;
    int remaining = length;
    while (remaining > 0) {
        if (src == end) in.cut_off();
        int n = static_cast<int8_t>(*src++);
        if (n >= 0) {
            int count = n + 1;
            int take = std::min(count, remaining);
            if (end - src < take) in.cut_off();
            sink.literal(src, end, take);
            src += take;
            remaining -= count;
        } else if (n != BYTERUN1_NOP) {
            int count = 1 - n;
            if (src == end) in.cut_off();
            sink.run(*src++, std::min(count, remaining));
            remaining -= count;
        }
    }
    in.src = src;
    if (remaining < 0) fatal_error("iff decoding failed %d (corrupt picture?)", -remaining);
}

#if VHPACK_FAST_BYTERUN1_WIDE
// Rows are expanded into a scratch buffer that has WIDE bytes to spare past its last row, so
// short literals and runs are copied in whole WIDE-byte steps: what a step writes past the
// item lies in the row's later bytes (rewritten by the items that follow), in the next row of
// the buffer (expanded after this one) or in the spare bytes.
constexpr int WIDE = 32;

// Expands into consecutive bytes. Items of at most WIDE bytes (nearly all of them in pictures
// with large areas) are written in one wide step; a literal is copied that way only when WIDE
// bytes of the file are left, so nothing past the file is read. (A branch-free variant that
// picks between the file's bytes and the run's pattern measured slower: the position of each
// control byte then waits on the one before it, while a predicted branch lets runs go ahead.)
struct BytesSink {
    uint8_t* dst;

    void literal(const uint8_t* src, const uint8_t* end, int count) {
        if (count <= WIDE && end - src >= WIDE)
            std::memcpy(dst, src, WIDE);
        else
            std::memcpy(dst, src, static_cast<size_t>(count));
        dst += count;
    }
    void run(uint8_t value, int count) {
        uint8_t pattern[WIDE];
        std::memset(pattern, value, WIDE);
        for (int i = 0; i < count; i += WIDE) std::memcpy(dst + i, pattern, WIDE);
        dst += count;
    }
};
#else
constexpr int WIDE = 0;  // no spare bytes needed

// Expands into consecutive bytes, each item exactly.
struct BytesSink {
    uint8_t* dst;

    void literal(const uint8_t* src, const uint8_t*, int count) {
        std::memcpy(dst, src, static_cast<size_t>(count));
        dst += count;
    }
    void run(uint8_t value, int count) {
        std::memset(dst, value, static_cast<size_t>(count));
        dst += count;
    }
};
#endif

#if VHPACK_FAST_PATHS
// The plane rows of a pixel row are expanded one after another into a scratch buffer of one
// pixel row of planes, then converted into the block.
template <int PLANES>
void ilbm_byterun1(Cursor& in, uint8_t* out, int width, int height, int plane_row) {
    Block scratch = must_alloc(PLANES * plane_row + WIDE);
    const uint8_t* plane[PLANES];
    for (int j = 0; j < PLANES; ++j) plane[j] = scratch.data() + j * plane_row;
    for (int y = 0; y < height; ++y, out += width) {
        for (int j = 0; j < PLANES; ++j) {
            BytesSink sink{scratch.data() + j * plane_row};
            byterun1_row(in, plane_row, sink);
        }
        chunky_row<PLANES>(plane, out, width);
    }
}
#else
// Expands the bytes of one plane row straight into the pixel row; a run's bit pattern is
// worked out once and applied to each of its bytes.
struct PlaneSink {
    uint8_t* out;
    int width;
    uint8_t mask;
    int x = 0;  // the first pixel of the next byte

    void literal(const uint8_t* src, const uint8_t*, int count) {
        for (int i = 0; i < count; ++i, x += 8) {
            if (x + 8 <= width)
                expand_byte(src[i], mask, out + x, 8);
            else if (x < width)
                expand_byte(src[i], mask, out + x, width - x);
        }
    }
    void run(uint8_t value, int count) {
        uint8_t pattern[8];
        for (int k = 0; k < 8; ++k) pattern[k] = value & (0x80 >> k) ? mask : 0;
        for (int i = 0; i < count; ++i, x += 8) {
            if (x + 8 <= width) {
                for (int k = 0; k < 8; ++k) out[x + k] |= pattern[k];
            } else {
                for (int k = 0; k < width - x; ++k) out[x + k] |= pattern[k];
            }
        }
    }
};

template <int PLANES>
void ilbm_byterun1(Cursor& in, uint8_t* out, int width, int height, int plane_row) {
    for (int y = 0; y < height; ++y, out += width) {
        std::memset(out, 0, static_cast<size_t>(width));
        for (int j = 0; j < PLANES; ++j) {
            PlaneSink sink{out, width, static_cast<uint8_t>(1 << j)};
            byterun1_row(in, plane_row, sink);
        }
    }
}
#endif

void decode_ilbm_body(Cursor& in, uint8_t* out, int width, int height, int planes,
                      bool compressed) {
    // Plane rows are padded to whole 16-bit words.
    const int plane_row = 2 * ((width + 15) / 16);
    if (planes == ILBM_MAX_PLANES) {
        if (compressed)
            ilbm_byterun1<ILBM_MAX_PLANES>(in, out, width, height, plane_row);
        else
            ilbm_plain<ILBM_MAX_PLANES>(in, out, width, height, plane_row);
    } else {
        if (compressed)
            ilbm_byterun1<ILBM_MIN_PLANES>(in, out, width, height, plane_row);
        else
            ilbm_plain<ILBM_MIN_PLANES>(in, out, width, height, plane_row);
    }
}

void decode_pbm_body(Cursor& in, uint8_t* out, int width, int height, bool compressed) {
    // Rows are padded to an even length.
    const int row = width + (width & 1);
    if (compressed) {
        // Each row is expanded into a scratch row (with the spare bytes of the wide steps) and
        // its first width bytes copied into the block.
        Block scratch = must_alloc(row + WIDE);
        for (int y = 0; y < height; ++y, out += width) {
            BytesSink sink{scratch.data()};
            byterun1_row(in, row, sink);
            std::memcpy(out, scratch.data(), static_cast<size_t>(width));
        }
        return;
    }
    for (int y = 0; y < height; ++y, out += width) {
        if (in.end - in.src < row) in.cut_off();
        std::memcpy(out, in.src, static_cast<size_t>(width));
        in.src += row;
    }
}

// ---- What the image data must hold before the block is allocated ----

// Takes the items of a ByteRun1 row and keeps nothing: a dry run over the image data.
struct DiscardSink {
    void literal(const uint8_t*, const uint8_t*, int) {}
    void run(uint8_t, int) {}
};

// The fewest bytes one ByteRun1 row of `length` bytes can be encoded in: every literal or run
// that does not overshoot the row yields at most 128 bytes and costs at least 2.
int64_t min_byterun1_row(int length) { return 2 * ((static_cast<int64_t>(length) + 127) / 128); }

// Checks, before the pixel block is allocated, that the image data can fill the rows the header
// claims, so that a small file claiming a large picture never takes the block's memory. Rows
// stored as they are need their whole length: a file shorter than that ends inside its image
// data, where decoding would stop. ByteRun1 rows need at least min_byterun1_row bytes each;
// a file holding fewer cannot be decoded, but whether decoding would end inside the image data
// or at a literal or run past a row's end depends on its bytes, so the rows are walked as
// decoding walks them, keeping nothing, until that message is raised.
void check_image_data(const Cursor& in, int height, int rows_per_line, int row, bool compressed) {
    const int64_t rows = static_cast<int64_t>(height) * rows_per_line;
    const int64_t held = in.end - in.src;
    if (!compressed) {
        if (held < rows * row) in.cut_off();
        return;
    }
    if (held >= rows * min_byterun1_row(row)) return;
    Cursor walk = in;
    DiscardSink sink;
    for (int64_t r = 0; r < rows; ++r) byterun1_row(walk, row, sink);
}

}  // namespace

namespace {

// What the decoder reads before the image data: the BMHD fields and where the CMAP chunk is.
struct IffFields {
    size_t bmhd = NOT_FOUND;     // where the BMHD chunk begins
    bool bmhd_complete = false;  // its fields up to the compression byte lie in the file
    uint64_t header = 0;         // where the BMHD data begins
    int width = 0;
    int height = 0;
    int planes = 0;
    int masking = 0;
    int compression = 0;
    bool chunky = false;      // form type "PBM "
    size_t cmap = NOT_FOUND;  // the CMAP chunk, searched from the BMHD data
};

IffFields read_fields(std::span<const uint8_t> file) {
    IffFields f;
    const size_t size = file.size();
    // A FORM too short to hold a type is taken for ILBM; its chunks are not there anyway.
    f.chunky =
        size >= FORM_TYPE_OFFSET + 4 && std::memcmp(file.data() + FORM_TYPE_OFFSET, "PBM ", 4) == 0;
    f.bmhd = find_chunk(file, 0, "BMHD");
    if (f.bmhd == NOT_FOUND) return f;
    f.header = static_cast<uint64_t>(f.bmhd) + CHUNK_HEADER_SIZE;
    if (f.header + BMHD_FIELDS_SIZE > size) return f;
    f.bmhd_complete = true;
    const uint8_t* fields = file.data() + f.header;
    f.width = get_u16_be(fields + BMHD_WIDTH);
    f.height = get_u16_be(fields + BMHD_HEIGHT);
    f.planes = fields[BMHD_PLANES];
    f.masking = fields[BMHD_MASKING];
    f.compression = fields[BMHD_COMPRESSION];
    f.cmap = find_chunk(file, f.header, "CMAP");
    return f;
}

}  // namespace

namespace {

PictureHeader header_of(const IffFields& f, std::span<const uint8_t> file) {
    PictureHeader header;
    header.format = f.chunky ? PictureFormat::pbm : PictureFormat::ilbm;
    if (!f.bmhd_complete) return header;
    header.complete = true;
    header.width = f.width;
    header.height = f.height;
    header.planes = f.planes;
    header.depth = f.chunky ? f.planes : 1;
    header.compression = f.compression;
    header.masking = f.masking;
    header.palette_entries = -1;
    if (f.cmap != NOT_FOUND && f.cmap + CHUNK_HEADER_SIZE <= file.size()) {
        const uint32_t length = get_u32_be(file.data() + f.cmap + 4);
        header.palette_entries = static_cast<int>(std::min<uint64_t>(length, PALETTE_SIZE) / 3);
    }
    return header;
}

// The header phase: the checks before the picture line.
IffFields check_fields(std::span<const uint8_t> file, const char* cname) {
    const IffFields f = read_fields(file);
    if (f.bmhd == NOT_FOUND) fatal_error("IFF picture '%s' has no BMHD chunk", cname);
    if (!f.bmhd_complete) fatal_error("IFF picture '%s' ends inside its BMHD chunk", cname);
    // Width 0 is let through like height 0: a picture without pixels.
    if (f.width > PICTURE_MAX_SIDE || f.height > PICTURE_MAX_SIDE)
        fatal_error("IFF picture '%s' is too large (width %d height %d, at most 32767 each)", cname,
                    f.width, f.height);
    return f;
}

}  // namespace

PictureHeader read_iff_header(std::span<const uint8_t> file) {
    return header_of(read_fields(file), file);
}

PictureHeader check_iff_header(std::span<const uint8_t> file, const std::string& name) {
    return header_of(check_fields(file, name.c_str()), file);
}

DecodedPicture decode_iff(std::span<const uint8_t> file, const std::string& name, int32_t reserve) {
    const char* cname = name.c_str();
    const size_t size = file.size();

    const IffFields f = check_fields(file, cname);
    const uint64_t header = f.header;
    const int width = f.width;
    const int height = f.height;
    const int planes = f.planes;
    const bool compressed = f.compression != 0;
    const bool chunky = f.chunky;

    // The picture line stands here, between the two phases.
    if (f.masking != 0) fatal_error("IFF picture decoder: incorrect format (stencil on?)");
    // A PBM is one byte per pixel: it must say 8 planes.
    bool planes_ok =
        chunky ? planes == PBM_PLANES : planes == ILBM_MIN_PLANES || planes == ILBM_MAX_PLANES;
    if (!planes_ok) fatal_error("IFF picture decoder: only 128 or 256 color pictures accepted");

    DecodedPicture picture;
    picture.reserve = reserve;
    picture.width = static_cast<int16_t>(width);
    picture.height = static_cast<int16_t>(height);
    Palette& palette = picture.palette;

    const size_t cmap = f.cmap;
    if (cmap == NOT_FOUND) fatal_error("IFF picture '%s' has no CMAP chunk", cname);
    const uint64_t colours = static_cast<uint64_t>(cmap) + CHUNK_HEADER_SIZE;
    if (colours > size) fatal_error("IFF picture '%s' ends inside its CMAP chunk", cname);
    const uint32_t cmap_length = get_u32_be(file.data() + cmap + 4);
    const size_t copied = std::min<uint64_t>(cmap_length, palette.size());
    if (colours + copied > size) fatal_error("IFF picture '%s' ends inside its CMAP chunk", cname);
    std::memcpy(palette.data(), file.data() + colours, copied);

    size_t body = find_chunk(file, colours + cmap_length + (cmap_length & 1), "BODY");
    if (body == NOT_FOUND) fatal_error("IFF picture '%s' has no BODY chunk", cname);
    if (!chunky && is_ham(file, header, body))
        fatal_error("IFF picture '%s' is a HAM picture, not a 256-colour one", cname);
    // The BODY data may begin past the end of a cut-off file: it is empty then.
    const size_t data = std::min<uint64_t>(static_cast<uint64_t>(body) + CHUNK_HEADER_SIZE, size);
    Cursor in{file.data() + data, file.data() + size, name};

    // PBM rows are padded to an even length, ILBM plane rows to whole 16-bit words.
    if (chunky)
        check_image_data(in, height, 1, width + (width & 1), compressed);
    else
        check_image_data(in, height, planes, 2 * ((width + 15) / 16), compressed);

    // Allocated only once the data can fill it; a reserve that no block can hold raises the
    // allocation message here, after the picture line, as in the other decoders.
    picture.block = alloc_pixel_block(reserve, width, height);
    uint8_t* pixels = picture.block.data() + reserve;
    if (chunky)
        decode_pbm_body(in, pixels, width, height, compressed);
    else
        decode_ilbm_body(in, pixels, width, height, planes, compressed);
    return picture;
}

}  // namespace vh (or vh::VHPACK_DECODER_NAMESPACE)
