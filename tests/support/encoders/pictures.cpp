// The PCX and IFF encoders.
#include "support/encoders/pictures.h"

#include <algorithm>

namespace vh::test {

namespace {

// Builds PCX and IFF files in memory in layers: small writers append header fields and chunks to a
// byte vector, packers turn pixel rows into body data, and the encode functions join the two for a
// whole picture. Rows are brought to their stored length, or split into planes, before any
// packing, because both packers treat each row on its own. The functions share no state, and
// header values are written as given, so odd files can be made on purpose.
constexpr size_t PCX_HEADER_SIZE = 128;
// The count shares its byte with the two top bits that mark it, which leaves six bits.
constexpr int PCX_MAX_RUN = 63;
// A literal of 128 bytes has control byte 127 and a run of 128 has 1 - 128 = -127, so -128 is
// never written.
constexpr int BYTERUN1_MAX = 128;

// Overwrites two bytes that must already exist, low byte first. Only the low 16 bits are kept: 319
// (0x013F) becomes 3F 01.
void set_le16(Bytes& f, size_t at, int v) {
    f[at] = static_cast<uint8_t>(v & 0xFF);
    f[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// Whether `min_run` equal bytes start at `at` before `end`.
bool run_starts(const Bytes& rows, size_t at, size_t end, int min_run) {
    // Checked first so that the loop cannot read past `end`; byterun1 passes the end of the row,
    // so no run reaches into the next one.
    if (at + static_cast<size_t>(min_run) > end) return false;
    for (int k = 1; k < min_run; ++k)
        if (rows[at + static_cast<size_t>(k)] != rows[at]) return false;
    return true;
}

}  // namespace

Bytes test_palette() {
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<uint8_t>(i));
        p.push_back(static_cast<uint8_t>(255 - i));
        p.push_back(static_cast<uint8_t>(i ^ 0x55));
    }
    return p;
}

Bytes padded_rows(const Bytes& pixels, int width, int height, int line) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        // `pixels` must hold at least width * height bytes, since the copy does not check its
        // bounds.
        Bytes row(pixels.begin() + static_cast<long>(y) * width,
                  pixels.begin() + static_cast<long>(y + 1) * width);
        row.resize(static_cast<size_t>(line), 0);
        append(out, row);
    }
    return out;
}

// ---- PCX ----

Bytes pcx_file(const PcxHeader& h, const Bytes& data, uint8_t marker, const Bytes& palette) {
    // Starts zeroed because bytes 16 to 64 and those from 70 on are not set below.
    Bytes f(PCX_HEADER_SIZE, 0);
    f[0] = h.manufacturer;
    f[1] = h.version;
    f[2] = h.encoding;
    f[3] = h.bits;
    set_le16(f, 4, h.xmin);
    set_le16(f, 6, h.ymin);
    // The maxima are inclusive: xmin 10 and width 96 give xmax 105.
    set_le16(f, 8, h.xmin + h.width - 1);
    set_le16(f, 10, h.ymin + h.height - 1);
    set_le16(f, 12, h.resolution);
    set_le16(f, 14, h.resolution);
    f[65] = h.planes;
    // This only describes the rows; `data` is not padded here, so the caller must have laid it out
    // with the same length.
    set_le16(f, 66, h.bytes_per_line < 0 ? h.width : h.bytes_per_line);
    set_le16(f, 68, h.palette_info);
    append(f, data);
    f.push_back(marker);
    append(f, palette);
    return f;
}

Bytes pcx_rle(const Bytes& pixels, int width, int height, int line, bool no_ops) {
    const Bytes rows = padded_rows(pixels, width, height, line);
    Bytes out;
    // Counts across rows, so the spacing of the no-ops does not restart with each row.
    int items = 0;
    for (size_t start = 0; start < rows.size(); start += static_cast<size_t>(line)) {
        const size_t end = start + static_cast<size_t>(line);
        for (size_t x = start; x < end;) {
            const uint8_t v = rows[x];
            int run = 1;
            while (x + static_cast<size_t>(run) < end && run < PCX_MAX_RUN &&
                   rows[x + static_cast<size_t>(run)] == v)
                ++run;
            if (no_ops && ++items % 5 == 0) out.insert(out.end(), {0xC0, 0x77});
            // A lone byte of 192 or more would be read as a count, so it gets a run of one: 200
            // becomes C1 C8, while a lone 5 stays 05 and three of them become C3 05.
            if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(v);
            x += static_cast<size_t>(run);
        }
    }
    return out;
}

Bytes encode_pcx(const Picture& picture, PcxHeader header, uint8_t marker) {
    // `header` is a by-value copy, so setting the size leaves the caller's header alone.
    header.width = picture.width;
    header.height = picture.height;
    // Must follow the same fallback as pcx_file, or the rows would not match the length stated in
    // the header.
    const int line = header.bytes_per_line < 0 ? picture.width : header.bytes_per_line;
    const Bytes data = header.encoding != 0
                           ? pcx_rle(picture.pixels, picture.width, picture.height, line)
                           : padded_rows(picture.pixels, picture.width, picture.height, line);
    return pcx_file(header, data, marker, picture.palette);
}

// ---- IFF ----

Bytes iff_chunk(std::string_view id, const Bytes& data) {
    Bytes c;
    put_text(c, id);
    // The size leaves out the pad byte: 3 data bytes give a size of 3 in a chunk of 12 bytes.
    put_be32(c, static_cast<uint32_t>(data.size()));
    append(c, data);
    if (data.size() % 2 != 0) c.push_back(0);
    return c;
}

Bytes bmhd(int width, int height, int planes, int masking, int compression, int aspect_x,
           int aspect_y) {
    Bytes d;
    put_be16(d, static_cast<uint32_t>(width));
    put_be16(d, static_cast<uint32_t>(height));
    put_be16(d, 0);
    put_be16(d, 0);
    d.push_back(static_cast<uint8_t>(planes));
    d.push_back(static_cast<uint8_t>(masking));
    d.push_back(static_cast<uint8_t>(compression));
    d.push_back(0);
    put_be16(d, 0);  // transparent colour
    d.push_back(static_cast<uint8_t>(aspect_x));
    d.push_back(static_cast<uint8_t>(aspect_y));
    put_be16(d, static_cast<uint32_t>(width));
    put_be16(d, static_cast<uint32_t>(height));
    return iff_chunk("BMHD", d);
}

Bytes iff_form(std::string_view type, const std::vector<Bytes>& chunks) {
    Bytes body;
    put_text(body, type);
    for (const Bytes& c : chunks) append(body, c);
    // No pad byte: a test may hand in a chunk cut short, and the form must hold it as it is.
    Bytes f;
    put_text(f, "FORM");
    // Counts the form type and the chunks but not the 8 bytes of "FORM" and the size itself.
    put_be32(f, static_cast<uint32_t>(body.size()));
    append(f, body);
    return f;
}

Bytes iff_file(int width, int height, int planes, int compression, const Bytes& body,
               std::string_view type, int masking) {
    return iff_form(type, {bmhd(width, height, planes, masking, compression),
                           iff_chunk("CMAP", test_palette()), iff_chunk("BODY", body)});
}

Bytes ilbm_planes(const Bytes& pixels, int width, int height, int planes) {
    // Rounds up to whole words: width 16 gives 2 bytes, width 17 gives 4.
    const int row_bytes = 2 * ((width + 15) / 16);
    Bytes out;
    Bytes row(static_cast<size_t>(row_bytes));
    for (int y = 0; y < height; ++y) {
        const uint8_t* pixel_row =
            pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int j = 0; j < planes; ++j) {
            // The buffer is reused and the loop below only sets bits, so those of the previous
            // plane must be cleared.
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x) {
                // A pixel of value 5 at x = 9 sets bit 0x40 of byte 1 in planes 0 and 2.
                if ((pixel_row[x] >> j) & 1)
                    row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            append(out, row);
        }
    }
    return out;
}

Bytes byterun1(const Bytes& rows, size_t row_bytes, int min_run) {
    Bytes out;
    // A row length of zero would keep the loop below from advancing.
    if (row_bytes == 0) return out;
    for (size_t start = 0; start < rows.size(); start += row_bytes) {
        size_t i = start;
        // Not clipped to the data, so `rows` must hold a whole number of rows.
        const size_t end = start + row_bytes;
        while (i < end) {
            size_t run = 1;
            while (i + run < end && run < BYTERUN1_MAX && rows[i + run] == rows[i]) ++run;
            if (run >= static_cast<size_t>(min_run)) {
                // A run of 5 gives 1 - 5 = -4, stored as FC.
                out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
                out.push_back(rows[i]);
                i += run;
                continue;
            }
            size_t lit = 1;  // no run starts at i
            // Shorter repeats stay inside the literal. With min_run 3, A B B C C C becomes 02 A B
            // B, then FE C.
            while (i + lit < end && lit < BYTERUN1_MAX && !run_starts(rows, i + lit, end, min_run))
                ++lit;
            out.push_back(static_cast<uint8_t>(lit - 1));
            out.insert(out.end(), rows.begin() + static_cast<long>(i),
                       rows.begin() + static_cast<long>(i + lit));
            i += lit;
        }
    }
    return out;
}

Bytes encode_ilbm(const Picture& picture, const IlbmLayout& layout) {
    // Must equal the row length ilbm_planes uses, or packets would straddle plane rows.
    const size_t row_bytes = 2 * ((static_cast<size_t>(picture.width) + 15) / 16);
    Bytes body = ilbm_planes(picture.pixels, picture.width, picture.height, layout.planes);
    // Other values still go into BMHD, with the plane rows left unpacked.
    if (layout.compression == 1) body = byterun1(body, row_bytes, layout.min_run);
    std::vector<Bytes> chunks{bmhd(picture.width, picture.height, layout.planes, layout.masking,
                                   layout.compression, layout.aspect_x, layout.aspect_y)};
    chunks.insert(chunks.end(), layout.extra_chunks.begin(), layout.extra_chunks.end());
    chunks.push_back(iff_chunk("CMAP", picture.palette));
    chunks.push_back(iff_chunk("BODY", body));
    return iff_form("ILBM", chunks);
}

Bytes encode_pbm(const Picture& picture, int compression) {
    const int line = picture.width + picture.width % 2;
    Bytes body = padded_rows(picture.pixels, picture.width, picture.height, line);
    // The pad byte is packed as part of its row, while BMHD keeps the unpadded width.
    if (compression == 1) body = byterun1(body, static_cast<size_t>(line));
    return iff_form("PBM ", {bmhd(picture.width, picture.height, 8, 0, compression),
                             iff_chunk("CMAP", picture.palette), iff_chunk("BODY", body)});
}

}  // namespace vh::test
