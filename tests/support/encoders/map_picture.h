// A generator of map-like pictures for the benchmarks: pictures whose runs, colours and
// dithering look like those of real map pictures, at any size.
#pragma once

#include <cstdint>

#include "support/encoders/pictures.h"

namespace vh::test {

// A map-like picture: sea and land, land split into irregular regions of a few dozen terrain
// colours, some regions and the shallow water dithered, region borders, rivers and roads drawn
// as lines. The same seed gives the same picture. Feature sizes are in pixels, so a larger
// map holds more features of the same kind rather than larger ones.
Picture make_map_picture(int width, int height, uint32_t seed);

// A dithered picture, the hardest case for run-length encodings: every row a dozen colours
// (a band of twelve palette indexes that starts anywhere from 0 to 199, so some lie at 192 or
// above) that change every one to four pixels. The palette is test_palette(); the same seed
// gives the same picture.
Picture make_dithered_picture(int width, int height, uint32_t seed);

}  // namespace vh::test
