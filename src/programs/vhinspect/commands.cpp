// The command line and the commands of vhinspect. Files are read whole with read_named_file and
// written with save_file (a temporary file renamed over the target), like vhpack's map images.
#include "programs/vhinspect/commands.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "core/messages.h"
#include "core/text.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/pak.h"
#include "formats/png.h"
#include "platform/platform.h"
#include "programs/vhinspect/render.h"
#include "programs/vhinspect/report.h"

#ifndef VHPACK_VERSION
#define VHPACK_VERSION "unknown"
#endif

namespace vh::inspect {

namespace {

constexpr const char* PROGRAM = "vhinspect";
constexpr const char* DEFAULT_SHEET = "vhsheet";
constexpr const char* MAP_IMAGE_DIRECTORY = "vhdata";
constexpr const char* MAP_IMAGE_SUFFIX = ".vhm";
constexpr const char* PNG_SUFFIX = ".png";

// What one command needs: its streams and whether anything failed.
struct Run {
    std::ostream& out;
    std::ostream& err;
    bool failed = false;

    // "vhinspect: FILE: message"; the file counts as failed.
    void error(const std::string& file, const std::string& message) {
        err << PROGRAM << ": " << escape_text(file) << ": " << escape_text(message) << "\n";
        failed = true;
    }
    // A wrong command line: the message and a pointer to --help.
    int usage(const std::string& message) {
        err << PROGRAM << ": " << escape_text(message) << "\n"
            << "Try 'vhinspect --help'.\n";
        return EXIT_USAGE;
    }
    int status() const { return failed ? EXIT_FAILED : EXIT_OK; }
};

std::string join_path(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    const char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

// Writes one file and prints vhpack's line for it; raises vhpack's message when it cannot.
void write_output(Run& run, const std::string& path, std::span<const uint8_t> bytes) {
    const std::span<const uint8_t> parts[] = {bytes};
    switch (save_file(path, parts)) {
        case WriteStatus::written:
            run.out << "created file '" << escape_text(path) << "', size " << bytes.size()
                    << " bytes\n";
            return;
        case WriteStatus::open_failed:
            fatal_error("couldn't open file '%s' for writing", path.c_str());
        case WriteStatus::write_failed: fatal_error("couldn't write file '%s'", path.c_str());
    }
}

// Splits arguments into options (from `known`) and operands; "--" ends the options. An
// unknown option is returned in `unknown`.
struct Arguments {
    std::vector<std::string> operands;
    std::vector<std::string> options;
    std::optional<std::string> output;  // -o's operand
    std::optional<std::string> unknown;
    bool output_missing = false;

    bool has(const char* option) const {
        return std::find(options.begin(), options.end(), option) != options.end();
    }
};

Arguments split_arguments(std::span<const std::string> args,
                          std::initializer_list<const char*> known, bool takes_output) {
    Arguments a;
    bool options_end = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            a.operands.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (takes_output && arg == "-o") {
            if (i + 1 == args.size()) {
                a.output_missing = true;
            } else {
                a.output = args[++i];
            }
        } else if (std::find_if(known.begin(), known.end(),
                                [&](const char* k) { return arg == k; }) != known.end()) {
            a.options.push_back(arg);
        } else if (!a.unknown) {
            a.unknown = arg;
        }
    }
    return a;
}

// ---- info ----

int info(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--json"}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.empty()) return run.usage("no file given");
    const bool json = a.has("--json");
    bool first = true;
    for (const std::string& file : a.operands) {
        Report report;
        try {
            const Block bytes = read_named_file(file);
            report = inspect_file(file, bytes.bytes());
        } catch (const FatalError& e) {
            run.error(file, e.text());
            continue;
        }
        if (json) {
            run.out << render_json(report);
        } else {
            if (!first) run.out << "\n";
            run.out << render_text(report);
        }
        first = false;
        if (report.failure) run.error(file, *report.failure);
    }
    return run.status();
}

// ---- png ----

// IN with its extension (from the last '.' of its last part) replaced by ".png".
std::string png_name(const std::string& in) {
    const size_t part = in.find_last_of("/\\");
    const size_t dot = in.rfind('.');
    const bool has_extension =
        dot != std::string::npos && (part == std::string::npos || dot > part + 1);
    return (has_extension ? in.substr(0, dot) : in) + PNG_SUFFIX;
}

Block png_of(const MapPicture& map) {
    return encode_png(map.pixels, map.width, map.height, map.palette);
}

int png(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.empty() || a.operands.size() > 2)
        return run.usage("png takes IN and at most one OUT");
    const std::string& in = a.operands[0];
    const std::string out = a.operands.size() == 2 ? a.operands[1] : png_name(in);
    if (a.operands.size() == 1 && out == in)
        return run.usage("'" + in + "' would be replaced by its own PNG: give OUT");
    try {
        const Block bytes = read_named_file(in);
        const MapPicture map = read_map_picture(in, bytes.bytes());
        const Block file = png_of(map);
        write_output(run, out, file.bytes());
    } catch (const FatalError& e) {
        run.error(in, e.text());
    }
    return run.status();
}

// ---- extract ----

int extract(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--unpack"}, true);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.output_missing) return run.usage("-o needs a directory");
    if (a.operands.empty()) return run.usage("extract needs an ARCHIVE");
    const std::string& archive = a.operands[0];
    const std::string dir = a.output.value_or(".");
    const bool unpack = a.has("--unpack");

    Block bytes;
    PakListing listing;
    std::optional<std::string> damage;
    try {
        bytes = read_named_file(archive);
        if (detect_kind(bytes.bytes()) != FileKind::pak_archive)
            fatal_error("'%s' is not a PAK archive", archive.c_str());
        list_pak_archive(bytes.bytes(), listing);
    } catch (const FatalError& e) {
        // The members listed before a damaged entry are those a lookup can still reach.
        if (!bytes || listing.members.empty()) {
            run.error(archive, e.text());
            return run.status();
        }
        damage = e.text();
    }
    if (dir != "." && !platform::make_directory(dir)) {
        run.error(archive, "couldn't make directory '" + dir + "'");
        return run.status();
    }

    const auto write_member = [&](const PakMember& m) {
        const std::string label = "member '" + m.name + "'";
        if (!is_plain_file_name(m.name)) {
            run.error(archive, label + " is not a plain file name: not extracted");
            return;
        }
        try {
            if (!m.in_file) fatal_error("corrupt pak file");
            std::span<const uint8_t> data =
                bytes.bytes().subspan(static_cast<size_t>(m.offset), m.size);
            Unpacked unpacked;
            if (unpack && is_pack_block(data)) {
                unpacked = unpack_container(data);
                data = unpacked.data.bytes();
            }
            write_output(run, join_path(dir, m.name), data);
        } catch (const FatalError& e) {
            run.error(archive, label + ": " + e.text());
        }
    };
    if (a.operands.size() == 1) {
        // Every member in directory order, but for one whose name an earlier one has: the
        // lookup never reaches it.
        for (const PakMember& m : listing.members) {
            if (m.shadowed)
                run.out << "skipped member '" << escape_text(m.name)
                        << "': an earlier member has its name\n";
            else
                write_member(m);
        }
    } else {
        // Each named member as the lookup finds it: letter case ignored, the first of a name wins.
        for (size_t i = 1; i < a.operands.size(); ++i) {
            const auto m = std::find_if(
                listing.members.begin(), listing.members.end(),
                [&](const PakMember& p) { return equals_nocase(p.name, a.operands[i]); });
            if (m == listing.members.end())
                run.error(archive, "no member '" + a.operands[i] + "'");
            else
                write_member(*m);
        }
    }
    if (damage) run.error(archive, *damage);
    return run.status();
}

// ---- diff ----

std::string palette_entry(const Palette& p, int i) {
    return format_string("%d %d %d", p[3 * i], p[3 * i + 1], p[3 * i + 2]);
}

// Prints what differs between the two maps; true when anything does.
bool compare(Run& run, const MapPicture& a, const MapPicture& b) {
    bool differ = false;
    const auto line = [&](const char* key, const std::string& value) {
        run.out << key << std::string(18 - std::strlen(key), ' ') << value << "\n";
        differ = true;
    };
    if (a.is_map_image && b.is_map_image && a.map_name != b.map_name)
        line("map name", format_string("'%s' | '%s'", escape_text(a.map_name).c_str(),
                                       escape_text(b.map_name).c_str()));
    if (a.width != b.width || a.height != b.height)
        line("size", format_string("%d x %d | %d x %d", a.width, a.height, b.width, b.height));
    int entries = 0;
    int first_entry = -1;
    for (int i = 0; i < PALETTE_SIZE / 3; ++i) {
        if (std::memcmp(a.palette.data() + 3 * i, b.palette.data() + 3 * i, 3) == 0) continue;
        if (entries++ == 0) first_entry = i;
    }
    if (entries > 0)
        line("palette", format_string("%d of 256 entries differ, the first %d: ", entries, first_entry) +
                            palette_entry(a.palette, first_entry) + " | " +
                            palette_entry(b.palette, first_entry));
    if (a.width != b.width || a.height != b.height) return differ;

    int64_t count = 0;
    int left = a.width, top = a.height, right = -1, bottom = -1;
    int first_x = 0, first_y = 0;
    for (int y = 0; y < a.height; ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(a.width);
        const uint8_t* pa = a.pixels.data() + row;
        const uint8_t* pb = b.pixels.data() + row;
        if (std::memcmp(pa, pb, static_cast<size_t>(a.width)) == 0) continue;
        for (int x = 0; x < a.width; ++x) {
            if (pa[x] == pb[x]) continue;
            if (count++ == 0) {
                first_x = x;
                first_y = y;
            }
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count > 0) {
        const size_t first = static_cast<size_t>(first_y) * static_cast<size_t>(a.width) +
                             static_cast<size_t>(first_x);
        line("pixels",
             format_string("%lld of %lld differ, within %d,%d to %d,%d, the first at %d,%d: %d | %d",
                           static_cast<long long>(count), static_cast<long long>(a.pixels.size()),
                           left, top, right, bottom, first_x, first_y, a.pixels[first],
                           b.pixels[first]));
    }
    return differ;
}

int diff(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.size() != 2) return run.usage("diff takes two files");
    MapPicture maps[2];
    for (int i = 0; i < 2; ++i) {
        try {
            const Block bytes = read_named_file(a.operands[static_cast<size_t>(i)]);
            maps[i] = read_map_picture(a.operands[static_cast<size_t>(i)], bytes.bytes());
        } catch (const FatalError& e) {
            run.error(a.operands[static_cast<size_t>(i)], e.text());
            return EXIT_USAGE;
        }
    }
    return compare(run, maps[0], maps[1]) ? EXIT_FAILED : EXIT_OK;
}

// ---- sheet ----

int sheet(Run& run, std::span<const std::string> args) {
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

std::string help_text() {
    return "usage: vhinspect [info] [--json] FILE...\n"
           "       vhinspect png IN [OUT]\n"
           "       vhinspect extract ARCHIVE [MEMBER...] [-o DIR] [--unpack]\n"
           "       vhinspect diff A B\n"
           "       vhinspect sheet [DIR] [-o OUT]\n"
           "       vhinspect --help | --version\n"
           "\n"
           "Reads the files of vhpack exactly as vhpack reads them.\n"
           "  info      what each file holds (map image, PACK container, PAK archive,\n"
           "            game data, PCX, IFF or PNG picture) and what vhpack makes of it;\n"
           "            --json: one JSON object per file and line\n"
           "  png       a map image or map picture as an indexed PNG (OUT: IN with .png)\n"
           "  extract   members of a PAK archive as files in DIR (default: here);\n"
           "            --unpack expands the members that are PACK containers\n"
           "  diff      two maps by content; status 0 the same, 1 different, 2 an error\n"
           "  sheet     a PNG of every map image in DIR (default: vhdata/ when it exists,\n"
           "            else here) and an index.html showing them, in OUT (default: vhsheet)\n"
           "\n"
           "Exit status: 0 all went well, 1 a file failed, 2 a wrong command line.\n";
}

MapPicture read_map_picture(const std::string& file, std::span<const uint8_t> bytes) {
    const std::string vh_name = base_name(file);
    MapPicture map;
    Unpacked whole;
    if (is_pack_block(bytes)) {
        whole = unpack_container(bytes);
        bytes = whole.data.bytes();
    }
    const FileKind kind = detect_kind(bytes);
    OutputCapture capture;
    if (kind == FileKind::map_image) {
        const MapImageParts parts = split_map_image(bytes, vh_name);
        map.is_map_image = true;
        map.map_name = read_stored_map_name(bytes);
        map.stored_size = static_cast<int64_t>(parts.image.size());
        map.packed = is_pack_block(parts.image);
        std::span<const uint8_t> gfx = parts.image;
        if (map.packed) {
            map.storage = unpack_container(parts.image).data;
        } else {
            // The pixels must outlive the file's bytes.
            map.storage = must_alloc(static_cast<int32_t>(gfx.size()));
            std::memcpy(map.storage.data(), gfx.data(), gfx.size());
        }
        const GfxView view = read_gfx_image(map.storage.bytes(), vh_name);
        std::memcpy(map.palette.data(), view.palette.data(), PALETTE_SIZE);
        map.width = view.width;
        map.height = view.height;
        map.pixels = view.pixels;
        return map;
    }
    if (kind == FileKind::pcx_picture || kind == FileKind::iff_picture ||
        kind == FileKind::png_picture || kind == FileKind::unknown) {
        int16_t width = 0, height = 0;
        map.storage = decode_picture(bytes, vh_name, map.palette, width, height, 0);
        map.width = width;
        map.height = height;
        map.pixels = map.storage.bytes();
        return map;
    }
    fatal_error("'%s' is a %s, not a map image or map picture", file.c_str(), kind_name(kind));
}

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

int run_inspector(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Run run{out, err};
    // The library's printed lines (a decoder's picture line) are not the inspector's output.
    OutputCapture capture;
    if (!args.empty() && args[0] == "--help") {
        out << help_text();
        return EXIT_OK;
    }
    if (!args.empty() && args[0] == "--version") {
        out << PROGRAM << " " << VHPACK_VERSION << "\n";
        return EXIT_OK;
    }
    const std::span<const std::string> all(args);
    if (!args.empty()) {
        const std::string& command = args[0];
        const std::span<const std::string> rest = all.subspan(1);
        if (command == "info") return info(run, rest);
        if (command == "png") return png(run, rest);
        if (command == "extract") return extract(run, rest);
        if (command == "diff") return diff(run, rest);
        if (command == "sheet") return sheet(run, rest);
    }
    return info(run, all);
}

}  // namespace vh::inspect
