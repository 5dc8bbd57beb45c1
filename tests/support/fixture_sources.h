// The source pictures of the picture fixtures (binary PPM, the expected colour of every pixel),
// and the check that a decoded picture shows exactly those colours.
#pragma once

#include <gtest/gtest.h>

#include "formats/picture.h"
#include "support/test_support.h"

namespace vh::test {

struct Ppm {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

// Reads a binary PPM ("P6", maximum 255) as the fixture sources are written.
Ppm read_ppm(const Bytes& file);

// Success when there is one index per source pixel, every index is below `colours`, and the
// palette entry of every index is the source's colour at that pixel.
testing::AssertionResult shows_source_colours(const Bytes& pixels, const Palette& palette,
                                              const Ppm& source, int colours);

}  // namespace vh::test
