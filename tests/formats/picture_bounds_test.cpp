// Resource bounds of picture decoding: a picture that claims the largest sides (32767 x 32767,
// a block of 1 GiB) but holds a few hundred bytes of data ends with its fatal message at once,
// without touching the memory it claims. Measured in a child process (peak resident memory and
// wall time of the one call); the bounds are generous, they catch a block that is written
// whole or a decoder that loops over rows that are not there.
#include <gtest/gtest.h>

#include <string>

#include "support/decoded_picture.h"
#include "support/encoders/pictures.h"
#include "support/encoders/png.h"
#include "support/sanitizer_allowance.h"

namespace vh::test {
namespace {

constexpr int SIDE = PICTURE_MAX_SIDE;
constexpr int64_t CLAIMED = int64_t{SIDE} * SIDE + 778;
constexpr int64_t TOUCHED_BOUND = 64 * MiB;
constexpr double SECONDS_BOUND = 2.0;

struct HugeClaim {
    const char* label;
    Bytes file;
};

Bytes runs() {
    Bytes data;
    for (int i = 0; i < 200; ++i) data.insert(data.end(), {0xFF, 0x55});  // PCX: 63 pixels each
    return data;
}

Bytes byterun1_runs() {
    Bytes data;
    for (int i = 0; i < 200; ++i) data.insert(data.end(), {0x81, 0x55});  // 128 bytes each
    return data;
}

// PNG image data of the first rows: a few hundred bytes once compressed.
Bytes png_rows() { return Bytes(400000, 0); }

std::vector<HugeClaim> huge_claims() {
    return {
        {"pcx_rle", pcx_file({.width = SIDE, .height = SIDE, .encoding = 1}, runs())},
        {"pcx_plain", pcx_file({.width = SIDE, .height = SIDE, .encoding = 0}, runs())},
        {"ilbm_byterun1", iff_file(SIDE, SIDE, 8, 1, byterun1_runs())},
        {"ilbm_plain", iff_file(SIDE, SIDE, 8, 0, byterun1_runs())},
        {"ilbm_7planes", iff_file(SIDE, SIDE, 7, 1, byterun1_runs())},
        {"pbm_byterun1", iff_file(SIDE, SIDE, 8, 1, byterun1_runs(), "PBM ")},
        {"pbm_plain", iff_file(SIDE, SIDE, 8, 0, byterun1_runs(), "PBM ")},
        {"png_palette", png_picture(png_ihdr(SIDE, SIDE, 8, 3), test_palette(), png_rows())},
        {"png_interlaced", png_picture(png_ihdr(SIDE, SIDE, 1, 3, 1), test_palette(), png_rows())},
        {"png_grey", png_picture(png_ihdr(SIDE, SIDE, 8, 0), {}, png_rows())},
    };
}

TEST(PictureResourceBounds, HugeClaimWithLittleDataFailsFastWithoutTouchingTheBlock) {
    for (const HugeClaim& c : huge_claims()) {
        ResourceUse use = measure_in_child([&] {
            Palette palette{};
            int16_t w = 0, h = 0;
            decode_picture(c.file, "huge.map", palette, w, h, 778);
        });
        ASSERT_TRUE(use.finished) << c.label << ": the decoder crashed";
        EXPECT_TRUE(use.fatal) << c.label;
        EXPECT_NE(use.message.find("huge.map"), std::string::npos)
            << c.label << ": " << use.message;
        EXPECT_LT(use.peak_growth, memory_bound(CLAIMED, TOUCHED_BOUND))
            << c.label << ": " << use.peak_growth / MiB << " MiB";
        EXPECT_LT(use.seconds, SECONDS_BOUND) << c.label;
    }
}

}  // namespace
}  // namespace vh::test
