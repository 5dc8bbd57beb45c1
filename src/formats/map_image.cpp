// Map images: building the GFX header and the HeadBlock, and reading the stored map name back
// (the layouts are in map_image.h).
#include "formats/map_image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "core/byte_order.h"
#include "core/messages.h"
#include "core/result.h"
#include "formats/pack.h"
#include "formats/picture.h"
#include "formats/sniff.h"

namespace vh {

namespace {
constexpr uint8_t GFX_MAGIC[4] = {'G', 'F', 'X', 0};
constexpr uint8_t HEAD_MAGIC[4] = {'H', 'E', 'A', 'D'};
constexpr size_t GFX_VERSION_OFFSET = 4;
constexpr size_t GFX_PALETTE_OFFSET = 6;
constexpr size_t GFX_WIDTH_OFFSET = 774;
constexpr size_t GFX_HEIGHT_OFFSET = 776;
constexpr int32_t MAP_HEADER_FIXED = 7;  // version, width, height and the name's NUL
}  // namespace

void write_gfx_header(std::span<uint8_t> image, std::span<const uint8_t> palette, int16_t width,
                      int16_t height) {
    std::memcpy(image.data(), GFX_MAGIC, sizeof GFX_MAGIC);
    put_u16_be(GFX_VERSION, image.data() + GFX_VERSION_OFFSET);
    std::memcpy(image.data() + GFX_PALETTE_OFFSET, palette.data(), PALETTE_SIZE);
    put_u16_be(width, image.data() + GFX_WIDTH_OFFSET);
    put_u16_be(height, image.data() + GFX_HEIGHT_OFFSET);
}

Result<Block> build_map_header(int16_t width, int16_t height, const std::string& map_name) {
    return attempt([&] {
        // The batch never passes more than MAP_NAME_MAX characters; the header itself has no
        // limit of its own but the size of a block.
        if (map_name.size() >
            static_cast<size_t>(std::numeric_limits<int32_t>::max() - MAP_HEADER_FIXED))
            fatal_error("map name too long");
        Block head = must_alloc(static_cast<int32_t>(map_name.size()) + MAP_HEADER_FIXED);
        put_u16_be(MAP_HEADER_VERSION, head.data());
        put_u16_be(width, head.data() + 2);
        put_u16_be(height, head.data() + 4);
        std::memcpy(head.data() + 6, map_name.data(), map_name.size());
        return head;
    });
}

std::array<uint8_t, HEAD_BLOCK_PREFIX> head_block_prefix(uint32_t head_length) {
    std::array<uint8_t, HEAD_BLOCK_PREFIX> prefix{};
    std::memcpy(prefix.data(), HEAD_MAGIC, sizeof HEAD_MAGIC);
    put_u32_be(head_length, prefix.data() + 4);
    return prefix;
}

int64_t head_block_size(std::span<const uint8_t> image) {
    if (image.size() < static_cast<size_t>(HEAD_BLOCK_PREFIX) ||
        sniff(image) != FileKind::map_image)
        return 0;
    return HEAD_BLOCK_PREFIX + int64_t{get_u32_be(image.data() + 4)};
}

std::string read_stored_map_name(std::span<const uint8_t> image) {
    if (image.size() <= MAP_NAME_OFFSET) return {};
    std::span<const uint8_t> field = image.subspan(MAP_NAME_OFFSET);
    size_t length = 0;
    while (length < field.size() && length < MAP_NAME_MAX && field[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(field.data()), length);
}

namespace {

// The HeadBlock's fields and the image part after it.
MapImageParts split_map_image(std::span<const uint8_t> image, const std::string& name) {
    const int64_t head = head_block_size(image);
    if (head < HEAD_BLOCK_PREFIX + MAP_HEADER_FIXED || static_cast<uint64_t>(head) > image.size())
        fatal_error("map image '%s' ends inside its HeadBlock", name.c_str());
    MapImageParts parts;
    parts.head_length = get_u32_be(image.data() + 4);
    const uint8_t* h = image.data() + HEAD_BLOCK_PREFIX;
    parts.version = static_cast<uint16_t>(get_i16(h));
    parts.width = static_cast<uint16_t>(get_i16(h + 2));
    parts.height = static_cast<uint16_t>(get_i16(h + 4));
    parts.image = image.subspan(static_cast<size_t>(head));
    return parts;
}

// The GfxImage that `gfx` holds (the unpacked image part of the map image `name`).
GfxView read_gfx_image(std::span<const uint8_t> gfx, const std::string& name) {
    const std::optional<GfxView> header = read_gfx_header(gfx);
    if (!header) fatal_error("map image '%s' holds no GFX image", name.c_str());
    GfxView view = *header;
    const int64_t needed = GFX_HEADER_SIZE + int64_t{view.width} * view.height;
    if (static_cast<int64_t>(gfx.size()) != needed)
        fatal_error("GFX image of map image '%s' holds %lld bytes, its %d x %d pixels need %lld",
                    name.c_str(), static_cast<long long>(gfx.size()), view.width, view.height,
                    static_cast<long long>(needed));
    view.pixels = gfx.subspan(GFX_HEADER_SIZE);
    return view;
}

// `owner`, when given, is the block that `bytes` views, which the map image may take.
void read_map_image(std::span<const uint8_t> bytes, const std::string& name, MapImage& out,
                    Block* owner) {
    const char* cname = name.c_str();
    out.head = split_map_image(bytes, name);
    out.map_name = read_stored_map_name(bytes);
    const std::span<const uint8_t> part = out.head.image;
    out.packed = sniff(part) == FileKind::pack_container;
    if (!out.packed && owner != nullptr) {
        // The part moves to the front of its own block, which then holds the GFX image alone.
        const size_t size = std::min<size_t>(part.size(), std::numeric_limits<int32_t>::max());
        if (size > 0) std::memmove(owner->data(), part.data(), size);
        owner->shrink_to(static_cast<int32_t>(size));
        out.gfx = std::move(*owner);
        out.head.image = out.gfx.bytes();
    } else if (!out.packed) {
        out.gfx = must_alloc(static_cast<int32_t>(
            std::min<size_t>(part.size(), std::numeric_limits<int32_t>::max())));
        if (!part.empty()) std::memcpy(out.gfx.data(), part.data(), out.gfx.bytes().size());
    } else {
        if (owner != nullptr) out.file = std::move(*owner);
        const Result<PackStream> stream =
            read_pack_stream(part, "PACK container of map image '" + name + "'");
        out.has_unpacked_size = part.size() >= static_cast<size_t>(PACK_HEADER_SIZE);
        if (out.has_unpacked_size) out.unpacked_size = pack_unpacked_size(part);
        out.stream_ended = stream->ended;
        out.adler32 = stream->adler32;
        if (stream->ended)
            out.bytes_after_container = static_cast<int64_t>(part.size()) - stream->end;
        raise_failure(stream);
        // A stream that fills less than the unpacked size leaves zeros that no pixel came from.
        if (stream->inflated != int64_t{out.unpacked_size})
            fatal_error("PACK container of map image '%s' claims %u bytes, its stream holds %lld",
                        cname, out.unpacked_size, static_cast<long long>(stream->inflated));
        // The unpacked size is what the stream fills, so the block is exactly the GFX image.
        out.gfx = unpack_block(part).value_or_raise().data;
    }
    out.view = read_gfx_image(out.gfx.bytes(), name);
    if (out.view.width != out.head.width || out.view.height != out.head.height)
        fatal_error("map image '%s' is %d x %d in its HeadBlock and %d x %d in its GFX image",
                    cname, out.head.width, out.head.height, out.view.width, out.view.height);
    out.complete = true;
    // Whole, and still no map: vhpack makes maps of 1 to PICTURE_MAX_SIDE pixels a side (its
    // sizes are signed 16-bit), and nothing can show one of no pixels or of more.
    if (out.view.width == 0 || out.view.height == 0)
        fatal_error("map image '%s' is %d x %d: it has no pixels", cname, out.view.width,
                    out.view.height);
    if (out.view.width > PICTURE_MAX_SIDE || out.view.height > PICTURE_MAX_SIDE)
        fatal_error("map image '%s' is %d x %d, more than a map's %d pixels a side", cname,
                    out.view.width, out.view.height, PICTURE_MAX_SIDE);
}

}  // namespace

std::optional<GfxView> read_gfx_header(std::span<const uint8_t> gfx) {
    if (gfx.size() < static_cast<size_t>(GFX_HEADER_SIZE) ||
        std::memcmp(gfx.data(), GFX_MAGIC, sizeof GFX_MAGIC) != 0)
        return std::nullopt;
    GfxView view;
    view.version = static_cast<uint16_t>(get_i16(gfx.data() + GFX_VERSION_OFFSET));
    view.palette = gfx.subspan(GFX_PALETTE_OFFSET, PALETTE_SIZE);
    view.width = static_cast<uint16_t>(get_i16(gfx.data() + GFX_WIDTH_OFFSET));
    view.height = static_cast<uint16_t>(get_i16(gfx.data() + GFX_HEIGHT_OFFSET));
    return view;
}

Result<MapImage> decode_map_image(std::span<const uint8_t> bytes, const std::string& name) {
    return attempt_filling<MapImage>(
        [&](MapImage& out) { read_map_image(bytes, name, out, nullptr); });
}

Result<MapImage> decode_map_image(Block&& file, const std::string& name) {
    return attempt_filling<MapImage>([&](MapImage& out) {
        Block owned = std::move(file);
        const std::span<const uint8_t> bytes = owned.bytes();
        read_map_image(bytes, name, out, &owned);
    });
}

}  // namespace vh
