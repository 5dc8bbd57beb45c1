// The two loads the map batch makes through the data-file search: a map picture, decoded by
// the formats module, and the game data vhdata.dat, checked by it.
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "formats/dat.h"
#include "formats/picture.h"

namespace vh {

namespace {
constexpr const char* DAT_FILE_NAME = "vhdata.dat";
// Set from a load until its release: the game data is loaded once per pair.
bool game_data_loaded = false;
}  // namespace

Block load_picture(const std::string& name, Palette& palette_out, int16_t& width_out,
                   int16_t& height_out, int32_t reserve) {
    Block file = load_data_file(name, true, true);
    if (!file) return {};
    // The file block is released on return, once the pixels are decoded (or a fatal error
    // unwinds through here).
    return decode_picture(file.bytes(), name, palette_out, width_out, height_out, reserve);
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
