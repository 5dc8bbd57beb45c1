// Game data: the compiled game data file vhdata.dat loaded into the record store, checked
// against the record schema, and its Terrain records laid out into terrain colour slots.
#pragma once

#include <cstdint>
#include <span>

namespace vh {

// Loads vhdata.dat (once per load/release pair) and validates its terrains. A missing file or
// one that is not a DAT image loads nothing, silently; an image that cannot be parsed prints
// "vhdata.dat structure changed, not loading..\n" and the run goes on.
void load_game_data();

// Releases everything load_game_data built. Harmless when nothing is loaded.
void release_game_data();

// What load_game_data does with the image it loaded, on an image in memory: releases whatever
// is loaded, prepares an empty store (the game data then counts as loaded), ignores an image
// that does not begin with "DAT", parses it and lays out the terrain colour slots, or reports
// the failed parse. The entry point of the fuzz target and of the tests.
void load_game_data_image(std::span<const uint8_t> image);

// True from a load until its release, whatever the file held.
bool game_data_loaded();

}  // namespace vh
