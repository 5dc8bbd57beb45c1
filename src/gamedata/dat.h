// Game data: a compiled game data image (vhdata.dat) parsed into a GameData value
// (dat_records.h), checked against the record schema, and its Terrain records laid out into
// terrain colour slots (terrain_layout.h). check_game_data is what vhpack does with the image
// it loaded; the steps are there for a caller that wants to see each one's result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/messages.h"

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
                                          // ended by a fatal error)
    std::optional<TerrainLayout> layout;  // the layout of a complete parse that passed it; its
                                          // names are views into `data`
    std::optional<FatalError> failure;    // the fatal error that ends the check, when one does
    // A failed layout: the Terrain record it failed at and what that record is, or the
    // required overlay types that are missing (TerrainCheck).
    int failing_record = -1;
    std::string failing_reason;
    std::vector<std::pair<const char*, int>> missing_overlays;
};

// What check_game_data does, step by step, with each step's result kept: nothing is printed and
// nothing raised; a fatal error of the parse or the layout ends the steps and is kept in
// `failure` (the verdict is then that of the step it ended: the parse's, or valid for the
// layout's).
GameDataCheck examine_game_data(std::span<const uint8_t> image);

// Ignores an image that is not a DAT image; parses one that is and, when it was read to its
// end, lays out its terrains. Prints nothing; the fatal errors of parse_game_data and
// lay_out_terrains end it, in the order they come.
GameDataVerdict check_game_data(std::span<const uint8_t> image);

}  // namespace vh
