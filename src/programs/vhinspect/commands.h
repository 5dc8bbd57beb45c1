// vhinspect's commands: info (the reports), png, extract, diff and sheet, each reading and
// writing files through the library as vhpack does. main.cpp only hands over the arguments and
// the two standard streams, so the tests run every command in memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/block.h"
#include "core/result.h"
#include "formats/picture.h"
#include "programs/cli/command_line.h"

namespace vh::inspect {

// Exit statuses (programs/cli/command_line.h): EXIT_OK, EXIT_FAILED a file could not be read,
// was damaged or refused, EXIT_USAGE the command line was wrong. diff follows cmp: 0 the same,
// 1 different, 2 an error.
using cli::EXIT_FAILED;
using cli::EXIT_OK;
using cli::EXIT_USAGE;

// The whole run: `args` are the arguments after the program name. Reports and the lines of
// files written go to `out`, one line per error ("vhinspect: FILE: message") to `err`.
// `binary_out`, when given, is called before a command writes a file's bytes to `out` (main
// puts standard output in binary mode there).
int run_inspector(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::function<void()> binary_out = {});

// The status a run of `args` ends with at least when what it printed could not be written:
// diff's for an error (EXIT_USAGE, since its 1 says the maps differ), EXIT_FAILED for every
// other command.
int lost_output_status(const std::vector<std::string>& args);

// The text of --help.
std::string help_text();

// A map as png, diff and sheet see it: a map image's GFX image, or a map picture decoded as
// vhpack decodes it.
struct MapPicture {
    bool is_map_image = false;
    std::string map_name;  // map images only
    int width = 0;
    int height = 0;
    Palette palette{};
    int64_t stored_size = 0;  // map images: the image part's bytes
    bool packed = false;      // map images: the image part is a PACK container
    Block storage;            // holds the pixels
    std::span<const uint8_t> pixels;
};

// Reads the map image or map picture `file` holds in `bytes` (a file that is a PACK container
// is unpacked first, as vhpack loads every file). Fails with the library's message for a damaged
// file, the reports' words (report.h) for an empty one (EMPTY_FILE, EMPTY_CONTAINER) and for one
// of no known kind (NO_KNOWN_KIND), and "'%s' is a PAK archive, not a map image or map picture"
// ("is game data", ...) for another kind.
Result<MapPicture> read_map_picture(const std::string& file, std::span<const uint8_t> bytes);
// The same for a file's bytes in a block that the map takes for its pixels where it can (a
// plain map image, or one stored whole as a PACK container), instead of a copy of them.
Result<MapPicture> read_map_picture(const std::string& file, Block&& bytes);
// The map in the file `path`, read as read_named_file reads it and then read_map_picture: the
// file's block becomes the map's where it can, and a PAK archive is refused from its first
// bytes without being read whole.
Result<MapPicture> read_map_file(const std::string& path);

// One card of a contact sheet: a map image shown, or a file that could not be.
struct SheetEntry {
    std::string file;                    // the map image's file name
    std::optional<std::string> failure;  // why it is not shown (the error line's message)
    std::string failure_words;           // the same in plain words (failure_words.h)
    std::string png;                     // the full-size PNG's file name beside the page
    int64_t png_size = 0;                // its bytes
    std::string thumbnail;               // the PNG the card shows: png, or a smaller thumbnail
    int thumbnail_width = 0;             // its pixels
    int thumbnail_height = 0;
    bool thumbnail_indexed = true;  // it holds palette indexes (RGB: an area average)
    std::string map_name;
    int width = 0;
    int height = 0;
    int64_t stored_size = 0;
    bool packed = false;
    Palette palette{};
    std::array<bool, 256> used{};  // the palette entries the pixels use
};
// The contact sheet's page, titled with `dir`: one card per entry. Every map is drawn at one
// scale, the largest at which each fits its box, where that keeps each visible (in name order,
// failed files among them); otherwise the maps come in groups of one scale each, under a
// heading that says it, and the failed files last. A map's card shows its thumbnail (referred
// to by its file name, relative to the page) linked to its full-size PNG, a scale bar, its
// file name, map name, size in pixels, stored size, scale and its palette as a 16 x 16 grid
// with row and column numbers, marking the entries used; a failed file's card says why in
// plain words, with its message under them. Self-contained (no script, no resource from
// elsewhere), every name escaped.
std::string sheet_html(const std::string& dir, const std::vector<SheetEntry>& entries);

// The sheet command (the arguments after "sheet") with `workers` threads preparing the maps'
// PNGs (0: all on the calling thread). Its output does not depend on `workers`; the program
// uses one per CPU the process may use.
int run_sheet(const std::vector<std::string>& args, unsigned workers, std::ostream& out,
              std::ostream& err);

}  // namespace vh::inspect
