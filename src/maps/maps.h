// Map conversion: the map batch (listing, date stamps, map names) and the writer of map images.
//
// A map picture coast.map becomes the map image coast.vhm. Converting one picture is split in
// two: a preparation that needs nothing but the picture (load, decode, GFX image, pack) and
// prints nothing itself, and a commit that runs in picture order on the main thread (map name,
// the progress lines, the file). The batch drives both in order; a pool of workers can run
// preparations ahead without changing a byte of what is printed or written.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <span>
#include <string>

#include "driver/memory.h"
#include "driver/messages.h"

namespace vh {

// Run-wide switch: pack the GFX image of every map image (off with -nozip).
extern bool compress_output;

// The longest map name the batch stores (typed or read back from a map image).
constexpr size_t MAP_NAME_MAX = 99;
// The name stored in a map image whose picture was given no name.
inline constexpr const char* NO_MAP_NAME = "<no name>";

// ---- The batch (batch.cpp) ----

// What pictures prepared ahead of their commit may hold, in bytes. 1 GiB: fifteen workers on
// 4096 x 4096 maps hold about 0.5 GiB while they pack, so a machine's cores are kept busy on
// large maps, while a batch of huge pictures cannot multiply its peak memory by the number of
// cores. The rule that keeps to it is described in prepare_pool.h.
constexpr int64_t PREPARE_BUDGET = int64_t{1} << 30;

// How a batch runs its preparations.
struct BatchLimits {
    // Worker threads that prepare pictures ahead of their commit. 0: no thread; each picture is
    // prepared on the main thread in its turn, one at a time.
    unsigned workers = 0;
    // Bytes that pictures prepared but not yet committed may hold (never fewer than one picture).
    int64_t budget = PREPARE_BUDGET;
};

// The limits of a run: one worker per core the system reports (at least one) and
// PREPARE_BUDGET. Nothing else sets them: the command line has no option for them, and the
// overload of process_maps that takes limits is there for the tests.
BatchLimits default_batch_limits();

// The map batch: lists *.map pictures, compares date stamps and, when any map image is out of
// date or process_always is on, converts every picture. Map names that are not stored in an
// existing map image are read from standard input (or from `names_in`). Pictures are prepared
// ahead on worker threads (`limits`, default_batch_limits() when not given); what is printed,
// read and written is the same, byte for byte, as when they are converted one at a time.
void process_maps(bool process_always);
void process_maps(bool process_always, std::istream& names_in);
void process_maps(bool process_always, std::istream& names_in, const BatchLimits& limits);

// Date stamp of `name`: the modification time of the first of name, vhdata/name, name.pcx,
// name.iff, vhgfx/name, vhgfx/name.pcx, vhgfx/name.iff that exists (clamped to signed 32 bits),
// 2147483647 when the name exists only as a member of base.pak, 0 when it exists nowhere.
int32_t file_datestamp(const std::string& name);

// One step of the run-wide directory listing: the first call starts a listing of the entries
// of `dir` ("" for the working directory) whose names end in `suffix` (letter case ignored);
// each call puts the next entry's name in `name_out` and answers true. When the entries are
// exhausted the listing ends and the answer is false.
bool list_next_file(const std::string& dir, const std::string& suffix, std::string& name_out);

// Ends the listing under way, if any.
void end_listing();

// The map image name the batch looks for: `picture` with everything from its last '.' replaced
// by ".vhm" (".map" gives ".vhm"; a name without '.' gets ".vhm" appended).
std::string map_image_name(const std::string& picture);

// The map name stored in a map image: the text from offset 14 up to the first NUL, at most
// MAP_NAME_MAX characters and never past the end of `image`. Shorter than 15 bytes: empty.
std::string read_stored_map_name(std::span<const uint8_t> image);

// Reads one typed line: the line ending ("\n", "\r\n" or the end of the input) is removed, the
// first MAP_NAME_MAX characters are kept and the rest of the line is consumed and dropped. The
// name ends at a NUL byte, if one was typed. An empty result is NO_MAP_NAME.
std::string read_typed_map_name(std::istream& in);

// The map name for `picture`: the one stored in its existing map image ("map name '%s'\n"),
// or, when there is none or it is empty, the answer to "type map name for '%s':\n".
std::string obtain_map_name(const std::string& picture, std::istream& names_in);

// ---- Map images (image.cpp) ----

// GfxImage, the picture inside a map image (integers big-endian):
//   offset 0    4     "GFX\0"
//   offset 4    2     version, 10
//   offset 6    768   palette, 256 x (red, green, blue)
//   offset 774  2     width
//   offset 776  2     height
//   offset 778  w*h   pixels, one palette index each, rows top to bottom
constexpr int32_t GFX_HEADER_SIZE = 778;
constexpr int GFX_VERSION = 10;

// MapImage, a .vhm file:
//   offset 0       4     "HEAD"
//   offset 4       4     head_length = n + 7 (n: length of the map name)
//   offset 8       2     MapHeader version, 10
//   offset 10      2     width
//   offset 12      2     height
//   offset 14      n+1   map name and a NUL
//   offset n+15    rest  the GfxImage, as a PACK container when compress_output is on
constexpr int MAP_HEADER_VERSION = 10;
constexpr int32_t HEAD_BLOCK_PREFIX = 8;  // "HEAD" and head_length
constexpr size_t MAP_NAME_OFFSET = 14;

// Writes the GFX header for a picture into the first GFX_HEADER_SIZE bytes of `image`.
void write_gfx_header(std::span<uint8_t> image, std::span<const uint8_t> palette, int16_t width,
                      int16_t height);

// The MapHeader (head_length bytes) for a map of width x height named `map_name`.
Block build_map_header(int16_t width, int16_t height, const std::string& map_name);

// The output name of `picture`: cut at its last '.' (one in the first position is never taken)
// and ".vhm" appended: coast.map gives coast.vhm, .map gives .map.vhm.
std::string map_output_name(const std::string& picture);

// One picture made ready for writing, everything but the map name.
struct PreparedMap {
    std::string picture_name;
    std::string output;                 // the lines the preparation printed, in order
    std::optional<FatalError> failure;  // the fatal error that ended it, not yet raised
    Block image;                        // the GfxImage, packed when compress_output is on
    int16_t width = 0;
    int16_t height = 0;
};

// Told by a preparation, once its picture is decoded, how many bytes it holds from then until it
// ends: the pixel block, and about as much again when it is going to be packed. Answers false
// when the preparation is no longer wanted (its batch has ended); the preparation then stops
// and returns a result that is never committed.
using DecodedHook = std::function<bool(int64_t held_bytes)>;

// Loads and decodes the picture, builds its GfxImage and packs it. Prints nothing: its lines
// and any fatal error are kept in the result. Touches no run-wide state but reads
// compress_output, so it may run on any thread. `decoded`, when given, is called once the
// picture is decoded (not at all when the picture cannot be loaded or decoded).
PreparedMap prepare_map(const std::string& picture_name);
PreparedMap prepare_map(const std::string& picture_name, const DecodedHook& decoded);

// On the main thread, in picture order: prints "converting file '%s'...\n" and the recorded
// lines, raises the recorded fatal error, or writes the map image carrying `map_name`.
void commit_map(PreparedMap&& prepared, const std::string& map_name);

// Converts one picture into its map image carrying `map_name` (prepare and commit).
void convert_picture(const std::string& picture_name, const std::string& map_name);

// Writes `path` holding a HeadBlock ("HEAD", the head's length, the head) and then `data`.
void write_with_head(const std::string& path, std::span<const uint8_t> data,
                     std::span<const uint8_t> head);

// Writes `data` as the file `path` (inside vhdata/ when that directory exists) without ever
// destroying the previous file on failure, and prints "created file '%s', size %d bytes\n".
void write_file(const std::string& path, std::span<const uint8_t> data);

}  // namespace vh
