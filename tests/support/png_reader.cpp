// The tests' own PNG reader: signature, chunks with their CRCs, IHDR, PLTE, the IDAT data
// inflated whole with uncompress, and the five row filters undone.
#include "support/png_reader.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace vh::test {

namespace {

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

IndexedPng failed(const std::string& why) {
    IndexedPng png;
    png.error = why;
    return png;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

IndexedPng read_indexed_png(const Bytes& file) {
    static const uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), SIGNATURE, 8) != 0)
        return failed("no signature");
    IndexedPng png;
    Bytes idat;
    bool ihdr = false, iend = false;
    for (size_t pos = 8; pos < file.size() && !iend;) {
        if (file.size() - pos < 12) return failed("chunk cut off");
        const uint32_t length = be32(&file[pos]);
        if (file.size() - pos - 12 < length) return failed("chunk cut off");
        const std::string type(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        const uint8_t* data = &file[pos + 8];
        if (crc32(crc32(0, nullptr, 0), &file[pos + 4], 4 + length) != be32(data + length))
            return failed("CRC of " + type);
        if (type == "IHDR") {
            if (length != 13) return failed("IHDR length");
            png.width = static_cast<int>(be32(data));
            png.height = static_cast<int>(be32(data + 4));
            if (data[8] != 8 || data[9] != 3 || data[10] != 0 || data[11] != 0 || data[12] != 0)
                return failed("not an 8-bit palette picture without interlace");
            ihdr = true;
        } else if (type == "PLTE") {
            png.palette.assign(data, data + length);
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            iend = true;
        }
        pos += 12 + length;
    }
    if (!ihdr || !iend || idat.empty()) return failed("IHDR, IDAT or IEND missing");
    const size_t row = 1 + static_cast<size_t>(png.width);
    Bytes raw(row * static_cast<size_t>(png.height));
    uLongf raw_size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &raw_size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        raw_size != raw.size())
        return failed("image data does not inflate to the rows");
    Bytes prior(static_cast<size_t>(png.width), 0);
    for (int y = 0; y < png.height; ++y) {
        const uint8_t filter = raw[static_cast<size_t>(y) * row];
        uint8_t* r = &raw[static_cast<size_t>(y) * row + 1];
        for (int x = 0; x < png.width; ++x) {
            const int a = x > 0 ? r[x - 1] : 0, b = prior[static_cast<size_t>(x)],
                      c = x > 0 ? prior[static_cast<size_t>(x) - 1] : 0;
            const int predicted = filter == 0   ? 0
                                  : filter == 1 ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? paeth(a, b, c)
                                                : -1;
            if (predicted < 0) return failed("filter type");
            r[x] = static_cast<uint8_t>(r[x] + predicted);
        }
        prior.assign(r, r + png.width);
        png.pixels.insert(png.pixels.end(), r, r + png.width);
    }
    png.ok = true;
    return png;
}

}  // namespace vh::test
