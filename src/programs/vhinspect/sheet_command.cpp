// vhinspect sheet: a PNG of every map image of a directory, a thumbnail of each large one, and a
// page showing them as cards.
//
// The maps are prepared (read, decoded, encoded as PNG, scaled down) on worker threads, one per
// CPU the process may use and never more than the maps; the main thread takes the results in
// name order and writes the files and prints the lines, so what the command writes and prints
// is the same whatever the number of workers. At most twice as many maps as there are workers
// are held ahead of the one being written, so memory stays bounded however many maps there are.
#include <utility>

#include "core/messages.h"
#include "core/ordered_pool.h"
#include "files/files.h"
#include "formats/png.h"
#include "platform/platform.h"
#include "programs/vhinspect/command_support.h"
#include "programs/vhinspect/thumbnail.h"

namespace vh::inspect {

namespace {

constexpr const char* DEFAULT_SHEET = "vhsheet";
// A thumbnail is named after its map image's whole name: "coast.vhm.thumb.png". The PNG of a map
// image always ends in ".vhm.png" (letter case of "vhm" aside), a thumbnail in ".thumb.png", so
// the two never share a name, and neither is "index.html".
constexpr const char* THUMBNAIL_SUFFIX = ".thumb.png";

// The card's picture box, in CSS pixels; a map is shown at a power-of-two scale that fits it.
constexpr int BOX_SIDE = 256;
constexpr int MAX_ENLARGEMENT = 3;  // 2^3: an 8 x 8 map is shown at 64 x 64
constexpr int MAX_REDUCTION = -7;   // 2^-7: 32767 pixels fit in 256
// A map that the sheet's common scale would show with a long side under this is shown at a
// larger scale (stated on its card, as every card's is), so that a small map beside a huge one
// can still be seen.
constexpr int MIN_SHOWN_SIDE = 64;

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

// The scale of each entry (failed ones aside): the largest at which every map fits its box,
// common to them all; the maps it would shrink below MIN_SHOWN_SIDE share the next scale found
// the same way among themselves, and so on. Maps of like size thus share a scale, and few
// scales appear on one sheet.
std::vector<int> sheet_scales(const std::vector<SheetEntry>& entries) {
    std::vector<int> exponents(entries.size(), 0);
    std::vector<size_t> remaining;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].failure) remaining.push_back(i);
    const auto longest = [&](size_t i) { return std::max(entries[i].width, entries[i].height); };
    while (!remaining.empty()) {
        int common = MAX_ENLARGEMENT;
        for (size_t i : remaining) common = std::min(common, fitting_exponent(longest(i)));
        std::vector<size_t> smaller;
        for (size_t i : remaining) {
            // The map that set the scale always takes it, so every round places one at least.
            if (scaled(longest(i), common) >= MIN_SHOWN_SIDE ||
                fitting_exponent(longest(i)) == common)
                exponents[i] = common;
            else
                smaller.push_back(i);
        }
        remaining = std::move(smaller);
    }
    return exponents;
}

std::string scale_text(int exponent) {
    return exponent >= 0 ? format_string("%d:1", 1 << exponent)
                         : format_string("1:%d", 1 << -exponent);
}

std::string swatches(const SheetEntry& e) {
    std::string out = "<div class=\"swatches\">";
    for (size_t i = 0; i < e.used.size(); ++i) {
        if (!e.used[i]) continue;
        const uint8_t* c = e.palette.data() + i * 3;
        const std::string colour = format_string("#%02x%02x%02x", c[0], c[1], c[2]);
        out += "<i style=\"background:" + colour + "\" title=\"" + std::to_string(i) + " " +
               colour + "\"></i>";
    }
    return out + "</div>";
}

// What a worker hands over for one map: its card, and the files to write.
struct PreparedCard {
    SheetEntry entry;
    Block png;
    Block thumbnail;  // empty when the map is its own thumbnail
};

PreparedCard prepare_card(const std::string& path, const std::string& name) {
    PreparedCard card;
    SheetEntry& e = card.entry;
    e.file = name;
    try {
        const Block bytes = read_named_file(path);
        const MapPicture map = read_map_picture(path, bytes.bytes());
        if (!map.is_map_image) fatal_error("'%s' is a map picture, not a map image", path.c_str());
        e.map_name = map.map_name;
        e.width = map.width;
        e.height = map.height;
        e.stored_size = map.stored_size;
        e.packed = map.packed;
        e.palette = map.palette;
        for (uint8_t p : map.pixels) e.used[p] = true;
        // The map image's whole name and ".png": names that differ give PNGs that differ.
        e.png = name + PNG_SUFFIX;
        card.png = png_of(map);
        const auto [tw, th] = thumbnail_size(map.width, map.height);
        if (tw == map.width && th == map.height) {
            e.thumbnail = e.png;
        } else {
            e.thumbnail = name + THUMBNAIL_SUFFIX;
            const Block rgb = scale_down(map.pixels, map.width, map.height, map.palette, tw, th);
            card.thumbnail = encode_png_rgb(rgb.bytes(), tw, th);
        }
        e.thumbnail_width = tw;
        e.thumbnail_height = th;
    } catch (const FatalError& error) {
        card = PreparedCard{};
        card.entry.file = name;
        card.entry.failure = error.text();
    }
    return card;
}

int sheet(Run& run, std::span<const std::string> args, unsigned workers) {
    const Arguments a = split_arguments(args, {}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.operands.size() > 1) return run.usage("sheet takes at most one DIR");
    // Where vhpack writes its map images: vhdata/ when that directory exists.
    const std::string dir = !a.operands.empty()                           ? a.operands[0]
                            : platform::is_directory(MAP_IMAGE_DIRECTORY) ? MAP_IMAGE_DIRECTORY
                                                                          : ".";
    // A DIR that is not there is a mistake to tell, not a sheet of no maps.
    if (!platform::is_directory(dir)) {
        run.error(dir, platform::file_status(dir).exists ? "not a directory" : "no such directory");
        return run.status();
    }
    const std::string out_dir = a.output.value_or(DEFAULT_SHEET);
    if (!platform::make_directory(out_dir)) {
        run.error(out_dir,
                  "couldn't make directory '" + out_dir + "': " + platform::last_error_text());
        return run.status();
    }

    const std::vector<std::string> names =
        platform::list_directory(dir == "." ? "" : dir, MAP_IMAGE_SUFFIX);
    for (const std::string& name : names) add_input(run, join_path(dir, name));
    // A single map has nothing to be prepared ahead of.
    const unsigned threads =
        names.size() < 2 ? 0u : static_cast<unsigned>(std::min<size_t>(workers, names.size()));
    std::vector<SheetEntry> entries;
    entries.reserve(names.size());
    {
        // At most twice as many cards as workers are prepared ahead of the one written.
        OrderedPool<PreparedCard, StartWindow> pool(
            names.size(),
            [&](size_t i) { return prepare_card(join_path(dir, names[i]), names[i]); }, threads,
            StartWindow{2 * size_t{threads}});
        for (size_t i = 0; i < names.size(); ++i) {
            PreparedCard card = pool.take(i);
            const std::string path = join_path(dir, names[i]);
            if (card.entry.failure) {
                run.error(path, *card.entry.failure);
            } else {
                try {
                    write_output(run, join_path(out_dir, card.entry.png), card.png.bytes());
                    if (card.thumbnail.size() > 0)
                        write_output(run, join_path(out_dir, card.entry.thumbnail),
                                     card.thumbnail.bytes());
                } catch (const FatalError& e) {
                    run.error(path, e.text());
                    card.entry.failure = e.text();
                }
            }
            entries.push_back(std::move(card.entry));
        }
    }
    const std::string page = sheet_html(dir, entries);
    try {
        write_output(run, join_path(out_dir, "index.html"),
                     {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
    } catch (const FatalError& e) {
        run.error(out_dir, e.text());
    }
    return run.status();
}

}  // namespace

std::string sheet_html(const std::string& dir, const std::vector<SheetEntry>& entries) {
    const std::string title =
        "Map images of " + escape_html(dir == "." ? "the working directory" : dir);
    // Fixed sizes in CSS pixels: every card as wide as the others and its picture box as high,
    // so that rows line up whatever the maps' shapes.
    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>" +
        title +
        "</title>\n"
        "<style>\n"
        "body { font-family: sans-serif; font-size: 14px; margin: 16px; background: #eee; color: "
        "#222; }\n"
        "h1 { font-size: 20px; margin: 0 0 16px; overflow-wrap: anywhere; }\n"
        ".sheet { display: grid; grid-template-columns: repeat(auto-fill, 276px); gap: 16px; "
        "align-items: start; }\n"
        ".card { margin: 0; padding: 8px; background: #fff; border: 1px solid #bbb; }\n"
        ".failed { border-color: #c33; }\n"
        ".pic { display: flex; align-items: center; justify-content: center; width: 256px; "
        "height: 256px; border: 1px solid #8a8a8a; background: #d4d4d4; overflow: hidden; }\n"
        ".pic a, .pic img { display: block; }\n"
        "img.enlarged { image-rendering: pixelated; }\n"
        ".failed .pic { color: #c33; }\n"
        "figcaption { margin-top: 6px; line-height: 1.4; overflow-wrap: anywhere; }\n"
        ".error { color: #c33; }\n"
        ".swatches { display: flex; flex-wrap: wrap; width: fit-content; max-width: 256px; "
        "margin-top: 4px; "
        "border: 1px solid #999; }\n"
        ".swatches i { width: 8px; height: 12px; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1>" +
        title +
        "</h1>\n"
        "<div class=\"sheet\">\n";
    const std::vector<int> exponents = sheet_scales(entries);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SheetEntry& e = entries[i];
        if (e.failure) {
            page +=
                "<figure class=\"card failed\"><div class=\"pic\">not shown</div>"
                "<figcaption><b>" +
                escape_html(e.file) + "</b><br><span class=\"error\">" + escape_html(*e.failure) +
                "</span></figcaption></figure>\n";
            continue;
        }
        const int exponent = exponents[i];
        const std::string stored =
            e.packed
                ? format_string("packed to %lld bytes", static_cast<long long>(e.stored_size))
                : format_string("stored plain, %lld bytes", static_cast<long long>(e.stored_size));
        const size_t used = static_cast<size_t>(std::count(e.used.begin(), e.used.end(), true));
        page += "<figure class=\"card\"><div class=\"pic\"><a href=\"" + url_segment(e.png) +
                "\"><img src=\"" + url_segment(e.thumbnail) + "\" width=\"" +
                std::to_string(scaled(e.width, exponent)) + "\" height=\"" +
                std::to_string(scaled(e.height, exponent)) + "\"" +
                (exponent > 0 ? " class=\"enlarged\"" : "") + " alt=\"" + escape_html(e.map_name) +
                "\"></a></div><figcaption><b>" + escape_html(e.file) + "</b><br>" +
                escape_html(e.map_name) + "<br>" + std::to_string(e.width) + " x " +
                std::to_string(e.height) + ", " + stored + "<br>scale " + scale_text(exponent) +
                ", " + std::to_string(used) + (used == 1 ? " palette entry" : " palette entries") +
                " used" + swatches(e) + "</figcaption></figure>\n";
    }
    if (entries.empty()) page += "<p>No map images.</p>\n";
    page += "</div>\n</body>\n</html>\n";
    return page;
}

int sheet_command(Run& run, std::span<const std::string> args) {
    return sheet(run, args, platform::usable_cpus(platform::cpu_limits()));
}

int run_sheet(const std::vector<std::string>& args, unsigned workers, std::ostream& out,
              std::ostream& err) {
    Run run{out, err};
    return sheet(run, args, workers);
}

}  // namespace vh::inspect
