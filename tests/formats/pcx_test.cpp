// PCX decoding: the header checks, run-length rows as real writers store them, the palette
// after the image data or at the end of the file, and files cut off anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/decoded_picture.h"
#include "support/encoders/pictures.h"

namespace vh::test {
namespace {

// One small picture and the pixels it must decode to. Fields a case leaves out keep PcxHeader's
// defaults; the cases below count on those being one row and run-length encoding.
struct PcxCase {
    const char* what;
    PcxHeader header;
    Bytes data;
    Bytes pixels;  // expected, rows top to bottom
};

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the object's
// raw bytes.
void PrintTo(const PcxCase& c, std::ostream* os) { *os << c.what; }

class PcxDecode : public ::testing::TestWithParam<PcxCase> {};

// The fatal text is asserted first, since size and pixels mean nothing after a failed decode.
TEST_P(PcxDecode, DecodesRows) {
    const PcxCase& c = GetParam();
    Decoded d = decode(pcx_file(c.header, c.data));
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.width, c.header.width);
    EXPECT_EQ(d.height, c.header.height);
    EXPECT_EQ(d.pixels(), c.pixels);
    EXPECT_EQ(d.out, format_string("PCX picture 'pic.map' width %d height %d\n", c.header.width,
                                   c.header.height));
}

// A byte of 192 or more is a run: its low six bits are the count and the next byte is the colour,
// so 0xC3, 9 gives 9, 9, 9, and a single pixel of 200 has to be stored as 0xC1, 200. Runs stop at
// the row's end and the excess is lost, not carried over: with rows of 3, the bytes 1, 0xC5, 4
// give 1, 4, 4 and the next row starts at the byte 8. Where bytes per line exceeds the width, that
// larger length is where the cut falls.
INSTANTIATE_TEST_SUITE_P(
    Rows, PcxDecode,
    ::testing::Values(
        PcxCase{"encoding 0 takes bytes of 192 and more as pixels",
                {.width = 4, .encoding = 0},
                {192, 200, 255, 7},
                {192, 200, 255, 7}},
        PcxCase{"runs and single bytes",
                {.width = 5, .encoding = 1},
                {0xC3, 9, 4, 0xC1, 200},
                {9, 9, 9, 4, 200}},
        PcxCase{
            "any nonzero encoding is run-length", {.width = 2, .encoding = 7}, {0xC2, 3}, {3, 3}},
        PcxCase{"run byte 192 consumes its colour and writes nothing",
                {.width = 3},
                {0xC0, 77, 1, 0xC2, 2},
                {1, 2, 2}},
        PcxCase{"a run is cut at the end of its row",
                {.width = 3, .height = 2},
                {1, 0xC5, 4, 8, 9, 10},
                {1, 4, 4, 8, 9, 10}},
        PcxCase{"bytes per line beyond the width: padding decoded and dropped",
                {.width = 3, .height = 2, .bytes_per_line = 4},
                {1, 2, 3, 99, 0xC4, 6},
                {1, 2, 3, 6, 6, 6}},
        PcxCase{"a run over the padding is cut at the bytes-per-line row end",
                {.width = 1, .height = 2, .bytes_per_line = 2},
                {0xC9, 5, 0xC1, 6, 0xC1, 7},
                {5, 6}},
        PcxCase{"raw rows with padding",
                {.width = 2, .height = 2, .encoding = 0, .bytes_per_line = 3},
                {1, 2, 250, 3, 4, 251},
                {1, 2, 3, 4}},
        PcxCase{"bytes per line below the width means the width",
                {.width = 3, .height = 2, .bytes_per_line = 1},
                {1, 2, 3, 4, 5, 6},
                {1, 2, 3, 4, 5, 6}},
        PcxCase{
            "bytes per line 0 means the width", {.width = 2, .bytes_per_line = 0}, {1, 2}, {1, 2}},
        PcxCase{"size from Xmin..Xmax and Ymin..Ymax",
                {.width = 2, .height = 2, .xmin = 5, .ymin = 300},
                {1, 2, 3, 4},
                {1, 2, 3, 4}},
        PcxCase{"plane count 0 is taken as 1", {.width = 1, .planes = 0}, {8}, {8}}));

// One row layout for the generated pictures. The line is at least as long as the width in each
// case used, and the difference is padding that must not show up in the pixels.
struct WideRow {
    int width;
    int line;  // bytes per line
    // Passed to the encoder to mix in run bytes of 192, whose count is zero: the decoder must
    // consume their colour byte and write no pixel.
    bool no_ops;
};

void PrintTo(const WideRow& c, std::ostream* os) {
    *os << "width " << c.width << " line " << c.line << (c.no_ops ? " with 192 runs" : "");
}

class PcxWideRows : public ::testing::TestWithParam<WideRow> {};

// Long rows: stretches of single bytes, long and short runs, bytes of 192 and more, and row
// ends at every distance from the last run.
TEST_P(PcxWideRows, DecodesWhatWasEncoded) {
    const WideRow& c = GetParam();
    // With four rows, the shift by y in the zone formula takes each column through all four
    // patterns.
    const int height = 4;
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Zones are 23 pixels wide and move by one pattern per row, so rows of the same
            // picture end in different patterns.
            int zone = (x / 23 + y) % 4;
            // The cast keeps the low eight bits, so this zone also reaches run-byte values: x =
            // 101, y = 0 gives 707, stored as 195.
            uint8_t v = zone == 0   ? static_cast<uint8_t>(x * 7 + y)       // single bytes
                        : zone == 1 ? static_cast<uint8_t>(40 + y)          // a run
                        : zone == 2 ? static_cast<uint8_t>(192 + x % 3)     // run bytes alone
                                    : static_cast<uint8_t>((x / 2) % 180);  // pairs
            pixels.push_back(v);
        }
    // The encoder gets both width and line length, so it writes padded rows while the expected
    // pixels stay unpadded.
    Bytes data = pcx_rle(pixels, c.width, height, c.line, c.no_ops);
    Decoded d =
        decode(pcx_file({.width = c.width, .height = height, .bytes_per_line = c.line}, data));
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.pixels(), pixels);
    Bytes expected = test_palette();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), d.palette.begin()));
}

// Lines equal to the width have no padding. 333 in 400 leaves 67 padding bytes, more than a single
// run of at most 63 can cover.
INSTANTIATE_TEST_SUITE_P(Widths, PcxWideRows,
                         ::testing::Values(WideRow{64, 64, false}, WideRow{65, 66, true},
                                           WideRow{127, 128, false}, WideRow{200, 200, true},
                                           WideRow{333, 334, false}, WideRow{333, 400, true},
                                           WideRow{1000, 1000, true}));

// Which bytes are runs depends on every byte before: in a stretch of bytes of 192 and more each
// second one is a colour. Stretches of such pixels hundreds of bytes long, after 0 to 3 single
// bytes (so the stretch starts at either parity), with runs of such colours among them.
TEST(PcxRunBytes, LongStretchesOfRunBytesKeepTheirOrder) {
    const int width = 700;
    for (int lead = 0; lead < 4; ++lead) {
        Bytes pixels;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const bool single = x < lead || (x > 400 && x < 403);
                pixels.push_back(single ? static_cast<uint8_t>(x + y)
                                        : static_cast<uint8_t>(192 + (x / (1 + y % 3)) % 64));
            }
        const Bytes data = pcx_rle(pixels, width, 3, width);
        const Decoded d = decode(pcx_file({.width = width, .height = 3}, data));
        ASSERT_EQ(d.fatal, "") << lead;
        EXPECT_EQ(d.pixels(), pixels) << lead;
    }
}

// Three files with the same two pixels: the palette after a 12, after a 0, and after a 12 with
// extra bytes at the end of the file. All must give the same palette.
TEST(PcxPalette, IsTheBytesAfterTheMarkerThatFollowsTheData) {
    PcxHeader h{.width = 2, .height = 1};
    Bytes data = {0xC2, 1};
    Decoded with12 = decode(pcx_file(h, data, 12));
    Decoded with0 = decode(pcx_file(h, data, 0));
    // Bytes after the palette move the file's last 768 bytes, not the palette.
    Bytes longer = pcx_file(h, data, 12);
    // The palette now ends 100 bytes before the end of the file, so a decoder that just took the
    // last 768 bytes would read a shifted one.
    longer.insert(longer.end(), 100, 0xEE);
    Decoded appended = decode(longer);

    Bytes expected = test_palette();
    // Pointers, because an initializer list of the results themselves would need copies of them.
    for (const Decoded* d : {&with12, &with0, &appended}) {
        ASSERT_EQ(d->fatal, "");
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), d->palette.begin()));
    }
}

// Where the palette is when the byte after the image data is not its marker, and which rule
// wins where two could apply.
TEST(PcxPalette, FoundByTheMarkerAfterTheDataOrAtTheEndOfTheFile) {
    const Bytes p = test_palette();
    // A second palette, so that a decoder reading from the wrong place cannot match by chance.
    Bytes q = test_palette();
    for (uint8_t& b : q) b ^= 0xFF;  // differs from p at every byte
    // Joins byte strings. In the calls, {12} is one byte of value 12, while Bytes(20, 0) is twenty
    // zero bytes.
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // 1000 raw pixels whose byte 732 is 12: with 501 bytes after the data, it stands 769 bytes
    // before the end of the file.
    Bytes long_data(1000, 7);
    // From this byte to the end of the data are 268 bytes; the marker and 500 bytes after it add
    // 501, which makes 769.
    long_data[732] = 12;
    struct Case {
        const char* what;
        PcxHeader header;
        Bytes data;
        Bytes after;  // everything after the image data
        // Left empty in the cases that must fail.
        Bytes palette;
        // Empty when the file must decode.
        const char* fatal;
    };
    const char* short_palette = "PCX picture 'pic.map' ends before its palette";
    // The order of the rules: a 12 right after the image data wins; else a 12 standing 769 bytes
    // before the end of the file; else the byte after the data is skipped and the palette starts
    // behind it. In the case with 12 in neither place, 869 bytes follow the data, so the byte 769
    // from the end is p[99], inside the palette.
    for (const Case& c : {
             Case{"20 zero bytes before the marker",
                  {.width = 4},
                  {0xC4, 5},
                  cat({Bytes(20, 0), {12}, p}),
                  p,
                  ""},
             Case{"a stray run before the marker",
                  {.width = 4},
                  {0xC4, 5},
                  cat({{0xC5, 0x00}, {12}, p}),
                  p,
                  ""},
             Case{"12 in both places: the one after the data wins",
                  {.width = 4},
                  {0xC4, 5},
                  cat({{12}, p, {12}, q}),
                  p,
                  ""},
             Case{"12 in neither place: the byte after the data is skipped",
                  {.width = 4},
                  {0xC4, 5},
                  cat({{0}, p, Bytes(100, 0xEE)}),
                  p,
                  ""},
             Case{"12 after the data wins even when its palette is cut short",
                  {.width = 1000, .encoding = 0},
                  long_data,
                  cat({{12}, Bytes(500, 3)}),
                  {},
                  short_palette},
             Case{"the end's marker may stand in the image data, 769 bytes after the header",
                  {.width = 1, .encoding = 0},
                  {12},
                  cat({{0}, Bytes(q.begin(), q.end() - 1)}),
                  cat({{0}, Bytes(q.begin(), q.end() - 1)}),
                  ""},
             Case{"768 bytes after the header are too few for the end's marker",
                  {.width = 1, .encoding = 0},
                  {12},
                  cat({{0}, Bytes(q.begin(), q.end() - 2)}),
                  {},
                  short_palette},
         }) {
        // pcx_file adds a marker and palette of its own, so the file is cut back to its 128-byte
        // header and image data before the case's own tail goes on.
        Bytes file = pcx_file(c.header, c.data);
        file.resize(128 + c.data.size());
        file.insert(file.end(), c.after.begin(), c.after.end());
        Decoded d = decode(file);
        EXPECT_EQ(d.fatal, c.fatal) << c.what;
        // The size line is expected in failing cases too: it is printed before the missing palette
        // ends the decoding.
        EXPECT_EQ(d.out, format_string("PCX picture 'pic.map' width %d height 1\n", c.header.width))
            << c.what;
        if (*c.fatal == '\0') {
            EXPECT_TRUE(std::equal(c.palette.begin(), c.palette.end(), d.palette.begin()))
                << c.what;
        }
    }
}

// Each file must be refused with the same message and before the size line is printed.
TEST(PcxHeaderCheck, RejectsWhatIsNot256ColourPcx) {
    PcxHeader good{.width = 2, .height = 2};
    Bytes data = {1, 2, 3, 4};
    struct Bad {
        const char* what;
        Bytes file;
    };
    Bytes good_file = pcx_file(good, data);
    // Changes one thing in a copy of the good header, so that each case has a single reason to be
    // refused.
    auto with = [&](auto change) {
        PcxHeader h = good;
        change(h);
        return pcx_file(h, data);
    };
    std::vector<Bad> cases = {
        {"version 3", with([](PcxHeader& h) { h.version = 3; })},
        {"version 0", with([](PcxHeader& h) { h.version = 0; })},
        {"manufacturer 0", with([](PcxHeader& h) { h.manufacturer = 0; })},
        {"4 bits per pixel", with([](PcxHeader& h) { h.bits = 4; })},
        {"3 planes (24-bit)", with([](PcxHeader& h) { h.planes = 3; })},
        {"4 planes (16 colours)", with([](PcxHeader& h) { h.planes = 4; })},
        {"width 32768", with([](PcxHeader& h) { h.width = 32768; })},
        {"height 32768", with([](PcxHeader& h) { h.height = 32768; })},
        {"Xmin above Xmax", with([](PcxHeader& h) {
             // Xmax is stored as Xmin + width - 1, here 10 - 3 - 1 = 6, which lies below Xmin.
             h.xmin = 10;
             h.width = -3;
         })},
        // 1 - 65535 + 1 would be 3 in 16-bit arithmetic: no wrap-around makes it a picture.
        {"Ymin above Ymax", with([](PcxHeader& h) {
             // Ymax becomes 65535 - 65533 - 1 = 1. Both values fit 16 bits, so only the order of
             // the two is wrong.
             h.ymin = 65535;
             h.height = -65533;
         })},
        {"good header cut at 127 bytes", Bytes(good_file.begin(), good_file.begin() + 127)},
        {"empty file", Bytes{}},
    };
    for (const Bad& c : cases) {
        Decoded d = decode(c.file);
        EXPECT_EQ(d.fatal, "corrupt or not 256 color PCX picture") << c.what;
        EXPECT_EQ(d.out, "") << c.what;
    }
}

TEST(PcxCutOff, EndsWithAMessageWhereverTheFileEnds) {
    PcxHeader h{.width = 4, .height = 2};
    Bytes data = {0xC4, 1, 2, 3, 0xC2, 4};
    Bytes whole = pcx_file(h, data);
    struct Cut {
        size_t size;
        const char* message;
    };
    const char* image = "PCX picture 'pic.map' ends inside its image data";
    const char* palette = "PCX picture 'pic.map' ends before its palette";
    for (Cut c : {Cut{128, image}, Cut{129, image}, Cut{132, image}, Cut{133, image},
                  Cut{134, palette}, Cut{135, palette}, Cut{134 + 768, palette}}) {
        Decoded d = decode(Bytes(whole.begin(), whole.begin() + static_cast<long>(c.size)));
        EXPECT_EQ(d.fatal, c.message) << c.size;
        EXPECT_EQ(d.out, "PCX picture 'pic.map' width 4 height 2\n") << c.size;
    }
    // A wide row whose data ends in a run byte.
    Bytes wide = pcx_file({.width = 100}, {1, 2, 3, 4, 5, 6, 7, 0xC5});
    wide.resize(128 + 8);
    EXPECT_EQ(decode(wide).fatal, image);
    // Wide rows cut after any number of their data bytes: wherever the data ends, in a run or
    // among single bytes, in the first row or the last.
    Bytes pixels;
    for (int i = 0; i < 3 * 300; ++i) pixels.push_back(static_cast<uint8_t>(i % 7 < 3 ? i : 200));
    const Bytes rows = pcx_rle(pixels, 300, 3, 300);
    for (size_t size = 0; size < rows.size(); ++size) {
        const Bytes cut(rows.begin(), rows.begin() + static_cast<long>(size));
        Bytes file = pcx_file({.width = 300, .height = 3}, cut);
        file.resize(128 + size);
        EXPECT_EQ(decode(file).fatal, image) << size;
    }
    // Raw rows: a row that is not all there.
    Bytes raw = pcx_file({.width = 3, .height = 2, .encoding = 0}, {1, 2, 3, 4, 5});
    raw.resize(128 + 5);
    EXPECT_EQ(decode(raw).fatal, image);
}

TEST(PcxCutOff, HugeClaimWithLittleDataFailsFast) {
    // 32767 x 32767 pixels claimed, a few hundred bytes of runs given: the size check fails
    // before the gigabyte block is taken.
    Bytes data;
    // 300 runs of 63 make 18900 pixels, less than one row of 32767.
    for (int i = 0; i < 300; ++i) data.insert(data.end(), {0xFF, 1});
    // The same 600 bytes serve as raw pixels and as runs, so the size check is tried for both
    // encodings.
    for (uint8_t encoding : {0, 1}) {
        auto start = std::chrono::steady_clock::now();
        Decoded d = decode(pcx_file({.width = 32767, .height = 32767, .encoding = encoding}, data));
        auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(d.fatal, "PCX picture 'pic.map' ends inside its image data");
        EXPECT_EQ(d.out, "PCX picture 'pic.map' width 32767 height 32767\n");
        // A generous limit, meant to catch a decoder that works through rows that are not there.
        EXPECT_LT(seconds, 2.0);
    }
}

// The reserve is a stretch of zero bytes in front of the pixels, in the same block.
TEST(PcxBlock, Is640x480WithReserve778) {
    // Each row: eleven runs of 63 copies of colour 1, cut at 640.
    Bytes data;
    // Ten runs give 630 pixels; the eleventh adds 10 and its other 53 are dropped, so each row
    // starts with a fresh run byte.
    for (int y = 0; y < 480; ++y)
        for (int i = 0; i < 11; ++i) data.insert(data.end(), {0xFF, 1});
    Decoded d = decode(pcx_file({.width = 640, .height = 480}, data), "big.map", 778);
    ASSERT_EQ(d.fatal, "");
    EXPECT_EQ(d.out, "PCX picture 'big.map' width 640 height 480\n");
    // 640 * 480 = 307200 pixels plus the 778 reserved bytes.
    ASSERT_EQ(d.block.size(), 307978);
    EXPECT_TRUE(
        std::all_of(d.block.data(), d.block.data() + 778, [](uint8_t b) { return b == 0; }));
    // Pixels must start right at offset 778 and fill the block to its last byte.
    EXPECT_TRUE(std::all_of(d.block.data() + 778, d.block.data() + d.block.size(),
                            [](uint8_t b) { return b == 1; }));
}

// The %s in the name must come out as plain text; if the name were used as part of a format
// string, it would be read as a conversion.
TEST(PcxMessage, NameIsPrintedAsGivenEvenWithPercent) {
    Decoded d = decode(pcx_file({.width = 1}, {5}), "100%s done.map");
    EXPECT_EQ(d.out, "PCX picture '100%s done.map' width 1 height 1\n");
}

}  // namespace
}  // namespace vh::test
