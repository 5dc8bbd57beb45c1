// sheet_screenshot_check: checks a browser's screenshot of a vhinspect contact sheet, and of a
// diff picture drawn small, for scripts/check-sheet.sh; and writes the maps those are made of.
//
//   sheet_screenshot_check SHEET_DIR SCREENSHOT.png [MAP_DIR]
//   sheet_screenshot_check --diff DIFF.png SCREENSHOT.png WIDTH
//   sheet_screenshot_check --write-maps mixed|near|diff DIR
//
// A sheet: SHEET_DIR holds index.html and the PNGs it shows; the screenshot is of index.html at
// a device scale of 1, tall enough to hold every card. The cards' picture boxes are found by
// their border (1 px of #8a8a8a around 256 x 256), in reading order, and must be as many as the
// page has cards. In every card that shows a map:
//   - the picture the page gives (its thumbnail, drawn centred in the box at the width and
//     height of its img tag) must be there: each of a grid of samples within the range of the
//     thumbnail's colours around the same place (a broken image shows the box's grey, the
//     browser's icon or its alt text instead), the drawn area's mean colour the thumbnail's,
//     and the box's grey around it where the box is larger;
//   - its scale bar (a dark bar under the box) as long as its count of map pixels at the
//     card's scale, that count 1, 2 or 5 times a power of ten, the bar 51 to 128 pixels long;
//   - its palette grid (framed in #6b6b6b, 16 rows of 16 cells of 11 pixels under a row of
//     column numbers, beside a column of row numbers): every number cell printed (dark
//     pixels), every entry the page lists as used filled with its colour, every other cell
//     white with a grey dot.
// With MAP_DIR, the map images the sheet was made of, each card is also checked against its map
// as read by the library: the drawn mean colour must be the map's own (an area average keeps the
// mean); where the img is drawn crisp (enlarged, or an indexed picture reduced at most by half)
// every sample must be one of the palette colours its pixels use; the img's size must be the
// map's at the card's scale; the entries the grid marks must be the ones the pixels use; a
// thumbnail must be at most three quarters of the map's PNG, and indexed with the map's
// palette where the map is at most 1024 pixels a side. And the page must draw every map at one
// scale (the largest at which every map fits its box) where that keeps each visible (each side
// at least 8 pixels, or as long as its own largest fitting scale draws it), else in groups of
// one scale each, the first at that scale, each map visible at its group's.
//
// A diff: the screenshot shows DIFF.png (written by `vhinspect diff --png`) scaled smoothly to
// WIDTH pixels at the top left corner. The frame the picture draws around the differing pixels
// (palette entry 254, blue) must be visible there: blue pixels along most of the frame's
// outline where it lands on the screen, and nowhere else.
//
// --write-maps writes the maps the script makes sheets and a diff of: "mixed" (maps of very
// different sizes, so that the sheet groups them; thumbnails of both kinds; one drawn a pixel
// wide; two files that fail), "near" (maps up to 1024 pixels, all at one scale, one drawn crisp
// from its nearest-neighbour thumbnail, one whose file and map names need escapes), "diff" (a.vhm and b.vhm, the same map of 2048 x 1024 with one pixel changed).
//
// Prints a line per card or check; exit status 0 when everything passes, 1 otherwise, 2 for a
// wrong command line or unreadable files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/vhinspect/command_support.h"
#include "programs/vhinspect/commands.h"
#include "support/encoders/containers.h"
#include "support/encoders/map_image.h"
#include "support/encoders/map_picture.h"
#include "support/encoders/pictures.h"
#include "support/png_colour_reader.h"
#include "support/png_reader.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using vh::test::Bytes;
using vh::test::ColourPng;

constexpr int BOX = 258;  // the picture box with its border
constexpr int INSIDE = 256;
constexpr uint8_t BORDER = 0x8a;
constexpr uint8_t BOX_GREY = 0xd4;
constexpr int SAMPLES = 6;        // a SAMPLES x SAMPLES grid per picture
constexpr int SAMPLE_SLACK = 12;  // beyond the range of the thumbnail's colours nearby
constexpr int MEAN_SLACK = 12;    // between the mean colours
constexpr int BAR_DARK = 0x40;    // the scale bar is #1a1a1a
constexpr int BAR_SEARCH = 24;    // rows under the box where the bar lies
// The palette grid as the page lays it out.
constexpr uint8_t GRID_FRAME = 0x6b;
constexpr int GRID_LABEL = 20;  // the column of row numbers
constexpr int GRID_CELL = 11;
constexpr int GRID_WIDTH = 1 + GRID_LABEL + 16 * (1 + GRID_CELL) + 1;
constexpr int GRID_HEIGHT = 1 + 17 * GRID_CELL + 16 + 1;
constexpr uint8_t DOT = 0xc0;
// The page's rules of scale, checked here from their description.
constexpr int MAX_ENLARGEMENT = 3;
constexpr int MAX_REDUCTION = -7;
constexpr int MIN_VISIBLE_SIDE = 8;

struct Card {
    bool failed = false;
    std::string file;  // the map image's name as the page shows it
    std::string src;   // the thumbnail's file name
    std::string png;   // the full-size PNG's file name
    int width = 0;     // drawn size
    int height = 0;
    bool crisp = false;
    int exponent = 0;              // the card's scale, 2^exponent
    double bar_width = 0;          // the scale bar's CSS width
    long long bar_pixels = 0;      // the map pixels it stands for
    std::array<bool, 256> used{};  // the entries the grid shows in colour
    size_t group = 0;              // which heading the card stands under
};

struct Page {
    std::vector<Card> cards;
    std::vector<std::string> headings;
};

std::string attribute(const std::string& tag, const std::string& name) {
    const size_t at = tag.find(" " + name + "=\"");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 3;
    return tag.substr(start, tag.find('"', start) - start);
}

std::string url_decoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The map image a card shows: its full-size PNG is named after the map image's exact bytes
// (percent-encoded in the link), where the caption shows the name escaped.
std::string map_file_of(const Card& card) {
    const std::string suffix = vh::inspect::PNG_SUFFIX;
    if (card.png.size() <= suffix.size()) return card.png;
    return card.png.substr(0, card.png.size() - suffix.size());
}

// "2:1" -> 1, "1:16" -> -4; 99 for anything else.
int exponent_of(const std::string& scale) {
    const size_t colon = scale.find(':');
    if (colon == std::string::npos) return 99;
    const long a = std::atol(scale.substr(0, colon).c_str());
    const long b = std::atol(scale.substr(colon + 1).c_str());
    for (int e = MAX_REDUCTION; e <= MAX_ENLARGEMENT; ++e)
        if ((e >= 0 && a == (1L << e) && b == 1) || (e < 0 && a == 1 && b == (1L << -e))) return e;
    return 99;
}

Page page_of(const std::string& html) {
    Page page;
    size_t next_heading = html.find("<h2>");
    for (size_t at = html.find("<figure class=\"card"); at != std::string::npos;
         at = html.find("<figure class=\"card", at + 1)) {
        while (next_heading < at) {
            page.headings.push_back(
                html.substr(next_heading + 4, html.find("</h2>", next_heading) - next_heading - 4));
            next_heading = html.find("<h2>", next_heading + 1);
        }
        const size_t end = html.find("</figure>", at);
        const std::string figure = html.substr(at, end - at);
        Card c;
        c.group = page.headings.empty() ? 0 : page.headings.size() - 1;
        c.failed = figure.compare(0, 26, "<figure class=\"card failed") == 0;
        const size_t b = figure.find("<b>");
        if (b != std::string::npos) c.file = figure.substr(b + 3, figure.find("</b>", b) - b - 3);
        const size_t img = figure.find("<img");
        if (!c.failed && img != std::string::npos) {
            const std::string tag = figure.substr(img, figure.find('>', img) + 1 - img);
            c.src = url_decoded(attribute(tag, "src"));
            c.width = std::atoi(attribute(tag, "width").c_str());
            c.height = std::atoi(attribute(tag, "height").c_str());
            c.crisp = attribute(tag, "class") == "crisp";
            const size_t a = figure.find("<a href=\"");
            c.png = url_decoded(figure.substr(a + 9, figure.find('"', a + 9) - a - 9));
            c.exponent = exponent_of(attribute(figure.substr(0, figure.find('>')), "data-scale"));
            const std::string bar_tag = "<div class=\"bar\"><i style=\"width:";
            const size_t bar = figure.find(bar_tag);
            if (bar != std::string::npos) {
                c.bar_width = std::atof(figure.c_str() + bar + bar_tag.size());
                c.bar_pixels = std::atoll(figure.c_str() + figure.find("</i>", bar) + 4);
            }
            for (size_t t = figure.find("title=\""); t != std::string::npos;
                 t = figure.find("title=\"", t + 1)) {
                const int entry = std::atoi(figure.c_str() + t + 7);
                if (entry >= 0 && entry < 256) c.used[static_cast<size_t>(entry)] = true;
            }
        }
        page.cards.push_back(c);
    }
    return page;
}

// What the map itself says the card must show.
struct MapFacts {
    int width = 0;
    int height = 0;
    double mean[3] = {};
    std::array<bool, 256> used{};
    std::vector<std::array<uint8_t, 3>> colours;  // of the entries used
    vh::Palette palette{};
};

MapFacts map_facts(const fs::path& path) {
    const Bytes bytes = vh::test::read_file(path);
    const vh::inspect::MapPicture map =
        vh::inspect::read_map_picture(path.string(), bytes).value_or_raise();
    MapFacts m;
    m.width = map.width;
    m.height = map.height;
    m.palette = map.palette;
    std::array<uint64_t, 256> counts{};
    for (uint8_t p : map.pixels) ++counts[p];
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        m.used[i] = true;
        const uint8_t* c = map.palette.data() + 3 * i;
        m.colours.push_back({c[0], c[1], c[2]});
        for (int k = 0; k < 3; ++k) m.mean[k] += static_cast<double>(counts[i]) * c[k];
    }
    for (double& v : m.mean) v /= static_cast<double>(map.pixels.size());
    return m;
}

const uint8_t* pixel(const ColourPng& png, int x, int y) {
    return &png.rgb[3 * (static_cast<size_t>(y) * png.width + x)];
}

bool grey_is(const ColourPng& png, int x, int y, int value, int slack = 0) {
    if (x < 0 || y < 0 || x >= png.width || y >= png.height) return false;
    const uint8_t* p = pixel(png, x, y);
    return std::abs(p[0] - value) <= slack && std::abs(p[1] - value) <= slack &&
           std::abs(p[2] - value) <= slack;
}

struct Box {
    int x, y;
};

// The picture boxes in reading order (top to bottom, then left to right).
std::vector<Box> boxes_of(const ColourPng& shot) {
    std::vector<Box> boxes;
    for (int y = 0; y + BOX <= shot.height; ++y) {
        int run = 0;
        for (int x = 0; x < shot.width; ++x) {
            run = grey_is(shot, x, y, BORDER) ? run + 1 : 0;
            if (run < BOX) continue;
            const int left = x - BOX + 1;
            const bool inside_known = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return left < b.x + BOX && b.x < left + BOX && y < b.y + BOX;
            });
            bool sides = !inside_known;
            for (int k = 0; sides && k < BOX; ++k)
                sides = grey_is(shot, left, y + k, BORDER) &&
                        grey_is(shot, left + BOX - 1, y + k, BORDER);
            for (int k = 0; sides && k < BOX; ++k)
                sides = grey_is(shot, left + k, y + BOX - 1, BORDER);
            if (sides) boxes.push_back({left, y});
            run = 0;
        }
    }
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box& a, const Box& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return boxes;
}

// `side` at scale 2^exponent, rounded half up, at least 1; the largest scale that fits the box;
// whether a map is visible at a scale.
int scaled(int side, int exponent) {
    const double v = std::ldexp(static_cast<double>(side), exponent);
    return std::max(1, static_cast<int>(std::floor(v + 0.5)));
}

int fitting(int width, int height) {
    int e = MAX_ENLARGEMENT;
    while (e > MAX_REDUCTION && scaled(std::max(width, height), e) > INSIDE) --e;
    return e;
}

bool visible(int width, int height, int exponent) {
    const int own = fitting(width, height);
    for (const int side : {width, height})
        if (scaled(side, exponent) < std::min(MIN_VISIBLE_SIDE, scaled(side, own))) return false;
    return true;
}

bool near_colour(const uint8_t* got, const uint8_t* want, int slack) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > slack) return false;
    return true;
}

// Checks the picture of one card; returns what is wrong, or "" and a summary in `note`.
std::string check_picture(const ColourPng& shot, const Box& box, const Card& card,
                          const ColourPng& thumb, const MapFacts* map, std::string& note) {
    if (card.width < 1 || card.height < 1 || card.width > INSIDE || card.height > INSIDE)
        return "its img tag has no size that fits the box";
    // Centred in the box; a half pixel may go either way, so the samples keep off the edges.
    int left = box.x + 1 + (INSIDE - card.width) / 2;
    int top = box.y + 1 + (INSIDE - card.height) / 2;
    // A picture one or two pixels across leaves no room for that half pixel: where the room
    // around it is odd, it lies on whichever side is not the box's grey.
    if (card.width <= 2 && (INSIDE - card.width) % 2 == 1 &&
        grey_is(shot, left, top + card.height / 2, BOX_GREY))
        ++left;
    if (card.height <= 2 && (INSIDE - card.height) % 2 == 1 &&
        grey_is(shot, left + card.width / 2, top, BOX_GREY))
        ++top;
    const double fx = static_cast<double>(thumb.width) / card.width;
    const double fy = static_cast<double>(thumb.height) / card.height;
    int bad = 0;
    for (int j = 0; j < SAMPLES; ++j)
        for (int i = 0; i < SAMPLES; ++i) {
            const int dx = (2 * i + 1) * card.width / (2 * SAMPLES);
            const int dy = (2 * j + 1) * card.height / (2 * SAMPLES);
            const uint8_t* got = pixel(shot, left + dx, top + dy);
            // The thumbnail's pixels that the drawn pixel and its neighbours may come from.
            const int x0 = std::max(0, static_cast<int>((dx - 1.5) * fx));
            const int x1 = std::min(thumb.width - 1, static_cast<int>((dx + 2.5) * fx));
            const int y0 = std::max(0, static_cast<int>((dy - 1.5) * fy));
            const int y1 = std::min(thumb.height - 1, static_cast<int>((dy + 2.5) * fy));
            bool fits = true;
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        low = std::min<int>(low, pixel(thumb, x, y)[c]);
                        high = std::max<int>(high, pixel(thumb, x, y)[c]);
                    }
                fits = fits && got[c] >= low - SAMPLE_SLACK && got[c] <= high + SAMPLE_SLACK;
            }
            // Drawn crisp, a pixel is one of the map's colours.
            if (map != nullptr && card.crisp) {
                bool own = false;
                for (const auto& u : map->colours) own = own || near_colour(got, u.data(), 2);
                fits = fits && own;
            }
            bad += fits ? 0 : 1;
        }
    // Where the picture is narrower or lower than the box, the box's grey lies around it.
    bool framed = true;
    if (card.width < INSIDE - 2)
        for (int dy : {card.height / 4, card.height / 2, 3 * card.height / 4})
            framed = framed && grey_is(shot, left - 2, top + dy, BOX_GREY) &&
                     grey_is(shot, left + card.width + 1, top + dy, BOX_GREY);
    if (card.height < INSIDE - 2)
        for (int dx : {card.width / 4, card.width / 2, 3 * card.width / 4})
            framed = framed && grey_is(shot, left + dx, top - 2, BOX_GREY) &&
                     grey_is(shot, left + dx, top + card.height + 1, BOX_GREY);
    double drawn[3] = {}, own[3] = {};
    for (int y = 0; y < card.height; ++y)
        for (int x = 0; x < card.width; ++x)
            for (int c = 0; c < 3; ++c) drawn[c] += pixel(shot, left + x, top + y)[c];
    for (int y = 0; y < thumb.height; ++y)
        for (int x = 0; x < thumb.width; ++x)
            for (int c = 0; c < 3; ++c) own[c] += pixel(thumb, x, y)[c];
    bool means = true;
    for (int c = 0; c < 3; ++c) {
        drawn[c] /= static_cast<double>(card.width) * card.height;
        own[c] /= static_cast<double>(thumb.width) * thumb.height;
        means = means && std::abs(drawn[c] - own[c]) <= MEAN_SLACK;
        if (map != nullptr) means = means && std::abs(drawn[c] - map->mean[c]) <= MEAN_SLACK;
    }
    char text[240];
    std::snprintf(text, sizeof text,
                  "%d x %d%s, mean colour %.0f,%.0f,%.0f drawn, %.0f,%.0f,%.0f in %s, "
                  "%.0f,%.0f,%.0f in the map",
                  card.width, card.height, card.crisp ? " crisp" : "", drawn[0], drawn[1], drawn[2],
                  own[0], own[1], own[2], card.src.c_str(), map ? map->mean[0] : -1.0,
                  map ? map->mean[1] : -1.0, map ? map->mean[2] : -1.0);
    note = text;
    if (bad > 0)
        return std::to_string(bad) + " of " + std::to_string(SAMPLES * SAMPLES) +
               " samples are not its " +
               (card.crisp && map ? "map's colours" : "thumbnail's colours") + "; " + note;
    if (!framed) return "the picture is not drawn at its img size in the box; " + note;
    if (!means) return "the drawn picture's " + note;
    return "";
}

// The scale bar under the box: its drawn length and the count it stands for.
std::string check_bar(const ColourPng& shot, const Box& box, const Card& card, std::string& note) {
    long long power = 1;
    while (power * 10 <= card.bar_pixels) power *= 10;
    const long long step = card.bar_pixels / power;
    if (card.bar_pixels < 1 || card.bar_pixels % power != 0 ||
        (step != 1 && step != 2 && step != 5))
        return "its scale bar counts " + std::to_string(card.bar_pixels) +
               " map pixels, not 1, 2 or 5 times a power of ten";
    const double expected = std::ldexp(static_cast<double>(card.bar_pixels), card.exponent);
    if (std::abs(card.bar_width - expected) > 0.01 || expected < 51 || expected > 128)
        return "its scale bar is " + std::to_string(card.bar_width) + " pixels for " +
               std::to_string(card.bar_pixels) + " map pixels at its scale";
    int longest = 0;
    for (int y = box.y + BOX; y < std::min(shot.height, box.y + BOX + BAR_SEARCH); ++y) {
        int run = 0;
        for (int x = box.x; x < box.x + BOX; ++x) {
            const uint8_t* p = pixel(shot, x, y);
            run = p[0] < BAR_DARK && p[1] < BAR_DARK && p[2] < BAR_DARK ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    note += ", scale bar " + std::to_string(longest) + " px for " +
            std::to_string(card.bar_pixels) + " map pixels";
    if (std::abs(longest - expected) > 1.0)
        return "its scale bar is drawn " + std::to_string(longest) + " pixels long, not " +
               std::to_string(expected);
    return "";
}

// The palette grid under the card's caption: printed numbers, coloured cells where used.
std::string check_grid(const ColourPng& shot, const Box& box, const Card& card, const MapFacts* map,
                       std::string& note) {
    // The grid's top-left corner: the first frame-coloured run of its width under the box.
    int gx = -1, gy = -1;
    for (int y = box.y + BOX; y + GRID_HEIGHT <= shot.height && gy < 0; ++y)
        for (int x = box.x; x + GRID_WIDTH <= box.x + BOX + 8 && gy < 0; ++x) {
            int run = 0;
            while (run < GRID_WIDTH && grey_is(shot, x + run, y, GRID_FRAME)) ++run;
            if (run == GRID_WIDTH && grey_is(shot, x, y + GRID_HEIGHT - 1, GRID_FRAME) &&
                grey_is(shot, x + GRID_WIDTH - 1, y + GRID_HEIGHT - 1, GRID_FRAME)) {
                gx = x;
                gy = y;
            }
            x += run;
        }
    if (gy < 0) return "no palette grid of 16 x 16 cells under it";
    const auto cell = [&](int row, int column) {  // row, column 0: the numbers
        const int x = gx + 1 + (column == 0 ? 0 : GRID_LABEL + 1 + (column - 1) * (GRID_CELL + 1));
        const int y = gy + 1 + row * (GRID_CELL + 1);
        return Box{x, y};
    };
    const auto printed = [&](Box c, int width) {
        for (int y = c.y; y < c.y + GRID_CELL; ++y)
            for (int x = c.x; x < c.x + width; ++x)
                if (pixel(shot, x, y)[0] < 0x90) return true;
        return false;
    };
    for (int k = 0; k <= 16; ++k) {
        if (!printed(cell(0, k), k == 0 ? GRID_LABEL : GRID_CELL))
            return "the grid's column number " + std::to_string(k - 1) + " is not printed";
        if (k > 0 && !printed(cell(k, 0), GRID_LABEL))
            return "the grid's row number " + std::to_string(16 * (k - 1)) + " is not printed";
    }
    int used = 0;
    for (int entry = 0; entry < 256; ++entry) {
        const Box c = cell(entry / 16 + 1, entry % 16 + 1);
        const uint8_t* centre = pixel(shot, c.x + GRID_CELL / 2, c.y + GRID_CELL / 2);
        const uint8_t* corner = pixel(shot, c.x + 1, c.y + 1);
        const bool shown = map ? map->used[size_t(entry)] : card.used[size_t(entry)];
        if (map != nullptr && map->used[size_t(entry)] != card.used[size_t(entry)])
            return "the page marks entry " + std::to_string(entry) +
                   (card.used[size_t(entry)] ? " as used" : " as unused") + ", the map does not";
        if (shown) {
            ++used;
            const uint8_t* want = map ? map->palette.data() + 3 * entry : centre;
            if (!near_colour(centre, want, 2) || !near_colour(corner, want, 2))
                return "the grid's cell of entry " + std::to_string(entry) +
                       " does not show its colour";
        } else {
            const uint8_t white[3] = {255, 255, 255}, dot[3] = {DOT, DOT, DOT};
            if (!near_colour(corner, white, 2) || !near_colour(centre, dot, 8))
                return "the grid's cell of entry " + std::to_string(entry) +
                       " is not a blank cell with a dot";
        }
    }
    note += ", grid at " + std::to_string(gx) + "," + std::to_string(gy) + " with " +
            std::to_string(used) + " entries in colour";
    return "";
}

// The map's thumbnail beside its PNG: worth its bytes, and indexed where nearest neighbour
// made it.
std::string check_thumbnail_file(const fs::path& dir, const Card& card, const MapFacts& map) {
    if (card.src == card.png) return "";
    const Bytes thumb = vh::test::read_file(dir / card.src);
    const Bytes png = vh::test::read_file(dir / card.png);
    if (4 * thumb.size() > 3 * png.size())
        return "its thumbnail of " + std::to_string(thumb.size()) +
               " bytes saves less than a quarter of its PNG's " + std::to_string(png.size());
    if (std::max(map.width, map.height) > 1024) return "";
    const vh::test::IndexedPng indexed = vh::test::read_indexed_png(thumb);
    if (!indexed.ok) return "its thumbnail of a map of at most 1024 pixels is not indexed";
    if (!std::equal(indexed.palette.begin(), indexed.palette.end(), map.palette.begin()))
        return "its thumbnail's palette is not the map's";
    for (uint8_t v : indexed.pixels)
        if (!map.used[v]) return "its thumbnail holds an index the map does not use";
    return "";
}

// The page's scales: one where every map stays visible at it, else groups.
std::string check_scales(const Page& page, const std::vector<MapFacts>& maps) {
    int common = MAX_ENLARGEMENT;
    for (const MapFacts& m : maps) common = std::min(common, fitting(m.width, m.height));
    bool all_visible = true;
    for (const MapFacts& m : maps) all_visible = all_visible && visible(m.width, m.height, common);
    std::vector<int> group_scale;
    size_t at = 0;
    for (const Card& c : page.cards) {
        if (c.failed) continue;
        const MapFacts& m = maps[at++];
        if (c.width != scaled(m.width, c.exponent) || c.height != scaled(m.height, c.exponent))
            return "card " + c.file + " is drawn " + std::to_string(c.width) + " x " +
                   std::to_string(c.height) + ", not at its scale";
        if (!visible(m.width, m.height, c.exponent) ||
            scaled(std::max(m.width, m.height), c.exponent) > INSIDE)
            return "card " + c.file + " is not visible, or does not fit, at its scale";
        if (group_scale.size() <= c.group) group_scale.resize(c.group + 1, 99);
        if (group_scale[c.group] != 99 && group_scale[c.group] != c.exponent)
            return "the cards under one heading have different scales";
        group_scale[c.group] = c.exponent;
    }
    group_scale.erase(std::remove(group_scale.begin(), group_scale.end(), 99), group_scale.end());
    if (maps.empty()) return "";
    if (all_visible && (group_scale.size() != 1 || group_scale[0] != common))
        return "every map is visible at one scale, but the page does not draw them at it";
    if (!all_visible && (group_scale.size() < 2 || group_scale[0] != common))
        return "some map is not visible at the common scale, but the page has no groups";
    std::vector<int> sorted = group_scale;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        return "two groups have the same scale";
    return "";
}

int check_sheet(const fs::path& dir, const fs::path& screenshot, const fs::path* map_dir) {
    const std::string html = vh::test::read_text(dir / "index.html");
    const ColourPng shot = vh::test::read_colour_png(vh::test::read_file(screenshot));
    if (html.empty() || !shot.ok) {
        std::fprintf(stderr, "cannot read %s/index.html or the screenshot %s (%s)\n",
                     dir.string().c_str(), screenshot.string().c_str(), shot.error.c_str());
        return 2;
    }
    const Page page = page_of(html);
    const std::vector<Box> boxes = boxes_of(shot);
    std::printf(
        "%zu cards under %zu headings on the page, %zu picture boxes in the %d x %d "
        "screenshot\n",
        page.cards.size(), page.headings.size(), boxes.size(), shot.width, shot.height);
    if (page.cards.empty() || boxes.size() != page.cards.size()) {
        std::printf("FAILED: every card must be drawn once (is the screenshot tall enough?)\n");
        return 1;
    }
    int failures = 0;
    std::vector<MapFacts> maps;
    for (size_t i = 0; i < page.cards.size(); ++i) {
        const Card& card = page.cards[i];
        std::string problem, note;
        if (card.failed) {
            note = "a failed file's card";
        } else {
            ColourPng thumb;
            MapFacts map;
            try {
                thumb = vh::test::read_colour_png(vh::test::read_file(dir / card.src));
                if (map_dir != nullptr) map = map_facts(*map_dir / map_file_of(card));
            } catch (const std::exception& e) {
                thumb.ok = false;
                thumb.error = e.what();
            }
            const MapFacts* facts = map_dir ? &map : nullptr;
            maps.push_back(map);
            problem = thumb.ok ? check_picture(shot, boxes[i], card, thumb, facts, note)
                               : "its thumbnail '" + card.src + "' cannot be read: " + thumb.error;
            if (problem.empty()) problem = check_bar(shot, boxes[i], card, note);
            if (problem.empty()) problem = check_grid(shot, boxes[i], card, facts, note);
            if (problem.empty() && facts) problem = check_thumbnail_file(dir, card, map);
        }
        std::printf("card %zu %s at %d,%d: %s%s\n", i + 1, card.file.c_str(), boxes[i].x,
                    boxes[i].y, problem.empty() ? "ok, " : "FAILED: ",
                    problem.empty() ? note.c_str() : problem.c_str());
        failures += problem.empty() ? 0 : 1;
    }
    if (map_dir != nullptr) {
        const std::string problem = check_scales(page, maps);
        std::printf("scales: %s%s\n", problem.empty() ? "ok, " : "FAILED: ",
                    problem.empty() ? (page.headings.size() == 1 ? "one scale for every map"
                                                                 : "groups of one scale each")
                                    : problem.c_str());
        failures += problem.empty() ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int check_diff(const fs::path& diff, const fs::path& screenshot, int width) {
    const vh::test::IndexedPng png = vh::test::read_indexed_png(vh::test::read_file(diff));
    const ColourPng shot = vh::test::read_colour_png(vh::test::read_file(screenshot));
    if (!png.ok || !shot.ok || width < 1) {
        std::fprintf(stderr, "cannot read %s or %s\n", diff.string().c_str(),
                     screenshot.string().c_str());
        return 2;
    }
    int x0 = png.width, y0 = png.height, x1 = -1, y1 = -1;
    for (int i = 0; i < static_cast<int>(png.pixels.size()); ++i)
        if (png.pixels[size_t(i)] == 254) {
            x0 = std::min(x0, i % png.width);
            x1 = std::max(x1, i % png.width);
            y0 = std::min(y0, i / png.width);
            y1 = std::max(y1, i / png.width);
        }
    if (x1 < 0) {
        std::printf("FAILED: the diff picture holds no frame (entry 254)\n");
        return 1;
    }
    const double s = static_cast<double>(width) / png.width;
    const int left = static_cast<int>(x0 * s), right = static_cast<int>((x1 + 1) * s);
    const int top = static_cast<int>(y0 * s), bottom = static_cast<int>((y1 + 1) * s);
    const auto blue = [&](int x, int y) {
        const uint8_t* p = pixel(shot, x, y);
        return p[2] >= 150 && std::max(p[0], p[1]) <= 130;
    };
    // The frame's outline on the screen: blue along most of it.
    int outline = 0, found = 0;
    const auto look = [&](int x, int y) {
        ++outline;
        bool any = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) any = any || blue(x + dx, y + dy);
        found += any ? 1 : 0;
    };
    for (int x = left; x <= right; ++x) {
        look(x, top);
        look(x, bottom);
    }
    for (int y = top + 1; y < bottom; ++y) {
        look(left, y);
        look(right, y);
    }
    int stray = 0;
    for (int y = 0; y < std::min(shot.height, static_cast<int>(png.height * s) + 1); ++y)
        for (int x = 0; x < std::min(shot.width, width); ++x)
            if (blue(x, y) && (x < left - 2 || x > right + 2 || y < top - 2 || y > bottom + 2))
                ++stray;
    std::printf(
        "diff frame: picture %d x %d drawn %d wide, frame %d,%d to %d,%d on the screen, "
        "blue along %d of %d outline pixels, %d blue pixels elsewhere\n",
        png.width, png.height, width, left, top, right, bottom, found, outline, stray);
    if (2 * found < outline || stray > 0) {
        std::printf("FAILED: the frame around the differences is not visible where it belongs\n");
        return 1;
    }
    return 0;
}

void write_map(const fs::path& path, const std::string& name, const vh::test::Picture& p) {
    vh::test::write_file(path,
                         vh::test::map_image(name, p.width, p.height,
                                             vh::test::pack_container(vh::test::gfx_image(p))));
}

int write_maps(const std::string& kind, const fs::path& dir) {
    fs::create_directories(dir);
    using vh::test::make_map_picture;
    if (kind == "mixed") {
        write_map(dir / "big.vhm", "Big", make_map_picture(2048, 2048, 1));
        write_map(dir / "medium.vhm", "Medium", make_map_picture(700, 600, 2));
        write_map(dir / "tall.vhm", "Tall", make_map_picture(300, 2000, 3));
        write_map(dir / "tiny.vhm", "Tiny", make_map_picture(40, 30, 4));
        // Drawn one pixel wide at the page's scale.
        write_map(dir / "thin.vhm", "Thin", make_map_picture(2, 2000, 10));
        Bytes cut = vh::test::read_file(dir / "medium.vhm");
        cut.resize(300);
        vh::test::write_file(dir / "cut.vhm", cut);
        vh::test::write_file(dir / "picture.vhm",
                             vh::test::encode_pcx(make_map_picture(32, 24, 5)));
        return 0;
    }
    if (kind == "near") {
        write_map(dir / "wide.vhm", "Wide", make_map_picture(1024, 768, 6));
        write_map(dir / "narrow.vhm", "Narrow", make_map_picture(600, 1000, 7));
        write_map(dir / "small.vhm", "Small", make_map_picture(96, 64, 8));
        // A file name of bytes that are no UTF-8 and a character that reorders text, a map
        // name in Windows-1252 with HTML's special characters: the card must still be drawn,
        // and be found to be that map's.
        write_map(dir / "\xd8st \xe2\x80\xaegpj.vhm",
                  "\xd8"
                  "de K\xfcste <b>&",
                  make_map_picture(80, 56, 11));
        return 0;
    }
    if (kind == "diff") {
        vh::test::Picture a = make_map_picture(2048, 1024, 9);
        write_map(dir / "a.vhm", "A", a);
        a.pixels[700 * 2048 + 1500] ^= 1;
        write_map(dir / "b.vhm", "B", a);
        return 0;
    }
    std::fprintf(stderr, "sheet_screenshot_check: no maps of kind '%s'\n", kind.c_str());
    return 2;
}

int check(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--write-maps" && argc == 4) return write_maps(argv[2], argv[3]);
    if (first == "--diff" && argc == 5) return check_diff(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 3 || (argc == 4 && first.rfind("--", 0) != 0)) {
        const fs::path map_dir = argc == 4 ? argv[3] : "";
        return check_sheet(argv[1], argv[2], argc == 4 ? &map_dir : nullptr);
    }
    std::fprintf(stderr,
                 "usage: sheet_screenshot_check SHEET_DIR SCREENSHOT.png [MAP_DIR]\n"
                 "       sheet_screenshot_check --diff DIFF.png SCREENSHOT.png WIDTH\n"
                 "       sheet_screenshot_check --write-maps mixed|near|diff DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return check(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sheet_screenshot_check: %s\n", e.what());
        return 2;
    }
}
