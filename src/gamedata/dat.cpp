// What vhpack does with a game data image: ignore it, or parse it and lay out its terrains.
#include "gamedata/dat.h"

#include "formats/sniff.h"

namespace vh {

GameDataCheck examine_game_data(std::span<const uint8_t> image) {
    GameDataCheck check;
    if (sniff(image) != FileKind::game_data) return check;
    try {
        check.verdict = GameDataVerdict::structure_changed;
        check.data = parse_game_data(image);
        if (!check.data->complete) return check;
        check.verdict = GameDataVerdict::valid;
        check.layout = lay_out_terrains(*check.data);
    } catch (const FatalError& error) {
        check.failure = error;
    }
    return check;
}

GameDataVerdict check_game_data(std::span<const uint8_t> image) {
    GameDataCheck check = examine_game_data(image);
    if (check.failure) throw *check.failure;
    return check.verdict;
}

}  // namespace vh
