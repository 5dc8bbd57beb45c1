// Map images: one picture becomes one .vhm file, a HeadBlock with the map's size and name
// followed by the picture as a GfxImage (layouts in maps.h), packed into a PACK container unless
// -nozip is given. The picture is decoded straight behind a reserve of GFX_HEADER_SIZE bytes,
// and the header is written into that reserve, so the pixels are never copied: not before
// packing, and not when the map image is written (the HeadBlock goes to the file in front).
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "driver/messages.h"
#include "files/files.h"
#include "gamedata/byte_order.h"
#include "maps/maps.h"
#include "pictures/pictures.h"

namespace vh {

bool compress_output = true;

namespace {
constexpr uint8_t GFX_MAGIC[4] = {'G', 'F', 'X', 0};
constexpr uint8_t HEAD_MAGIC[4] = {'H', 'E', 'A', 'D'};
constexpr size_t GFX_PALETTE_OFFSET = 6;
constexpr size_t GFX_WIDTH_OFFSET = 774;
constexpr size_t GFX_HEIGHT_OFFSET = 776;
constexpr int32_t MAP_HEADER_FIXED = 7;  // version, width, height and the name's NUL
}  // namespace

void write_gfx_header(std::span<uint8_t> image, std::span<const uint8_t> palette, int16_t width,
                      int16_t height) {
    std::memcpy(image.data(), GFX_MAGIC, sizeof GFX_MAGIC);
    put_u16_be(GFX_VERSION, image.data() + 4);
    std::memcpy(image.data() + GFX_PALETTE_OFFSET, palette.data(), PALETTE_SIZE);
    put_u16_be(width, image.data() + GFX_WIDTH_OFFSET);
    put_u16_be(height, image.data() + GFX_HEIGHT_OFFSET);
}

Block build_map_header(int16_t width, int16_t height, const std::string& map_name) {
    // The batch never passes more than MAP_NAME_MAX characters; the header itself has no limit
    // of its own but the size of a block.
    if (map_name.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() - MAP_HEADER_FIXED))
        fatal_error("map name too long");
    Block head = must_alloc(static_cast<int32_t>(map_name.size()) + MAP_HEADER_FIXED);
    put_u16_be(MAP_HEADER_VERSION, head.data());
    put_u16_be(width, head.data() + 2);
    put_u16_be(height, head.data() + 4);
    std::memcpy(head.data() + 6, map_name.data(), map_name.size());
    return head;
}

std::string map_output_name(const std::string& picture) {
    size_t dot = picture.rfind('.');
    if (dot == std::string::npos || dot == 0) return picture + ".vhm";
    return picture.substr(0, dot) + ".vhm";
}

PreparedMap prepare_map(const std::string& picture_name) { return prepare_map(picture_name, {}); }

PreparedMap prepare_map(const std::string& picture_name, const DecodedHook& decoded) {
    PreparedMap prepared;
    prepared.picture_name = picture_name;
    OutputCapture capture;
    try {
        Palette palette{};
        Block image = load_picture(picture_name, palette, prepared.width, prepared.height,
                                   GFX_HEADER_SIZE);
        // A listed picture that cannot be found (or is not a regular file) is an error the user
        // must see, not a silent end of the run.
        if (!image || image.size() < GFX_HEADER_SIZE)
            fatal_error("couldn't load picture '%s'", picture_name.c_str());
        // From here the size is known: the pixel block, and the packed output beside it, which
        // is allocated at about the input's size.
        const int64_t held = int64_t{image.size()} * (compress_output ? 2 : 1);
        if (decoded && !decoded(held)) {
            prepared.output = capture.take();
            return prepared;
        }
        write_gfx_header(image.bytes(), palette, prepared.width, prepared.height);
        if (compress_output) image = pack_block(std::move(image));
        prepared.image = std::move(image);
    } catch (const FatalError& error) {
        prepared.failure = error;
        prepared.image.reset();
    }
    prepared.output = capture.take();
    return prepared;
}

void commit_map(PreparedMap&& prepared, const std::string& map_name) {
    emit(format_string("converting file '%s'...\n", prepared.picture_name.c_str()));
    emit(prepared.output);
    if (prepared.failure) throw *prepared.failure;
    Block head = build_map_header(prepared.width, prepared.height, map_name);
    write_with_head(map_output_name(prepared.picture_name), prepared.image.bytes(), head.bytes());
    free_block(prepared.image);
}

void convert_picture(const std::string& picture_name, const std::string& map_name) {
    commit_map(prepare_map(picture_name), map_name);
}

namespace {

// Writes the parts, one after the other, as the file `path` and reports the whole size.
void write_parts(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                 int32_t size) {
    switch (save_data_file_parts(path, parts)) {
        case WriteStatus::written:
            break;
        case WriteStatus::open_failed:
            fatal_error("couldn't open file '%s' for writing", path.c_str());
        case WriteStatus::write_failed:
            fatal_error("couldn't write file '%s'", path.c_str());
    }
    emit(format_string("created file '%s', size %d bytes\n", path.c_str(), static_cast<int>(size)));
}

}  // namespace

void write_with_head(const std::string& path, std::span<const uint8_t> data,
                     std::span<const uint8_t> head) {
    // The HeadBlock's 8 bytes, the head and the data are written in turn, never joined in
    // memory: an unpacked image is not copied a second time. A file whose size does not fit
    // the signed 32-bit count of its size line is refused with the allocation message, as
    // the block holding it whole would be.
    const int64_t total = static_cast<int64_t>(data.size()) + static_cast<int64_t>(head.size()) +
                          HEAD_BLOCK_PREFIX;
    if (total > std::numeric_limits<int32_t>::max())
        fatal_error("couldn't allocate %lld bytes of memory", static_cast<long long>(total));
    uint8_t prefix[HEAD_BLOCK_PREFIX];
    std::memcpy(prefix, HEAD_MAGIC, sizeof HEAD_MAGIC);
    put_u32_be(static_cast<uint32_t>(head.size()), prefix + 4);
    const std::span<const uint8_t> parts[] = {prefix, head, data};
    write_parts(path, parts, static_cast<int32_t>(total));
}

void write_file(const std::string& path, std::span<const uint8_t> data) {
    const std::span<const uint8_t> parts[] = {data};
    write_parts(path, parts, static_cast<int32_t>(data.size()));
}

}  // namespace vh
