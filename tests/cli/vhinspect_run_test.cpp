// vhinspect as a program: the way back from vhpack's map images to the pictures they came from,
// checked with the tests' own PNG reader; reports of several files with a damaged one among
// them; diff's exit statuses; --help and --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/encoders/pictures.h"
#include "support/encoders/png.h"
#include "support/map_fixtures.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace vh::test {
namespace {

// A picture with every palette entry different and pixels of many values, 37 x 11 (an odd
// width, so that PCX and PBM rows are padded).
Picture round_trip_picture() {
    Picture p{37, 11, {}, test_palette()};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 31) % 256));
    return p;
}

// picture -> vhpack -> map image -> vhinspect png gives back the picture's pixels and palette,
// for every picture format vhpack reads.
TEST(InspectRun, PngOfTheMapImageIsThePictureVhpackConverted) {
    const Picture picture = round_trip_picture();
    Picture seven = picture;
    for (uint8_t& v : seven.pixels) v &= 0x7F;
    const struct {
        const char* format;
        Bytes file;
        const Picture& expected;
    } cases[] = {
        {"PCX", encode_pcx(picture), picture},
        {"ILBM, 8 planes, ByteRun1", encode_ilbm(picture, {.compression = 1}), picture},
        {"ILBM, 7 planes", encode_ilbm(seven, {.planes = 7}), seven},
        {"PBM", encode_pbm(picture, 0), picture},
        {"PNG",
         png_picture(png_ihdr(37, 11, 8, 3), picture.palette, unfiltered_rows(picture.pixels, 37)),
         picture},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file("coast.map", c.file);
        const RunResult packed = run_vhpack({"-notest"}, "Coast\n");
        ASSERT_EQ(packed.status, 0) << c.format << packed.out;
        const RunResult png = run_vhinspect({"png", "coast.vhm"});
        EXPECT_EQ(png.status, 0) << c.format << png.err;
        EXPECT_EQ(png.out, "created file 'coast.vhm.png', size " +
                               std::to_string(read_file("coast.vhm.png").size()) + " bytes\n");
        const IndexedPng read = read_indexed_png(read_file("coast.vhm.png"));
        ASSERT_TRUE(read.ok) << c.format << ": " << read.error;
        EXPECT_EQ(read.width, 37) << c.format;
        EXPECT_EQ(read.height, 11) << c.format;
        EXPECT_EQ(read.pixels, c.expected.pixels) << c.format;
        EXPECT_EQ(read.palette, c.expected.palette) << c.format;
    }
}

// Every file gets its block; a damaged one also gets its message on standard error, the files
// after it are still reported, and the status is 1.
TEST(InspectRun, ADamagedFileAmongOthersIsReportedAndTheRunGoesOn) {
    TempDir dir;
    write_file("a.vhm", map_image("A", 2, 1, gfx_image(2, 1, 0)));
    Bytes damaged = map_image("B", 2, 1, pack_container(gfx_image(2, 1, 0)));
    damaged.back() ^= 1;  // the stream's Adler-32
    write_file("b.vhm", damaged);
    const RunResult r = run_vhinspect({"a.vhm", "b.vhm", "missing.vhm", "a.vhm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vhinspect: b.vhm: inflate() returned -3 (incorrect data check)\n"
              "vhinspect: missing.vhm: couldn't open file 'missing.vhm' for reading: " +
                  missing_file_reason() + "\n");
    const std::string a_block =
        "a.vhm: map image\n  map name              'A'\n  width                 2\n  height        "
        "        1\n"
        "  head version          10\n  image                 plain\n  stored size           780\n"
        "  unpacked size         780\n  ratio                 1.000\n  gfx version           10\n"
        "  palette entries used  2\n  check                 ok\n";
    const std::string b_end =
        "  check                 inflate() returned -3 (incorrect data check)\n";
    EXPECT_EQ(r.out.substr(0, a_block.size() + 1), a_block + "\n");
    EXPECT_EQ(r.out.substr(r.out.size() - a_block.size() - 1 - b_end.size()),
              b_end + "\n" + a_block);

    const RunResult json = run_vhinspect({"--json", "b.vhm"});
    EXPECT_EQ(json.status, 1);
    const std::string json_end =
        ",\"check\":\"inflate() returned -3 (incorrect data check)\",\"failure\":\"inflate() "
        "returned -3 (incorrect data check)\"}\n";
    EXPECT_EQ(json.out.substr(json.out.size() - json_end.size()), json_end);
}

TEST(InspectRun, DiffExitStatusesAsCmp) {
    TempDir dir;
    write_file("a.map", make_pcx(6, 4, 1));
    write_file("b.map", make_pcx(6, 4, 2));
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"diff", "a.map", "a.map"}, 0},
        {{"diff", "a.map", "b.map"}, 1},
        {{"diff", "a.map", "none.map"}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(run_vhinspect(c.args).status, c.status) << c.args[2];
}

// `png IN -`: standard output holds the PNG, byte for byte (binary mode on Windows), and
// nothing else; the same PNG as the one written to a file.
TEST(InspectRun, PngOnStandardOutputIsTheFileByteForByte) {
    TempDir dir;
    // The PNG signature alone holds "\r\n" and a lone "\n", which text mode would change.
    Picture p{4, 2, {10, 13, 10, 26, 13, 10, 0, 10}, test_palette()};
    write_file("coast.vhm", map_image("C", 4, 2, gfx_image(p)));
    ASSERT_EQ(run_vhinspect({"png", "coast.vhm", "file.png"}).status, 0);
    const RunResult out = run_vhinspect_bytes({"png", "coast.vhm", "-"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    const Bytes file = read_file("file.png");
    EXPECT_EQ(Bytes(out.raw.begin(), out.raw.end()), file);
    EXPECT_FALSE(file_exists("coast.vhm.png"));
}

TEST(InspectRun, HelpAndVersion) {
    const RunResult version = run_vhinspect({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vhinspect 1.6\n");
    const RunResult help = run_vhinspect({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 40), "usage: vhinspect [info] [--json] FILE...");
    EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace vh::test
