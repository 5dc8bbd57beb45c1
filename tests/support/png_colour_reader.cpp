// The rows of png_reader.h turned into colours: palette indexes looked up, alpha dropped.
#include "support/png_colour_reader.h"

#include "support/png_reader.h"

namespace vh::test {

// A failure of read_png_rows is passed on as its error text, with ok left false and the size left
// 0.
ColourPng read_colour_png(const Bytes& file) {
    const PngRows rows = read_png_rows(file);
    ColourPng png;
    if (!rows.ok) {
        png.error = rows.error;
        return png;
    }
    png.width = rows.width;
    png.height = rows.height;
    const size_t count = static_cast<size_t>(rows.width) * static_cast<size_t>(rows.height);
    png.rgb.reserve(3 * count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &rows.pixels[i * rows.pixel_size];
        if (rows.colour_type == 3) {
            // Index 5 starts at byte 15 and needs a palette of at least 18 bytes. A missing PLTE
            // chunk fails here as well, since its palette is empty.
            const size_t at = 3 * size_t{p[0]};
            if (at + 3 > rows.palette.size()) {
                // Drops the size and the pixels gathered so far, so a failed result carries only
                // its error.
                png = ColourPng{};
                png.error = "index past the palette";
                return png;
            }
            p = &rows.palette[at];
        }
        png.rgb.insert(png.rgb.end(), p, p + 3);
    }
    png.ok = true;
    return png;
}

}  // namespace vh::test
