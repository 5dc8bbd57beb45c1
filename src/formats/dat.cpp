// What vhpack does with a game data image: ignore it, or parse it and lay out its terrains.
#include "formats/dat.h"

#include <cstring>

namespace vh {

namespace {
constexpr uint8_t DAT_MAGIC[3] = {'D', 'A', 'T'};
}

bool is_dat_image(std::span<const uint8_t> image) {
    return image.size() >= sizeof DAT_MAGIC && std::memcmp(image.data(), DAT_MAGIC, sizeof DAT_MAGIC) == 0;
}

GameDataVerdict check_game_data(std::span<const uint8_t> image) {
    if (!is_dat_image(image)) return GameDataVerdict::ignored;
    const GameData data = parse_game_data(image);
    if (!data.complete) return GameDataVerdict::structure_changed;
    (void)lay_out_terrains(data);
    return GameDataVerdict::valid;
}

}  // namespace vh
