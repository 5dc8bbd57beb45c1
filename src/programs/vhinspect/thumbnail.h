// The sheet's thumbnails: a map scaled down, by nearest neighbour to palette indexes where it is
// at most twice the thumbnail's size, smoothly to RGB colours where it is larger.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "core/block.h"
#include "formats/picture.h"

namespace vh::inspect {

// The long side of a thumbnail. A map no larger than this on both sides is its own thumbnail.
constexpr int THUMBNAIL_SIDE = 512;
// A map whose long side is at most this is scaled by nearest neighbour (sample_nearest): at
// most every other pixel is left out, so pixels stay crisp and the thumbnail indexed; a larger
// one by area average (scale_down), where leaving pixels out would break thin lines into dots.
constexpr int NEAREST_MAX_SIDE = 2 * THUMBNAIL_SIDE;

// Width and height of the thumbnail of a map of `width` x `height` (both 1 or more): the long
// side THUMBNAIL_SIDE, the other side in proportion, rounded to the nearest pixel and at least
// 1; a map that needs no thumbnail keeps its size.
std::pair<int, int> thumbnail_size(int width, int height);

// Scales the map down to `out_width` x `out_height` (1..width, 1..height, and at most 8192 map
// pixels to one thumbnail pixel across) by area average: each thumbnail pixel is the mean of
// the palette colours of the map pixels under it, each weighted by how much of it the thumbnail
// pixel covers (partly covered pixels count in part), rounded to the nearest value per channel.
// Returns out_width x out_height RGB pixels, 3 bytes each, rows top to bottom. `pixels` holds
// width x height palette indexes. Other sizes raise "map of %d x %d cannot be scaled to %d x %d".
Block scale_down(std::span<const uint8_t> pixels, int width, int height, const Palette& palette,
                 int out_width, int out_height);

// Scales the map down to `out_width` x `out_height` (1..width, 1..height) by nearest neighbour:
// each thumbnail pixel is the map pixel under its centre. Returns out_width x out_height palette
// indexes, rows top to bottom. Other sizes raise as scale_down does.
Block sample_nearest(std::span<const uint8_t> pixels, int width, int height, int out_width,
                     int out_height);

}  // namespace vh::inspect
