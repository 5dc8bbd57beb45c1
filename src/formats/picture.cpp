// Picture decoding: one table of the picture formats, each with its header reader, header check
// and decoder, found by the kind the caller told from the file's first bytes; the decoder turns
// the file into a pixel block with room for the caller's header in front.
#include <cstdint>
#include <cstring>
#include <iterator>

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
    // reserve is taken in 64 bits. The decoder writes every pixel, so only the reserve is
    // cleared: a block the heap hands out again then costs no clearing of pixels written anyway.
    Block block = must_alloc_for_overwrite(static_cast<int64_t>(reserve) +
                                           static_cast<int64_t>(width) * height);
    std::memset(block.data(), 0, static_cast<size_t>(reserve));
    return block;
}

namespace {

// A picture format's three entry points.
struct PictureCodec {
    FileKind kind;
    PictureHeader (*read_header)(std::span<const uint8_t> file);
    PictureHeader (*check_header)(std::span<const uint8_t> file, const std::string& name);
    DecodedPicture (*decode)(std::span<const uint8_t> file, const std::string& name,
                             int32_t reserve);
};

// "FORM" always means IFF, whatever follows; "\x89PNG" cannot begin a PCX file (its first byte
// is 10); every other file must be a 256-colour PCX: the last entry takes every kind the others
// do not.
constexpr PictureCodec PICTURE_CODECS[] = {
    {FileKind::iff_picture, read_iff_header, check_iff_header, decode_iff},
    {FileKind::png_picture, read_png_header, check_png_header, decode_png},
    {FileKind::pcx_picture, read_pcx_header, check_pcx_header, decode_pcx},
};

const PictureCodec& codec_of(FileKind kind) {
    for (const PictureCodec& codec : PICTURE_CODECS)
        if (codec.kind == kind) return codec;
    return PICTURE_CODECS[std::size(PICTURE_CODECS) - 1];
}

}  // namespace

PictureHeader read_picture_header(std::span<const uint8_t> file, FileKind kind) {
    return codec_of(kind).read_header(file);
}

Result<PictureHeader> check_picture_header(std::span<const uint8_t> file, FileKind kind,
                                           const std::string& name) {
    return attempt([&] { return codec_of(kind).check_header(file, name); });
}

Result<DecodedPicture> decode_picture(std::span<const uint8_t> file, FileKind kind,
                                      const std::string& name, int32_t reserve) {
    return attempt([&] { return codec_of(kind).decode(file, name, reserve); });
}

}  // namespace vh
