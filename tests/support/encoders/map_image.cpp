// The GFX image and map image encoders.
#include "support/encoders/map_image.h"

namespace vh::test {

namespace {

// Lays out GFX and map images byte by byte as big-endian fields. Sizes and contents are written as
// given, without checks, so callers can also build inconsistent files.
constexpr uint16_t IMAGE_VERSION = 10;
constexpr uint32_t HEAD_FIXED_BYTES = 7;  // version, width, height and the name's NUL

}  // namespace

Bytes gfx_image(int width, int height, const Bytes& pixels, const Bytes& palette) {
    Bytes g;
    put_text(g, std::string_view("GFX\0", 4));
    put_be16(g, IMAGE_VERSION);
    append(g, palette);
    // The image starts at offset 774 only if the palette has exactly 768 bytes.
    put_be16(g, static_cast<uint32_t>(width));
    put_be16(g, static_cast<uint32_t>(height));
    append(g, pixels);
    return g;
}

Bytes gfx_image(const Picture& picture) {
    return gfx_image(picture.width, picture.height, picture.pixels, picture.palette);
}

Bytes head_block(uint32_t stored_size, int width, int height, std::string_view rest) {
    Bytes m;
    put_text(m, "HEAD");
    put_be32(m, stored_size);
    put_be16(m, IMAGE_VERSION);
    put_be16(m, static_cast<uint32_t>(width));
    put_be16(m, static_cast<uint32_t>(height));
    put_text(m, rest);
    return m;
}

Bytes map_image(std::string_view map_name, int width, int height, const Bytes& image_part) {
    // The declared size leaves out the signature and the size field itself: "Isle" gives 4 + 7 =
    // 11, and the image part starts at byte 8 + 11 = 19.
    Bytes m = head_block(static_cast<uint32_t>(map_name.size() + HEAD_FIXED_BYTES), width, height,
                         map_name);
    m.push_back(0);  // the name's NUL
    append(m, image_part);
    return m;
}

}  // namespace vh::test
