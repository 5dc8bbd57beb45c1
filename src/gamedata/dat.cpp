// What vhpack does with a game data image: ignore it, or parse it and lay out its terrains.
#include "gamedata/dat.h"

#include "formats/sniff.h"

namespace vh {

Result<GameDataCheck> examine_game_data(std::span<const uint8_t> image) {
    return attempt_filling<GameDataCheck>([image](GameDataCheck& check) {
        if (sniff(image) != FileKind::game_data) return;
        check.verdict = GameDataVerdict::structure_changed;
        check.data = parse_game_data(image).value_or_raise();
        if (!check.data->complete) return;
        check.verdict = GameDataVerdict::valid;
        check.layout = lay_out_terrains(*check.data, &check.layout_failure).value_or_raise();
    });
}

Result<GameDataVerdict> check_game_data(std::span<const uint8_t> image) {
    const Result<GameDataCheck> check = examine_game_data(image);
    if (!check.ok()) return Result<GameDataVerdict>(check->verdict, check.failure());
    return check->verdict;
}

}  // namespace vh
