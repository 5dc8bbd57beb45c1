// The loads the map batch makes: a map picture through the data-file search, decoded by the
// formats module in its two phases with the picture line between them; the game data
// vhdata.dat, checked by it; and, silently, the image part of the map image a conversion is
// about to replace.
//
// The replaced map image is the file save_data_file replaces: vhdata/<name> when that exists,
// else <name>. (When vhdata/ exists without the map image, the write creates vhdata/<name> and
// replaces nothing; a <name> beside it is still offered, which is harmless: its part is only
// ever used when it holds exactly what a fresh conversion would pack.)
#include <cstdint>
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "formats/picture.h"
#include "gamedata/dat.h"
#include "maps/batch_steps.h"

namespace vh {

namespace {

constexpr const char* DAT_FILE_NAME = "vhdata.dat";

// Where the replaced map image's part lies: from `offset` to the end, `size` bytes (0: there is
// no part to read).
struct ReplacedPart {
    int64_t offset = 0;
    int64_t size = 0;
};

ReplacedPart find_replaced_part(const std::string& name) {
    ReplacedPart part;
    const int64_t length = data_file_length(name);
    if (length < HEAD_BLOCK_PREFIX) return part;
    const Block prefix = read_data_file_part(name, 0, HEAD_BLOCK_PREFIX);
    if (!prefix) return part;
    const int64_t head = head_block_size(prefix.bytes());
    if (head == 0 || head >= length) return part;
    part.offset = head;
    part.size = length - head;
    return part;
}

}  // namespace

int64_t replaced_image_part_size(const std::string& name) { return find_replaced_part(name).size; }

Block load_replaced_image_part(const std::string& name, int64_t size) {
    const ReplacedPart part = find_replaced_part(name);
    if (part.size != size) return {};
    return read_data_file_part(name, part.offset, part.size);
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

DecodedPicture decode_picture_printing_line(std::span<const uint8_t> file, const std::string& name,
                                            int32_t reserve) {
    const FileKind kind = sniff(file);
    emit(picture_line(check_picture_header(file, kind, name).value_or_raise(), name));
    return decode_picture(file, kind, name, reserve).value_or_raise();
}

DecodedPicture load_picture(const std::string& name, int32_t reserve) {
    Block file = load_data_file(name, PICTURE_LOAD).value_or_raise();
    if (!file) return {};
    // The file block is released on return, once the pixels are decoded (or a fatal error
    // unwinds through here).
    return decode_picture_printing_line(file.bytes(), name, reserve);
}

GameDataVerdict load_game_data() {
    Block image =
        load_data_file(DAT_FILE_NAME, {.unpack = true, .picture_search = false}).value_or_raise();
    if (!image) return GameDataVerdict::ignored;
    // Nothing needs the records once they are checked: the value goes with the image.
    return check_game_data(image.bytes()).value_or_raise();
}

}  // namespace vh
