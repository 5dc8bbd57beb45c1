// PNG map pictures in whole runs of vhpack: a PNG *.map becomes exactly the map image of a PCX
// of the same picture, with the PNG picture line in place of the PCX one; a refused PNG ends
// the run with its message and nothing is written for it.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace vh::test {
namespace {

struct Conversion {
    RunResult result;
    Bytes image;
};

// Converts `picture` as coast.map in a fresh directory, answering "Coast" for its name.
Conversion convert(const Bytes& picture) {
    TempDir dir;
    write_file("coast.map", picture);
    Conversion run{run_vhpack({}, "Coast\n"), {}};
    if (file_exists("coast.vhm")) run.image = read_file("coast.vhm");
    return run;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string size_line(const Bytes& file) {
    return "file 'coast.map' size " + std::to_string(file.size()) + " bytes\n";
}

TEST(PngRun, APngMapBecomesTheMapImageOfThePcxOfTheSamePicture) {
    // Pairs written by the same program from the same source, with the same palette order.
    const std::pair<const char*, const char*> pairs[] = {
        {"png_pnmtopng_8bit_interlaced_many_37x11.png", "pcx_ppmtopcx_many_37x11.pcx"},
        {"png_pnmtopng_2bit_few_13x7.png", "pcx_ppmtopcx_8bit_few_13x7.pcx"},
        {"png_pillow_8bit_many_37x11.png", "pcx_pillow_many_37x11.pcx"},
    };
    for (const auto& [png_name, pcx_name] : pairs) {
        const Bytes png = fixture(std::string("pictures/") + png_name);
        const Bytes pcx = fixture(std::string("pictures/") + pcx_name);
        const Conversion from_png = convert(png);
        const Conversion from_pcx = convert(pcx);
        ASSERT_EQ(from_pcx.result.status, 0) << pcx_name;
        EXPECT_EQ(from_png.result.status, 0) << png_name;
        EXPECT_EQ(from_png.result.out,
                  replaced(replaced(from_pcx.result.out, size_line(pcx), size_line(png)),
                           "PCX picture 'coast.map'", "PNG picture 'coast.map'"));
        EXPECT_FALSE(from_png.image.empty()) << png_name;
        EXPECT_EQ(from_png.image, from_pcx.image) << png_name;
    }
}

TEST(PngRun, ARefusedPngEndsTheRunWithItsMessageAndWritesNothing) {
    Bytes damaged = fixture("pictures/png_pnmtopng_2bit_few_13x7.png");
    damaged[damaged.size() - 13] ^= 1;  // the last byte of the IDAT CRC
    const struct {
        Bytes file;
        std::string lines;
    } cases[] = {
        {fixture("pictures/png_refused_imagemagick_rgb_few_13x7.png"),
         "PNG picture 'coast.map' is not a 256-colour picture\n"},
        {damaged,
         "PNG picture 'coast.map' width 13 height 7\nPNG picture 'coast.map' is damaged\n"},
    };
    for (const auto& c : cases) {
        const Conversion run = convert(c.file);
        EXPECT_EQ(run.result.out,
                  "\ntype map name for 'coast.vhm':\nconverting file 'coast.map'...\n" +
                      size_line(c.file) + c.lines);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_TRUE(run.image.empty());
    }
}

}  // namespace
}  // namespace vh::test
