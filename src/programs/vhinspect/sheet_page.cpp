// The contact sheet's page: one card per map image, every map of the page at one scale where
// that keeps each map visible, else the cards in groups of one scale each, under a heading that
// says it. A card shows its map's picture with a scale bar, its names and sizes, and its
// palette as a 16 x 16 grid with the row and column numbers printed; a file that cannot be
// shown gets a card saying why in plain words, with the technical message under it.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/messages.h"
#include "programs/vhinspect/commands.h"
#include "programs/vhinspect/render.h"

namespace vh::inspect {

namespace {

// The card's picture box, in CSS pixels; a map is shown at a power-of-two scale that fits it.
constexpr int BOX_SIDE = 256;
constexpr int MAX_ENLARGEMENT = 3;  // 2^3: an 8 x 8 map is shown at 64 x 64
constexpr int MAX_REDUCTION = -7;   // 2^-7: 32767 pixels fit in 256
// A map is visible at a scale that draws each of its sides at least this long, or as long as
// the largest scale that fits it draws that side (a map one pixel high stays one pixel high).
constexpr int MIN_VISIBLE_SIDE = 8;
// The longest a scale bar may be; it stands for the roundest number of map pixels that fits.
constexpr int MAX_BAR = BOX_SIDE / 2;
// The palette grid: 16 rows of 16 entries under a row of column numbers, beside a column of row
// numbers (entry = row number + column number).
constexpr int PALETTE_COLUMNS = 16;

// A URL path segment for a file name: every byte but letters, digits and "-._~" percent-encoded.
std::string url_segment(std::string_view name) {
    std::string out;
    for (char ch : name) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += format_string("%%%02X", c);
    }
    return out;
}

// `side` shown at scale 2^exponent, rounded, at least 1.
int scaled(int side, int exponent) {
    if (exponent >= 0) return side << exponent;
    const int shift = -exponent;
    return std::max(1, (side + (1 << (shift - 1))) >> shift);
}

// The largest scale at which a map with long side `side` fits the box.
int fitting_exponent(int side) {
    int e = MAX_ENLARGEMENT;
    while (e > MAX_REDUCTION && scaled(side, e) > BOX_SIDE) --e;
    return e;
}

bool visible(const SheetEntry& e, int exponent) {
    const int own = fitting_exponent(std::max(e.width, e.height));
    for (const int side : {e.width, e.height})
        if (scaled(side, exponent) < std::min(MIN_VISIBLE_SIDE, scaled(side, own))) return false;
    return true;
}

// Cards of one scale, in name order.
struct Group {
    int exponent = 0;
    std::vector<size_t> cards;
};

// The maps (failed entries aside) by scale: all at the largest scale at which every map fits,
// where that keeps each visible; otherwise the maps visible at that scale take it, and the rest
// are placed the same way among themselves, at larger scales, until every map has one. The
// groups come in that order (each scale larger than the one before).
std::vector<Group> scale_groups(const std::vector<SheetEntry>& entries) {
    std::vector<size_t> remaining;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].failure) remaining.push_back(i);
    std::vector<Group> groups;
    while (!remaining.empty()) {
        Group g{MAX_ENLARGEMENT, {}};
        for (size_t i : remaining)
            g.exponent = std::min(g.exponent,
                                  fitting_exponent(std::max(entries[i].width, entries[i].height)));
        std::vector<size_t> rest;
        // The map that sets the scale is visible at it, so every round places one at least.
        for (size_t i : remaining) (visible(entries[i], g.exponent) ? g.cards : rest).push_back(i);
        groups.push_back(std::move(g));
        remaining = std::move(rest);
    }
    return groups;
}

std::string scale_text(int exponent) {
    return exponent >= 0 ? format_string("%d:1", 1 << exponent)
                         : format_string("1:%d", 1 << -exponent);
}

// What a scale means on the screen, for a heading.
std::string scale_meaning(int exponent) {
    if (exponent > 0)
        return format_string("each map pixel drawn %d x %d", 1 << exponent, 1 << exponent);
    if (exponent == 0) return "each map pixel drawn as one";
    return format_string("%d x %d map pixels drawn as one", 1 << -exponent, 1 << -exponent);
}

std::string count_text(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A CSS length of `pixels`, exact (a power of two divides it).
std::string css_pixels(double pixels) { return format_string("%gpx", pixels); }

// The scale bar: the roundest number of map pixels (1, 2 or 5 times a power of ten) whose length
// at the scale is at most MAX_BAR.
std::string scale_bar(int exponent) {
    const double factor = exponent >= 0 ? double(1 << exponent) : 1.0 / double(1 << -exponent);
    int64_t pixels = 1;
    for (int64_t power = 1; power <= 100000; power *= 10)
        for (const int64_t step : {1, 2, 5})
            if (double(step * power) * factor <= MAX_BAR) pixels = step * power;
    return "<div class=\"bar\"><i style=\"width:" + css_pixels(double(pixels) * factor) +
           "\"></i>" + count_text(static_cast<size_t>(pixels), "map pixel", "map pixels") +
           "</div>";
}

// The palette as a grid: a row of column numbers, then 16 rows, each its first entry's number
// and 16 cells; an entry the map uses shows its colour (titled with its index and colour), one
// it does not use a blank cell with a dot (an empty element, so that a page of many maps stays
// small).
std::string palette_grid(const SheetEntry& e) {
    std::string out = "<div class=\"palette\"><span>+</span>";
    for (int c = 0; c < PALETTE_COLUMNS; ++c) out += "<span>" + std::to_string(c) + "</span>";
    for (size_t i = 0; i < e.used.size(); ++i) {
        if (i % PALETTE_COLUMNS == 0) out += "<span>" + std::to_string(i) + "</span>";
        if (!e.used[i]) {
            out += "<i></i>";
            continue;
        }
        const uint8_t* c = e.palette.data() + i * 3;
        const std::string colour = format_string("#%02x%02x%02x", c[0], c[1], c[2]);
        out += "<i style=\"background:" + colour + "\" title=\"" + std::to_string(i) + " " +
               colour + "\"></i>";
    }
    return out + "</div>";
}

std::string map_card(const SheetEntry& e, int exponent) {
    const int shown_width = scaled(e.width, exponent);
    const int shown_height = scaled(e.height, exponent);
    // Pixels are drawn square where the picture is enlarged, or is indexed and reduced at most
    // by half (a nearest-neighbour thumbnail, or a map's own PNG): its own pixels, not blends.
    const bool crisp = e.thumbnail_indexed && 2 * shown_width >= e.thumbnail_width &&
                       2 * shown_height >= e.thumbnail_height;
    const std::string stored =
        e.packed ? format_string("packed to %lld bytes", static_cast<long long>(e.stored_size))
                 : format_string("stored plain, %lld bytes", static_cast<long long>(e.stored_size));
    const size_t used = static_cast<size_t>(std::count(e.used.begin(), e.used.end(), true));
    return "<figure class=\"card\" data-scale=\"" + scale_text(exponent) +
           "\"><div class=\"pic\"><a href=\"" + url_segment(e.png) + "\"><img src=\"" +
           url_segment(e.thumbnail) + "\" width=\"" + std::to_string(shown_width) + "\" height=\"" +
           std::to_string(shown_height) + "\"" + (crisp ? " class=\"crisp\"" : "") + " alt=\"" +
           data_name_html(e.map_name) + "\"></a></div>" + scale_bar(exponent) + "<figcaption><b>" +
           escape_html(e.file) + "</b><br>" + data_name_html(e.map_name) + "<br>" +
           std::to_string(e.width) + " x " + std::to_string(e.height) + " pixels, " + stored +
           "<br>scale " + scale_text(exponent) + ", " +
           count_text(used, "palette entry", "palette entries") + " used" + palette_grid(e) +
           "</figcaption></figure>\n";
}

std::string failed_card(const SheetEntry& e) {
    return "<figure class=\"card failed\"><div class=\"pic\">not shown</div><figcaption><b>" +
           escape_html(e.file) + "</b><br><span class=\"error\">" + escape_html(e.failure_words) +
           "</span><br><code>" + escape_html(*e.failure) + "</code></figcaption></figure>\n";
}

// Fixed sizes in CSS pixels: every card as wide as the others and its picture box as high, so
// that rows line up whatever the maps' shapes; the palette grid's cells 11 pixels square.
constexpr const char* STYLE =
    "body { font-family: sans-serif; font-size: 14px; margin: 16px; background: #eee; color: "
    "#222; }\n"
    "h1 { font-size: 20px; margin: 0 0 16px; overflow-wrap: anywhere; }\n"
    "h2 { font-size: 16px; margin: 24px 0 12px; }\n"
    ".sheet { display: grid; grid-template-columns: repeat(auto-fill, 276px); gap: 16px; "
    "align-items: start; }\n"
    ".card { margin: 0; padding: 8px; background: #fff; border: 1px solid #bbb; }\n"
    ".failed { border-color: #c33; }\n"
    ".pic { display: flex; align-items: center; justify-content: center; width: 256px; "
    "height: 256px; border: 1px solid #8a8a8a; background: #d4d4d4; overflow: hidden; }\n"
    ".pic a, .pic img { display: block; }\n"
    "img.crisp { image-rendering: pixelated; }\n"
    ".failed .pic { color: #c33; }\n"
    ".bar { display: flex; align-items: center; gap: 6px; height: 16px; margin-top: 4px; "
    "font-size: 12px; }\n"
    ".bar i { display: block; height: 4px; background: #1a1a1a; }\n"
    "figcaption { margin-top: 4px; line-height: 1.4; overflow-wrap: anywhere; }\n"
    ".error { color: #c33; font-weight: bold; }\n"
    "code { font-size: 12px; color: #555; }\n"
    ".palette { display: grid; grid-template-columns: 20px repeat(16, 11px); grid-auto-rows: "
    "11px; gap: 1px; width: fit-content; margin-top: 6px; border: 1px solid #6b6b6b; "
    "background: #6b6b6b; font-size: 8px; line-height: 11px; }\n"
    ".palette span { background: #fff; color: #222; text-align: center; }\n"
    ".palette i { display: block; background: #fff; }\n"
    ".palette i::after { content: \"\"; display: block; width: 3px; height: 3px; margin: 4px; "
    "background: #c0c0c0; }\n"
    ".palette i[style]::after { display: none; }\n";

}  // namespace

std::string sheet_html(const std::string& dir, const std::vector<SheetEntry>& entries) {
    const std::string title =
        "Map images of " + escape_html(dir == "." ? "the working directory" : dir);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>\n" + STYLE + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
    const std::vector<Group> groups = scale_groups(entries);
    std::vector<int> exponent_of(entries.size(), 0);
    for (const Group& g : groups)
        for (size_t i : g.cards) exponent_of[i] = g.exponent;
    const auto section = [&](const std::string& heading, const std::string& cards) {
        page += "<h2>" + heading + "</h2>\n<div class=\"sheet\">\n" + cards + "</div>\n";
    };
    size_t failures = 0;
    std::string failed_cards;
    for (const SheetEntry& e : entries)
        if (e.failure) {
            ++failures;
            failed_cards += failed_card(e);
        }
    if (entries.empty()) {
        page += "<p>No map images.</p>\n";
    } else if (groups.size() <= 1) {
        // One scale for every map: the cards in name order, failed files among them.
        std::string cards;
        for (size_t i = 0; i < entries.size(); ++i)
            cards +=
                entries[i].failure ? failed_card(entries[i]) : map_card(entries[i], exponent_of[i]);
        section(groups.empty() ? "No map image could be shown"
                               : "Every map at scale " + scale_text(groups[0].exponent) + " (" +
                                     scale_meaning(groups[0].exponent) + ")",
                cards);
    } else {
        page +=
            "<p>These maps differ too much in size to be seen at one scale: each group below "
            "has a scale of its own.</p>\n";
        for (const Group& g : groups) {
            std::string cards;
            for (size_t i : g.cards) cards += map_card(entries[i], g.exponent);
            section("Scale " + scale_text(g.exponent) + " (" + scale_meaning(g.exponent) +
                        "): " + count_text(g.cards.size(), "map", "maps"),
                    cards);
        }
        if (failures > 0)
            section("Not shown: " + count_text(failures, "file", "files"), failed_cards);
    }
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace vh::inspect
