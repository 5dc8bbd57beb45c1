// PNG chunks for the tests, read and written with zlib's crc32.
#include "support/encoders/png.h"

#include <zlib.h>

#include "support/encoders/containers.h"

namespace vh::test {

namespace {

const Bytes SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

uint32_t chunk_crc(const std::string& type, const Bytes& data) {
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type.data()), 4);
    // crc32 takes a null buffer for a request of the initial value, so empty data is skipped.
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<uint32_t>(crc);
}

}  // namespace

std::vector<PngChunk> png_chunks(const Bytes& file) {
    std::vector<PngChunk> chunks;
    size_t pos = SIGNATURE.size();
    while (file.size() >= pos + 12) {
        const uint32_t length = be32(file.data() + pos);
        if (file.size() - pos - 12 < length) break;
        PngChunk c;
        c.type.assign(file.begin() + static_cast<long>(pos + 4),
                      file.begin() + static_cast<long>(pos + 8));
        c.data.assign(file.begin() + static_cast<long>(pos + 8),
                      file.begin() + static_cast<long>(pos + 8 + length));
        c.crc_matches = be32(file.data() + pos + 8 + length) == chunk_crc(c.type, c.data);
        chunks.push_back(std::move(c));
        pos += 12 + length;
    }
    return chunks;
}

Bytes png_file(const std::vector<PngChunk>& chunks) {
    Bytes f = SIGNATURE;
    for (const PngChunk& c : chunks) {
        put_be32(f, static_cast<uint32_t>(c.data.size()));
        put_text(f, c.type);
        f.insert(f.end(), c.data.begin(), c.data.end());
        put_be32(f, chunk_crc(c.type, c.data));
    }
    return f;
}

Bytes png_ihdr(uint32_t width, uint32_t height, int depth, int colour, int interlace) {
    Bytes d;
    put_be32(d, width);
    put_be32(d, height);
    d.push_back(static_cast<uint8_t>(depth));
    d.push_back(static_cast<uint8_t>(colour));
    d.push_back(0);
    d.push_back(0);
    d.push_back(static_cast<uint8_t>(interlace));
    return d;
}

Bytes png_picture(const Bytes& ihdr, const Bytes& plte, const Bytes& image_data) {
    std::vector<PngChunk> chunks = {{"IHDR", ihdr}};
    if (!plte.empty()) chunks.push_back({"PLTE", plte});
    chunks.push_back({"IDAT", zlib_compress9(image_data)});
    chunks.push_back({"IEND", {}});
    return png_file(chunks);
}

Bytes unfiltered_rows(const Bytes& rows, size_t row_bytes) {
    Bytes out;
    for (size_t at = 0; at < rows.size(); at += row_bytes) {
        out.push_back(0);
        out.insert(out.end(), rows.begin() + static_cast<long>(at),
                   rows.begin() + static_cast<long>(at + row_bytes));
    }
    return out;
}

Bytes sub_filtered_rows(const Bytes& rows, size_t row_bytes) {
    Bytes out;
    for (size_t at = 0; at < rows.size(); at += row_bytes) {
        out.push_back(1);
        for (size_t x = 0; x < row_bytes; ++x)
            out.push_back(static_cast<uint8_t>(rows[at + x] - (x > 0 ? rows[at + x - 1] : 0)));
    }
    return out;
}

}  // namespace vh::test
