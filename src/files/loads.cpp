// The loads the map batch makes: a map picture through the data-file search, decoded by the
// formats module in its two phases with the picture line between them; the game data vhdata.dat, checked by it; and, silently, the image
// part of the map image a conversion is about to replace.
//
// The replaced map image is the file save_data_file replaces: vhdata/<name> when that exists,
// else <name>. (When vhdata/ exists without the map image, the write creates vhdata/<name> and
// replaces nothing; a <name> beside it is still offered, which is harmless: its part is only
// ever used when it holds exactly what a fresh conversion would pack.)
#include <cstdio>
#include <limits>
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "files/open_file.h"
#include "formats/map_image.h"
#include "formats/picture.h"
#include "gamedata/dat.h"

namespace vh {

namespace {

constexpr const char* DAT_FILE_NAME = "vhdata.dat";
// Set from a load until its release: the game data is loaded once per pair.
bool game_data_loaded = false;

// The replaced map image, open, with where its image part lies.
struct ReplacedPart {
    files_detail::InputFile file;
    int64_t offset = 0;
    int64_t size = 0;  // 0: no part to read
};

ReplacedPart open_replaced_part(const std::string& name) {
    ReplacedPart part;
    part.file = files_detail::open_data_file(name);
    if (!part.file) return part;
    const int64_t length = files_detail::stream_length(part.file.get());
    uint8_t prefix[HEAD_BLOCK_PREFIX];
    if (length < HEAD_BLOCK_PREFIX ||
        !files_detail::read_exact(part.file.get(), prefix, sizeof prefix))
        return part;
    const int64_t head = head_block_size(prefix);
    if (head == 0 || head >= length) return part;
    part.offset = head;
    part.size = length - head;
    return part;
}

}  // namespace

int64_t replaced_image_part_size(const std::string& name) { return open_replaced_part(name).size; }

Block load_replaced_image_part(const std::string& name, int64_t size) {
    ReplacedPart part = open_replaced_part(name);
    // The file was measured when it was opened; its length fits the stream's seek offsets.
    if (part.size != size || size > std::numeric_limits<int32_t>::max() ||
        std::fseek(part.file.get(), static_cast<long>(part.offset), SEEK_SET) != 0)
        return {};
    Block block;
    try {
        block = must_alloc(static_cast<int32_t>(size));
    } catch (const FatalError&) {
        return {};  // no memory for it: the picture is compressed instead
    }
    if (!files_detail::read_exact(part.file.get(), block.data(), static_cast<size_t>(size)))
        return {};
    return block;
}

std::string picture_line(const PictureHeader& header, const std::string& name) {
    const char* n = name.c_str();
    switch (header.format) {
        case PictureFormat::ilbm:
        case PictureFormat::pbm:
            return format_string("IFF-ILBM picture '%s' width %d height %d\n", n, header.width,
                                 header.height);
        case PictureFormat::png:
            return format_string("PNG picture '%s' width %d height %d\n", n, header.width,
                                 header.height);
        case PictureFormat::pcx: break;
    }
    return format_string("PCX picture '%s' width %d height %d\n", n, header.width, header.height);
}

DecodedPicture decode_map_picture(std::span<const uint8_t> file, const std::string& name,
                                  int32_t reserve) {
    emit(picture_line(check_picture_header(file, name), name));
    return decode_picture(file, name, reserve);
}

DecodedPicture load_picture(const std::string& name, int32_t reserve) {
    Block file = load_data_file(name, true, true);
    if (!file) return {};
    // The file block is released on return, once the pixels are decoded (or a fatal error
    // unwinds through here).
    return decode_map_picture(file.bytes(), name, reserve);
}

void load_game_data() {
    if (game_data_loaded) return;
    // Loaded from here on, whatever becomes of the file.
    game_data_loaded = true;
    Block image = load_data_file(DAT_FILE_NAME, true, false);
    if (!image) return;
    // Nothing needs the records once they are checked: the value goes with the image.
    if (check_game_data(image.bytes()) == GameDataVerdict::structure_changed)
        report("%s", GAME_DATA_CHANGED_LINE);
}

void release_game_data() { game_data_loaded = false; }

}  // namespace vh
