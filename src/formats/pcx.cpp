// 256-colour PCX decoder.
//
// Layout of the file (the header's 16-bit words are little-endian):
//
//   offset  size  field            use
//   0       1     manufacturer     must be 10
//   1       1     version          must be 5
//   2       1     encoding         0: every data byte is one pixel; other: run-length encoded
//   3       1     bits per pixel   must be 8
//   4       2     Xmin             width  = Xmax - Xmin + 1, 1..32767
//   6       2     Ymin             height = Ymax - Ymin + 1, 1..32767
//   8       2     Xmax
//   10      2     Ymax
//   65      1     planes           must be 0 or 1
//   66      2     bytes per line   bytes stored per row; 0 or less than the width: the width
//   128     ...   image data       height rows, top row first, bytes-per-line bytes each
//   then    1     palette marker   12 in a well-formed file
//   then    768   palette          256 RGB triplets
//
// Run-length encoding: a byte c of 192 or more starts a run of c & 63 copies of the next byte;
// any other byte is one pixel. A run never carries over into the next row: what reaches past
// the row's bytes-per-line is dropped. Only the first width bytes of a row are pixels; the
// rest (the padding to an even length that most writers add) is decoded and dropped.
//
// Where the palette is, by the first rule that applies:
//   1. the byte right after the image data is 12: the 768 bytes after it (a file that ends
//      before them ends before its palette, whatever its last bytes are);
//   2. the file holds at least 769 bytes after the header and the byte 769 bytes before its end
//      is 12: the last 768 bytes of the file (writers that put padding or a stray run between
//      the image data and the marker; the marker may stand anywhere after the header);
//   3. otherwise the byte after the image data is skipped, whatever it is, and the palette is
//      the 768 bytes after it.
// Files whose palette follows the data with a marker 12 take rule 1, so bytes appended after
// that palette change nothing.
//
// The header phase (check_pcx_header) checks the fields above; the picture line comes after it,
// so every other message comes with the line.
//
// Messages for files cut off early (every read is checked against the end of the file):
//   "PCX picture '%s' ends inside its image data"
//   "PCX picture '%s' ends before its palette"   (marker byte or palette incomplete)
//
// The run-length loop comes in two builds, chosen by VHPACK_FAST_PATHS (the CMake option of that
// name, on by default). The plain build decodes byte by byte. The fast build finds the run
// bytes ahead, 64 data bytes at a time, and then decodes a row as pairs of the pixels up to the
// next run byte and that run, with wide copies (below). Both give the same pixels, palette and
// messages for every input. VHPACK_DECODER_NAMESPACE, when defined, moves the PCX functions into
// vh::VHPACK_DECODER_NAMESPACE, so that a second build can be linked beside the first and the
// two compared.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/messages.h"
#include "formats/picture_decoders.h"

#ifndef VHPACK_FAST_PATHS
#define VHPACK_FAST_PATHS 1
#endif

#ifdef VHPACK_DECODER_NAMESPACE
namespace vh::VHPACK_DECODER_NAMESPACE {
#else
namespace vh {
#endif

namespace {

constexpr size_t PCX_HEADER_SIZE = 128;
constexpr uint8_t PCX_MANUFACTURER = 10;
constexpr uint8_t PCX_VERSION = 5;
constexpr uint8_t PCX_BITS_PER_PIXEL = 8;
constexpr uint8_t PCX_RUN_FLAG = 192;  // the two top bits: a run byte
constexpr uint8_t PCX_RUN_COUNT = 63;  // the run length's bits
constexpr int PCX_MAX_RUN = 63;
constexpr uint8_t PCX_PALETTE_MARKER = 12;

enum : size_t {
    OFF_MANUFACTURER = 0,
    OFF_VERSION = 1,
    OFF_ENCODING = 2,
    OFF_BITS = 3,
    OFF_XMIN = 4,
    OFF_YMIN = 6,
    OFF_XMAX = 8,
    OFF_YMAX = 10,
    OFF_PLANES = 65,
    OFF_BYTES_PER_LINE = 66,
};

int get_u16_le(const uint8_t* p) { return p[0] | (p[1] << 8); }

[[noreturn]] void image_cut_off(const std::string& name) {
    fatal_error("PCX picture '%s' ends inside its image data", name.c_str());
}

// The fewest data bytes that can encode one row of `line` bytes: a run covers at most 63
// bytes with 2 data bytes, a single byte costs 1. Rows are independent, so height times this
// is a lower bound for the whole image.
int64_t min_encoded_row(int line) {
    int64_t runs = line / PCX_MAX_RUN;
    int rest = line % PCX_MAX_RUN;
    return 2 * runs + std::min(rest, 2);
}

#if VHPACK_FAST_PATHS
// ---- Run-length rows by their run bytes, found ahead ----
//
// Which data bytes are run bytes follows from the bytes alone: byte i starts a run when it is
// 192 or more and byte i - 1 does not start one (then byte i is that run's colour). Rows end
// between items, so this holds across rows too. Rows are decoded by pairs: the pixels up to the
// next run byte, then that run. A pair that ends within its row's bytes-per-line is written with
// 16-byte copies that may reach past its end, into bytes that later pairs write again: the rest
// of the row, or the rows after it (a row's bytes past the width land there too). Only a pair
// that would be cut at the end of its row, one whose copies would reach past the block, and one
// near the end of the data are written exactly, as the plain loop does.

constexpr size_t BLOCK = 64;

// Bit i set for each byte i of the 64 at p that is 192 or more (its two top bits set).
inline uint64_t high_bytes(const uint8_t* p) {
    uint64_t mask = 0;
#if defined(__SSE2__)
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Bit 7 of each byte of v & (v + v): bits 7 and 6 of the byte both set.
        const auto bits =
            static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(v, _mm_add_epi8(v, v))));
        mask |= static_cast<uint64_t>(bits) << (16 * i);
    }
#else
    for (int i = 0; i < 8; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, 8);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        // Bit 7 of each byte: its bits 7 and 6 both set; then the eight bits gathered into one
        // byte (the multiplication moves bit 8k to bit 56 + k, without carries into those).
        const uint64_t top = (w & (w << 1) & 0x8080808080808080ull) >> 7;
        mask |= ((top * 0x0102040810204080ull) >> 56) << (8 * i);
    }
#endif
    return mask;
}

// The run bytes among the `high` bytes of a block: in each stretch of consecutive high bytes the
// first, third, fifth... (the others are colours); the stretch that starts the block is counted
// from its second byte when the block before ended with a run byte (`colour_first`: then the
// first byte is that run's colour).
inline uint64_t runs_in(uint64_t high, uint64_t colour_first) {
    constexpr uint64_t EVEN = 0x5555555555555555ull;
    const uint64_t b = high & ~colour_first;
    const uint64_t starts = b & ~(b << 1);
    // Adding a stretch's first bit clears the whole stretch: the stretches that start at even
    // bits are the bits the addition cleared.
    const uint64_t even_stretches = b & ~(b + (starts & EVEN));
    const uint64_t odd_stretches = b & ~even_stretches;
    return (even_stretches & EVEN) | (odd_stretches & ~EVEN);
}

// The run bytes of the block at `base` of the `size` data bytes.
[[gnu::noinline]] uint64_t block_runs(const uint8_t* data, size_t size, size_t base,
                                      uint64_t colour_first) {
    if (size - base >= BLOCK) return runs_in(high_bytes(data + base), colour_first);
    uint8_t last[BLOCK] = {};
    std::memcpy(last, data + base, size - base);
    return runs_in(high_bytes(last), colour_first);
}

// Sixteen bytes in a vector register, for the wide copies.
using Wide = uint64_t __attribute__((vector_size(16)));
constexpr int64_t WIDE = 16;
constexpr int64_t LITERAL_COPY = 16;  // the pixels before a run are copied 16 bytes at a time
constexpr int64_t RUN_FILL = 64;      // and the run is written as 64 bytes (a run is at most 63)

// Where a row stands after a pair decoded exactly.
struct ExactPair {
    int64_t x;      // the row's bytes decoded
    size_t at;      // the next item
    bool took_run;  // the run byte was taken (not only pixels up to the end of the row)
};

// One pair as the plain loop decodes it: the `run - at` pixels at `at` up to the run byte (or
// to the end of the row), then the run, cut at the end of the row. `run` is the data's size when
// no run byte follows.
[[gnu::noinline]] ExactPair exact_pair(const uint8_t* src, size_t size, size_t at, size_t run,
                                       int64_t x, int64_t line, int64_t width, uint8_t* out,
                                       const std::string& name) {
    const int64_t taken = std::min<int64_t>(static_cast<int64_t>(run - at), line - x);
    if (taken > static_cast<int64_t>(size - at)) image_cut_off(name);
    const int64_t kept = std::min<int64_t>(x + taken, width) - x;
    if (kept > 0) std::memcpy(out + x, src + at, static_cast<size_t>(kept));
    x += taken;
    at += static_cast<size_t>(taken);
    if (x >= line) return {x, at, false};
    if (run + 1 >= size) image_cut_off(name);
    const int64_t stop = std::min<int64_t>(x + (src[run] & PCX_RUN_COUNT), line);
    const int64_t filled = std::min<int64_t>(stop, width) - x;
    if (filled > 0) std::memset(out + x, src[run + 1], static_cast<size_t>(filled));
    return {stop, run + 2, true};
}

// Decodes run-length encoded rows. `line` >= `width` bytes are decoded per row; the first
// `width` are written. Returns the position after the image data.
const uint8_t* decode_rle(const uint8_t* src, const uint8_t* end, uint8_t* out, int width,
                          int height, int line, const std::string& name) {
    const size_t size = static_cast<size_t>(end - src);
    // The pixels end there: no copy may reach past it.
    const uint8_t* const out_end = out + static_cast<size_t>(width) * static_cast<size_t>(height);
    // The run bytes not yet taken, of the block at `base`.
    size_t base = 0;
    uint64_t runs = size == 0 ? 0 : block_runs(src, size, 0, 0);
    // Whether the block's last byte is a run byte, as it was listed (the next block starts with
    // that run's colour).
    uint64_t colour_first = runs >> 63;
    size_t at = 0;  // the next item
    for (int row = 0; row < height; ++row, out += width) {
        int64_t x = 0;  // the row's bytes decoded so far
        while (x < line) {
            while (runs == 0 && size - base > BLOCK) {
                base += BLOCK;
                runs = block_runs(src, size, base, colour_first);
                colour_first = runs >> 63;
            }
            // The next run byte, or the end of the data when there is none.
            const size_t run =
                runs != 0 ? base + static_cast<size_t>(std::countr_zero(runs)) : size;
            const int64_t literals = static_cast<int64_t>(run - at);
            if (static_cast<int64_t>(size - run) >= LITERAL_COPY) {
                const int64_t count = src[run] & PCX_RUN_COUNT;
                if (x + literals + count <= line && literals + RUN_FILL <= out_end - (out + x)) {
                    // Writes [x, x + max(16, literals + 15)) and [x + literals, x + literals +
                    // 64) from the row's start, reads [at, at + max(16, literals + 15)) and the
                    // run's two bytes.
                    uint8_t* to = out + x;
                    const uint8_t* from = src + at;
                    std::memcpy(to, from, LITERAL_COPY);
                    for (int64_t i = LITERAL_COPY; i < literals; i += WIDE)
                        std::memcpy(to + i, from + i, WIDE);
                    to += literals;
                    const uint64_t colour = src[run + 1] * uint64_t{0x0101010101010101};
                    const Wide pattern = {colour, colour};
                    for (int64_t i = 0; i < RUN_FILL; i += WIDE)
                        std::memcpy(to + i, &pattern, WIDE);
                    x += literals + count;
                    at = run + 2;
                    runs &= runs - 1;
                    continue;
                }
            }
            const ExactPair pair = exact_pair(src, size, at, run, x, line, width, out, name);
            x = pair.x;
            at = pair.at;
            if (pair.took_run) runs &= runs - 1;
        }
    }
    return src + at;
}
#else
// Decodes run-length encoded rows. `line` >= `width` bytes are decoded per row; the first
// `width` are written. Returns the position after the image data.
const uint8_t* decode_rle(const uint8_t* src, const uint8_t* end, uint8_t* out, int width,
                          int height, int line, const std::string& name) {
    for (int row = 0; row < height; ++row, out += width) {
        int pos = 0;
        while (pos < line) {
            if (src == end) image_cut_off(name);
            uint8_t c = *src++;
            if (c >= PCX_RUN_FLAG) {
                if (src == end) image_cut_off(name);
                uint8_t value = *src++;
                int stop = std::min(pos + (c & PCX_RUN_COUNT), line);
                int kept = std::min(stop, width) - pos;
                if (kept > 0) std::memset(out + pos, value, static_cast<size_t>(kept));
                pos = stop;
            } else {
                if (pos < width) out[pos] = c;
                ++pos;
            }
        }
    }
    return src;
}
#endif

// Copies rows stored as they are: `line` bytes per row, the first `width` kept.
const uint8_t* decode_raw(const uint8_t* src, const uint8_t* end, uint8_t* out, int width,
                          int height, int line, const std::string& name) {
    for (int row = 0; row < height; ++row, out += width) {
        if (end - src < line) image_cut_off(name);
        std::memcpy(out, src, static_cast<size_t>(width));
        src += line;
    }
    return src;
}

// The offset of the palette in the file, whose image data ends at `data_end`, by the three
// rules above. The result may lie past the end of a file too short for its palette.
size_t palette_offset(std::span<const uint8_t> file, size_t data_end) {
    if (data_end < file.size() && file[data_end] == PCX_PALETTE_MARKER) return data_end + 1;
    const size_t marker_and_palette = 1 + PALETTE_SIZE;
    if (file.size() - PCX_HEADER_SIZE >= marker_and_palette &&
        file[file.size() - marker_and_palette] == PCX_PALETTE_MARKER)
        return file.size() - PALETTE_SIZE;
    return data_end + 1;
}

// The header fields as the file holds them; `complete` false (and the rest 0) for a file shorter
// than the header.
struct PcxFields {
    bool complete = false;
    int manufacturer = 0;
    int version = 0;
    int encoding = 0;
    int bits = 0;
    int planes = 0;
    int width = 0;
    int height = 0;
    int bytes_per_line = 0;
};

PcxFields read_fields(std::span<const uint8_t> file) {
    PcxFields header;
    if (file.size() < PCX_HEADER_SIZE) return header;
    const uint8_t* h = file.data();
    header.complete = true;
    header.manufacturer = h[OFF_MANUFACTURER];
    header.version = h[OFF_VERSION];
    header.encoding = h[OFF_ENCODING];
    header.bits = h[OFF_BITS];
    header.planes = h[OFF_PLANES];
    // The sides are computed without 16-bit wrap-around, so a minimum above its maximum gives
    // a side below 1 rather than a large picture.
    header.width = get_u16_le(h + OFF_XMAX) - get_u16_le(h + OFF_XMIN) + 1;
    header.height = get_u16_le(h + OFF_YMAX) - get_u16_le(h + OFF_YMIN) + 1;
    header.bytes_per_line = get_u16_le(h + OFF_BYTES_PER_LINE);
    return header;
}

}  // namespace

PictureHeader read_pcx_header(std::span<const uint8_t> file) {
    const PcxFields fields = read_fields(file);
    PictureHeader header;
    header.format = PictureFormat::pcx;
    if (!fields.complete) return header;
    header.complete = true;
    header.width = fields.width;
    header.height = fields.height;
    header.version = fields.version;
    header.planes = fields.planes;
    header.depth = fields.bits;
    header.compression = fields.encoding;
    header.palette_entries = PALETTE_SIZE / 3;
    return header;
}

namespace {

// The header phase: the checks before the picture line.
PcxFields check_fields(std::span<const uint8_t> file) {
    // A file shorter than the header cannot be a PCX picture: the header message covers it.
    const PcxFields h = read_fields(file);
    if (!h.complete || h.manufacturer != PCX_MANUFACTURER || h.version != PCX_VERSION ||
        h.bits != PCX_BITS_PER_PIXEL || h.planes > 1)
        fatal_error("corrupt or not 256 color PCX picture");
    if (h.width < 1 || h.width > PICTURE_MAX_SIDE || h.height < 1 || h.height > PICTURE_MAX_SIDE)
        fatal_error("corrupt or not 256 color PCX picture");
    return h;
}

}  // namespace

PictureHeader check_pcx_header(std::span<const uint8_t> file, const std::string&) {
    check_fields(file);
    return read_pcx_header(file);
}

DecodedPicture decode_pcx(std::span<const uint8_t> file, const std::string& name, int32_t reserve) {
    const PcxFields h = check_fields(file);
    const int width = h.width;
    const int height = h.height;
    int line = h.bytes_per_line;
    if (line < width) line = width;
    bool encoded = h.encoding != 0;

    // The picture line stands here, between the two phases. A picture that claims more rows
    // than its data can hold fails next, before its block is allocated; decoding would stop at
    // the same point with the same message.
    const uint8_t* src = file.data() + PCX_HEADER_SIZE;
    const uint8_t* end = file.data() + file.size();
    int64_t least = static_cast<int64_t>(height) * (encoded ? min_encoded_row(line) : line);
    if (end - src < least) image_cut_off(name);

    DecodedPicture picture;
    picture.reserve = reserve;
    picture.width = static_cast<int16_t>(width);
    picture.height = static_cast<int16_t>(height);
    picture.block = alloc_pixel_block(reserve, width, height);
    uint8_t* pixels = picture.block.data() + reserve;
    src = encoded ? decode_rle(src, end, pixels, width, height, line, name)
                  : decode_raw(src, end, pixels, width, height, line, name);

    const size_t palette = palette_offset(file, static_cast<size_t>(src - file.data()));
    if (palette > file.size() || file.size() - palette < picture.palette.size())
        fatal_error("PCX picture '%s' ends before its palette", name.c_str());
    std::memcpy(picture.palette.data(), file.data() + palette, picture.palette.size());
    return picture;
}

}  // namespace vh (or vh::VHPACK_DECODER_NAMESPACE)
