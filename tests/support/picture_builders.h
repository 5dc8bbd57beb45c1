// Builders for the picture tests: PCX and IFF files made in code, and a decode call that
// collects the printed lines and the fatal message.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "formats/picture.h"
#include "support/test_support.h"

namespace vh::test {

// ---- PCX ----

struct PcxHeader {
    int width = 1;
    int height = 1;
    uint8_t encoding = 1;
    uint8_t manufacturer = 10;
    uint8_t version = 5;
    uint8_t bits = 8;
    uint8_t planes = 1;
    int bytes_per_line = -1;  // -1: the width
    int xmin = 0;
    int ymin = 0;
};

// A palette whose entry i is (i, 255 - i, i ^ 0x55): every byte position tells apart.
inline Bytes test_palette() {
    Bytes p;
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<uint8_t>(i));
        p.push_back(static_cast<uint8_t>(255 - i));
        p.push_back(static_cast<uint8_t>(i ^ 0x55));
    }
    return p;
}

inline Bytes pcx_file(const PcxHeader& h, const Bytes& data, uint8_t marker = 12,
                      const Bytes& palette = test_palette()) {
    Bytes f(128, 0);
    f[0] = h.manufacturer;
    f[1] = h.version;
    f[2] = h.encoding;
    f[3] = h.bits;
    auto le16 = [&](size_t at, int v) {
        f[at] = static_cast<uint8_t>(v & 0xFF);
        f[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    };
    le16(4, h.xmin);
    le16(6, h.ymin);
    le16(8, h.xmin + h.width - 1);
    le16(10, h.ymin + h.height - 1);
    f[65] = h.planes;
    le16(66, h.bytes_per_line < 0 ? h.width : h.bytes_per_line);
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(marker);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

// Run-length encodes rows of `width` pixels as `line` bytes each (the padding bytes are 0), the
// way writers do: repeats and bytes of 192 or more as runs of at most 63, other bytes alone.
// With `no_ops` on, a run of 0 copies (192 and a colour) goes in front of every fifth item.
inline Bytes pcx_rle(const Bytes& pixels, int width, int height, int line, bool no_ops = false) {
    Bytes out;
    int items = 0;
    for (int y = 0; y < height; ++y) {
        Bytes row(pixels.begin() + static_cast<long>(y) * width,
                  pixels.begin() + static_cast<long>(y + 1) * width);
        row.resize(static_cast<size_t>(line), 0);
        for (int x = 0; x < line;) {
            uint8_t v = row[static_cast<size_t>(x)];
            int run = 1;
            while (x + run < line && run < 63 && row[static_cast<size_t>(x + run)] == v) ++run;
            if (no_ops && ++items % 5 == 0) out.insert(out.end(), {0xC0, 0x77});
            if (run > 1 || v >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(v);
            x += run;
        }
    }
    return out;
}

// ---- IFF ----

inline Bytes iff_chunk(std::string_view id, const Bytes& data) {
    Bytes c;
    put_text(c, id);
    put_be32(c, static_cast<uint32_t>(data.size()));
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) c.push_back(0);
    return c;
}

inline Bytes bmhd(int width, int height, int planes, int masking = 0, int compression = 0) {
    Bytes d;
    put_be16(d, static_cast<uint32_t>(width));
    put_be16(d, static_cast<uint32_t>(height));
    put_be16(d, 0);
    put_be16(d, 0);
    d.push_back(static_cast<uint8_t>(planes));
    d.push_back(static_cast<uint8_t>(masking));
    d.push_back(static_cast<uint8_t>(compression));
    d.push_back(0);
    put_be16(d, 0);   // transparent colour
    d.push_back(10);  // aspect
    d.push_back(11);
    put_be16(d, static_cast<uint32_t>(width));
    put_be16(d, static_cast<uint32_t>(height));
    return iff_chunk("BMHD", d);
}

// A FORM of `type` holding the chunks in order.
inline Bytes iff_form(std::string_view type, const std::vector<Bytes>& chunks) {
    Bytes body;
    put_text(body, type);
    for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    Bytes f;
    put_text(f, "FORM");
    put_be32(f, static_cast<uint32_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// A whole ILBM (or other form type) with a 768-byte CMAP and `body` as the BODY data.
inline Bytes iff_file(int width, int height, int planes, int compression, const Bytes& body,
                      std::string_view type = "ILBM", int masking = 0) {
    return iff_form(type, {bmhd(width, height, planes, masking, compression),
                           iff_chunk("CMAP", test_palette()), iff_chunk("BODY", body)});
}

// Splits palette indexes into ILBM plane rows: for each pixel row, one plane row per plane,
// plane 0 first, padded to whole 16-bit words.
inline Bytes ilbm_planes(const Bytes& pixels, int width, int height, int planes) {
    int row_bytes = 2 * ((width + 15) / 16);
    Bytes out;
    for (int y = 0; y < height; ++y) {
        for (int j = 0; j < planes; ++j) {
            Bytes row(static_cast<size_t>(row_bytes), 0);
            for (int x = 0; x < width; ++x) {
                if ((pixels[static_cast<size_t>(y * width + x)] >> j) & 1)
                    row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

// ByteRun1 of consecutive rows of `row_bytes` each, every row packed on its own: runs of 3 or
// more equal bytes become runs, the rest literals.
inline Bytes byterun1(const Bytes& rows, size_t row_bytes) {
    Bytes out;
    for (size_t start = 0; start < rows.size(); start += row_bytes) {
        size_t i = start, end = start + row_bytes;
        while (i < end) {
            size_t run = 1;
            while (i + run < end && run < 128 && rows[i + run] == rows[i]) ++run;
            if (run >= 3) {
                out.push_back(static_cast<uint8_t>(1 - static_cast<int>(run)));
                out.push_back(rows[i]);
                i += run;
                continue;
            }
            size_t lit = 0;
            while (i + lit < end && lit < 128 &&
                   !(i + lit + 2 < end && rows[i + lit] == rows[i + lit + 1] &&
                     rows[i + lit] == rows[i + lit + 2]))
                ++lit;
            if (lit == 0) lit = 1;
            out.push_back(static_cast<uint8_t>(lit - 1));
            out.insert(out.end(), rows.begin() + static_cast<long>(i),
                       rows.begin() + static_cast<long>(i + lit));
            i += lit;
        }
    }
    return out;
}

// ---- Decoding ----

struct Decoded {
    Block block;
    Palette palette{};
    int16_t width = -1;
    int16_t height = -1;
    std::string out;    // everything printed
    std::string fatal;  // the fatal message, empty when decoding succeeded

    // The pixels after the reserve.
    Bytes pixels(int32_t reserve = 0) const {
        if (!block) return {};
        return Bytes(block.data() + reserve, block.data() + block.size());
    }
};

inline Decoded decode(const Bytes& file, const std::string& name = "pic.map", int32_t reserve = 0) {
    Decoded d;
    OutputCapture capture;
    try {
        d.block = decode_picture(file, name, d.palette, d.width, d.height, reserve);
    } catch (const FatalError& e) {
        d.fatal = e.text();
    }
    d.out = capture.text();
    return d;
}

}  // namespace vh::test
