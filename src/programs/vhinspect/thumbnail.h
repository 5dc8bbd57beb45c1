// The sheet's thumbnails: a map scaled down smoothly to a picture of RGB colours.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "core/block.h"
#include "formats/picture.h"

namespace vh::inspect {

// The long side of a thumbnail. A map no larger than this on both sides is its own thumbnail.
constexpr int THUMBNAIL_SIDE = 512;

// Width and height of the thumbnail of a map of `width` x `height` (both 1 or more): the long
// side THUMBNAIL_SIDE, the other side in proportion, rounded to the nearest pixel and at least
// 1; a map that needs no thumbnail keeps its size.
std::pair<int, int> thumbnail_size(int width, int height);

// Scales the map down to `out_width` x `out_height` (1..width, 1..height) by area average: each
// thumbnail pixel is the mean of the palette colours of the map pixels under it, each weighted
// by how much of it the thumbnail pixel covers (partly covered pixels count in part), rounded
// to the nearest value per channel. Returns out_width x out_height RGB pixels, 3 bytes each,
// rows top to bottom. `pixels` holds width x height palette indexes.
Block scale_down(std::span<const uint8_t> pixels, int width, int height, const Palette& palette,
                 int out_width, int out_height);

}  // namespace vh::inspect
