// Whole pictures: files written by independent encoders (netpbm, ImageMagick, Pillow) decode
// to the colours of their source pictures.
#include <gtest/gtest.h>

#include <sstream>

#include "support/decoded_picture.h"
#include "support/encoders/pictures.h"

namespace vh::test {
namespace {

struct Ppm {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

// Reads a binary PPM ("P6", maximum 255) as the fixture sources are written.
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
    ASSERT_EQ(d.width, source.width);
    ASSERT_EQ(d.height, source.height);
    ASSERT_EQ(d.block.size(), 778 + source.width * source.height);
    Bytes pixels = d.pixels(778);
    for (size_t i = 0; i < pixels.size(); ++i) {
        int index = pixels[i];
        ASSERT_LT(index, c.colours) << "pixel " << i;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(d.palette[static_cast<size_t>(3 * index + k)],
                      source.rgb[3 * i + static_cast<size_t>(k)])
                << "pixel " << i << " component " << k;
    }
}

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
