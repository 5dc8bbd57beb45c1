// The two loads the map batch makes through the data-file search: a map picture, decoded by
// the formats module, and the game data vhdata.dat, parsed and validated by it.
#include <string>

#include "files/files.h"
#include "formats/dat.h"
#include "formats/picture.h"

namespace vh {

namespace {
constexpr const char* DAT_FILE_NAME = "vhdata.dat";
}

Block load_picture(const std::string& name, Palette& palette_out, int16_t& width_out,
                   int16_t& height_out, int32_t reserve) {
    Block file = load_data_file(name, true, true);
    if (!file) return {};
    // The file block is released on return, once the pixels are decoded (or a fatal error
    // unwinds through here).
    return decode_picture(file.bytes(), name, palette_out, width_out, height_out, reserve);
}

void load_game_data() {
    if (game_data_loaded()) return;
    // The store exists, and the game data counts as loaded, before the file is looked for.
    prepare_game_data();
    Block image = load_data_file(DAT_FILE_NAME, true, false);
    if (!image) return;
    load_prepared_game_data(image.bytes());
}

}  // namespace vh
