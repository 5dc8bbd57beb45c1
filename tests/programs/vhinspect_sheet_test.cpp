// vhinspect's contact sheet: its thumbnails (the exact area average, nearest neighbour), the
// page (one scale or groups of one scale, scale bars, the palette grid, crisp pixels, escaping,
// failure cards), the files and lines of a run, which the number of workers must not change,
// thumbnails never larger than the PNGs they stand for, and a DIR that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/thumbnail.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/map_fixtures.h"
#include "support/png_colour_reader.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace vh::inspect {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Starts from a zeroed palette, so input shorter than the palette leaves the remaining entries
// black. The input must not be longer than the palette, because the copy is bounded only by the
// input's own length; the fixtures here use 768 bytes, three for each of 256 entries.
Palette palette_of(const Bytes& bytes) {
    Palette p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

// Returns the scaled pixels row by row, three bytes each, so the value for channel c of pixel (x,
// y) sits at 3 * (y * w + x) + c. The bytes are copied into a vector because the block is local to
// this function.
std::vector<uint8_t> scaled_rgb(const test::Picture& p, int w, int h) {
    const Block out = scale_down(p.pixels, p.width, p.height, palette_of(p.palette), w, h);
    return {out.bytes().begin(), out.bytes().end()};
}

// The area average straight from its definition: along each axis map pixel i covers
// [i * m, (i + 1) * m) and thumbnail pixel X covers [X * n, (X + 1) * n), in units of 1/(n m)
// of the side; each map pixel counts with the product of its two overlaps.
std::vector<uint8_t> area_average(const test::Picture& p, int tw, int th) {
    const auto overlap = [](int64_t i, int64_t m, int64_t x, int64_t n) {
        return std::max<int64_t>(0, std::min((i + 1) * m, (x + 1) * n) - std::max(i * m, x * n));
    };
    const int64_t w = p.width, h = p.height, total = w * h;
    std::vector<uint8_t> out;
    for (int64_t ty = 0; ty < th; ++ty)
        for (int64_t tx = 0; tx < tw; ++tx)
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                for (int64_t y = ty * h / th; y < std::min(h, (ty + 1) * h / th + 1); ++y)
                    for (int64_t x = tx * w / tw; x < std::min(w, (tx + 1) * w / tw + 1); ++x)
                        sum +=
                            uint64_t{
                                p.palette[3 * size_t{p.pixels[size_t(y * w + x)]} + size_t(c)]} *
                            uint64_t(overlap(x, tw, tx, w)) * uint64_t(overlap(y, th, ty, h));
                out.push_back(static_cast<uint8_t>((sum + uint64_t(total) / 2) / uint64_t(total)));
            }
    return out;
}

// Sizes already within 512 pass unchanged; otherwise the long side becomes 512 and the short side
// follows in proportion. For 300 x 4096 the width is 300 * 512 / 4096 = 37.5, which rounds up to
// 38. For 32767 x 1 the height would round to 0, so it is held at 1.
TEST(SheetThumbnail, SizeKeepsTheShapeWithALongSideOf512) {
    const struct {
        int w, h, tw, th;
    } cases[] = {{512, 512, 512, 512}, {40, 300, 40, 300}, {1024, 512, 512, 256},
                 {513, 3, 512, 3},     {4096, 40, 512, 5}, {600, 1, 512, 1},
                 {300, 4096, 38, 512}, {32767, 1, 512, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(thumbnail_size(c.w, c.h), std::make_pair(c.tw, c.th)) << c.w << " x " << c.h;
}

TEST(SheetThumbnail, AreaAverageOfThePaletteColoursExactlyAtEveryRatio) {
    // 3 x 2 to 2 x 1 by hand: each thumbnail pixel covers one and a half columns, so the middle
    // column counts half in each. Left: (0 + 90/2 + 90 + 1/2) / 3 = 45.17; right: (90/2 + 255
    // + 1/2 + 30) / 3 = 110.17; green only in the last pixel: 255 / 3 = 85.
    test::Picture p{3, 2, {0, 1, 2, 3, 4, 5}, Bytes(768, 0)};
    const uint8_t reds[] = {0, 90, 255, 90, 1, 30};
    for (int i = 0; i < 6; ++i) p.palette[size_t(3 * i)] = reds[i];
    p.palette[3 * 5 + 1] = 255;
    EXPECT_EQ(scaled_rgb(p, 2, 1), (std::vector<uint8_t>{45, 0, 0, 110, 85, 0}));
    // 2 x 2 blocks to one pixel: (0 + 0 + 0 + 2) / 4 = 0.5 rounds up.
    test::Picture q{2, 2, {0, 0, 0, 1}, Bytes(768, 0)};
    q.palette[3] = 2;
    EXPECT_EQ(scaled_rgb(q, 1, 1), (std::vector<uint8_t>{1, 0, 0}));

    // Whole and fractional ratios, one axis kept, one pixel wide, and ratios that make the
    // packed sums be unpacked every row (5000 pixels to one across).
    const struct {
        int w, h, tw, th;
    } cases[] = {{23, 17, 7, 5},    {700, 90, 512, 66}, {64, 64, 8, 8},  {300, 200, 300, 41},
                 {9, 1, 2, 1},      {1, 9, 1, 4},       {5000, 7, 1, 2}, {33, 1000, 2, 3},
                 {1024, 3, 512, 1}, {97, 89, 13, 89}};
    for (const auto& c : cases) {
        const test::Picture r = test::seeded_picture(c.w, c.h, c.w % 7);
        EXPECT_EQ(scaled_rgb(r, c.tw, c.th), area_average(r, c.tw, c.th))
            << c.w << " x " << c.h << " to " << c.tw << " x " << c.th;
    }
    // The largest sums: every pixel white stays white.
    test::Picture white{5000, 40, Bytes(5000 * 40, 9), Bytes(768, 255)};
    EXPECT_EQ(scaled_rgb(white, 3, 7), std::vector<uint8_t>(3 * 7 * 3, 255));
}

// The map a fuzz run found, whose thumbnail columns begin inside map pixels (the scaler once
// reached the previous column through an offset that wrapped): its thumbnail is exact.
TEST(SheetThumbnail, TheMapAFuzzRunFoundScalesExactly) {
    const Bytes bytes = test::fixture("fuzz/fuzz_inspect/scaler-previous-column");
    const MapPicture map = read_map_picture("x.vhm", bytes).value_or_raise();
    const test::Picture p{map.width, map.height, Bytes(map.pixels.begin(), map.pixels.end()),
                          Bytes(map.palette.begin(), map.palette.end())};
    for (const auto& [tw, th] : {thumbnail_size(p.width, p.height), std::pair{1, 1},
                                 std::pair{(p.width + 1) / 2, (p.height + 2) / 3}})
        EXPECT_EQ(scaled_rgb(p, tw, th), area_average(p, tw, th)) << tw << " x " << th;
}

TEST(SheetThumbnail, NearestNeighbourTakesThePixelUnderEachCentre) {
    // 5 x 3 to 2 x 2: centres at x = 1.25, 3.75 and y = 0.75, 2.25.
    const Bytes pixels = {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24};
    const Block out = sample_nearest(pixels, 5, 3, 2, 2);
    EXPECT_EQ(Bytes(out.bytes().begin(), out.bytes().end()), (Bytes{1, 3, 21, 23}));
    // Kept at its size, a map is itself.
    const test::Picture p = test::seeded_picture(37, 11, 2);
    const Block same = sample_nearest(p.pixels, 37, 11, 37, 11);
    EXPECT_EQ(Bytes(same.bytes().begin(), same.bytes().end()), p.pixels);
}

TEST(SheetThumbnail, SizesThatCannotBeScaledAreRefused) {
    const Bytes pixels(9000 * 2, 0);
    const Palette palette{};
    const struct {
        int w, h, tw, th;
        bool area_only;
    } cases[] = {{9000, 2, 0, 1, false},
                 {9000, 2, 9001, 1, false},
                 {9000, 2, 1, 3, false},
                 {4500, 2, 1, 1, false},  // pixels of another size
                 {9000, 2, 1, 1, true}};  // 9000 map pixels to one across: the sums overflow
    for (const auto& c : cases) {
        const std::string expected =
            format_string("map of %d x %d cannot be scaled to %d x %d", c.w, c.h, c.tw, c.th);
        try {
            (void)scale_down(pixels, c.w, c.h, palette, c.tw, c.th);
            ADD_FAILURE() << expected;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), expected);
        }
        if (c.area_only) continue;
        try {
            (void)sample_nearest(pixels, c.w, c.h, c.tw, c.th);
            ADD_FAILURE() << expected;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), expected);
        }
    }
}

SheetEntry map_entry(const std::string& file, int width, int height) {
    SheetEntry e;
    e.file = file;
    e.png = file + ".png";
    e.thumbnail = e.png;
    e.thumbnail_width = width;
    e.thumbnail_height = height;
    e.map_name = "Map";
    e.width = width;
    e.height = height;
    e.stored_size = 100;
    e.packed = true;
    return e;
}

SheetEntry failed_entry(const std::string& file) {
    SheetEntry e;
    e.file = file;
    e.failure = "map image '" + file + "' ends inside its HeadBlock";
    e.failure_words = "the file is cut short inside its header: 4 of at least 15 bytes";
    return e;
}

// The page's headings, and each card's img tag ("" for a failed card), in page order.
struct PageParts {
    std::vector<std::string> headings;
    std::vector<std::string> cards;
};

PageParts parts_of(const std::string& page) {
    PageParts parts;
    for (size_t at = page.find("<h2>"); at != std::string::npos; at = page.find("<h2>", at + 1))
        parts.headings.push_back(page.substr(at + 4, page.find("</h2>", at) - at - 4));
    for (size_t at = page.find("<figure"); at != std::string::npos;
         at = page.find("<figure", at + 1)) {
        const size_t end = page.find("</figure>", at);
        const size_t img = page.find("<img", at);
        parts.cards.push_back(img < end ? page.substr(img, page.find('>', img) + 1 - img) : "");
    }
    return parts;
}

TEST(SheetPage, OneScaleWhereEveryMapStaysVisibleElseGroupsOfOneScale) {
    const struct {
        const char* label;
        std::vector<std::pair<int, int>> sizes;  // 0 x 0: a failed file
        std::vector<std::string> headings;
        std::vector<std::string> shown;  // per card in page order: width height [crisp]
    } cases[] = {
        {"small maps enlarged alike",
         {{48, 40}, {128, 128}},
         {"Every map at scale 2:1 (each map pixel drawn 2 x 2)"},
         {"96 80 crisp", "256 256 crisp"}},
        {"a tall map sets the scale by its height",
         {{64, 1000}, {400, 300}},
         {"Every map at scale 1:4 (4 x 4 map pixels drawn as one)"},
         {"16 250", "100 75"}},
        {"a sliver stays visible beside a large map: one scale",
         {{300, 2000}, {512, 512}, {0, 0}},
         {"Every map at scale 1:8 (8 x 8 map pixels drawn as one)"},
         {"38 250", "64 64", ""}},
        {"small maps would be specks beside a huge one: groups, failures last",
         {{4096, 4096}, {48, 40}, {0, 0}, {1024, 768}, {100, 100}},
         {"Scale 1:16 (16 x 16 map pixels drawn as one): 2 maps",
          "Scale 2:1 (each map pixel drawn 2 x 2): 2 maps", "Not shown: 1 file"},
         {"256 256", "64 48", "96 80 crisp", "200 200 crisp", ""}},
        {"a map one pixel high is as visible as it can be",
         {{2000, 1}, {100, 100}},
         {"Every map at scale 1:8 (8 x 8 map pixels drawn as one)"},
         {"250 1", "13 13"}},
        {"the largest reduction",
         {{32767, 3}},
         {"Every map at scale 1:128 (128 x 128 map pixels drawn as one)"},
         {"256 1"}},
        {"only failures", {{0, 0}}, {"No map image could be shown"}, {""}},
    };
    for (const auto& c : cases) {
        std::vector<SheetEntry> entries;
        for (const auto& [w, h] : c.sizes)
            entries.push_back(w == 0 ? failed_entry("f.vhm") : map_entry("m.vhm", w, h));
        const PageParts parts = parts_of(sheet_html("maps", entries));
        EXPECT_EQ(parts.headings, c.headings) << c.label;
        ASSERT_EQ(parts.cards.size(), c.shown.size()) << c.label;
        for (size_t i = 0; i < parts.cards.size(); ++i) {
            std::istringstream want(c.shown[i]);
            std::string w, h, crisp;
            want >> w >> h >> crisp;
            if (w.empty()) {
                EXPECT_EQ(parts.cards[i], "") << c.label << ": card " << i;
                continue;
            }
            EXPECT_NE(parts.cards[i].find("width=\"" + w + "\" height=\"" + h + "\""),
                      std::string::npos)
                << c.label << ": " << parts.cards[i];
            EXPECT_EQ(parts.cards[i].find("class=\"crisp\"") != std::string::npos, crisp == "crisp")
                << c.label << ": " << parts.cards[i];
        }
    }
    EXPECT_NE(sheet_html("maps", {}).find("<p>No map images.</p>"), std::string::npos);
}

TEST(SheetPage, EachCardHasAScaleBarOfRoundMapPixels) {
    // The roundest count (1, 2 or 5 times a power of ten) at most 128 CSS pixels long.
    const struct {
        int side;  // a square map alone on the page
        const char* bar;
    } cases[] = {{8, "width:80px\"></i>10 map pixels"},
                 {100, "width:100px\"></i>50 map pixels"},
                 {256, "width:100px\"></i>100 map pixels"},
                 {4096, "width:125px\"></i>2000 map pixels"},
                 {32767, "width:78.125px\"></i>10000 map pixels"}};
    for (const auto& c : cases) {
        const std::string page = sheet_html("maps", {map_entry("m.vhm", c.side, c.side)});
        EXPECT_NE(page.find("</div><div class=\"bar\"><i style=\"" + std::string(c.bar) +
                            "</div><figcaption>"),
                  std::string::npos)
            << c.side << ": " << page.substr(page.find("<figure"), 400);
    }
}

TEST(SheetPage, CardsEscapeNamesShowTheirPaletteAsAGridAndFailuresInPlainWords) {
    SheetEntry map = map_entry("a<b>&\"c'.vhm", 600, 300);
    map.png = "a<b>&\"c'.vhm.png";
    map.thumbnail = "a<b>&\"c'.vhm.thumb.png";
    map.thumbnail_width = 512;
    map.thumbnail_height = 256;
    map.thumbnail_indexed = false;
    map.map_name = "<script>";
    map.packed = false;
    map.stored_size = 3850;
    map.palette[3 * 7] = 0xab;
    map.palette[3 * 7 + 2] = 0x01;
    map.used[7] = true;
    map.used[0] = true;
    map.used[255] = true;
    map.palette[3 * 255] = 0xff;
    map.palette[3 * 255 + 2] = 0xfc;
    SheetEntry failed = failed_entry("x&y.vhm");
    failed.failure = "map image 'x&y.vhm' ends inside <its> HeadBlock";
    const std::string page = sheet_html("<dir>", {map, failed});

    EXPECT_NE(page.find("<title>Map images of &lt;dir&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<figure class=\"card\" data-scale=\"1:4\"><div class=\"pic\"><a "
                        "href=\"a%3Cb%3E%26%22c%27.vhm.png\"><img "
                        "src=\"a%3Cb%3E%26%22c%27.vhm.thumb.png\" width=\"150\" height=\"75\" "
                        "alt=\"&lt;script&gt;\"></a></div>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<figcaption><b>a&lt;b&gt;&amp;&quot;c&#39;.vhm</b><br>&lt;script&gt;"
                        "<br>600 x 300 pixels, stored plain, 3850 bytes<br>scale 1:4, 3 palette "
                        "entries used<div class=\"palette\">"),
              std::string::npos)
        << page;
    // The grid: the column numbers, then each row's first entry and its 16 cells; the entries
    // used in their colours with their index, the others blank.
    const size_t grid = page.find("<div class=\"palette\">");
    const std::string cells = page.substr(grid, page.find("</div>", grid) - grid);
    std::string header = "<div class=\"palette\"><span>+</span>";
    for (int c = 0; c < 16; ++c) header += "<span>" + std::to_string(c) + "</span>";
    EXPECT_EQ(cells.substr(0, header.size()), header);
    EXPECT_NE(cells.find("<span>0</span><i style=\"background:#000000\" title=\"0 "
                         "#000000\"></i><i></i>"),
              std::string::npos);
    EXPECT_NE(cells.find("<i></i><i style=\"background:#ab0001\" title=\"7 "
                         "#ab0001\"></i><i></i>"),
              std::string::npos);
    EXPECT_NE(cells.find("<span>240</span>"), std::string::npos);
    size_t rows = 0, blank = 0;
    for (size_t at = cells.find("</span><i"); at != std::string::npos;
         at = cells.find("</span><i", at + 1))
        ++rows;
    for (size_t at = cells.find("<i></i>"); at != std::string::npos;
         at = cells.find("<i></i>", at + 1))
        ++blank;
    EXPECT_EQ(rows, 16u);
    EXPECT_EQ(blank, 253u);
    EXPECT_NE(cells.find("title=\"255 #ff00fc\"></i>"), std::string::npos) << cells;

    EXPECT_NE(page.find("<figure class=\"card failed\"><div class=\"pic\">not shown</div>"
                        "<figcaption><b>x&amp;y.vhm</b><br><span class=\"error\">the file is cut "
                        "short inside its header: 4 of at least 15 bytes</span><br><code>map image "
                        "&#39;x&amp;y.vhm&#39; ends inside &lt;its&gt; HeadBlock</code>"
                        "</figcaption></figure>\n"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
}

struct SheetRun {
    int status = -1;
    std::string out, err;
    std::map<std::string, Bytes> files;  // OUT's files by name
};

// Runs the command once and gathers all it left behind, so two runs can be compared field by
// field. The output directory is deleted at the end, so files of one run cannot show up in the
// next.
SheetRun sheet_run(const std::vector<std::string>& args, unsigned workers) {
    std::ostringstream out, err;
    SheetRun r;
    r.status = run_sheet(args, workers, out, err);
    r.out = out.str();
    r.err = err.str();
    // A run that fails early creates no directory, and iterating a missing one would throw; files
    // then stays empty.
    if (fs::is_directory("vhsheet"))
        for (const auto& e : fs::directory_iterator("vhsheet"))
            r.files[e.path().filename().string()] = test::read_file(e.path());
    fs::remove_all("vhsheet");
    return r;
}

// A map of 3 x 3 squares of two colours: as PNG a few rows repeated, but a thumbnail at a
// ratio that is no whole number blends the squares into a pattern that does not repeat, which
// deflates to more than the map itself.
test::Picture squares(int side) {
    test::Picture p{side, side, Bytes(static_cast<size_t>(side) * side), Bytes(768, 0)};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            p.pixels[static_cast<size_t>(y) * side + x] = static_cast<uint8_t>((x / 3 + y / 3) % 2);
    p.palette[3] = p.palette[4] = p.palette[5] = 255;
    return p;
}

// Pixels of 256 colours at random: a PNG of fewer of them is smaller in proportion.
test::Picture noise(int width, int height, uint32_t seed) {
    test::Picture p = test::seeded_picture(width, height, 0);
    for (uint8_t& v : p.pixels)
        v = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    return p;
}

TEST(SheetRun, ThumbnailsOnlyWhereTheySaveAQuarterTheSameWhateverTheWorkers) {
    test::TempDir dir;
    fs::create_directory("maps");
    // Small maps (their own thumbnails), maps up to twice the thumbnail's side (nearest
    // neighbour, indexed), larger ones (area average, RGB), each of noise (where a thumbnail
    // of fewer pixels is smaller) or of bands (where the map's PNG is about as small as any
    // thumbnail), and failures between them.
    const struct {
        const char* file;
        int w, h;
        bool noisy;
    } maps[] = {{"a.vhm", 700, 90, true},  {"b.vhm", 48, 40, false},  {"d.vhm", 30, 600, false},
                {"e.vhm", 513, 513, true}, {"f.vhm", 9, 9, true},     {"g.vhm", 1100, 2, false},
                {"h.vhm", 64, 64, false},  {"i.vhm", 2000, 300, true}};
    uint32_t seed = 0;
    for (const auto& m : maps) {
        const test::Picture p =
            m.noisy ? noise(m.w, m.h, seed) : test::seeded_picture(m.w, m.h, int(seed));
        ++seed;
        test::write_file(
            fs::path("maps") / m.file,
            test::map_image("Map", p.width, p.height, test::pack_container(test::gfx_image(p))));
    }
    const test::Picture checks = squares(1500);
    test::write_file("maps/j.vhm", test::map_image("Squares", 1500, 1500,
                                                   test::pack_container(test::gfx_image(checks))));
    test::write_file("maps/c.vhm", "HEAD");
    test::write_file("maps/ff.vhm", test::encode_pcx(test::seeded_picture(2, 2, 0)));

    const SheetRun one = sheet_run({"maps"}, 0);
    EXPECT_EQ(one.status, 1);
    // Paths are joined and printed with the system's separator.
#ifdef _WIN32
    const std::string sep = "\\";
#else
    const std::string sep = "/";
#endif
    EXPECT_EQ(one.err, "vhinspect: maps" + sep +
                           "c.vhm: map image 'c.vhm' ends inside its HeadBlock\n" +
                           "vhinspect: maps" + sep + "ff.vhm: 'maps" + sep +
                           "ff.vhm' is a map picture, not a map image\n");
    // The lines in name order, each map's PNG before its thumbnail; j.vhm has none.
    std::string expected;
    for (const char* name :
         {"a.vhm.png", "a.vhm.thumb.png", "b.vhm.png", "d.vhm.png", "e.vhm.png", "f.vhm.png",
          "g.vhm.png", "h.vhm.png", "i.vhm.png", "i.vhm.thumb.png", "j.vhm.png", "index.html"})
        expected += "created file 'vhsheet" + sep + std::string(name) + "', size " +
                    std::to_string(one.files.at(name).size()) + " bytes\n";
    EXPECT_EQ(one.out, expected);
    EXPECT_EQ(one.files.size(), 12u);

    // Every thumbnail is at most three quarters of its map's PNG.
    for (const auto& [name, bytes] : one.files) {
        const size_t at = name.find(".thumb.png");
        if (at != std::string::npos) {
            EXPECT_LE(4 * bytes.size(), 3 * one.files.at(name.substr(0, at) + ".png").size())
                << name;
        }
    }
    // Up to twice the thumbnail's side: the map's own indexes, nearest neighbour, and its
    // palette. Beyond: the area average.
    const test::Picture a = noise(700, 90, 0);
    const test::IndexedPng near = test::read_indexed_png(one.files.at("a.vhm.thumb.png"));
    ASSERT_TRUE(near.ok) << near.error;
    const Block sampled = sample_nearest(a.pixels, 700, 90, 512, 66);
    EXPECT_EQ(near.pixels, Bytes(sampled.bytes().begin(), sampled.bytes().end()));
    EXPECT_EQ(near.palette, a.palette);
    const test::Picture i = noise(2000, 300, 7);
    const test::ColourPng smooth = test::read_colour_png(one.files.at("i.vhm.thumb.png"));
    ASSERT_TRUE(smooth.ok) << smooth.error;
    EXPECT_EQ(smooth.width, 512);
    EXPECT_EQ(smooth.height, 77);
    EXPECT_TRUE(smooth.rgb == scaled_rgb(i, 512, 77));
    EXPECT_FALSE(test::read_indexed_png(one.files.at("i.vhm.thumb.png")).ok);

    const std::string page(one.files.at("index.html").begin(), one.files.at("index.html").end());
    EXPECT_NE(page.find("<a href=\"a.vhm.png\"><img src=\"a.vhm.thumb.png\""), std::string::npos);
    EXPECT_NE(page.find("<a href=\"b.vhm.png\"><img src=\"b.vhm.png\""), std::string::npos);
    // A thumbnail that would save less than a quarter of the map's PNG is not made (e: nearest
    // neighbour drops one row and column of 513; g, j: their thumbnails blend patterns the PNG
    // repeats): the card shows the PNG.
    for (const char* map : {"d", "e", "g", "j"})
        EXPECT_NE(page.find("<a href=\"" + std::string(map) + ".vhm.png\"><img src=\"" + map +
                            ".vhm.png\""),
                  std::string::npos)
            << map;
    EXPECT_NE(page.find("<b>c.vhm</b><br><span class=\"error\">the file is cut short inside its "
                        "header: 4 of at least 15 bytes</span><br><code>map image &#39;c.vhm&#39; "
                        "ends inside its HeadBlock</code>"),
              std::string::npos);
    EXPECT_NE(page.find("<b>ff.vhm</b><br><span class=\"error\">it is a PCX picture, not a map "
                        "image</span>"),
              std::string::npos);

    for (unsigned workers : {1u, 2u, 3u, 16u}) {
        const SheetRun many = sheet_run({"maps"}, workers);
        EXPECT_EQ(many.status, one.status) << workers;
        EXPECT_EQ(many.out, one.out) << workers;
        EXPECT_EQ(many.err, one.err) << workers;
        EXPECT_TRUE(many.files == one.files) << workers << " workers write other files";
    }
}

// Covers a missing path and a path that is a plain file, which get different messages. Both end
// with status 1 and print no created line.
TEST(SheetRun, ADirThatIsNotThereFailsAndWritesNothing) {
    test::TempDir dir;
    test::write_file("file.vhm", "HEAD");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {{{"nowhere"}, "vhinspect: nowhere: no such directory\n"},
                 {{"file.vhm", "-o", "out"}, "vhinspect: file.vhm: not a directory\n"}};
    for (const auto& c : cases) {
        const SheetRun r = sheet_run(c.args, 2);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists("vhsheet") || fs::exists("out"));
    }
}

}  // namespace
}  // namespace vh::inspect
