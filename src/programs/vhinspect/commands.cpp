// vhinspect's commands and their help, the info command and the reading of a map that png, diff
// and sheet share. Files are read whole with read_named_file (a PAK archive by offset, a
// part at a time) and written with save_output_file (a temporary file renamed over the target),
// like vhpack's map images.
#include "programs/vhinspect/commands.h"

#include <cstring>
#include <limits>
#include <utility>

#include "core/messages.h"
#include "files/files.h"
#include "formats/map_image.h"
#include "formats/pack.h"
#include "formats/sniff.h"
#include "programs/vhinspect/command_support.h"
#include "programs/vhinspect/pak_report.h"
#include "programs/vhinspect/report.h"

namespace vh::inspect {

int info_command(Run& run, std::span<const std::string> args) {
    const Arguments a = split_arguments(args, {"--json"}, false);
    if (a.unknown) return run.usage("unknown option '" + *a.unknown + "'");
    if (a.operands.empty()) return run.usage("no file given");
    const bool json = a.has("--json");
    bool first = true;
    for (const std::string& file : a.operands) {
        const Result<std::optional<std::string>> reported =
            write_report(run.out, file, json, !first);
        if (!reported.ok()) {
            run.error(file, reported.failure().text());
            continue;
        }
        first = false;
        if (*reported) run.error(file, **reported);
    }
    return run.status();
}

namespace {

// The commands (--help shows them in this order).
constexpr cli::Command COMMANDS[] = {
    {"info", "vhinspect [info] [--json] FILE...",
     "  info      what each file holds (map image, PACK container, PAK archive,\n"
     "            game data, PCX, IFF or PNG picture) and what vhpack makes of it;\n"
     "            --json: one JSON object per file and line\n",
     info_command, false},
    {"png", "vhinspect png IN [OUT | -] [--force]",
     "  png       a map image or map picture as an indexed PNG in OUT, on standard\n"
     "            output for -, by default in IN.png (an existing one is replaced\n"
     "            only with --force)\n",
     png_command},
    {"extract",
     "vhinspect extract ARCHIVE [MEMBER | #N]... [-o DIR | -o -] [--unpack] [--no-clobber]",
     "  extract   members of a PAK archive, by name or by index (#1 the first), as\n"
     "            files in DIR (default: here), or one member on standard output\n"
     "            (-o -); --unpack expands the members that are PACK containers,\n"
     "            --no-clobber leaves the files that exist alone\n",
     extract_command},
    {"diff", "vhinspect diff A B [--png OUT]",
     "  diff      two maps by content; status 0 the same, 1 different, 2 an error;\n"
     "            --png: B faded with the pixels that differ in red, as a PNG\n",
     diff_command},
    {"sheet", "vhinspect sheet [DIR] [-o OUT]",
     "  sheet     a PNG of every map image in DIR (default: vhdata/ when it exists,\n"
     "            else here), a thumbnail of one larger than 512 pixels where it\n"
     "            saves space, and an index.html of cards showing them at one\n"
     "            scale, in OUT (default: vhsheet)\n",
     sheet_command},
};

// Without a command name the arguments are info's.
constexpr cli::Program VHINSPECT{
    PROGRAM,
    COMMANDS,
    &COMMANDS[0],
    "Reads the files of vhpack exactly as vhpack reads them.\n",
    "No file is written through a link, in place of anything but a regular file,\n"
    "or in place of a file the command reads.\n",
    "Exit status: 0 all went well, 1 a file failed, 2 a wrong command line.\n",
};

}  // namespace

std::string help_text() { return cli::help_text(VHINSPECT); }

namespace {

// A kind as the subject of a sentence: "a PAK archive", "game data".
std::string kind_phrase(FileKind kind) {
    const std::string name = kind_name(kind);
    return kind == FileKind::game_data ? name : "a " + name;
}

FatalError not_a_map(const std::string& file, FileKind kind) {
    return FatalError(format_string("'%s' is %s, not a map image or map picture", file.c_str(),
                                    kind_phrase(kind).c_str()));
}

// read_map_picture of `bytes`, which `owned` holds when it is given: the map then takes that
// block for its pixels where it can, rather than a copy.
MapPicture read_map(const std::string& file, std::span<const uint8_t> bytes, Block owned) {
    const std::string vh_name = base_name(file);
    if (bytes.empty()) fatal_error("%s", EMPTY_FILE);
    MapPicture map;
    if (sniff(bytes) == FileKind::pack_container) {
        owned = unpack_block(bytes).value_or_raise().data;
        bytes = owned.bytes();
        if (bytes.empty()) fatal_error("%s", EMPTY_CONTAINER);
    }
    const FileKind kind = sniff(bytes);
    // vhpack would take such a file for a PCX picture, which its first byte says it is not: it
    // fails as the report says, not with the PCX decoder's words.
    if (kind == FileKind::unknown) fatal_error("%s", NO_KNOWN_KIND);
    if (kind == FileKind::map_image) {
        MapImage image = (owned.valid() ? decode_map_image(std::move(owned), vh_name)
                                        : decode_map_image(bytes, vh_name))
                             .value_or_raise();
        map.is_map_image = true;
        map.map_name = image.map_name;
        map.stored_size = static_cast<int64_t>(image.head.image.size());
        map.packed = image.packed;
        std::memcpy(map.palette.data(), image.view.palette.data(), PALETTE_SIZE);
        map.width = image.view.width;
        map.height = image.view.height;
        map.pixels = image.view.pixels;
        map.storage = std::move(image.gfx);  // the pixels' block, which moves with its bytes
        return map;
    }
    if (kind == FileKind::pcx_picture || kind == FileKind::iff_picture ||
        kind == FileKind::png_picture) {
        DecodedPicture picture = decode_picture(bytes, kind, vh_name, 0).value_or_raise();
        map.storage = std::move(picture.block);
        map.palette = picture.palette;
        map.width = picture.width;
        map.height = picture.height;
        map.pixels = map.storage.bytes();
        return map;
    }
    throw not_a_map(file, kind);
}

}  // namespace

Result<MapPicture> read_map_picture(const std::string& file, std::span<const uint8_t> bytes) {
    return attempt([&] { return read_map(file, bytes, Block()); });
}

Result<MapPicture> read_map_picture(const std::string& file, Block&& bytes) {
    const std::span<const uint8_t> view = bytes.bytes();
    return attempt([&] { return read_map(file, view, std::move(bytes)); });
}

Result<MapPicture> read_map_file(const std::string& path) {
    // An archive is told for what it is from its first bytes, without reading it whole (one
    // larger than a block is refused as too large by the read, as before).
    Result<FileReader> opened = FileReader::open(path);
    if (opened.ok() &&
        opened->size() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        const Result<FileKind> kind = file_kind(*opened);
        if (kind.ok() && *kind == FileKind::pak_archive)
            return Result<MapPicture>::failed(not_a_map(path, *kind));
    }
    Result<Block> bytes = read_named_file(path);
    if (!bytes.ok()) return Result<MapPicture>::failed(bytes.failure());
    return read_map_picture(path, std::move(bytes).value());
}

int lost_output_status(const std::vector<std::string>& args) {
    return !args.empty() && args[0] == "diff" ? EXIT_USAGE : EXIT_FAILED;
}

int run_inspector(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::function<void()> binary_out) {
    return cli::run_program(VHINSPECT, args, out, err, std::move(binary_out));
}

}  // namespace vh::inspect
