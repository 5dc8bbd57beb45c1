// vhinspect's contact sheet: the area average of its thumbnails, the page's cards (scale,
// escaping, swatches, failures), the files and lines of a run, which the number of workers
// must not change, and a DIR that is not there.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/thumbnail.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/map_fixtures.h"
#include "support/png_colour_reader.h"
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

TEST(SheetThumbnail, AreaAverageOfThePaletteColours) {
    // 3 x 2 to 2 x 1: each thumbnail pixel covers one and a half columns, so the middle column
    // counts half in each; the red channel (entries 0, 90 and 255, rows 0 and 90) gives
    // (0 + 45 + 0 + 45 + ... ) exactly as below, rounded half up.
    test::Picture p{3, 2, {0, 1, 2, 3, 4, 5}, Bytes(768, 0)};
    // Pixel i uses palette entry i, so these are also the pixels' reds in row order: 0, 90, 255
    // above and 90, 1, 30 below.
    const uint8_t reds[] = {0, 90, 255, 90, 1, 30};
    for (int i = 0; i < 6; ++i) p.palette[size_t(3 * i)] = reds[i];
    p.palette[3 * 5 + 1] = 255;  // green only in the last pixel: 255 x 1 / 3 of one half
    // Left: (0 + 90/2 + 90 + 1/2) / 3 = 45.17; right: (90/2 + 255 + 1/2 + 30) / 3 = 110.17;
    // green right: 255 / 3 = 85.
    EXPECT_EQ(scaled_rgb(p, 2, 1), (std::vector<uint8_t>{45, 0, 0, 110, 85, 0}));
    // 2 x 2 blocks to one pixel: (0 + 0 + 0 + 2) / 4 = 0.5 rounds up.
    test::Picture q{2, 2, {0, 0, 0, 1}, Bytes(768, 0)};
    // Byte 3 is the red of entry 1, the colour of the last pixel alone.
    q.palette[3] = 2;
    EXPECT_EQ(scaled_rgb(q, 1, 1), (std::vector<uint8_t>{1, 0, 0}));

    // Against the fractions computed directly, at sizes that share no factor.
    const test::Picture r = test::seeded_picture(23, 17, 3);
    // A thumbnail pixel covers 23 / 7 = 3.29 columns and 17 / 5 = 3.4 rows, so its edges cut
    // through source pixels and fractional weights are needed in both directions.
    const int tw = 7, th = 5;
    const std::vector<uint8_t> got = scaled_rgb(r, tw, th);
    const double sx = 23.0 / tw, sy = 17.0 / th;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int y = 0; y < 17; ++y)
                    for (int x = 0; x < 23; ++x) {
                        // Width of source column x that lies inside thumbnail column tx. For tx =
                        // 0, which spans 0 to 3.29, column 3 gives 0.29, while column 4 gives a
                        // negative difference that the outer max turns into 0.
                        const double ox = std::max(
                            0.0, std::min(x + 1.0, (tx + 1) * sx) - std::max(double(x), tx * sx));
                        const double oy = std::max(
                            0.0, std::min(y + 1.0, (ty + 1) * sy) - std::max(double(y), ty * sy));
                        // The average is taken over colours, not palette indices: each pixel is
                        // looked up first and then weighted by its covered area.
                        sum += ox * oy * r.palette[3 * size_t(r.pixels[size_t(y * 23 + x)]) + c];
                    }
                // The weights of one thumbnail pixel add up to its whole area, sx * sy, so
                // dividing by that gives the mean.
                const double mean = sum / (sx * sy);
                // Rounding to a whole byte may move the value by up to a half; the 1e-9 absorbs
                // floating point error in the mean computed here.
                EXPECT_LE(std::abs(got[size_t(3 * (ty * tw + tx) + c)] - mean), 0.5 + 1e-9)
                    << tx << "," << ty << " channel " << c;
            }
}

// A successful entry whose card shows the full PNG itself, with no separate thumbnail. The palette
// and the used flags keep their defaults; tests that check swatches set them afterwards.
SheetEntry map_entry(const std::string& file, int width, int height) {
    SheetEntry e;
    e.file = file;
    e.png = file + ".png";
    e.thumbnail = e.png;
    e.map_name = "Map";
    e.width = width;
    e.height = height;
    e.stored_size = 100;
    e.packed = true;
    return e;
}

// The img tag of each card, in order ("" for a failed one).
std::vector<std::string> images(const std::string& page) {
    std::vector<std::string> out;
    for (size_t at = page.find("<figure"); at != std::string::npos;
         at = page.find("<figure", at + 1)) {
        const size_t end = page.find("</figure>", at);
        // A failed card has no img, so this search runs on into a later card or finds nothing.
        // Either result is not below end, which is how the next line tells the card has no image.
        const size_t img = page.find("<img", at);
        out.push_back(img < end ? page.substr(img, page.find('>', img) + 1 - img) : "");
    }
    return out;
}

// Expected sizes follow from the scale: 64 x 1000 at 1:4 is 16 x 250, since 1:2 would make it 500
// high. A side never shrinks to nothing: 32767 x 3 at 1:128 is 256 x 1. Enlargement stops at 8:1,
// so 8 x 8 is shown at 64 x 64 although more would fit.
TEST(SheetPage, MapsShareAScaleWhereTheyFitAndOnlyEnlargedOnesArePixelated) {
    const struct {
        std::vector<std::pair<int, int>> sizes;
        std::vector<std::string> shown;  // width x height, scale, pixelated
    } cases[] = {
        // 48 x 40 beside 128 x 128: both at 2:1, the small one stays smaller.
        {{{48, 40}, {128, 128}}, {"96 80 2:1 p", "256 256 2:1 p"}},
        // A tall map sets the scale by its height.
        {{{64, 1000}, {400, 300}}, {"16 250 1:4", "100 75 1:4"}},
        // Beside a huge map small ones would be specks: they share a larger scale.
        {{{4096, 4096}, {48, 40}, {128, 128}, {1024, 768}, {200, 100}},
         {"256 256 1:16", "192 160 4:1 p", "128 128 1:1", "64 48 1:16", "200 100 1:1"}},
        {{{4096, 4096}, {1000, 64}, {700, 300}, {48, 40}, {128, 128}},
         {"256 256 1:16", "250 16 1:4", "175 75 1:4", "96 80 2:1 p", "256 256 2:1 p"}},
        {{{8, 8}}, {"64 64 8:1 p"}},
        {{{256, 1}}, {"256 1 1:1"}},
        {{{32767, 3}}, {"256 1 1:128"}},
    };
    for (const auto& c : cases) {
        std::vector<SheetEntry> entries;
        // The entries all share one name, so cards are matched to expectations by position, which
        // also checks that the page keeps the order of its entries.
        for (const auto& [w, h] : c.sizes) entries.push_back(map_entry("m.vhm", w, h));
        const std::string page = sheet_html("maps", entries);
        const std::vector<std::string> tags = images(page);
        // Stops the test on a wrong count, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(tags.size(), c.shown.size());
        size_t scale_at = 0;
        for (size_t i = 0; i < tags.size(); ++i) {
            std::istringstream want(c.shown[i]);
            std::string w, h, scale, pixelated;
            // Without a trailing p the last extraction fails and leaves the string empty, so the
            // card is expected not to be enlarged.
            want >> w >> h >> scale >> pixelated;
            EXPECT_NE(tags[i].find("width=\"" + w + "\" height=\"" + h + "\""), std::string::npos)
                << tags[i] << " for " << c.shown[i];
            EXPECT_EQ(tags[i].find("class=\"enlarged\"") != std::string::npos, pixelated == "p")
                << tags[i];
            // Each search starts after the previous hit, so the scales are read card by card. The
            // text searched for is 10 characters long, hence the offset in the next check.
            scale_at = page.find("<br>scale ", scale_at + 1);
            // The comma is compared too; without it an expected 1:1 would also accept 1:16.
            EXPECT_EQ(page.substr(scale_at + 10, scale.size() + 1), scale + ",");
        }
    }
}

TEST(SheetPage, CardsEscapeNamesShowSwatchesAndFailures) {
    // The name holds all five characters that need escaping in HTML. Links must percent-encode
    // them, so < becomes %3C there but &lt; in text.
    SheetEntry map = map_entry("a<b>&\"c'.vhm", 600, 300);
    map.png = "a<b>&\"c'.vhm.png";
    map.thumbnail = "a<b>&\"c'.vhm.thumb.png";
    map.map_name = "<script>";
    map.packed = false;
    map.stored_size = 3850;
    // Entry 7 begins at byte 21; with its green left at 0 the colour is #ab0001.
    map.palette[3 * 7] = 0xab;
    map.palette[3 * 7 + 2] = 0x01;
    map.used[7] = true;
    // Set after entry 7 but expected first, as swatches follow palette order. An entry counts
    // because it is used, even when it is plain black.
    map.used[0] = true;
    SheetEntry failed;
    failed.file = "x&y.vhm";
    failed.failure = "map image 'x&y.vhm' ends inside <its> HeadBlock";
    const std::string page = sheet_html("<dir>", {map, failed});

    EXPECT_NE(page.find("<title>Map images of &lt;dir&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<figure class=\"card\"><div class=\"pic\"><a href=\"a%3Cb%3E%26%22c%27."
                        "vhm.png\"><img src=\"a%3Cb%3E%26%22c%27.vhm.thumb.png\" width=\"150\" "
                        "height=\"75\" alt=\"&lt;script&gt;"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<figcaption><b>a&lt;b&gt;&amp;&quot;c&#39;.vhm</b><br>&lt;script&gt;"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<br>600 x 300, stored plain, 3850 bytes<br>scale 1:4, 2 palette entries "
                        "used<div class=\"swatches\"><i style=\"background:#000000\" title=\"0 "
                        "#000000\"></i><i style=\"background:#ab0001\" title=\"7 "
                        "#ab0001\"></i></div></figcaption></figure>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<figure class=\"card failed\"><div class=\"pic\">not shown</div>"
                        "<figcaption><b>x&amp;y.vhm</b><br><span class=\"error\">map image "
                        "&#39;x&amp;y.vhm&#39; ends inside &lt;its&gt; HeadBlock</span>"
                        "</figcaption></figure>\n"),
              std::string::npos)
        << page;
    // The map name would put this tag in the page if it were written raw anywhere. The two checks
    // after it show that the page refers to nothing by web address or style sheet url.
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

TEST(SheetRun, ThumbnailsBesideThePngsTheSameWhateverTheWorkers) {
    test::TempDir dir;
    fs::create_directory("maps");
    // Maps that need thumbnails (wide, tall) and small ones, and failures between them.
    const struct {
        const char* file;
        int w, h;
    } maps[] = {{"a.vhm", 700, 90}, {"b.vhm", 48, 40}, {"d.vhm", 30, 600}, {"e.vhm", 513, 513},
                {"f.vhm", 9, 9},    {"g.vhm", 520, 2}, {"h.vhm", 64, 64}};
    // Counts up in table order, so a.vhm has seed 0. The thumbnail check further down rebuilds the
    // same picture from that seed.
    int seed = 0;
    for (const auto& m : maps) {
        const test::Picture p = test::seeded_picture(m.w, m.h, seed++);
        test::write_file(
            fs::path("maps") / m.file,
            test::map_image("Map", p.width, p.height, test::pack_container(test::gfx_image(p))));
    }
    // Four bytes are too few for a map, and the name sorts between b and d, so a failure falls
    // among the successes.
    test::write_file("maps/c.vhm", "HEAD");
    // A PCX picture under a map's extension: it has to be recognised by its content.
    test::write_file("maps/ff.vhm", test::encode_pcx(test::seeded_picture(2, 2, 0)));

    const SheetRun one = sheet_run({"maps"}, 0);
    // Two failures make the status 1, yet the other seven maps and the page are still written, as
    // the checks below show.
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
    // The lines in name order, each map's PNG before its thumbnail.
    std::string expected;
    // Only maps with a side over 512 get a thumbnail: a, d, e and g. Seven PNGs, four thumbnails
    // and the page make the 12 files counted below.
    for (const char* name : {"a.vhm.png", "a.vhm.thumb.png", "b.vhm.png", "d.vhm.png",
                             "d.vhm.thumb.png", "e.vhm.png", "e.vhm.thumb.png", "f.vhm.png",
                             "g.vhm.png", "g.vhm.thumb.png", "h.vhm.png", "index.html"})
        expected += "created file 'vhsheet" + sep + std::string(name) + "', size " +
                    std::to_string(one.files.at(name).size()) + " bytes\n";
    EXPECT_EQ(one.out, expected);
    EXPECT_EQ(one.files.size(), 12u);

    // A thumbnail is its map's area average, at the thumbnail's size.
    const test::Picture a = test::seeded_picture(700, 90, 0);
    const test::ColourPng thumb = test::read_colour_png(one.files.at("a.vhm.thumb.png"));
    ASSERT_TRUE(thumb.ok) << thumb.error;
    EXPECT_EQ(thumb.width, 512);
    // 90 * 512 / 700 = 65.8, rounded to 66.
    EXPECT_EQ(thumb.height, 66);
    EXPECT_TRUE(thumb.rgb == scaled_rgb(a, 512, 66));
    const std::string page(one.files.at("index.html").begin(), one.files.at("index.html").end());
    EXPECT_NE(page.find("<a href=\"a.vhm.png\"><img src=\"a.vhm.thumb.png\""), std::string::npos);
    // At 48 x 40 this map needs no thumbnail, so the card shows the very PNG it links to.
    EXPECT_NE(page.find("<a href=\"b.vhm.png\"><img src=\"b.vhm.png\""), std::string::npos);
    EXPECT_NE(page.find("<b>c.vhm</b><br><span class=\"error\">map image &#39;c.vhm&#39; ends"),
              std::string::npos);

    // The counts run from a single worker to more than the nine inputs. Lines and errors are
    // compared as whole texts, so their order may not depend on which worker finishes first.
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
