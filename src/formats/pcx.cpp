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
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/messages.h"
#include "formats/picture_decoders.h"

namespace vh {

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

}  // namespace vh
