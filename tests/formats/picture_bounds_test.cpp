// Resource bounds of picture decoding: a picture that claims the largest sides (32767 x 32767,
// a block of 1 GiB) but holds a few hundred bytes of data ends with the fatal message of data
// that ends early, at once, without allocating the block it claims (not even as untouched
// pages). Measured in a child process (peak resident memory, peak address space and CPU time
// of the one call); the bounds are generous, they catch a block that is allocated or written
// whole, or a decoder that loops over rows that are not there.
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
// Far below the claimed block: the pixel block is never asked for.
constexpr int64_t ADDRESS_BOUND = 256 * MiB;
constexpr double SECONDS_BOUND = 2.0;

struct HugeClaim {
    const char* label;
    Bytes file;
    const char* message;  // the one the decoder gives where such data ends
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

// ByteRun1 rows of 4096 bytes (an ILBM plane row at 32767 pixels): a run of 127 bytes, then runs
// of 128, the 32nd of which reaches 127 bytes past the row's end.
Bytes byterun1_overshoot() {
    Bytes data = {0x82, 0x55};
    for (int i = 0; i < 32; ++i) data.insert(data.end(), {0x81, 0x55});
    return data;
}

// PNG image data of the first rows: a few hundred bytes once compressed.
Bytes png_rows() { return Bytes(400000, 0); }

constexpr const char* PCX_CUT = "PCX picture 'huge.map' ends inside its image data";
constexpr const char* IFF_CUT = "IFF picture 'huge.map' ends inside its image data";
constexpr const char* PNG_DAMAGED = "PNG picture 'huge.map' is damaged";

std::vector<HugeClaim> huge_claims() {
    return {
        {"pcx_rle", pcx_file({.width = SIDE, .height = SIDE, .encoding = 1}, runs()), PCX_CUT},
        {"pcx_plain", pcx_file({.width = SIDE, .height = SIDE, .encoding = 0}, runs()), PCX_CUT},
        {"ilbm_byterun1", iff_file(SIDE, SIDE, 8, 1, byterun1_runs()), IFF_CUT},
        {"ilbm_plain", iff_file(SIDE, SIDE, 8, 0, byterun1_runs()), IFF_CUT},
        {"ilbm_7planes", iff_file(SIDE, SIDE, 7, 1, byterun1_runs()), IFF_CUT},
        // Too short for its rows, but decoding stops earlier, at a run past a row's end.
        {"ilbm_byterun1_overshoot", iff_file(SIDE, SIDE, 8, 1, byterun1_overshoot()),
         "iff decoding failed 127 (corrupt picture?)"},
        {"ilbm_no_data", iff_file(SIDE, SIDE, 8, 1, {}), IFF_CUT},
        {"pbm_byterun1", iff_file(SIDE, SIDE, 8, 1, byterun1_runs(), "PBM "), IFF_CUT},
        {"pbm_plain", iff_file(SIDE, SIDE, 8, 0, byterun1_runs(), "PBM "), IFF_CUT},
        {"png_palette", png_picture(png_ihdr(SIDE, SIDE, 8, 3), test_palette(), png_rows()),
         PNG_DAMAGED},
        {"png_interlaced", png_picture(png_ihdr(SIDE, SIDE, 1, 3, 1), test_palette(), png_rows()),
         PNG_DAMAGED},
        {"png_grey", png_picture(png_ihdr(SIDE, SIDE, 8, 0), {}, png_rows()), PNG_DAMAGED},
    };
}

TEST(PictureResourceBounds, HugeClaimWithLittleDataFailsFastWithoutTheBlock) {
    for (const HugeClaim& c : huge_claims()) {
        // The message is the one decoding gives without the bound (the picture line comes first).
        const Decoded d = decode(c.file, "huge.map", 778);
        EXPECT_EQ(d.fatal, c.message) << c.label;
        EXPECT_NE(d.out, "") << c.label;

        ResourceUse use = measure_in_child(
            [&] { decode_picture(c.file, sniff(c.file), "huge.map", 778).value_or_raise(); });
        ASSERT_TRUE(use.finished) << c.label << ": the decoder crashed";
        EXPECT_TRUE(use.fatal) << c.label;
        EXPECT_EQ(use.message, c.message) << c.label;
        EXPECT_LT(use.peak_growth, memory_bound(CLAIMED, TOUCHED_BOUND))
            << c.label << ": " << use.peak_growth / MiB << " MiB";
        if (use.address_growth >= 0) {
            EXPECT_LT(use.address_growth, ADDRESS_BOUND)
                << c.label << ": " << use.address_growth / MiB << " MiB of address space";
        }
        EXPECT_LT(use.seconds, SECONDS_BOUND) << c.label;
    }
}

}  // namespace
}  // namespace vh::test
