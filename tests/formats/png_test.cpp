// PNG map pictures: files written by netpbm, ImageMagick and Pillow decode to the colours of
// their sources; the refused kinds end with their one message, before or after the picture
// line as documented in png_read.cpp; and the writer's files are well-formed PNG (every chunk and
// CRC checked here with zlib's crc32, the image data against zlib's own level 9) that decode
// back to their pixels and palette.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "formats/png.h"
#include "support/decoded_picture.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"
#include "support/encoders/png.h"
#include "support/fixture_sources.h"
#include "support/sanitizer_allowance.h"

namespace vh::test {
namespace {

// ---- Files of independent writers ----

struct PngFixture {
    const char* file;
    const char* source;
    int depth;  // the palette bit depth, 8 for grey
    bool grey;
};

void PrintTo(const PngFixture& c, std::ostream* os) { *os << c.file; }

class PngWriters : public ::testing::TestWithParam<PngFixture> {};

TEST_P(PngWriters, DecodeToTheSourceColoursWithPlteOrTheGreyRamp) {
    const PngFixture& c = GetParam();
    const Bytes file = fixture(std::string("pictures/") + c.file);
    Ppm source = read_ppm(fixture(std::string("pictures/") + c.source));
    Decoded d = decode(file, c.file, 778);
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.out, format_string("PNG picture '%s' width %d height %d\n", c.file, source.width,
                                   source.height));
    ASSERT_EQ(d.width, source.width);
    ASSERT_EQ(d.height, source.height);
    ASSERT_EQ(d.block.size(), 778 + source.width * source.height);
    EXPECT_EQ(Bytes(d.block.data(), d.block.data() + 778), Bytes(778, 0)) << "the reserve";
    EXPECT_TRUE(shows_source_colours(d.pixels(), d.palette, source, 1 << c.depth));

    // The palette is PLTE and zeros after it, or the grey ramp.
    Bytes expected(PALETTE_SIZE, 0);
    if (c.grey) {
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i / 3);
    } else {
        for (const PngChunk& chunk : png_chunks(file))
            if (chunk.type == "PLTE")
                std::copy(chunk.data.begin(), chunk.data.end(), expected.begin());
    }
    EXPECT_EQ(Bytes(d.palette.begin(), d.palette.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PngWriters,
    ::testing::Values(
        PngFixture{"png_pnmtopng_1bit_two_19x5.png", "two_19x5.ppm", 1, false},
        PngFixture{"png_pnmtopng_1bit_paeth_two_19x5.png", "two_19x5.ppm", 1, false},
        PngFixture{"png_pnmtopng_1bit_interlaced_filtered_two_19x5.png", "two_19x5.ppm", 1, false},
        PngFixture{"png_pnmtopng_2bit_few_13x7.png", "few_13x7.ppm", 2, false},
        PngFixture{"png_pnmtopng_2bit_interlaced_avg_few_13x7.png", "few_13x7.ppm", 2, false},
        PngFixture{"png_pnmtopng_2bit_interlaced_tiny_3x3.png", "tiny_3x3.ppm", 2, false},
        PngFixture{"png_pnmtopng_4bit_interlaced_filtered_sixteen_23x9.png", "sixteen_23x9.ppm", 4,
                   false},
        PngFixture{"png_pnmtopng_8bit_filtered_many_37x11.png", "many_37x11.ppm", 8, false},
        PngFixture{"png_pnmtopng_8bit_interlaced_many_37x11.png", "many_37x11.ppm", 8, false},
        PngFixture{"png_pnmtopng_grey_interlaced_grey_29x9.png", "grey_29x9.ppm", 8, true},
        PngFixture{"png_imagemagick_1bit_two_19x5.png", "two_19x5.ppm", 1, false},
        PngFixture{"png_imagemagick_2bit_few_13x7.png", "few_13x7.ppm", 2, false},
        PngFixture{"png_imagemagick_4bit_sixteen_23x9.png", "sixteen_23x9.ppm", 4, false},
        PngFixture{"png_imagemagick_4bit_interlaced_sixteen_23x9.png", "sixteen_23x9.ppm", 4,
                   false},
        PngFixture{"png_imagemagick_8bit_many_37x11.png", "many_37x11.ppm", 8, false},
        PngFixture{"png_imagemagick_8bit_interlaced_seven_21x9.png", "seven_21x9.ppm", 8, false},
        PngFixture{"png_imagemagick_grey_29x9.png", "grey_29x9.ppm", 8, true},
        PngFixture{"png_pillow_1bit_two_19x5.png", "two_19x5.ppm", 1, false},
        PngFixture{"png_pillow_2bit_few_13x7.png", "few_13x7.ppm", 2, false},
        PngFixture{"png_pillow_4bit_sixteen_23x9.png", "sixteen_23x9.ppm", 4, false},
        PngFixture{"png_pillow_8bit_many_37x11.png", "many_37x11.ppm", 8, false},
        PngFixture{"png_pillow_grey_29x9.png", "grey_29x9.ppm", 8, true}));

TEST(PngRefused, PicturesOfOtherKindsFromTheWritersAreNot256ColourOnes) {
    for (const char* file :
         {"png_refused_imagemagick_rgb_few_13x7.png", "png_refused_pnmtopng_grey16_tiny_3x3.png",
          "png_refused_pnmtopng_grey1_two_19x5.png",
          "png_refused_pillow_grey_alpha_tiny_3x3.png"}) {
        Decoded d = decode(fixture(std::string("pictures/") + file), file);
        EXPECT_EQ(d.fatal, format_string("PNG picture '%s' is not a 256-colour picture", file));
        EXPECT_EQ(d.out, "") << file;
    }
}

// ---- Pictures built in code ----

// A 6 x 3 palette picture of five PLTE entries; one pixel indexes past them (entry 9).
constexpr int W = 6, H = 3;
const Bytes PIXELS = {0, 1, 2, 3, 4, 9, 4, 3, 2, 1, 0, 0, 1, 1, 2, 2, 3, 3};
const Bytes PLTE5 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150};

Bytes stream() { return zlib_compress9(unfiltered_rows(PIXELS, W)); }

std::vector<PngChunk> base_chunks() {
    return {{"IHDR", png_ihdr(W, H, 8, 3)}, {"PLTE", PLTE5}, {"IDAT", stream()}, {"IEND", {}}};
}

Bytes edited(const std::function<void(std::vector<PngChunk>&)>& edit) {
    std::vector<PngChunk> chunks = base_chunks();
    edit(chunks);
    return png_file(chunks);
}

Bytes ihdr_edited(size_t at, uint8_t value) {
    return edited([&](auto& c) { c[0].data[at] = value; });
}

Bytes with_idat(const Bytes& data) {
    return edited([&](auto& c) { c[2].data = data; });
}

// The file of the base picture with the bits of `mask` flipped in its byte at `at` (from the
// end when negative).
Bytes byte_flipped(long at, uint8_t mask) {
    Bytes f = png_file(base_chunks());
    f[static_cast<size_t>(at < 0 ? static_cast<long>(f.size()) + at : at)] ^= mask;
    return f;
}

const std::string LINE = "PNG picture 'pic.map' width 6 height 3\n";

TEST(PngPictures, TheBasePictureDecodesToItsPixelsWithZerosPastPlte) {
    // With a reserve of 2: every palette entry past PLTE is zero.
    const Decoded d = decode(png_file(base_chunks()), "pic.map", 2);
    EXPECT_EQ(d.out, LINE);
    EXPECT_EQ(d.width, W);
    EXPECT_EQ(d.height, H);
    Bytes expected = {0, 0};
    expected.insert(expected.end(), PIXELS.begin(), PIXELS.end());
    EXPECT_EQ(Bytes(d.block.data(), d.block.data() + d.block.size()), expected);
    Bytes plte = PLTE5;
    plte.resize(PALETTE_SIZE, 0);
    EXPECT_EQ(Bytes(d.palette.begin(), d.palette.end()), plte);
}

struct Variant {
    const char* what;
    std::function<Bytes()> file;
};

TEST(PngPictures, AcceptedVariantsGiveTheSamePicture) {
    const std::vector<Variant> variants = {
        {"IDAT split into 1-byte chunks with empty ones among them",
         [] {
             return edited([](auto& c) {
                 Bytes s = c[2].data;
                 c.erase(c.begin() + 2);
                 auto at = c.begin() + 2;
                 for (uint8_t byte : s) {
                     at = c.insert(at, PngChunk{"IDAT", {byte}}) + 1;
                     at = c.insert(at, PngChunk{"IDAT", {}}) + 1;
                 }
             });
         }},
        {"tRNS and unknown ancillary chunks, before and after IDAT",
         [] {
             return edited([](auto& c) {
                 c.insert(c.begin() + 3, PngChunk{"vhXx", {1, 2, 3}});
                 c.insert(c.begin() + 2, PngChunk{"tRNS", {0, 255}});
                 c.insert(c.begin() + 1, PngChunk{"gAMA", {0, 0, 0xB1, 0x8F}});
             });
         }},
        {"bytes after IEND", [] {
             Bytes f = png_file(base_chunks());
             f.insert(f.end(), {'I', 'E', 'N', 'D', 0xFF, 0});
             return f;
         }}};
    for (const Variant& v : variants) {
        Decoded d = decode(v.file());
        EXPECT_EQ(d.fatal, "") << v.what;
        EXPECT_EQ(d.out, LINE) << v.what;
        EXPECT_EQ(d.pixels(), PIXELS) << v.what;
        EXPECT_EQ(d.palette[3], 40) << v.what;
    }
}

TEST(PngPictures, GreyPixelsAreTheirValueAndAPlteInAGreyPictureIsNotUsed) {
    Bytes f = png_file(
        {{"IHDR", png_ihdr(W, H, 8, 0)}, {"PLTE", PLTE5}, {"IDAT", stream()}, {"IEND", {}}});
    Decoded d = decode(f);
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.pixels(), PIXELS);
    EXPECT_EQ(d.palette[3 * 9 + 1], 9);
    EXPECT_EQ(d.palette[3 * 255 + 2], 255);
}

// Filter types 0-4 on a two-row picture at 4 bits (where "the byte before" is one byte for two
// pixels), each filtered by hand: the first row holds bytes 0x12 0x34 0x56, the second 0x9A
// 0xBC 0xDE; for each filter, the second row stored as the filter leaves it.
TEST(PngPictures, EveryFilterTypeIsUndoneOnTheRowAboveAndTheByteBefore) {
    const Bytes first = {0x12, 0x34, 0x56};
    const Bytes second = {0x9A, 0xBC, 0xDE};
    struct Case {
        uint8_t type;
        Bytes stored;
    };
    // Sub: x - a. Up: x - b. Average: x - (a + b) / 2. Paeth: a, b or c, whichever is nearest
    // a + b - c (here b for the first byte, then a, then a).
    const std::vector<Case> cases = {
        {0, second},
        {1, {0x9A, 0xBC - 0x9A, 0xDE - 0xBC}},
        {2, {0x9A - 0x12, 0xBC - 0x34, 0xDE - 0x56}},
        {3, {0x9A - 0x12 / 2, 0xBC - (0x9A + 0x34) / 2, 0xDE - (0xBC + 0x56) / 2}},
        {4, {0x9A - 0x12, 0xBC - 0x9A, 0xDE - 0xBC}},
    };
    for (const Case& c : cases) {
        Bytes data = {0};
        data.insert(data.end(), first.begin(), first.end());
        data.push_back(c.type);
        data.insert(data.end(), c.stored.begin(), c.stored.end());
        Decoded d = decode(png_picture(png_ihdr(5, 2, 4, 3), PLTE5, data));
        ASSERT_EQ(d.fatal, "") << int{c.type};
        EXPECT_EQ(d.pixels(), (Bytes{1, 2, 3, 4, 5, 9, 10, 11, 12, 13})) << int{c.type};
    }
}

// Paeth's ties: a wins over b and c, b over c. An 8-bit picture whose first row (stored
// unfiltered) is 32 48 16 48 0 and whose second row of zeros is stored with Paeth: at byte 1
// (a 0, b 48, c 32) a and c tie, at byte 3 (a 0, b 48, c 16) b and c tie.
// Pictures whose image data the decoder inflates in several bands of rows, the rows of every
// Adam7 pass filling bands of their own, and grey rows under every filter (each row filtered as
// the encoder finds best): they decode to their pixels.
TEST(PngPictures, LargePicturesDecodeAcrossBandsOfRows) {
    Picture picture = make_dithered_picture(512, 1100, 9);
    for (size_t i = 0; i < picture.pixels.size(); i += 3) picture.pixels[i] = 40;
    for (const bool grey : {false, true}) {
        for (const bool interlaced : {false, true}) {
            const Bytes file =
                encode_png_picture(picture, {.grey = grey, .interlaced = interlaced, .level = 1});
            const Decoded d = decode(file);
            ASSERT_EQ(d.fatal, "") << grey << interlaced;
            EXPECT_EQ(d.pixels(), picture.pixels) << grey << interlaced;
            for (int i = 0; i < 256; ++i)
                EXPECT_EQ(d.palette[3 * i], grey ? i : picture.palette[3 * i]);
        }
    }
}

TEST(PngPictures, PaethTiesGoToTheByteBeforeThenToTheByteAbove) {
    const Bytes data = {0, 32, 48, 16, 48, 0, 4, 256 - 32, 0, 0, 256 - 48, 0};
    Decoded d = decode(png_picture(png_ihdr(5, 2, 8, 3), PLTE5, data));
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.pixels(), (Bytes{32, 48, 16, 48, 0, 0, 0, 0, 0, 0}));
}

TEST(PngPictures, ColourTypesAndDepthsOtherThanPaletteOrGrey8AreRefusedBeforeTheLine) {
    // (colour type, depth): the other PNG kinds, a palette depth PNG does not have, an
    // unknown colour type.
    const std::vector<std::pair<int, int>> kinds = {{0, 1},  {0, 2},  {0, 4}, {0, 16}, {2, 8},
                                                    {2, 16}, {3, 16}, {4, 8}, {4, 16}, {6, 8},
                                                    {6, 16}, {3, 3},  {7, 8}};
    for (const auto& [colour, depth] : kinds) {
        Bytes f = edited([&, colour = colour, depth = depth](auto& c) {
            c[0].data = png_ihdr(W, H, depth, colour);
        });
        Decoded d = decode(f);
        EXPECT_EQ(d.fatal, "PNG picture 'pic.map' is not a 256-colour picture")
            << colour << "/" << depth;
        EXPECT_EQ(d.out, "");
    }
    // The kind is told before the size.
    Decoded d = decode(edited([](auto& c) { c[0].data = png_ihdr(40000, 3, 8, 2); }));
    EXPECT_EQ(d.fatal, "PNG picture 'pic.map' is not a 256-colour picture");
}

TEST(PngPictures, SidesAbove32767AreTooLargeBeforeTheLine) {
    for (auto [w, h] :
         {std::pair<uint32_t, uint32_t>{32768, 3}, {6, 40000}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
        Decoded d =
            decode(edited([&, w = w, h = h](auto& c) { c[0].data = png_ihdr(w, h, 8, 3); }));
        EXPECT_EQ(d.fatal,
                  format_string("PNG picture 'pic.map' is too large (width %d height %d, at "
                                "most 32767 each)",
                                static_cast<int>(w), static_cast<int>(h)));
        EXPECT_EQ(d.out, "");
    }
    Decoded d = decode(edited([](auto& c) { c[0].data = png_ihdr(32767, 1, 8, 3); }));
    EXPECT_EQ(d.fatal, "PNG picture 'pic.map' is damaged") << "32767 passes the size check";
    EXPECT_EQ(d.out, "PNG picture 'pic.map' width 32767 height 1\n");
}

struct Damage {
    const char* what;
    std::function<Bytes()> file;
    bool after_line;  // the picture line comes before the message
};

void PrintTo(const Damage& c, std::ostream* os) { *os << c.what; }

class PngDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(PngDamage, IsReportedAsDamaged) {
    Decoded d = decode(GetParam().file());
    EXPECT_EQ(d.fatal, "PNG picture 'pic.map' is damaged");
    EXPECT_EQ(d.out, GetParam().after_line ? LINE : "");
    EXPECT_FALSE(d.block);
}

Bytes split_stream_with(const PngChunk& between) {
    return edited([&](auto& c) {
        Bytes s = c[2].data;
        c[2].data.resize(s.size() / 2);
        c.insert(c.begin() + 3,
                 PngChunk{"IDAT", Bytes(s.begin() + static_cast<long>(s.size() / 2), s.end())});
        c.insert(c.begin() + 3, between);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PngDamage,
    ::testing::Values(
        // The header: before the picture line.
        Damage{"line end in the signature converted", [] { return byte_flipped(4, '\r' ^ '\n'); },
               false},
        Damage{"nothing after the first four signature bytes",
               [] {
                   return Bytes{0x89, 'P', 'N', 'G'};
               },
               false},
        Damage{"nothing after the signature",
               [] { return Bytes(PNG_SIGNATURE, PNG_SIGNATURE + 8); }, false},
        Damage{"IHDR not first", [] { return edited([](auto& c) { std::swap(c[0], c[1]); }); },
               false},
        Damage{"IHDR of 12 bytes", [] { return edited([](auto& c) { c[0].data.pop_back(); }); },
               false},
        Damage{"IHDR CRC", [] { return byte_flipped(8 + 8 + 13, 1); }, false},
        Damage{"width 0", [] { return ihdr_edited(3, 0); }, false},
        Damage{"height 0", [] { return ihdr_edited(7, 0); }, false},
        Damage{"width 2^31", [] { return ihdr_edited(0, 0x80); }, false},
        Damage{"compression method 1", [] { return ihdr_edited(10, 1); }, false},
        Damage{"filter method 1", [] { return ihdr_edited(11, 1); }, false},
        Damage{"interlace method 2", [] { return ihdr_edited(12, 2); }, false},
        // The chunks.
        Damage{"IDAT CRC", [] { return byte_flipped(-13, 0x5A); }, true},
        Damage{"CRC of a skipped ancillary chunk",
               [] {
                   Bytes f = edited([](auto& c) {
                       c.insert(c.begin() + 1, PngChunk{"tEXt", {'a', 0, 'b'}});
                   });
                   f[8 + 25 + 8 + 3] ^= 1;
                   return f;
               },
               true},
        Damage{"file cut inside IDAT",
               [] {
                   Bytes f = png_file(base_chunks());
                   f.resize(f.size() - 20);
                   return f;
               },
               true},
        Damage{"no IEND", [] { return edited([](auto& c) { c.pop_back(); }); }, true},
        Damage{"IEND with data", [] { return edited([](auto& c) { c.back().data = {0}; }); }, true},
        Damage{"no PLTE", [] { return edited([](auto& c) { c.erase(c.begin() + 1); }); }, true},
        Damage{"PLTE after IDAT", [] { return edited([](auto& c) { std::swap(c[1], c[2]); }); },
               true},
        Damage{"two PLTE",
               [] { return edited([](auto& c) { c.insert(c.begin() + 1, PngChunk(c[1])); }); },
               true},
        Damage{"empty PLTE", [] { return edited([](auto& c) { c[1].data.clear(); }); }, true},
        Damage{"PLTE of 16 bytes", [] { return edited([](auto& c) { c[1].data.push_back(0); }); },
               true},
        Damage{"PLTE of 257 entries", [] { return edited([](auto& c) { c[1].data.resize(771); }); },
               true},
        Damage{"no IDAT", [] { return edited([](auto& c) { c.erase(c.begin() + 2); }); }, true},
        Damage{"IDAT run broken by a tEXt chunk",
               [] {
                   return split_stream_with({"tEXt", {'a', 0}});
               },
               true},
        Damage{"empty IDAT after a chunk that follows the whole stream",
               [] {
                   return edited([](auto& c) {
                       c.insert(c.begin() + 3, PngChunk{"IDAT", {}});
                       c.insert(c.begin() + 3, PngChunk{"tEXt", {'a', 0}});
                   });
               },
               true},
        Damage{"second IHDR",
               [] {
                   return edited([](auto& c) {
                       c.insert(c.begin() + 2, PngChunk{"IHDR", c[0].data});
                   });
               },
               true},
        Damage{"unknown critical chunk",
               [] {
                   return edited([](auto& c) { c.insert(c.begin() + 2, PngChunk{"VHXX", {}}); });
               },
               true},
        Damage{"chunk type that is not letters",
               [] {
                   return edited([](auto& c) { c.insert(c.begin() + 2, PngChunk{"vh1x", {}}); });
               },
               true},
        // The image data.
        Damage{"filter type 5",
               [] {
                   Bytes rows = unfiltered_rows(PIXELS, W);
                   rows[W + 1] = 5;
                   return with_idat(zlib_compress9(rows));
               },
               true},
        Damage{"zlib header check bits wrong",
               [] {
                   Bytes s = stream();
                   s[1] ^= 1;
                   return with_idat(s);
               },
               true},
        Damage{"deflate data invalid",
               [] {
                   Bytes s = stream();
                   s[2] = 0xFF;  // block type 3, which does not exist
                   return with_idat(s);
               },
               true},
        Damage{"image data one row short",
               [] {
                   return with_idat(
                       zlib_compress9(unfiltered_rows(Bytes(PIXELS.begin(), PIXELS.end() - W), W)));
               },
               true},
        Damage{"image data one byte long",
               [] {
                   Bytes rows = unfiltered_rows(PIXELS, W);
                   rows.push_back(0);
                   return with_idat(zlib_compress9(rows));
               },
               true},
        Damage{"stream without its Adler-32",
               [] {
                   Bytes s = stream();
                   s.resize(s.size() - 4);
                   return with_idat(s);
               },
               true},
        Damage{"Adler-32 wrong",
               [] {
                   Bytes s = stream();
                   s.back() ^= 1;
                   return with_idat(s);
               },
               true},
        Damage{"a byte after the stream in its IDAT",
               [] {
                   Bytes s = stream();
                   s.push_back(0);
                   return with_idat(s);
               },
               true},
        Damage{"an IDAT after the stream's end",
               [] {
                   return edited([](auto& c) { c.insert(c.begin() + 3, PngChunk{"IDAT", {0}}); });
               },
               true},
        Damage{"IDAT of length 0 only", [] { return with_idat({}); }, true}));

#ifndef _WIN32
// The bytes of address space the process holds now.
int64_t address_space() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return -1;
}
#endif

// A 32767 x 32767 claim (a block of 1 GiB) whose IDAT could not fill a thousandth of it is
// refused before the block is asked for: with the address space limited to 256 MiB more than
// the process holds, an allocation first would end in the allocation message instead.
TEST(PngPictures, AHugeClaimIsRefusedBeforeItsBlockIsAllocated) {
#ifdef _WIN32
    GTEST_SKIP() << "needs an address-space limit (RLIMIT_AS), which Windows does not have";
#else
    if (ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer reserves far more address space";
    const Bytes file =
        png_picture(png_ihdr(PICTURE_MAX_SIDE, PICTURE_MAX_SIDE, 8, 3), PLTE5, Bytes(400000, 0));
    ResourceUse use = measure_in_child([&] {
        const rlim_t limit = static_cast<rlim_t>(address_space() + 256 * MiB);
        const rlimit r{limit, limit};
        if (setrlimit(RLIMIT_AS, &r) != 0) fatal_error("setrlimit failed");
        decode_picture(file, sniff(file), "huge.map", 778).value_or_raise();
    });
    ASSERT_TRUE(use.finished);
    EXPECT_EQ(use.message, "PNG picture 'huge.map' is damaged");
#endif
}

// ---- The writer ----

// Pixels that change from one pixel to the next and reach every index.
Bytes varied_pixels(int width, int height) {
    Bytes p;
    for (int i = 0; i < width * height; ++i)
        p.push_back(static_cast<uint8_t>((i * 37 + i / 7) & 0xFF));
    return p;
}

Palette palette_of(const Bytes& bytes) {
    Palette p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

// The image data of `pixels` each way the writer may write it, as the system zlib makes it:
// filter none at level 3 and at level 7, filter Sub with the run-length strategy.
std::vector<Bytes> writer_streams(const Bytes& pixels, size_t width) {
    constexpr int RLE = 3;  // Z_RLE
    return {zlib_deflate(unfiltered_rows(pixels, width), 3),
            zlib_deflate(unfiltered_rows(pixels, width), 7),
            zlib_deflate(sub_filtered_rows(pixels, width), 3, 15, 8, RLE)};
}

TEST(PngWriter, WritesIhdrPlteOneIdatOfOneOfItsWaysAndIendWithTheirCrcs) {
    for (auto [w, h] : {std::pair{1, 1}, {37, 11}, {32767, 2}, {3, 700}}) {
        const Bytes pixels = varied_pixels(w, h);
        const Palette palette = palette_of(test_palette());
        Block file = encode_png(pixels, w, h, palette).value_or_raise();
        const Bytes bytes(file.data(), file.data() + file.size());
        ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), Bytes(PNG_SIGNATURE, PNG_SIGNATURE + 8));
        const std::vector<PngChunk> chunks = png_chunks(bytes);
        ASSERT_EQ(chunks.size(), 4u) << w << "x" << h;
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[0].data,
                  png_ihdr(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 3));
        EXPECT_EQ(chunks[1].type, "PLTE");
        EXPECT_EQ(chunks[1].data, test_palette());
        EXPECT_EQ(chunks[2].type, "IDAT");
        const std::vector<Bytes> ways = writer_streams(pixels, static_cast<size_t>(w));
        EXPECT_NE(std::find(ways.begin(), ways.end(), chunks[2].data), ways.end()) << w << "x" << h;
        EXPECT_EQ(chunks[3].type, "IEND");
        EXPECT_EQ(chunks[3].data, Bytes{});
        for (const PngChunk& c : chunks) EXPECT_TRUE(c.crc_matches) << c.type;
        EXPECT_EQ(png_file(chunks), bytes) << "nothing but the four chunks";

        Decoded d = decode(bytes);
        ASSERT_EQ(d.fatal, "");
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_EQ(d.pixels(), pixels);
        EXPECT_EQ(d.palette, palette);
    }
}

// The way is chosen per picture: level 7 for map-like pictures (long repeats), Sub differences
// coded as runs for pictures dithered between neighbouring palette entries, level 3 for those
// dithered over entries scattered through the palette (short matches everywhere); each the
// smallest of the three there.
TEST(PngWriter, ChoosesTheWayThatSuitsThePicture) {
    // Wide enough that zlib's window holds only a few rows, as in large maps.
    const int side = 1024;
    // Every row a dozen colours of its own that change every one to four pixels: neighbouring
    // entries, or the same entries scattered through the palette.
    Bytes dithered(static_cast<size_t>(side) * side), scattered(dithered.size());
    uint32_t x = 7;
    const auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 16; };
    std::array<uint8_t, 256> shuffled;
    for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = static_cast<uint8_t>(i);
    for (size_t i = shuffled.size() - 1; i > 0; --i)
        std::swap(shuffled[i], shuffled[next() % (i + 1)]);
    for (int y = 0; y < side; ++y) {
        const uint32_t base = next() % 200;
        for (int c = 0; c < side;) {
            const uint8_t colour = static_cast<uint8_t>(base + next() % 12);
            for (uint32_t run = 1 + next() % 4; run > 0 && c < side; --run, ++c) {
                const size_t at = static_cast<size_t>(y) * side + static_cast<size_t>(c);
                dithered[at] = colour;
                scattered[at] = shuffled[colour];
            }
        }
    }
    // A narrow picture whose rows come back every 256 rows, farther than its band of 62 rows
    // reaches but within the window: in a band alone every row is new, and its steps from pixel to
    // pixel look like runs, but the whole picture deflates to much less than runs make.
    const int narrow = 30, tall = 2000;
    Bytes recurring(static_cast<size_t>(narrow) * tall);
    for (size_t i = 0; i < recurring.size(); ++i)
        recurring[i] = static_cast<uint8_t>(i % narrow * 3 + i / narrow * 5);
    const struct {
        const char* label;
        Bytes pixels;
        int width, height;
        size_t way;  // in writer_streams
    } cases[] = {
        {"map-like", make_map_picture(side, side, 3).pixels, side, side, 1},
        {"dithered between neighbours", dithered, side, side, 2},
        {"dithered over scattered entries", scattered, side, side, 0},
        {"rows recurring beyond the band", recurring, narrow, tall, 1},
    };
    for (const auto& c : cases) {
        Block file =
            encode_png(c.pixels, c.width, c.height, palette_of(test_palette())).value_or_raise();
        const std::vector<PngChunk> chunks =
            png_chunks(Bytes(file.data(), file.data() + file.size()));
        ASSERT_EQ(chunks.size(), 4u) << c.label;
        const std::vector<Bytes> ways = writer_streams(c.pixels, static_cast<size_t>(c.width));
        EXPECT_EQ(chunks[2].data, ways[c.way]) << c.label;
        for (const Bytes& other : ways) EXPECT_LE(chunks[2].data.size(), other.size()) << c.label;
        EXPECT_EQ(decode(Bytes(file.data(), file.data() + file.size())).pixels(), c.pixels)
            << c.label;
    }
}

TEST(PngWriter, RefusesSizesAPngCannotHoldOrADecoderWouldRefuse) {
    const Palette palette{};
    const Bytes pixels(4, 0);
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {32768, 1}, {1, -4}, {2, 3}}) {
        try {
            encode_png(pixels, w, h, palette).value_or_raise();
            ADD_FAILURE() << w << "x" << h << " was written";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(),
                      format_string("PNG picture of width %d height %d cannot be written", w, h));
        }
    }
}

}  // namespace
}  // namespace vh::test
