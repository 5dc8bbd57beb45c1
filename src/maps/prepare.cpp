// Map images: one picture becomes one .vhm file, a HeadBlock with the map's size and name
// followed by the picture as a GfxImage (layouts in formats/map_image.h), packed into a PACK
// container unless the settings say otherwise. The picture is decoded straight behind a
// reserve of GFX_HEADER_SIZE bytes, and the header is written into that reserve, so the pixels
// are never copied: not before packing, and not when the map image is written (the HeadBlock
// goes to the file in front).
//
// Compressing is nearly all a conversion costs, and a batch converts every picture when one of
// them changed. So before packing, the preparation looks at the map image its commit will
// replace: when the PACK container after its HeadBlock holds exactly this GfxImage at level 9,
// that container is written again instead of a new compression. A given zlib's level 9 gives
// the same stream for the same bytes, so for map images this tool wrote, the file is the one a
// fresh conversion writes; a container from another deflater keeps its own, equally valid,
// stream.
#include <algorithm>
#include <string>
#include <utility>

#include "core/messages.h"
#include "core/result.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/picture.h"
#include "maps/batch_steps.h"

namespace vh {

std::string written_image_name(const std::string& picture) {
    size_t dot = picture.rfind('.');
    if (dot == std::string::npos || dot == 0) return picture + ".vhm";
    return picture.substr(0, dot) + ".vhm";
}

namespace {

// The line of a packed image, whether packed anew or kept from the replaced map image.
void report_packed(const PackSizes& sizes) {
    report("%d bytes compressed to %d\n", sizes.unpacked, sizes.stream);
}

// Fills `prepared` (whose picture_name is set) as prepare_map describes; raises where the
// picture fails.
void prepare(PreparedMap& prepared, const ConvertSettings& settings, const DecodedHook& decoded) {
    const std::string& picture_name = prepared.picture_name;
    DecodedPicture picture = load_picture(picture_name, GFX_HEADER_SIZE);
    const Palette& palette = picture.palette;
    prepared.width = picture.width;
    prepared.height = picture.height;
    Block image = std::move(picture.block);
    // A listed picture that cannot be found (or is not a regular file) is an error the user
    // must see, not a silent end of the run.
    if (!image || image.size() < GFX_HEADER_SIZE)
        fatal_error("couldn't load picture '%s'", picture_name.c_str());
    // The replaced map image's part is only looked at when it is no larger than a container
    // pack_block could make of this image: a larger one is not zlib's level 9 of it, and the
    // check then holds no more than packing would.
    const std::string replaced = written_image_name(picture_name);
    int64_t old_part = 0;
    if (settings.compress_output) {
        old_part = replaced_image_part_size(replaced);
        if (old_part > pack_bound(image.size())) old_part = 0;
    }
    // From here the size is known: the pixel block, and beside it the packed output, which is
    // allocated at about the input's size, or the old container and the check's window.
    int64_t held = image.size();
    if (settings.compress_output)
        held += std::max<int64_t>(image.size(), old_part == 0 ? 0 : old_part + PACK_CHECK_BYTES);
    if (decoded && !decoded(held)) return;
    write_gfx_header(image.bytes(), palette, prepared.width, prepared.height);
    if (settings.compress_output) {
        Block old = old_part == 0 ? Block{} : load_replaced_image_part(replaced, old_part);
        if (old && pack_holds(old.bytes(), image.bytes())) {
            report_packed(pack_sizes(old.bytes()));
            image = std::move(old);
            prepared.packing = ImagePacking::kept;
        } else {
            free_block(old);
            PackedBlock packed = pack_block(std::move(image)).value_or_raise();
            report_packed(packed.sizes);
            image = std::move(packed.container);
            prepared.packing = ImagePacking::compressed;
        }
    }
    prepared.image = std::move(image);
}

}  // namespace

Result<PreparedMap> prepare_map(const std::string& picture_name, const ConvertSettings& settings,
                                const DecodedHook& decoded) {
    OutputCapture capture;
    Result<PreparedMap> prepared = attempt_filling<PreparedMap>([&](PreparedMap& p) {
        p.picture_name = picture_name;
        prepare(p, settings, decoded);
    });
    // A failed preparation hands over its lines and its failure, never an image.
    if (!prepared.ok()) free_block(prepared->image);
    prepared->output = capture.take();
    return prepared;
}

void commit_map(Result<PreparedMap>&& prepared, const std::string& map_name,
                DirectoryFlushes* shared) {
    emit(format_string("converting file '%s'...\n", prepared->picture_name.c_str()));
    emit(prepared->output);
    raise_failure(prepared);
    Block head = build_map_header(prepared->width, prepared->height, map_name).value_or_raise();
    write_with_head(written_image_name(prepared->picture_name), prepared->image.bytes(),
                    head.bytes(), shared);
    free_block(prepared->image);
}

void write_with_head(const std::string& path, std::span<const uint8_t> data,
                     std::span<const uint8_t> head, DirectoryFlushes* shared) {
    // The HeadBlock's 8 bytes, the head and the data are written in turn, never joined in
    // memory: an unpacked image is not copied a second time. A file whose size does not fit
    // the signed 32-bit count of its size line is refused with the allocation message, as
    // the block holding it whole would be.
    const int32_t total = block_size(static_cast<int64_t>(data.size()) +
                                     static_cast<int64_t>(head.size()) + HEAD_BLOCK_PREFIX);
    const auto prefix = head_block_prefix(static_cast<uint32_t>(head.size()));
    const std::span<const uint8_t> parts[] = {prefix, head, data};
    raise_failure(save_data_file(path, parts, shared));
    emit(format_string("created file '%s', size %d bytes\n", path.c_str(), total));
}

}  // namespace vh
