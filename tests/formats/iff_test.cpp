// IFF decoding: ILBM plane rows (plain and ByteRun1) as real writers pad them, PBM, the chunk
// search, the format checks in their order (HAM among them), the palette, and files cut off
// anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/decoded_picture.h"
#include "support/encoders/pictures.h"

namespace vh::test {
namespace {

std::string line(int width, int height, const char* name = "pic.map") {
    return format_string("IFF-ILBM picture '%s' width %d height %d\n", name, width, height);
}

// Palette indexes for a width x height picture of `planes` bits: mostly varied, so every plane
// and bit position is exercised, with a flat end (at most 40 pixels, in the right half), so
// ByteRun1 runs reach the row's end, and in wide rows a flat middle of 400 pixels (pixels 200
// to 599), so runs and literals come longer than the decoder's wide steps.
Bytes pattern_pixels(int width, int height, int planes) {
    Bytes p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool flat_end = x >= width / 2 && x >= width - 40;
            bool flat_middle = x >= 200 && x < 600;
            int v = flat_end ? 0xA5 >> (y % 2) : flat_middle ? 0x3C : (x * 37 + y * 11) ^ (x / 3);
            p.push_back(static_cast<uint8_t>(v & ((1 << planes) - 1)));
        }
    return p;
}

struct RoundTrip {
    int width;
    int height;
    int planes;
    bool packed;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " planes " << c.planes
        << (c.packed ? " ByteRun1" : " plain");
}

class IlbmRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Widths around the 8-pixel groups and the 16-bit padding of plane rows, and around the
// decoder's steps of 64 pixels, with the last pixels of a row in a step of their own.
TEST_P(IlbmRoundTrip, DecodesWhatWasEncoded) {
    const RoundTrip& c = GetParam();
    Bytes pixels = pattern_pixels(c.width, c.height, c.planes);
    Bytes rows = ilbm_planes(pixels, c.width, c.height, c.planes);
    // Set the padding bits of every plane row, which must not leak into any pixel.
    int row_bytes = 2 * ((c.width + 15) / 16);
    for (size_t r = 0; r < rows.size(); r += static_cast<size_t>(row_bytes))
        for (int x = c.width; x < 8 * row_bytes; ++x)
            rows[r + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    Bytes body = c.packed ? byterun1(rows, static_cast<size_t>(row_bytes)) : rows;
    Decoded d =
        decode(iff_file(c.width, c.height, c.planes, c.packed ? 1 : 0, body), "pic.map", 778);
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.out, line(c.width, c.height));
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.pixels(), pixels);
    EXPECT_EQ(Bytes(d.block.data(), d.block.data() + 778), Bytes(778, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Widths, IlbmRoundTrip,
    ::testing::Values(
        // Around the 8-pixel groups and the 16-bit padding.
        RoundTrip{1, 2, 8, false}, RoundTrip{7, 3, 8, true}, RoundTrip{8, 2, 7, false},
        RoundTrip{9, 3, 7, true}, RoundTrip{13, 4, 8, false}, RoundTrip{13, 4, 8, true},
        RoundTrip{16, 2, 8, true}, RoundTrip{17, 3, 7, false}, RoundTrip{20, 2, 8, false},
        RoundTrip{33, 5, 7, true},
        // Around the steps of 64 pixels, and rows with long runs and literals.
        RoundTrip{63, 2, 8, true}, RoundTrip{64, 2, 7, false}, RoundTrip{127, 3, 8, false},
        RoundTrip{128, 2, 7, true}, RoundTrip{129, 2, 8, false}, RoundTrip{200, 3, 7, false},
        RoundTrip{200, 3, 8, true}, RoundTrip{257, 2, 7, true}, RoundTrip{300, 3, 8, true},
        RoundTrip{300, 3, 7, false}, RoundTrip{1000, 3, 8, false}, RoundTrip{1000, 3, 8, true},
        RoundTrip{1000, 2, 7, true}));

constexpr int WIDE_WIDTH = 333;  // five steps of 64 pixels and 13 pixels left

// The image data of a WIDE_WIDTH x 2 picture: ILBM plane rows of `planes` planes or PBM rows
// (padded to even lengths), stored as they are or in ByteRun1.
Bytes wide_body(const Bytes& pixels, int planes, bool chunky, bool packed) {
    const int width = WIDE_WIDTH, height = 2;
    if (chunky) {
        Bytes rows;
        for (int y = 0; y < height; ++y) {
            rows.insert(rows.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
            if (width % 2 != 0) rows.push_back(0xEE);
        }
        return packed ? byterun1(rows, static_cast<size_t>(width + width % 2)) : rows;
    }
    Bytes rows = ilbm_planes(pixels, width, height, planes);
    return packed ? byterun1(rows, 2 * ((width + 15) / 16)) : rows;
}

// Every form of a wide picture decodes to its pixels, and cut after any byte of its image data
// it ends with the image message, whichever step of the decoder the cut falls in (ASan builds
// also see any read past the cut).
TEST(IffCutOff, EveryCutOfAWidePictureEndsInsideItsImageData) {
    struct Form {
        const char* type;
        int planes;
    };
    for (Form form : {Form{"ILBM", 7}, Form{"ILBM", 8}, Form{"PBM ", 8}}) {
        for (bool packed : {false, true}) {
            bool chunky = form.type[0] == 'P';
            std::string what = std::string(form.type) + " " + std::to_string(form.planes) +
                               (packed ? " ByteRun1" : " plain");
            Bytes pixels = pattern_pixels(WIDE_WIDTH, 2, form.planes);
            Bytes body = wide_body(pixels, form.planes, chunky, packed);
            Bytes whole = iff_file(WIDE_WIDTH, 2, form.planes, packed ? 1 : 0, body, form.type);
            Decoded d = decode(whole);
            ASSERT_EQ(d.fatal, "") << what;
            EXPECT_EQ(d.pixels(), pixels) << what;
            size_t data = whole.size() - body.size() - (body.size() & 1);
            for (size_t size = data; size < data + body.size(); ++size) {
                Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
                EXPECT_EQ(decode(cut).fatal, "IFF picture 'pic.map' ends inside its image data")
                    << what << ", cut at " << size - data;
            }
        }
    }
}

TEST(IlbmPlanes, PlaneJGivesBitJAndBit7IsTheLeftmostPixel) {
    // 8 x 1, 8 planes of one 2-byte row each: plane 0 and plane 2 set the first pixel, plane 7
    // sets the eighth.
    Bytes body(16, 0);
    body[0] = 0x80;      // plane 0
    body[2 * 2] = 0x80;  // plane 2
    body[7 * 2] = 0x01;  // plane 7
    Decoded d = decode(iff_file(8, 1, 8, 0, body));
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.pixels(), (Bytes{5, 0, 0, 0, 0, 0, 0, 128}));
}

TEST(IlbmPlanes, SevenPlanesGiveValuesBelow128) {
    Bytes body(2 * 7, 0xFF);
    Decoded d = decode(iff_file(16, 1, 7, 0, body));
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.pixels(), Bytes(16, 127));
}

struct RunCase {
    const char* what;
    int compression;
    Bytes plane_row;          // ByteRun1 data of the one plane row of a 16 x 1, 7-plane picture
    Bytes first_byte_pixels;  // pixels 0..7 from plane 0 when decoding passes
    const char* fatal;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class IlbmByteRun1 : public ::testing::TestWithParam<RunCase> {};

TEST_P(IlbmByteRun1, DecodesOrReportsTheExcess) {
    const RunCase& c = GetParam();
    // Plane 0 carries the case; planes 1..6 are a run of two zero bytes each. The data is
    // decoded as it is (the file ends soon after the case) and with 64 bytes after it (room
    // for the decoder's wide steps, which must report the same).
    for (size_t trailing : {0, 64}) {
        Bytes body = c.plane_row;
        for (int j = 1; j < 7; ++j) body.insert(body.end(), {0xFF, 0});
        body.insert(body.end(), trailing, 0x7F);
        Decoded d = decode(iff_file(16, 1, 7, c.compression, body));
        EXPECT_EQ(d.fatal, c.fatal) << trailing;
        EXPECT_EQ(d.out, line(16, 1)) << trailing;
        if (*c.fatal == '\0') {
            Bytes pixels = d.pixels();
            EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 8), c.first_byte_pixels) << trailing;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, IlbmByteRun1,
    ::testing::Values(
        RunCase{"literal of two bytes", 1, {0x01, 0xA0, 0x00}, {1, 0, 1, 0, 0, 0, 0, 0}, ""},
        RunCase{"run of two", 1, {0xFF, 0x81}, {1, 0, 0, 0, 0, 0, 0, 1}, ""},
        RunCase{"compression 2 is ByteRun1 too", 2, {0xFF, 0x81}, {1, 0, 0, 0, 0, 0, 0, 1}, ""},
        RunCase{"-128 is skipped alone",
                1,
                {0x80, 0x80, 0x00, 0xC0, 0x80, 0x00, 0x00},
                {1, 1, 0, 0, 0, 0, 0, 0},
                ""},
        RunCase{"literal ending 3 bytes past the row",
                1,
                {0x04, 1, 2, 3, 4, 5},
                {},
                "iff decoding failed 3 (corrupt picture?)"},
        RunCase{"run ending 3 bytes past the row",
                1,
                {0xFC, 0xFF},
                {},
                "iff decoding failed 3 (corrupt picture?)"},
        RunCase{"run after a literal, 1 past",
                1,
                {0x00, 0x01, 0xFF, 0x02},
                {},
                "iff decoding failed 1 (corrupt picture?)"},
        RunCase{"longest run, 126 past",
                1,
                {0x81, 0x0F},
                {},
                "iff decoding failed 126 (corrupt picture?)"},
        RunCase{"longest literal, 126 past",
                1,
                {0x7F, 0xFF, 0x00},
                {},
                "iff decoding failed 126 (corrupt picture?)"}));

// A wide plane row (300 pixels, 38 bytes) whose last item crosses its end, with more file
// after it: the excess is measured at the row's end whether the part inside the row is short
// or longer than the decoder's wide steps.
TEST(IlbmByteRun1, ItemsCrossingTheEndOfAWideRow) {
    struct Cross {
        const char* what;
        Bytes items;
        int excess;
    };
    Bytes literal36 = {35};
    literal36.resize(37, 0x5A);
    auto then = [](Bytes first, const Bytes& last) {
        first.insert(first.end(), last.begin(), last.end());
        return first;
    };
    for (const Cross& c : {
             Cross{"run of 36, run of 64", then({0xDD, 7}, {0xC1, 1}), 62},
             Cross{"literal of 36, literal of 128", then(literal36, {0x7F, 9, 9}), 126},
             Cross{"run of 2, run of 64", then({0xFF, 7}, {0xC1, 1}), 28},
             Cross{"run of 2, literal of 128", then({0xFF, 7}, Bytes(129, 0x7F)), 92},
         }) {
        Bytes body = c.items;
        body.resize(body.size() + 200, 0x11);  // the rest of the file
        Decoded d = decode(iff_file(300, 1, 8, 1, body));
        EXPECT_EQ(d.fatal, format_string("iff decoding failed %d (corrupt picture?)", c.excess))
            << c.what;
    }
}

TEST(IlbmByteRun1, ExcessBytesAreNotNeededInTheFile) {
    // The literal claims 5 bytes where the row has room for 2 and the file ends after them.
    Bytes f = iff_file(16, 1, 8, 1, {0x04, 0xFF, 0xFF});
    Decoded d = decode(f);
    EXPECT_EQ(d.fatal, "iff decoding failed 3 (corrupt picture?)");
}

TEST(IffChecks, MaskingBeforePlanes) {
    struct Check {
        const char* what;
        std::string_view type;
        int planes;
        int masking;
        const char* fatal;
    };
    const char* stencil = "IFF picture decoder: incorrect format (stencil on?)";
    const char* colours = "IFF picture decoder: only 128 or 256 color pictures accepted";
    for (const Check& c :
         {Check{"transparent colour", "ILBM", 8, 2, stencil},
          Check{"mask plane and 5 planes", "ILBM", 5, 1, stencil},
          Check{"lasso", "ILBM", 7, 3, stencil}, Check{"6 planes", "ILBM", 6, 0, colours},
          Check{"9 planes", "ILBM", 9, 0, colours}, Check{"24 planes", "ILBM", 24, 0, colours},
          Check{"PBM of 7 planes", "PBM ", 7, 0, colours},
          Check{"PBM with a mask", "PBM ", 4, 1, stencil}}) {
        Decoded d = decode(iff_file(2, 1, c.planes, 0, Bytes(64, 0), c.type, c.masking));
        EXPECT_EQ(d.fatal, c.fatal) << c.what;
        // The picture line is printed before the checks.
        EXPECT_EQ(d.out, line(2, 1)) << c.what;
    }
}

TEST(IffChecks, FormAlwaysMeansIff) {
    for (Bytes f : {Bytes{'F', 'O', 'R', 'M'}, Bytes{'F', 'O', 'R', 'M', 10, 5, 1, 8}}) {
        Decoded d = decode(f);
        EXPECT_EQ(d.fatal, "IFF picture 'pic.map' has no BMHD chunk");
    }
}

TEST(IffChecks, TooLargeBeforeAnythingIsPrinted) {
    for (auto [w, h] : {std::pair{32768, 1}, std::pair{1, 40000}, std::pair{65535, 65535}}) {
        Decoded d = decode(iff_file(w, h, 8, 0, {}));
        EXPECT_EQ(d.fatal, format_string("IFF picture 'pic.map' is too large (width %d height %d, "
                                         "at most 32767 each)",
                                         w, h));
        EXPECT_EQ(d.out, "");
    }
}

// HAM pictures: refused by the HAM flag of the CAMG between the BMHD data and the BODY, after
// the checks that come before it and before the image data.
TEST(IffHam, RefusedByTheCamgInFrontOfTheImageData) {
    auto camg = [](uint32_t modes) {
        Bytes d;
        put_be32(d, modes);
        return iff_chunk("CAMG", d);
    };
    const Bytes cmap = iff_chunk("CMAP", test_palette());
    const Bytes body = iff_chunk("BODY", Bytes(16, 0));  // 8 x 1, up to 8 plane rows of 2 bytes
    // Image data that begins with a CAMG chunk with the HAM flag.
    Bytes camg_data = camg(0x800);
    camg_data.resize(16, 0);
    const char* ham = "IFF picture 'pic.map' is a HAM picture, not a 256-colour one";
    struct Case {
        const char* what;
        Bytes file;
        const char* fatal;
        std::string out = line(8, 1);
    };
    for (const Case& c : {
             Case{"HAM8, CAMG in front of the CMAP",
                  iff_form("ILBM", {bmhd(8, 1, 8), camg(0x800), cmap, body}), ham},
             Case{"7 planes, CAMG between CMAP and BODY, other flags with it",
                  iff_form("ILBM", {bmhd(8, 1, 7), cmap, camg(0x29804), body}), ham},
             Case{"other flags (lace, extra half-brite, ...)",
                  iff_form("ILBM", {bmhd(8, 1, 8), camg(0x11084), cmap, body}), ""},
             // Read as 4 bytes, the 3 bytes and their pad byte would be the HAM flag.
             Case{"a CAMG of 3 bytes is ignored",
                  iff_form("ILBM", {bmhd(8, 1, 8), cmap, iff_chunk("CAMG", {0, 0, 8}), body}), ""},
             Case{"a CAMG inside the image data is not searched",
                  iff_form("ILBM", {bmhd(8, 1, 8), cmap, iff_chunk("BODY", camg_data)}), ""},
             Case{"a PBM stays palette indexes",
                  iff_form("PBM ",
                           {bmhd(8, 1, 8), camg(0x800), cmap, iff_chunk("BODY", Bytes(8, 3))}),
                  ""},
             Case{"masking is tested first",
                  iff_form("ILBM", {bmhd(8, 1, 8, 1), camg(0x800), cmap, body}),
                  "IFF picture decoder: incorrect format (stencil on?)"},
             Case{"the plane count is tested first (HAM6 of ppmtoilbm)",
                  fixture("pictures/ilbm_ppmtoilbm_ham6_few_13x7.iff"),
                  "IFF picture decoder: only 128 or 256 color pictures accepted", line(13, 7)},
             Case{"the chunks are looked for first",
                  iff_form("ILBM", {bmhd(8, 1, 8), camg(0x800), cmap}),
                  "IFF picture 'pic.map' has no BODY chunk"},
             Case{"HAM comes before the image data",
                  iff_form("ILBM", {bmhd(8, 1, 8), camg(0x800), cmap, iff_chunk("BODY", {})}), ham},
             Case{"the HAM8 picture of ppmtoilbm",
                  fixture("pictures/ilbm_ppmtoilbm_ham8_few_13x7.iff"), ham, line(13, 7)},
         }) {
        Decoded d = decode(c.file);
        EXPECT_EQ(d.fatal, c.fatal) << c.what;
        EXPECT_EQ(d.out, c.out) << c.what;
    }
}

TEST(IffChunks, IdentifierInsideAnotherChunksDataIsFound) {
    // An ANNO chunk at offset 12 whose data (offset 20, even) starts with a BMHD of 2 x 1.
    Bytes fake = bmhd(2, 1, 8);
    Bytes f =
        iff_form("ILBM", {iff_chunk("ANNO", fake), bmhd(4, 1, 8), iff_chunk("CMAP", test_palette()),
                          iff_chunk("BODY", Bytes(16, 0))});
    Decoded d = decode(f);
    EXPECT_EQ(d.fatal, "");
    EXPECT_EQ(d.out, line(2, 1));
}

TEST(IffChunks, IdentifierAtAnOddDistanceIsNotFound) {
    Bytes anno = {'x'};
    put_text(anno, "BODY");  // at an odd offset
    Bytes f = iff_form("ILBM",
                       {bmhd(8, 1, 8), iff_chunk("CMAP", test_palette()), iff_chunk("ANNO", anno)});
    EXPECT_EQ(decode(f).fatal, "IFF picture 'pic.map' has no BODY chunk");
}

TEST(IffChunks, CmapBeforeBmhdIsNotFound) {
    Bytes f = iff_form("ILBM", {iff_chunk("CMAP", test_palette()), bmhd(8, 1, 8),
                                iff_chunk("BODY", Bytes(16, 0))});
    Decoded d = decode(f);
    EXPECT_EQ(d.fatal, "IFF picture 'pic.map' has no CMAP chunk");
    EXPECT_EQ(d.out, line(8, 1));
}

TEST(IffPalette, ShortCmapFillsTheRestWithZeroAndBodyFollowsIt) {
    // 2 colours (6 bytes); a "BODY" identifier inside the colour data is not taken, the
    // search starts after the CMAP data.
    Bytes colours = {'B', 'O', 'D', 'Y', 9, 8};
    Bytes body(16, 0);
    body[0] = 0x80;
    Bytes f =
        iff_form("ILBM", {bmhd(8, 1, 8), iff_chunk("CMAP", colours), iff_chunk("BODY", body)});
    Decoded d = decode(f);
    Palette expected{};
    std::copy(colours.begin(), colours.end(), expected.begin());
    EXPECT_EQ(d.palette, expected);
    EXPECT_EQ(d.pixels(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(IffPalette, OddCmapLengthIsPaddedAndLongCmapCutAt768) {
    // 5 colours: 15 bytes and a pad byte.
    Bytes odd(15, 0x42);
    Decoded a = decode(
        iff_form("ILBM", {bmhd(8, 1, 8), iff_chunk("CMAP", odd), iff_chunk("BODY", Bytes(16, 0))}));
    ASSERT_EQ(a.fatal, "");
    EXPECT_EQ(a.palette[14], 0x42);
    EXPECT_EQ(a.palette[15], 0);
    // 800 bytes: the first 768 are the palette; the BODY search starts after all 800.
    Bytes longer = test_palette();
    put_text(longer, "BODY");
    longer.resize(800, 0x11);
    Decoded b = decode(iff_form(
        "ILBM", {bmhd(8, 1, 8), iff_chunk("CMAP", longer), iff_chunk("BODY", Bytes(16, 0))}));
    ASSERT_EQ(b.fatal, "");
    Bytes expected = test_palette();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.palette.begin()));
    EXPECT_EQ(b.pixels(), Bytes(8, 0));  // not the data of the "BODY" inside the colours
}

TEST(IffHeight0, ChunksAreSearchedAndNoRowIsRead) {
    Decoded d = decode(
        iff_form("ILBM", {bmhd(8, 0, 8), iff_chunk("CMAP", test_palette()), iff_chunk("BODY", {})}),
        "pic.map", 778);
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.out, line(8, 0));
    EXPECT_EQ(d.block.size(), 778);
    EXPECT_EQ(d.height, 0);
    Decoded no_body = decode(iff_form("ILBM", {bmhd(8, 0, 8), iff_chunk("CMAP", test_palette())}));
    EXPECT_EQ(no_body.fatal, "IFF picture 'pic.map' has no BODY chunk");
}

TEST(Pbm, ChunkyRowsPaddedToEvenLength) {
    // 3 x 2: rows of 4 bytes stored, 3 kept.
    Bytes plain = {1, 2, 3, 99, 4, 5, 6, 99};
    Decoded a = decode(iff_file(3, 2, 8, 0, plain, "PBM "));
    ASSERT_EQ(a.fatal, "");
    EXPECT_EQ(a.out, line(3, 2));
    EXPECT_EQ(a.pixels(), (Bytes{1, 2, 3, 4, 5, 6}));
    // The same in ByteRun1: a run over the padding, -128, a literal.
    Bytes packed = {0xFD, 7, 0x80, 0x03, 8, 9, 200, 99};
    Decoded b = decode(iff_file(3, 2, 8, 1, packed, "PBM "));
    ASSERT_EQ(b.fatal, "");
    EXPECT_EQ(b.pixels(), (Bytes{7, 7, 7, 8, 9, 200}));
    Decoded c = decode(iff_file(3, 1, 8, 1, {0xFC, 7}, "PBM "));
    EXPECT_EQ(c.fatal, "iff decoding failed 1 (corrupt picture?)");
}

TEST(IffForms, OtherFormTypesDecodeAsIlbm) {
    Bytes body(16, 0);
    body[0] = 0xFF;
    Decoded d = decode(iff_file(8, 1, 8, 0, body, "ACBM"));
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.pixels(), Bytes(8, 1));
}

TEST(IffCutOff, EndsWithAMessageWhereverTheFileEnds) {
    const char* image = "IFF picture 'pic.map' ends inside its image data";
    // ByteRun1: 16 x 2, 8 planes, each plane row a run of 2 bytes.
    Bytes packed;
    for (int i = 0; i < 16; ++i) packed.insert(packed.end(), {0xFF, 0x0F});
    Bytes whole = iff_file(16, 2, 8, 1, packed);
    Bytes plain_whole = iff_file(16, 2, 8, 0, Bytes(32, 1));
    size_t body_data = whole.size() - packed.size();
    size_t cmap_data = 12 + 28 + 8;
    struct Cut {
        const Bytes* file;
        size_t size;
        std::string fatal;
        bool printed;
    };
    for (const Cut& c : {
             Cut{&whole, 12 + 8 + 10, "IFF picture 'pic.map' ends inside its BMHD chunk", false},
             Cut{&whole, 12 + 12, "IFF picture 'pic.map' ends inside its BMHD chunk", false},
             Cut{&whole, cmap_data - 2, "IFF picture 'pic.map' ends inside its CMAP chunk", true},
             Cut{&whole, cmap_data + 767, "IFF picture 'pic.map' ends inside its CMAP chunk", true},
             Cut{&whole, cmap_data + 768 + 3, "IFF picture 'pic.map' has no BODY chunk", true},
             Cut{&whole, body_data - 4, image, true},  // BODY identifier only
             Cut{&whole, body_data, image, true},
             Cut{&whole, body_data + 1, image, true},  // run without its byte
             Cut{&whole, body_data + 31, image, true},
             Cut{&plain_whole, plain_whole.size() - 1, image, true},
             Cut{&plain_whole, plain_whole.size() - 16, image, true},
         }) {
        Bytes f(c.file->begin(), c.file->begin() + static_cast<long>(c.size));
        Decoded d = decode(f);
        EXPECT_EQ(d.fatal, c.fatal) << c.size;
        EXPECT_EQ(d.out, c.printed ? line(16, 2) : "") << c.size;
    }
    // A literal whose bytes are not all there.
    EXPECT_EQ(decode(iff_file(16, 1, 8, 1, {0x01, 0xFF})).fatal, image);
}

TEST(IffCutOff, HugeClaimWithLittleDataFailsFast) {
    Bytes packed;
    for (int i = 0; i < 50; ++i) packed.insert(packed.end(), {0x81, 0x55});
    for (int compression : {0, 1}) {
        for (const char* type : {"ILBM", "PBM "}) {
            auto start = std::chrono::steady_clock::now();
            Decoded d = decode(iff_file(32767, 32767, 8, compression, packed, type));
            auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(d.fatal, "IFF picture 'pic.map' ends inside its image data") << type;
            EXPECT_EQ(d.out, line(32767, 32767)) << type;
            EXPECT_LT(seconds, 2.0) << type;
        }
    }
}

}  // namespace
}  // namespace vh::test
