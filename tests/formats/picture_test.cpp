// Whole pictures: files written by independent encoders (netpbm, ImageMagick, Pillow) decode
// to the colours of their source pictures.
#include <gtest/gtest.h>

#include "support/decoded_picture.h"
#include "support/fixture_sources.h"

namespace vh::test {
namespace {

// Decodes stored PCX and IFF-ILBM pictures and compares each with the PPM picture it was made
// from. Each table row runs the one test body once: it reads both files, checks the reported line
// and the size, then compares colours through the decoded palette. Because colours are compared
// and not indexes, an encoder may order its palette as it likes.
struct FixtureCase {
    const char* file;
    const char* source;
    bool iff;
    int colours;  // the palette indexes a pixel may have
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file; }

class EncoderFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(EncoderFixture, DecodesToTheSourceColours) {
    const FixtureCase& c = GetParam();
    Ppm source = read_ppm(fixture(std::string("pictures/") + c.source));
    Decoded d = decode(fixture(std::string("pictures/") + c.file), c.file, 778);
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.out,
              format_string("%s picture '%s' width %d height %d\n", c.iff ? "IFF-ILBM" : "PCX",
                            c.file, source.width, source.height));
    // These are ASSERTs because the colour comparison below only makes sense for two pictures of
    // the same size.
    ASSERT_EQ(d.width, source.width);
    ASSERT_EQ(d.height, source.height);
    // The block holds the 778 bytes reserved by the decode call and then one byte per pixel: 13 x
    // 7 gives 778 + 91 = 869.
    ASSERT_EQ(d.block.size(), 778 + source.width * source.height);
    EXPECT_TRUE(shows_source_colours(d.pixels(), d.palette, source, c.colours));
}

// The last number follows the bit planes: seven planes can give indexes 0 to 127, hence 128.
INSTANTIATE_TEST_SUITE_P(
    Encoders, EncoderFixture,
    ::testing::Values(
        FixtureCase{"pcx_ppmtopcx_8bit_few_13x7.pcx", "few_13x7.ppm", false, 256},
        FixtureCase{"pcx_ppmtopcx_8bit_offset_13x7.pcx", "few_13x7.ppm", false, 256},
        FixtureCase{"pcx_ppmtopcx_many_37x11.pcx", "many_37x11.ppm", false, 256},
        FixtureCase{"pcx_imagemagick_few_13x7.pcx", "few_13x7.ppm", false, 256},
        FixtureCase{"pcx_imagemagick_many_37x11.pcx", "many_37x11.ppm", false, 256},
        FixtureCase{"pcx_pillow_few_13x7.pcx", "few_13x7.ppm", false, 256},
        FixtureCase{"pcx_pillow_many_37x11.pcx", "many_37x11.ppm", false, 256},
        FixtureCase{"ilbm_ppmtoilbm_8planes_byterun1_few_13x7.iff", "few_13x7.ppm", true, 256},
        FixtureCase{"ilbm_ppmtoilbm_8planes_byterun1_many_37x11.iff", "many_37x11.ppm", true, 256},
        FixtureCase{"ilbm_ppmtoilbm_8planes_plain_many_37x11.iff", "many_37x11.ppm", true, 256},
        FixtureCase{"ilbm_ppmtoilbm_7planes_byterun1_21x9.iff", "seven_21x9.ppm", true, 128},
        FixtureCase{"ilbm_ppmtoilbm_7planes_plain_21x9.iff", "seven_21x9.ppm", true, 128}));

}  // namespace
}  // namespace vh::test
