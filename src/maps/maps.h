// Map conversion: the map batch (listing, date stamps, map names) and the writer of map images.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vh {

// Run-wide switch: pack the GFX image of every map image (off with -nozip).
extern bool compress_output;

// The map batch: lists *.map pictures, compares date stamps and, when any map image is out of
// date or process_always is on, converts every picture.
void process_maps(bool process_always);

// Converts one picture into its map image carrying `map_name`.
void convert_picture(const std::string& picture_name, const std::string& map_name);

}  // namespace vh
