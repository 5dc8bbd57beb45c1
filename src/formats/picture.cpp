// Picture decoding: tells PCX, IFF and PNG apart by the first four bytes of a picture file and
// has the matching decoder turn it into a pixel block with room for the caller's header in front.
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/messages.h"
#include "core/result.h"
#include "formats/picture_decoders.h"
#include "formats/sniff.h"

namespace vh {

Block alloc_pixel_block(int32_t reserve, int width, int height) {
    // A negative reserve would put the pixels in front of the block; both it and a total past
    // the signed 32-bit range are reported as the allocation that cannot be had.
    if (reserve < 0) fatal_error("couldn't allocate %d bytes of memory", reserve);
    // Width and height are at most 32767, so their product fits in 32 bits; the sum with the
    // reserve is checked in 64 bits.
    int64_t total = static_cast<int64_t>(reserve) + static_cast<int64_t>(width) * height;
    if (total > std::numeric_limits<int32_t>::max())
        fatal_error("couldn't allocate %lld bytes of memory", static_cast<long long>(total));
    return must_alloc(static_cast<int32_t>(total));
}

PictureHeader read_picture_header(std::span<const uint8_t> file) {
    const FileKind kind = sniff(file);
    if (kind == FileKind::iff_picture) return read_iff_header(file);
    if (kind == FileKind::png_picture) return read_png_header(file);
    return read_pcx_header(file);
}

Result<PictureHeader> check_picture_header(std::span<const uint8_t> file, const std::string& name) {
    return attempt([&] {
        const FileKind kind = sniff(file);
        if (kind == FileKind::iff_picture) return check_iff_header(file, name);
        if (kind == FileKind::png_picture) return check_png_header(file, name);
        return check_pcx_header(file, name);
    });
}

Result<DecodedPicture> decode_picture(std::span<const uint8_t> file, const std::string& name,
                                      int32_t reserve) {
    return attempt([&] {
        const FileKind kind = sniff(file);
        // "FORM" always means IFF, whatever follows; everything else must be a 256-colour PCX.
        if (kind == FileKind::iff_picture) return decode_iff(file, name, reserve);
        // "\x89PNG" cannot begin a PCX file (its first byte is 10).
        if (kind == FileKind::png_picture) return decode_png(file, name, reserve);
        return decode_pcx(file, name, reserve);
    });
}

}  // namespace vh
