// PNG pictures: the decoder for 256-colour map pictures. The chunk reader and the unfiltering
// are done here; zlib inflates the image data. The writers are in png_write.cpp and png_rgb.cpp.
//
// A PNG file is the 8-byte signature 89 50 4E 47 0D 0A 1A 0A, then chunks:
//
//   offset  size    field
//   0       4       length n of the data, big-endian, at most 2^31 - 1
//   4       4       type, four ASCII letters; a lower-case first letter marks an ancillary
//                   chunk, which a reader may skip
//   8       n       data
//   8 + n   4       CRC-32 of the type and the data, big-endian
//
// The chunks the decoder reads (integers big-endian):
//
//   chunk  data
//   IHDR   0: width (u32), 4: height (u32), 8: bit depth, 9: colour type, 10: compression
//          method (0), 11: filter method (0), 12: interlace method (0 none, 1 Adam7)
//   PLTE   1 to 256 RGB entries, 3 bytes each
//   IDAT   the image data: one zlib stream split over one or more consecutive IDAT chunks
//   IEND   empty; the last chunk
//
// Inflated, the image data is a series of rows, each a filter-type byte and the row's pixels
// packed at the bit depth, the leftmost pixel in the most significant bits of its byte, rows
// padded to whole bytes. Adam7 splits the picture into seven passes, each a reduced picture of
// its own rows (pass: first column, first row, column step, row step):
//
//   1: 0 0 8 8   2: 4 0 8 8   3: 0 4 4 8   4: 2 0 4 4   5: 0 2 2 4   6: 1 0 2 2   7: 0 1 1 2
//
// A pass without columns or without rows has no bytes at all. A filter turns each byte x into
// x minus a prediction from a (the byte before it in the row, 0 at the row's start), b (the
// byte above it, in the pass's previous row; 0 in its first row) and c (the byte before b):
// 0 none, 1 a, 2 b, 3 (a + b) / 2, 4 the Paeth predictor, all modulo 256. At the bit depths
// accepted here a pixel never spans more than a byte, so "the byte before" is always one byte.
//
// What the decoder accepts: colour type 3 (palette) at bit depth 1, 2, 4 or 8, and colour type
// 0 (grey) at depth 8, whose grey value is the index into the grey ramp (i, i, i). The palette
// is PLTE; entries past its length stay zero, so are pixels that index past it. Ancillary
// chunks (tRNS, gAMA, text...) are checked for their CRC and otherwise skipped; a PLTE in a
// grey picture is checked like any PLTE and not used. Nothing after IEND is read.
//
// The checks, in order, and where the picture line comes:
//   1. the full signature, then IHDR as the first chunk, 13 bytes, with a width and height of
//      1 to 2^31 - 1, compression and filter method 0 and interlace 0 or 1 ("damaged": a side
//      of 0 is not a PNG picture, not an empty one);
//   2. colour type and bit depth ("is not a 256-colour picture");
//   3. width and height at most 32767 ("is too large");
//   there the header phase ends (check_png_header), and the caller prints the line "PNG
//   picture '%s' width %d height %d"; decoding goes on with
//   4. every chunk up to IEND, in file order: inside the file, its CRC, its place ("damaged");
//   5. the image data against the size of the picture, before the pixel block is allocated
//      ("damaged");
//   6. inflating and unfiltering ("damaged").
// "Damaged" covers: a signature whose last four bytes differ (a file mangled by a text-mode
// transfer; the first four send a file here), a file that ends before IEND or inside a chunk,
// a chunk length above 2^31 - 1, a chunk type that is not four letters, a CRC that does not
// match, a second IHDR, an unknown critical chunk (upper-case first letter), a PLTE that is
// empty, not a whole number of entries, longer than 256 entries, a second one or one after
// IDAT, a palette picture without PLTE, no IDAT, IDAT chunks that are not consecutive, an IEND
// with data, a filter type above 4, and every fault of the zlib stream: a zlib error, a stream
// that ends before the image data is complete, one that holds more data than the picture, and
// bytes after the stream's end (in its chunk or in a later IDAT). IDAT chunks of length 0 are
// allowed anywhere in the run of IDAT chunks, as PNG allows them; the stream must still be
// there. Bytes after IEND are ignored.
//
// Resource bounds: deflate cannot expand one byte of data into more than 1032 bytes (a 258-byte
// match coded in 2 bits), so a picture whose inflated rows need more than 1032 times the bytes
// of its IDAT data is short of data and refused before its block is allocated. Decoding keeps
// a band of rows beside the pixel block (64 KiB, or one row when a row is longer) and inflates
// a band at a time.
//
#include "formats/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "core/byte_order.h"
#include "core/messages.h"
#include "formats/picture_decoders.h"
#include "formats/png_chunks.h"
#include "formats/zlib_stream.h"

namespace vh {

namespace {

using namespace png_layout;

constexpr uint32_t PNG_MAX_SIDE = 0x7FFFFFFF;

enum Filter : uint8_t { FILTER_NONE, FILTER_SUB, FILTER_UP, FILTER_AVERAGE, FILTER_PAETH };

constexpr uint64_t MAX_DEFLATE_RATIO = 1032;

// The image data is inflated this much at a time (or one row, when a row is longer).
constexpr size_t BAND_BYTES = 64 * 1024;

// One pass of the picture: its first column and row and the steps between its pixels.
struct Pass {
    int x0, y0, dx, dy;
};
constexpr Pass ADAM7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass WHOLE[] = {{0, 0, 1, 1}};

// The number of columns (or rows) of a pass over `total` of them.
int pass_count(int total, int start, int step) {
    return total > start ? (total - start + step - 1) / step : 0;
}

// The bytes of one row of `count` pixels at `depth` bits, without its filter byte.
size_t row_bytes(int count, int depth) {
    return (static_cast<size_t>(count) * static_cast<size_t>(depth) + 7) / 8;
}

[[noreturn]] void damaged(const char* name) { fatal_error("PNG picture '%s' is damaged", name); }

struct Chunk {
    uint32_t type = 0;
    std::span<const uint8_t> data;
    size_t next = 0;  // where the next chunk begins
};

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads the chunk at `pos` (at most the file's size) and checks its CRC; none when the chunk is
// damaged.
std::optional<Chunk> try_read_chunk(std::span<const uint8_t> file, size_t pos) {
    const size_t left = file.size() - pos;
    if (left < CHUNK_OVERHEAD) return std::nullopt;
    const uint8_t* p = file.data() + pos;
    const uint32_t length = get_u32_be(p);
    if (length > CHUNK_MAX_LENGTH || left - CHUNK_OVERHEAD < length) return std::nullopt;
    for (size_t i = 0; i < 4; ++i)
        if (!is_letter(p[CHUNK_TYPE_OFFSET + i])) return std::nullopt;
    // The CRC covers the type and the data; 4 + length fits zlib's 32-bit length.
    const uLong crc = crc32(0L, p + CHUNK_TYPE_OFFSET, static_cast<uInt>(4 + length));
    if (crc != get_u32_be(p + CHUNK_DATA_OFFSET + length)) return std::nullopt;
    return Chunk{get_u32_be(p + CHUNK_TYPE_OFFSET),
                 {p + CHUNK_DATA_OFFSET, length},
                 pos + CHUNK_OVERHEAD + length};
}

Chunk read_chunk(std::span<const uint8_t> file, size_t pos, const char* name) {
    const std::optional<Chunk> chunk = try_read_chunk(file, pos);
    if (!chunk) damaged(name);
    return *chunk;
}

// The IHDR chunk that must follow the signature; none when the signature or the chunk is
// damaged or the first chunk is not a 13-byte IHDR.
std::optional<Chunk> read_ihdr(std::span<const uint8_t> file) {
    if (file.size() < sizeof PNG_SIGNATURE ||
        std::memcmp(file.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0)
        return std::nullopt;
    std::optional<Chunk> header = try_read_chunk(file, sizeof PNG_SIGNATURE);
    if (!header || header->type != IHDR || header->data.size() != IHDR_SIZE) return std::nullopt;
    return header;
}

// The inflated size of the image data: every non-empty pass, each row a filter byte and its
// packed pixels. At most 32767 x (1 + 32767) bytes here.
uint64_t image_data_size(std::span<const Pass> passes, int width, int height, int depth) {
    uint64_t total = 0;
    for (const Pass& p : passes) {
        const int columns = pass_count(width, p.x0, p.dx);
        const int rows = pass_count(height, p.y0, p.dy);
        if (columns > 0 && rows > 0)
            total += static_cast<uint64_t>(rows) * (1 + row_bytes(columns, depth));
    }
    return total;
}

// The image data: the zlib stream that the run of IDAT chunks holds, inflated on demand. The
// chunk walk has checked the chunks; this only steps from one to the next.
class ImageData {
public:
    ImageData(std::span<const uint8_t> file, size_t first_idat, const char* name)
        : file_(file),
          next_chunk_(first_idat),
          name_(name),
          stream_(zlib_stream()),
          guard_(stream_, inflateEnd) {
        const int result = inflateInit2(&stream_, ZLIB_WINDOW_BITS);
        if (result != Z_OK)
            fatal_error("inflateInit() returned %d (%s)", result, zlib_message(stream_));
    }

    // Fills `out` with the next `size` (1 or more) bytes of the image data.
    void read(uint8_t* out, size_t size) {
        if (ended_) damaged(name_);
        stream_.next_out = out;
        stream_.avail_out = static_cast<uInt>(size);
        ended_ = inflate_more();
        if (stream_.avail_out > 0) damaged(name_);
    }

    // Checks that the stream ends where the image data does (its Adler-32 included) and that
    // no byte follows it.
    void finish() {
        if (!ended_) {
            uint8_t extra = 0;
            stream_.next_out = &extra;
            stream_.avail_out = 1;
            if (!inflate_more() || stream_.avail_out == 0) damaged(name_);
        }
        if (stream_.avail_in > 0 || next_input()) damaged(name_);
        guard_.finish();
    }

private:
    // Points the stream at the data of the next IDAT chunk that has any; false when the run of
    // IDAT chunks is over.
    bool next_input() {
        for (;;) {
            const uint8_t* p = file_.data() + next_chunk_;
            if (get_u32_be(p + CHUNK_TYPE_OFFSET) != IDAT) return false;
            const uint32_t length = get_u32_be(p);
            next_chunk_ += CHUNK_OVERHEAD + length;
            if (length > 0) {
                // zlib only reads through next_in.
                stream_.next_in = const_cast<Bytef*>(p + CHUNK_DATA_OFFSET);
                stream_.avail_in = length;
                return true;
            }
        }
    }

    // Inflates into the stream's output until it is full or the stream ends, taking one IDAT
    // chunk after the other as input; true at the stream's end. Input that runs out first is
    // damage: zlib answers Z_BUF_ERROR once it can make no progress without more.
    bool inflate_more() {
        for (;;) {
            if (stream_.avail_in == 0) next_input();
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (result == Z_STREAM_END) return true;
            if (result == Z_MEM_ERROR)
                fatal_error("inflate() returned %d (%s)", result, zlib_message(stream_));
            if (result != Z_OK && result != Z_BUF_ERROR) damaged(name_);
            if (stream_.avail_out == 0) return false;
            if (result == Z_BUF_ERROR) damaged(name_);
        }
    }

    std::span<const uint8_t> file_;
    size_t next_chunk_;
    const char* name_;
    z_stream stream_;
    StreamGuard guard_;
    bool ended_ = false;
};

// The Paeth predictor: of a, b and c, the one nearest to a + b - c (a first, then b, on ties).
// Written without branches: the distances from b and c are known before a is, and a, the byte
// just decoded, is what each byte of a row waits for.
inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);  // |p - a|
    const int pb = std::abs(a - c);  // |p - b|
    const int pc = std::abs(a - c + b - c);
    const int nearer_bc = pb <= pc ? b : c;
    return pa <= std::min(pb, pc) ? a : nearer_bc;
}

// Undoes the row's filter: `in` holds the filtered bytes, `out` receives the row (it may be
// `in` itself); `prior` is the pass's previous row, unfiltered (zeros for its first).
void unfilter(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t size,
              const char* name) {
    switch (type) {
        case FILTER_NONE:
            if (out != in) std::memcpy(out, in, size);
            return;
        case FILTER_SUB: {
            uint8_t a = 0;
            for (size_t i = 0; i < size; ++i) out[i] = a = static_cast<uint8_t>(in[i] + a);
            return;
        }
        case FILTER_UP:
            for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(in[i] + prior[i]);
            return;
        case FILTER_AVERAGE: {
            int a = 0;
            for (size_t i = 0; i < size; ++i)
                out[i] = static_cast<uint8_t>(a = (in[i] + ((a + prior[i]) >> 1)) & 0xFF);
            return;
        }
        case FILTER_PAETH: {
            // With a and c zero at the row's start the predictor is b.
            int a = 0, c = 0;
            for (size_t i = 0; i < size; ++i) {
                const int b = prior[i];
                out[i] = static_cast<uint8_t>(a = (in[i] + paeth(a, b, c)) & 0xFF);
                c = b;
            }
            return;
        }
        default: damaged(name);
    }
}

// Writes the `count` pixels of an unfiltered row to out[0], out[step], out[2 * step]...
void place_row(const uint8_t* row, int depth, int count, uint8_t* out, int step) {
    if (depth == 8) {
        if (step == 1) {
            std::memcpy(out, row, static_cast<size_t>(count));
        } else {
            for (int j = 0; j < count; ++j) out[static_cast<size_t>(j) * step] = row[j];
        }
        return;
    }
    const int mask = (1 << depth) - 1;
    for (int j = 0; j < count; ++j) {
        const int bit = j * depth;
        out[static_cast<size_t>(j) * step] =
            static_cast<uint8_t>((row[bit >> 3] >> (8 - depth - (bit & 7))) & mask);
    }
}

}  // namespace

PictureHeader read_png_header(std::span<const uint8_t> file) {
    PictureHeader header;
    header.format = PictureFormat::png;
    const std::optional<Chunk> ihdr = read_ihdr(file);
    if (!ihdr) return header;
    const uint8_t* h = ihdr->data.data();
    header.complete = true;
    // Sides beyond the signed 32-bit range are shown as the largest such number.
    header.width = static_cast<int>(std::min<uint32_t>(get_u32_be(h + IHDR_WIDTH), PNG_MAX_SIDE));
    header.height = static_cast<int>(std::min<uint32_t>(get_u32_be(h + IHDR_HEIGHT), PNG_MAX_SIDE));
    header.planes = 1;
    header.depth = h[IHDR_DEPTH];
    header.colour_type = h[IHDR_COLOUR];
    header.interlaced = h[IHDR_INTERLACE] == INTERLACE_ADAM7;
    // The chunks up to the image data, as far as they can be read: a PLTE stands before it.
    header.palette_entries = -1;
    for (size_t pos = ihdr->next;;) {
        const std::optional<Chunk> chunk = try_read_chunk(file, pos);
        if (!chunk || chunk->type == IDAT || chunk->type == IEND) break;
        if (chunk->type == PLTE) {
            header.palette_entries = static_cast<int>(chunk->data.size() / 3);
            break;
        }
        pos = chunk->next;
    }
    return header;
}

namespace {

// What the decoder takes from the checked IHDR chunk.
struct CheckedIhdr {
    Chunk chunk;
    int width = 0;
    int height = 0;
    int depth = 0;
    bool grey = false;  // grey 8-bit; otherwise a palette picture
    bool interlaced = false;
};

// The checks before the picture line (1 to 3 above).
CheckedIhdr check_ihdr(std::span<const uint8_t> file, const char* cname) {
    const std::optional<Chunk> ihdr = read_ihdr(file);
    if (!ihdr) damaged(cname);
    const uint8_t* h = ihdr->data.data();
    const uint32_t png_width = get_u32_be(h + IHDR_WIDTH);
    const uint32_t png_height = get_u32_be(h + IHDR_HEIGHT);
    const int depth = h[IHDR_DEPTH];
    const int colour = h[IHDR_COLOUR];
    if (png_width == 0 || png_width > PNG_MAX_SIDE || png_height == 0 ||
        png_height > PNG_MAX_SIDE || h[IHDR_COMPRESSION] != 0 || h[IHDR_FILTER] != 0 ||
        h[IHDR_INTERLACE] > INTERLACE_ADAM7)
        damaged(cname);
    const bool grey = colour == COLOUR_GREY && depth == 8;
    const bool indexed =
        colour == COLOUR_PALETTE && (depth == 1 || depth == 2 || depth == 4 || depth == 8);
    if (!grey && !indexed) fatal_error("PNG picture '%s' is not a 256-colour picture", cname);
    if (png_width > static_cast<uint32_t>(PICTURE_MAX_SIDE) ||
        png_height > static_cast<uint32_t>(PICTURE_MAX_SIDE))
        fatal_error("PNG picture '%s' is too large (width %d height %d, at most 32767 each)", cname,
                    static_cast<int>(png_width), static_cast<int>(png_height));
    return {*ihdr, static_cast<int>(png_width),         static_cast<int>(png_height), depth,
            grey,  h[IHDR_INTERLACE] == INTERLACE_ADAM7};
}

}  // namespace

PictureHeader check_png_header(std::span<const uint8_t> file, const std::string& name) {
    check_ihdr(file, name.c_str());
    return read_png_header(file);
}

DecodedPicture decode_png(std::span<const uint8_t> file, const std::string& name, int32_t reserve) {
    const char* cname = name.c_str();
    const CheckedIhdr checked = check_ihdr(file, cname);
    const Chunk& header = checked.chunk;
    const int width = checked.width;
    const int height = checked.height;
    const int depth = checked.depth;
    const bool grey = checked.grey;
    const bool indexed = !grey;
    DecodedPicture picture;
    picture.reserve = reserve;
    picture.width = static_cast<int16_t>(width);
    picture.height = static_cast<int16_t>(height);
    Palette& palette = picture.palette;

    // The chunks up to IEND: PLTE and where the run of IDAT chunks begins and how much it holds.
    std::span<const uint8_t> plte;
    bool have_plte = false;
    size_t first_idat = 0;  // 0: no IDAT yet (a chunk never starts at 0)
    bool idat_over = false;
    uint64_t idat_bytes = 0;
    for (size_t pos = header.next;;) {
        const Chunk chunk = read_chunk(file, pos, cname);
        if (chunk.type == IEND) {
            if (!chunk.data.empty()) damaged(cname);
            break;
        }
        if (chunk.type == IDAT) {
            if (idat_over) damaged(cname);
            if (first_idat == 0) first_idat = pos;
            idat_bytes += chunk.data.size();
        } else {
            idat_over = first_idat != 0;
            if (chunk.type == PLTE) {
                const size_t size = chunk.data.size();
                if (have_plte || idat_over || size == 0 || size % 3 != 0 || size > PALETTE_SIZE)
                    damaged(cname);
                have_plte = true;
                plte = chunk.data;
            } else if ((chunk.type & ANCILLARY_BIT) == 0) {
                damaged(cname);  // a second IHDR, or a critical chunk this reader does not know
            }
        }
        pos = chunk.next;
    }
    if (first_idat == 0 || (indexed && !have_plte)) damaged(cname);

    const std::span<const Pass> passes = checked.interlaced ? std::span<const Pass>(ADAM7) : WHOLE;
    if (image_data_size(passes, width, height, depth) > MAX_DEFLATE_RATIO * idat_bytes)
        damaged(cname);

    palette.fill(0);
    if (grey) {
        for (int i = 0; i < 256; ++i) std::memset(palette.data() + 3 * i, i, 3);
    } else {
        std::memcpy(palette.data(), plte.data(), plte.size());
    }

    Block block = alloc_pixel_block(reserve, width, height);
    uint8_t* pixels = block.data() + reserve;
    // The rows are inflated a band at a time: zlib inflates long outputs much faster than one
    // row at a time. The band holds the previous row of the pass, then up to BAND_BYTES of rows
    // (at least one), each a filter byte and the row's bytes.
    // A pass of rows of `stride` bytes takes max(1, BAND_BYTES / stride) rows at a time: at most
    // max(BAND_BYTES, stride) bytes, and its previous row in front.
    const size_t widest = 1 + row_bytes(width, depth);
    Block band = must_alloc(static_cast<int32_t>(std::max(BAND_BYTES, widest) + widest));
    ImageData data(file, first_idat, cname);
    for (const Pass& p : passes) {
        const int columns = pass_count(width, p.x0, p.dx);
        const int count = pass_count(height, p.y0, p.dy);
        if (columns == 0 || count == 0) continue;
        const size_t size = row_bytes(columns, depth);
        const size_t stride = 1 + size;
        const size_t rows_at_once = std::max<size_t>(1, BAND_BYTES / stride);
        // Rows of 8-bit pixels side by side (every row of a picture without interlace, those of
        // the last Adam7 pass) are unfiltered straight into the pixels, the pass's previous row
        // read there.
        const bool in_place = depth == 8 && p.dx == 1;
        std::memset(band.data(), 0, stride);
        for (int r = 0; r < count;) {
            const size_t n = std::min<size_t>(rows_at_once, static_cast<size_t>(count - r));
            data.read(band.data() + stride, n * stride);
            for (size_t i = 1; i <= n; ++i, ++r) {
                const uint8_t* row = band.data() + i * stride;
                const size_t y = static_cast<size_t>(p.y0) + static_cast<size_t>(r) * p.dy;
                uint8_t* out = pixels + y * width + p.x0;
                if (in_place) {
                    const uint8_t* prior =
                        r == 0 ? band.data() + 1 : out - static_cast<size_t>(p.dy) * width;
                    unfilter(row[0], row + 1, prior, out, size, cname);
                } else {
                    uint8_t* bytes = band.data() + i * stride + 1;
                    unfilter(row[0], bytes, bytes - stride, bytes, size, cname);
                    place_row(bytes, depth, columns, out, p.dx);
                }
            }
            // The band's last row is the next band's previous row.
            std::memcpy(band.data(), band.data() + n * stride, stride);
        }
    }
    data.finish();
    picture.block = std::move(block);
    return picture;
}

}  // namespace vh
