// The tests' own PNG reader: signature, chunks with their CRCs, IHDR, PLTE, the IDAT data
// inflated whole with uncompress, and the five row filters undone per byte with the pixel's size
// as the distance to "the byte before".
#include "support/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace vh::test {

namespace {

// PNG numbers are big-endian. Each byte is widened to unsigned before its shift, so a first byte
// of 0x80 or more does not run into the sign bit of an int.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Serves both PngRows and IndexedPng, which share the error member; ok keeps its default of false.
template <typename Png>
Png failed(const std::string& why) {
    Png png;
    png.error = why;
    return png;
}

// The Paeth predictor: whichever of left (a), above (b) and upper left (c) lies nearest to a + b -
// c. With 10, 20 and 12 the estimate is 18, the distances are 8, 2 and 6, and 20 is chosen. Ties
// go to a, then b; another order would decode wrong bytes.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

PngRows read_png_rows(const Bytes& file) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), SIGNATURE, 8) != 0)
        return failed<PngRows>("no signature");
    PngRows png;
    Bytes idat;
    bool iend = false;
    for (size_t pos = 8; pos < file.size() && !iend;) {
        // A chunk has 12 bytes besides its data: length, type and CRC of 4 each. They must be
        // there before the length is read.
        if (file.size() - pos < 12) return failed<PngRows>("chunk cut off");
        const uint32_t length = be32(&file[pos]);
        // The check above keeps this subtraction from wrapping, and comparing the rest with the
        // length avoids a sum that could overflow.
        if (file.size() - pos - 12 < length) return failed<PngRows>("chunk cut off");
        const std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        const uint8_t* data = &file[pos + 8];
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from the type on.
        if (crc32(crc32(0, nullptr, 0), &file[pos + 4], 4 + length) != be32(data + length))
            return failed<PngRows>("CRC of " + type);
        if (type == "IHDR") {
            if (length != 13) return failed<PngRows>("IHDR length");
            png.width = static_cast<int>(be32(data));
            png.height = static_cast<int>(be32(data + 4));
            png.colour_type = data[9];
            if (data[8] != 8 ||
                (png.colour_type != 2 && png.colour_type != 3 && png.colour_type != 6) ||
                data[10] != 0 || data[11] != 0 || data[12] != 0)
                return failed<PngRows>(
                    "not an 8-bit RGB, RGBA or palette picture without interlace");
            // A stored size of 2^31 or more has become negative in the int, so the lower bound
            // catches it.
            if (png.width < 1 || png.height < 1 || png.width > 65535 || png.height > 65535)
                return failed<PngRows>("size");
        } else if (type == "PLTE") {
            png.palette.assign(data, data + length);
        } else if (type == "IDAT") {
            // The IDAT chunks together hold one zlib stream that may be split anywhere, so they
            // are joined before inflating.
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            iend = true;
        }
        pos += 12 + length;
    }
    // colour_type is still -1 when no IHDR was met.
    if (png.colour_type < 0 || !iend || idat.empty())
        return failed<PngRows>("IHDR, IDAT or IEND missing");
    png.pixel_size = png.colour_type == 2 ? 3 : png.colour_type == 6 ? 4 : 1;
    const size_t line = png.pixel_size * static_cast<size_t>(png.width);
    // Each row is preceded by its filter byte: an RGB picture of 10 x 4 has lines of 30 bytes and
    // inflates to 4 * 31 = 124.
    Bytes raw((1 + line) * static_cast<size_t>(png.height));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    // Data longer than the rows makes uncompress fail, and shorter data shows in raw_size.
    if (uncompress(raw.data(), &raw_size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        raw_size != raw.size())
        return failed<PngRows>("image data does not inflate to the rows");
    const size_t pixel = png.pixel_size;
    // The row above the first one counts as zeros.
    Bytes prior(line, 0);
    png.pixels.reserve(line * static_cast<size_t>(png.height));
    for (int y = 0; y < png.height; ++y) {
        const uint8_t filter = raw[static_cast<size_t>(y) * (1 + line)];
        if (filter > 4) return failed<PngRows>("filter type");
        uint8_t* r = &raw[static_cast<size_t>(y) * (1 + line) + 1];
        for (size_t i = 0; i < line; ++i) {
            // r is undone in place from left to right, so a is already a final value, as are b and
            // c from the row before. Left of the first pixel counts as 0.
            const int a = i >= pixel ? r[i - pixel] : 0, b = prior[i],
                      c = i >= pixel ? prior[i - pixel] : 0;
            const int predicted = filter == 0   ? 0
                                  : filter == 1 ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                                : paeth(a, b, c);
            // The sum is taken modulo 256: 250 + 10 gives 4.
            r[i] = static_cast<uint8_t>(r[i] + predicted);
        }
        prior.assign(r, r + line);
        png.pixels.insert(png.pixels.end(), r, r + line);
    }
    png.ok = true;
    return png;
}

IndexedPng read_indexed_png(const Bytes& file) {
    PngRows rows = read_png_rows(file);
    if (!rows.ok) return failed<IndexedPng>(rows.error);
    if (rows.colour_type != 3) return failed<IndexedPng>("not a palette picture");
    IndexedPng png;
    png.ok = true;
    png.width = rows.width;
    png.height = rows.height;
    png.palette = std::move(rows.palette);
    png.pixels = std::move(rows.pixels);
    return png;
}

}  // namespace vh::test
