// Game data: a compiled game data image (vhdata.dat) parsed into a GameData value
// (dat_records.h), checked against the record schema, and its Terrain records laid out into
// terrain colour slots (terrain_layout.h). check_game_data is what vhpack does with the image
// it loaded; the steps are there for a caller that wants to see each one's result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/result.h"

#include "gamedata/dat_records.h"
#include "gamedata/terrain_layout.h"

namespace vh {

// What vhpack makes of a game data image.
enum class GameDataVerdict {
    ignored,            // not a DAT image: nothing is said about it
    structure_changed,  // the parse did not read the image to its end: GAME_DATA_CHANGED_LINE
    valid,              // parsed whole and laid out
};

// The line vhpack reports for a structure_changed image; the run goes on.
inline constexpr const char* GAME_DATA_CHANGED_LINE =
    "vhdata.dat structure changed, not loading..\n";

// Everything check_game_data finds out about an image, kept.
struct GameDataCheck {
    GameDataVerdict verdict = GameDataVerdict::ignored;
    std::optional<GameData> data;         // the parse, complete or not (none: not parsed, or
                                          // ended by a failure)
    std::optional<TerrainLayout> layout;  // the layout of a complete parse that passed it; its
                                          // names are views into `data`
    LayoutFailure layout_failure;         // where a failed layout failed
};

// What check_game_data does, step by step, with each step's result kept; nothing is printed.
// A failure of the parse or the layout ends the steps and is the result's failure, the value
// holding what the steps before it found (the verdict is then that of the step it ended: the
// parse's, or valid for the layout's).
Result<GameDataCheck> examine_game_data(std::span<const uint8_t> image);

// Ignores an image that is not a DAT image; parses one that is and, when it was read to its
// end, lays out its terrains. Prints nothing; fails with the failures of parse_game_data and
// lay_out_terrains, in the order they come (the value is then examine_game_data's verdict).
Result<GameDataVerdict> check_game_data(std::span<const uint8_t> image);

}  // namespace vh
