// Game data: the compiled game data file vhdata.dat loaded into the record store, checked
// against the record schema, and its Terrain records laid out into terrain colour slots.
#pragma once

namespace vh {

// Loads vhdata.dat (once per load/release pair) and validates its terrains. A missing file or
// one that is not a DAT image loads nothing, silently; an image that cannot be parsed prints
// "vhdata.dat structure changed, not loading..\n" and the run goes on.
void load_game_data();

// Releases everything load_game_data built. Harmless when nothing is loaded.
void release_game_data();

}  // namespace vh
