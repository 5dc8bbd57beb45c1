// sheet_screenshot_check: checks a browser's screenshot of a vhinspect contact sheet, for
// scripts/check-sheet.sh.
//
//   sheet_screenshot_check SHEET_DIR SCREENSHOT.png [MAP_DIR]
//
// SHEET_DIR holds the sheet (index.html and the PNGs it shows); the screenshot is of
// index.html at a device scale of 1, tall enough to hold every card. The cards' picture boxes
// are found by their border (1 px of #8a8a8a around 256 x 256), in reading order, and must be
// as many as the page has cards. In every card that shows a map, the picture the page gives
// (its thumbnail, drawn centred in the box at the width and height of its img tag) must be
// there: each of a grid of samples must lie within the range of the thumbnail's colours around
// the same place (a broken image shows the box's grey, the browser's icon or its alt text
// instead), and the mean colour of the drawn area must be the thumbnail's. With MAP_DIR, the
// map images the sheet was made of, each picture is also checked against its map as read by
// the library: the drawn mean colour must be the map's own (an area average keeps the mean),
// and where the map is drawn at full size or enlarged, every sample must be one of the palette
// colours its pixels use. Prints a line per
// card; exit status 0 when every card passes, 1 otherwise, 2 for a wrong command line or
// unreadable files.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "programs/vhinspect/commands.h"
#include "support/png_colour_reader.h"
#include "support/test_support.h"

namespace {

using vh::test::Bytes;
using vh::test::ColourPng;

constexpr int BOX = 258;  // the picture box with its border
constexpr int INSIDE = 256;
constexpr uint8_t BORDER = 0x8a;
constexpr int SAMPLES = 6;        // a SAMPLES x SAMPLES grid per picture
constexpr int SAMPLE_SLACK = 12;  // beyond the range of the thumbnail's colours nearby
constexpr int MEAN_SLACK = 12;    // between the mean colours

struct Card {
    bool failed = false;
    std::string file;  // the map image's name as the page shows it
    std::string src;   // the thumbnail's file name
    int width = 0;     // drawn size
    int height = 0;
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

// The file name as it was before the page escaped it (the references escape_html makes).
std::string html_unescaped(std::string s) {
    const std::pair<const char*, char> refs[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    for (const auto& [ref, ch] : refs)
        for (size_t at = s.find(ref); at != std::string::npos; at = s.find(ref, at + 1))
            s.replace(at, std::string(ref).size(), 1, ch);
    return s;
}

// What the map itself says the card must show.
struct MapColours {
    int width = 0;
    int height = 0;
    double mean[3] = {};
    std::vector<std::array<uint8_t, 3>> used;
};

MapColours map_colours(const std::filesystem::path& path) {
    const Bytes bytes = vh::test::read_file(path);
    const vh::inspect::MapPicture map = vh::inspect::read_map_picture(path.string(), bytes);
    MapColours m;
    m.width = map.width;
    m.height = map.height;
    std::array<uint64_t, 256> counts{};
    for (uint8_t p : map.pixels) ++counts[p];
    for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        const uint8_t* c = map.palette.data() + 3 * i;
        m.used.push_back({c[0], c[1], c[2]});
        for (int k = 0; k < 3; ++k) m.mean[k] += static_cast<double>(counts[i]) * c[k];
    }
    for (double& v : m.mean) v /= static_cast<double>(map.pixels.size());
    return m;
}

std::vector<Card> cards_of(const std::string& page) {
    std::vector<Card> cards;
    for (size_t at = page.find("<figure class=\"card"); at != std::string::npos;
         at = page.find("<figure class=\"card", at + 1)) {
        const size_t end = page.find("</figure>", at);
        Card c;
        c.failed = page.compare(at, 26, "<figure class=\"card failed") == 0;
        const size_t b = page.find("<b>", at);
        if (b < end) c.file = page.substr(b + 3, page.find("</b>", b) - b - 3);
        const size_t img = page.find("<img", at);
        if (!c.failed && img < end) {
            const std::string tag = page.substr(img, page.find('>', img) + 1 - img);
            c.src = url_decoded(attribute(tag, "src"));
            c.width = std::atoi(attribute(tag, "width").c_str());
            c.height = std::atoi(attribute(tag, "height").c_str());
        }
        cards.push_back(c);
    }
    return cards;
}

const uint8_t* pixel(const ColourPng& png, int x, int y) {
    return &png.rgb[3 * (static_cast<size_t>(y) * png.width + x)];
}

bool is_border(const ColourPng& png, int x, int y) {
    const uint8_t* p = pixel(png, x, y);
    return p[0] == BORDER && p[1] == BORDER && p[2] == BORDER;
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
            run = is_border(shot, x, y) ? run + 1 : 0;
            if (run < BOX) continue;
            const int left = x - BOX + 1;
            const bool inside_known = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
                return left < b.x + BOX && b.x < left + BOX && y < b.y + BOX;
            });
            bool sides = !inside_known;
            for (int k = 0; sides && k < BOX; ++k)
                sides = is_border(shot, left, y + k) && is_border(shot, left + BOX - 1, y + k);
            for (int k = 0; sides && k < BOX; ++k) sides = is_border(shot, left + k, y + BOX - 1);
            if (sides) boxes.push_back({left, y});
            run = 0;
        }
    }
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](const Box& a, const Box& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return boxes;
}

// Checks the picture of one card; returns what is wrong, or "" and a summary in `note`.
std::string check_card(const ColourPng& shot, const Box& box, const Card& card,
                       const ColourPng& thumb, const MapColours* map, std::string& note) {
    if (card.width < 1 || card.height < 1 || card.width > INSIDE || card.height > INSIDE)
        return "its img tag has no size that fits the box";
    // Centred in the box; a half pixel may go either way, so the samples keep off the edges.
    const int left = box.x + 1 + (INSIDE - card.width) / 2;
    const int top = box.y + 1 + (INSIDE - card.height) / 2;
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
            // Drawn at full size or enlarged (pixelated), a pixel is one of the map's colours.
            if (map != nullptr && card.width >= map->width && card.height >= map->height) {
                int nearest = 3 * 255;
                for (const auto& u : map->used) {
                    int d = 0;
                    for (int c = 0; c < 3; ++c) d += std::abs(int{u[c]} - got[c]);
                    nearest = std::min(nearest, d);
                }
                fits = fits && nearest <= 6;
            }
            bad += fits ? 0 : 1;
        }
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
    char text[200];
    std::snprintf(
        text, sizeof text,
        "mean colour %.0f,%.0f,%.0f drawn, %.0f,%.0f,%.0f in %s, %.0f,%.0f,%.0f in the map",
        drawn[0], drawn[1], drawn[2], own[0], own[1], own[2], card.src.c_str(),
        map ? map->mean[0] : -1.0, map ? map->mean[1] : -1.0, map ? map->mean[2] : -1.0);
    note = text;
    if (bad > 0)
        return std::to_string(bad) + " of " + std::to_string(SAMPLES * SAMPLES) +
               " samples are not its thumbnail's colours; " + note;
    if (!means) return "the drawn picture's " + note;
    return "";
}

}  // namespace

int check(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: sheet_screenshot_check SHEET_DIR SCREENSHOT.png [MAP_DIR]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::string page = vh::test::read_text(dir / "index.html");
    const ColourPng shot = vh::test::read_colour_png(vh::test::read_file(argv[2]));
    if (page.empty() || !shot.ok) {
        std::fprintf(stderr, "cannot read %s/index.html or the screenshot %s (%s)\n", argv[1],
                     argv[2], shot.error.c_str());
        return 2;
    }
    const std::vector<Card> cards = cards_of(page);
    const std::vector<Box> boxes = boxes_of(shot);
    std::printf("%zu cards on the page, %zu picture boxes in the %d x %d screenshot\n",
                cards.size(), boxes.size(), shot.width, shot.height);
    if (cards.empty() || boxes.size() != cards.size()) {
        std::printf("FAILED: every card must be drawn once (is the screenshot tall enough?)\n");
        return 1;
    }
    int failures = 0;
    for (size_t i = 0; i < cards.size(); ++i) {
        const Card& card = cards[i];
        std::string problem, note;
        if (card.failed) {
            note = "a failed file's card";
        } else {
            ColourPng thumb;
            MapColours map;
            try {
                thumb = vh::test::read_colour_png(vh::test::read_file(dir / card.src));
                if (argc == 4)
                    map = map_colours(std::filesystem::path(argv[3]) / html_unescaped(card.file));
            } catch (const std::exception& e) {
                thumb.ok = false;
                thumb.error = e.what();
            }
            problem =
                thumb.ok ? check_card(shot, boxes[i], card, thumb, argc == 4 ? &map : nullptr, note)
                         : "its thumbnail '" + card.src + "' cannot be read: " + thumb.error;
        }
        std::printf("card %zu %s at %d,%d: %s%s\n", i + 1, card.file.c_str(), boxes[i].x,
                    boxes[i].y, problem.empty() ? "ok, " : "FAILED: ",
                    problem.empty() ? note.c_str() : problem.c_str());
        failures += problem.empty() ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    try {
        return check(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sheet_screenshot_check: %s\n", e.what());
        return 2;
    }
}
