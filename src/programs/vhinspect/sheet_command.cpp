// vhinspect sheet: a PNG of every map image of a directory and a page showing them.
#include "programs/vhinspect/command_support.h"

#include <utility>

#include "core/messages.h"
#include "files/files.h"
#include "platform/platform.h"

namespace vh::inspect {

namespace {

constexpr const char* DEFAULT_SHEET = "vhsheet";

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

}  // namespace

std::string sheet_html(const std::string& dir, const std::vector<SheetEntry>& entries) {
    const std::string title =
        "Map images of " + escape_html(dir == "." ? "the working directory" : dir);
    std::string page =
        "<!DOCTYPE html>\n"
        "<html lang=\"en\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<title>" +
        title +
        "</title>\n"
        "<style>\n"
        "body { font-family: sans-serif; margin: 1em; background: #eee; color: #222; }\n"
        ".sheet { display: grid; grid-template-columns: repeat(auto-fill, minmax(16em, 1fr)); gap: "
        "1em; }\n"
        "figure { margin: 0; padding: 0.5em; background: #fff; border: 1px solid #bbb; }\n"
        "img { display: block; width: 100%; height: auto; image-rendering: pixelated; }\n"
        "figcaption { margin-top: 0.4em; font-size: 0.9em; line-height: 1.4; overflow-wrap: "
        "anywhere; }\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<h1>" +
        title +
        "</h1>\n"
        "<div class=\"sheet\">\n";
    for (const SheetEntry& e : entries) {
        const MapPicture& m = *e.map;
        const std::string stored =
            m.packed
                ? format_string("packed to %lld bytes", static_cast<long long>(m.stored_size))
                : format_string("stored plain, %lld bytes", static_cast<long long>(m.stored_size));
        page += "<figure><img src=\"" + url_segment(e.png) + "\" width=\"" +
                std::to_string(m.width) + "\" height=\"" + std::to_string(m.height) + "\" alt=\"" +
                escape_html(m.map_name) + "\"><figcaption><b>" + escape_html(e.file) + "</b><br>" +
                escape_html(m.map_name) + "<br>" + std::to_string(m.width) + " x " +
                std::to_string(m.height) + ", " + stored + "</figcaption></figure>\n";
    }
    page += "</div>\n</body>\n</html>\n";
    return page;
}

int sheet_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.operands.size() > 1) return run.usage("sheet takes at most one DIR");
    // Where vhpack writes its map images: vhdata/ when that directory exists.
    const platform::FileStatus data_dir = platform::file_status(MAP_IMAGE_DIRECTORY);
    const std::string dir = !a.operands.empty()                    ? a.operands[0]
                            : data_dir.exists && !data_dir.regular ? MAP_IMAGE_DIRECTORY
                                                                   : ".";
    const std::string out_dir = a.output.value_or(DEFAULT_SHEET);
    if (!platform::make_directory(out_dir)) {
        run.error(out_dir, "couldn't make directory '" + out_dir + "'");
        return run.status();
    }

    std::vector<MapPicture> maps;
    std::vector<SheetEntry> entries;
    const std::vector<std::string> names =
        platform::list_directory(dir == "." ? "" : dir, MAP_IMAGE_SUFFIX);
    maps.reserve(names.size());
    for (const std::string& name : names) add_input(run, join_path(dir, name));
    for (const std::string& name : names) {
        const std::string path = join_path(dir, name);
        try {
            const Block bytes = read_named_file(path);
            MapPicture map = read_map_picture(path, bytes.bytes());
            if (!map.is_map_image)
                fatal_error("'%s' is a map picture, not a map image", path.c_str());
            // The map image's whole name and ".png": names that differ give PNGs that differ.
            const std::string png = name + PNG_SUFFIX;
            const Block file = png_of(map);
            write_output(run, join_path(out_dir, png), file.bytes());
            // The page needs the map's facts, not its pixels: one map's pixels are held at a time.
            map.storage.reset();
            map.pixels = {};
            maps.push_back(std::move(map));
            entries.push_back({name, png, nullptr});
        } catch (const FatalError& e) {
            run.error(path, e.text());
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) entries[i].map = &maps[i];
    const std::string page = sheet_html(dir, entries);
    try {
        write_output(run, join_path(out_dir, "index.html"),
                     {reinterpret_cast<const uint8_t*>(page.data()), page.size()});
    } catch (const FatalError& e) {
        run.error(out_dir, e.text());
    }
    return run.status();
}

}  // namespace vh::inspect
