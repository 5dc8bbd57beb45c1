// What vhpack does with a game data image: ignore it, or parse it and lay out its terrains.
#include "gamedata/dat.h"

#include <utility>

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
        TerrainCheck terrains = check_terrains(*check.data);
        check.layout = std::move(terrains.layout);
        if (terrains.failure) {
            check.failure = std::move(terrains.failure);
            check.failing_record = terrains.failing_record;
            check.failing_reason = std::move(terrains.failing_reason);
            check.missing_overlays = std::move(terrains.missing_overlays);
        }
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
