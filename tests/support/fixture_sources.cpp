// Reading the fixture sources and comparing decoded pictures with them.
#include "support/fixture_sources.h"

#include <sstream>
#include <string>

namespace vh::test {

// Splits a binary PPM into its size and samples, and checks a decoded indexed picture against them
// through its palette. A malformed PPM is reported by non-fatal expectations, so reading goes on
// and still returns a picture; the comparison stops at the first difference and returns a message
// for the caller's assertion.
Ppm read_ppm(const Bytes& file) {
    std::string text(file.begin(), file.end());
    std::istringstream in(text);
    std::string magic;
    int maxval = 0;
    Ppm p;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();  // the one whitespace byte before the samples
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxval, 255);
    size_t start = static_cast<size_t>(in.tellg());
    p.rgb.assign(file.begin() + static_cast<long>(start), file.end());
    EXPECT_EQ(p.rgb.size(), static_cast<size_t>(3 * p.width * p.height));
    return p;
}

testing::AssertionResult shows_source_colours(const Bytes& pixels, const Palette& palette,
                                              const Ppm& source, int colours) {
    // Checked first because the loop uses one index for both pictures; `source.rgb` must hold
    // three bytes per pixel.
    if (pixels.size() != static_cast<size_t>(source.width) * static_cast<size_t>(source.height))
        return testing::AssertionFailure() << pixels.size() << " pixels";
    for (size_t i = 0; i < pixels.size(); ++i) {
        int index = pixels[i];
        // Comes before the lookup, so entries at or above `colours` are never consulted.
        if (index >= colours)
            return testing::AssertionFailure() << "pixel " << i << " index " << index;
        for (size_t k = 0; k < 3; ++k)
            if (palette[3 * static_cast<size_t>(index) + k] != source.rgb[3 * i + k])
                return testing::AssertionFailure() << "pixel " << i << " component " << k;
    }
    return testing::AssertionSuccess();
}

}  // namespace vh::test
