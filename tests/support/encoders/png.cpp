// PNG chunks for the tests, read and written with zlib's crc32.
#include "support/encoders/png.h"

#include <zlib.h>

#include <cstdlib>
#include <span>

#include "support/encoders/containers.h"

namespace vh::test {

namespace {

// Takes PNG files apart into chunks and builds them from chunks, rows or whole pictures.
// Everything written ends in png_file, which alone adds the signature, lengths and CRCs;
// png_chunks walks the same layout in reverse. encode_png_picture gathers the filtered rows of one
// or seven passes into a single buffer and compresses that as one stream, the form
// png_image_stream gives back from a finished file.
const Bytes SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Runs one CRC over the type and then the data, leaving out the length field. Four bytes of `type`
// are read whatever its size, so it must hold at least four.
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
    // The 12 bytes are the length, type and CRC fields of a chunk without data; having them keeps
    // the subtraction below from wrapping. The signature is skipped without being compared.
    while (file.size() >= pos + 12) {
        const uint32_t length = be32(file.data() + pos);
        // Comparing with what is left avoids a sum that a huge length could overflow. With 20
        // bytes left, a length of 8 still fits and 9 ends the list.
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
        // The CRC is computed afresh and crc_matches is ignored, so a chunk read with a bad CRC is
        // written with a good one.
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
    // `rows` must be a whole number of rows, and `row_bytes` must not be 0 or `at` would never
    // advance.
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
        // Differences wrap modulo 256: 5 after 250 is stored as 11, and 250 + 11 comes back to 5.
        for (size_t x = 0; x < row_bytes; ++x)
            out.push_back(static_cast<uint8_t>(rows[at + x] - (x > 0 ? rows[at + x - 1] : 0)));
    }
    return out;
}

namespace {

// Returns whichever of left, above and upper left is nearest to a + b - c. Ties go to a, then b,
// an order that decoders share. For 10, 20, 15 the estimate is 15, so c is returned.
int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Appends the filter byte and the row filtered with `type` (0 none .. 4 Paeth); `prior` is the
// previous row of the pass (zeros for its first).
void put_filtered(Bytes& out, int type, const uint8_t* row, const uint8_t* prior, size_t size) {
    out.push_back(static_cast<uint8_t>(type));
    for (size_t i = 0; i < size; ++i) {
        // Neighbours left of the row count as 0. The left one is a single byte back, which fits
        // only pictures of one byte a pixel.
        const int a = i > 0 ? row[i - 1] : 0, b = prior[i], c = i > 0 ? prior[i - 1] : 0;
        const int predictions[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
        out.push_back(static_cast<uint8_t>(row[i] - predictions[type]));
    }
}

// The filter type with the smallest sum of the filtered bytes taken as signed numbers.
int chosen_filter(const uint8_t* row, const uint8_t* prior, size_t size) {
    int best = 0;
    long best_sum = -1;
    Bytes trial;
    for (int type = 0; type <= 4; ++type) {
        trial.clear();
        put_filtered(trial, type, row, prior, size);
        long sum = 0;
        // Starts at 1 to leave out the filter byte. A byte of 255 counts as 1, being -1 when
        // signed.
        for (size_t i = 1; i < trial.size(); ++i) sum += std::abs(static_cast<int8_t>(trial[i]));
        // The strict comparison keeps the lowest type on a tie, so an all-zero first row stays at
        // 0.
        if (best_sum < 0 || sum < best_sum) {
            best = type;
            best_sum = sum;
        }
    }
    return best;
}

}  // namespace

Bytes encode_png_picture(const Picture& picture, const PngLayout& layout) {
    struct Pass {
        int x0, y0, dx, dy;
    };
    static constexpr Pass ADAM7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static constexpr Pass WHOLE[] = {{0, 0, 1, 1}};
    const int w = picture.width, h = picture.height;
    Bytes data;
    for (const Pass& p : layout.interlaced ? std::span<const Pass>(ADAM7) : WHOLE) {
        // Rounds up: a width of 10 gives the first Adam7 pass 2 columns (0 and 8) and the second 1
        // (column 4).
        const int columns = w > p.x0 ? (w - p.x0 + p.dx - 1) / p.dx : 0;
        // A pass without columns must add nothing; going on would write a lone filter byte for
        // each of its rows.
        if (columns == 0) continue;
        const Bytes zeros(static_cast<size_t>(columns), 0);
        // `prior` starts again at zeros in each pass, because rows of different passes differ in
        // width and pixel positions.
        Bytes prior = zeros, row(static_cast<size_t>(columns));
        for (int y = p.y0; y < h; y += p.dy) {
            for (int c = 0; c < columns; ++c)
                row[c] = picture.pixels[static_cast<size_t>(y) * w + p.x0 + c * p.dx];
            const int type = layout.grey ? chosen_filter(row.data(), prior.data(), row.size()) : 0;
            put_filtered(data, type, row.data(), prior.data(), row.size());
            // Keeps the unfiltered row, since predictions work on the pixel values a decoder has
            // already restored.
            prior = row;
        }
    }
    const Bytes ihdr = png_ihdr(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8,
                                layout.grey ? 0 : 3, layout.interlaced ? 1 : 0);
    std::vector<PngChunk> chunks = {{"IHDR", ihdr}};
    // PLTE has to come before IDAT.
    if (!layout.grey) chunks.push_back({"PLTE", picture.palette});
    chunks.push_back({"IDAT", zlib_deflate(data, layout.level)});
    chunks.push_back({"IEND", {}});
    return png_file(chunks);
}

// Joins the pieces without looking at their CRCs; a file with no IDAT gives an empty stream.
Bytes png_image_stream(const Bytes& file) {
    Bytes stream;
    for (const PngChunk& c : png_chunks(file))
        if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
    return stream;
}

}  // namespace vh::test
