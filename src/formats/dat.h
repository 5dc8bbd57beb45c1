// Game data: a compiled game data image (vhdata.dat) parsed into the record store, checked
// against the record schema, and its Terrain records laid out into terrain colour slots.
#pragma once

#include <cstdint>
#include <span>

namespace vh {

// Prepares an empty store: from here the game data counts as loaded, whatever becomes of the
// image.
void prepare_game_data();

// What the load does with the image it found, into the prepared store: an image that does not
// begin with "DAT" is ignored; a DAT image is parsed and its terrains laid out, or the failed
// parse is reported ("vhdata.dat structure changed, not loading..\n").
void load_prepared_game_data(std::span<const uint8_t> image);

// Releases whatever is loaded, prepares an empty store and loads `image` into it. The entry
// point of the fuzz target and of the tests.
void load_game_data_image(std::span<const uint8_t> image);

// Releases everything the load built. Harmless when nothing is loaded.
void release_game_data();

// True from a load until its release, whatever the image held.
bool game_data_loaded();

}  // namespace vh
