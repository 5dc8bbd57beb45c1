// Inside the maps module: the steps of a batch (batch.cpp drives them; tests and benchmarks call
// them on their own).
//
// Converting one picture is split in two: a preparation that needs nothing but the picture and
// its settings (load, decode, GFX image, pack) and prints nothing itself, and a commit that runs
// in picture order on the main thread (map name, the progress lines, the file). The batch drives
// both in order; a pool of workers can run preparations ahead (prepare_pool.h).
//
// The steps raise the fatal error that ends the batch where they meet it (process_maps turns it
// into its Result); a preparation, which may run on another thread, keeps its own in its result
// instead, to be raised in the picture's turn.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <span>
#include <string>
#include <vector>

#include "core/block.h"
#include "core/messages.h"
#include "core/result.h"
#include "files/files.h"
#include "formats/picture.h"
#include "gamedata/dat.h"
#include "maps/maps.h"

namespace vh {

// How the batch loads a picture, and the map image of its name: with the picture forms of the
// name (and unpacked, as every file).
inline constexpr LoadOptions PICTURE_LOAD{.unpack = true, .picture_search = true};

// The name stored in a map image whose picture was given no name.
inline constexpr const char* NO_MAP_NAME = "<no name>";

// ---- The batch's listing and map names (batch.cpp) ----

// The pictures a batch converts, in the order it converts them: the entries of the working
// directory whose names end in ".map" (letter case ignored, whatever kind of entry each is),
// or, when it has none, those of vhgfx/, as platform::list_directory lists them. The names
// carry no directory part. Empty when neither directory has one.
std::vector<std::string> list_map_pictures();

// The name under which the batch looks up a picture's map image, for its date stamp and its
// stored map name: `picture` with everything from its last '.' replaced by ".vhm" (".map"
// gives ".vhm"; a name without '.' gets ".vhm" appended).
std::string looked_up_image_name(const std::string& picture);

// The name under which a picture's map image is written: `picture` cut at its last '.' (one
// in the first position is never taken) and ".vhm" appended: coast.map gives coast.vhm, .map
// gives .map.vhm. It differs from looked_up_image_name only for a name that starts with its
// only '.'.
std::string written_image_name(const std::string& picture);

// Reads one typed line: the line ending ("\n", "\r\n" or the end of the input) is removed, the
// first MAP_NAME_MAX characters are kept and the rest of the line is consumed and dropped. The
// name ends at a NUL byte, if one was typed. An empty result is NO_MAP_NAME.
std::string read_typed_map_name(std::istream& in);

// The map name for `picture`: the one stored in its existing map image ("map name '%s'\n"),
// or, when there is none or it is empty, the answer to "type map name for '%s':\n".
std::string obtain_map_name(const std::string& picture, std::istream& names_in);

// ---- What the batch loads (loads.cpp) ----

// Loads the map picture `name` through load_data_file (unpack and picture search on) and
// decodes it with decode_picture_printing_line. Returns a picture without a block when the file
// is found nowhere (nothing is printed then).
DecodedPicture load_picture(const std::string& name, int32_t reserve);

// Decodes a picture file held in memory, printing its picture line where it belongs: the
// header phase (check_picture_header), the line (picture_line), then decode_picture.
DecodedPicture decode_picture_printing_line(std::span<const uint8_t> file, const std::string& name,
                                            int32_t reserve);

// The picture line of a checked header: "PCX picture '%s' width %d height %d\n",
// "IFF-ILBM picture '%s' width %d height %d\n" (ILBM and PBM) or "PNG picture '%s' width %d
// height %d\n", with `name`.
std::string picture_line(const PictureHeader& header, const std::string& name);

// The image part (every byte after the HeadBlock) of the map image that writing `name` would
// replace: vhdata/<name> when that is a regular file, else <name>. Looked at without a word:
// a map image that is missing, unreadable or damaged is just not there, so nothing is printed
// and nothing is raised. replaced_image_part_size answers the part's length, 0 when there is no
// such file or it holds no HeadBlock with a part after it. load_replaced_image_part reads that
// part into a block of exactly `size` bytes; none when the file no longer holds a part of that
// size or the block cannot be had. Only what the file holds is allocated.
int64_t replaced_image_part_size(const std::string& name);
Block load_replaced_image_part(const std::string& name, int64_t size);

// Loads vhdata.dat (unpack on, picture search off) and checks it as check_game_data does,
// answering the verdict; the caller reports a structure_changed one. A missing file is ignored,
// silently, as one that is not a DAT image is. Each call loads the file anew.
GameDataVerdict load_game_data();

// ---- Reads that wait for writes (shared_files.cpp) ----

// For each picture of a batch, in picture order, how many of the batch's commits must be made
// before its preparation may start: one more than the index of the last earlier picture whose
// commit writes a file that the preparation reads (the same written path, or the same file by
// identity as the files are before the batch), 0 when none does. A preparation that reads
// through a link that leads nowhere waits for every earlier commit. What a preparation reads:
// every path of the picture search for its picture and, with compression on, the map image its
// commit replaces. Looks at the disk (file identities) but reads no file and prints nothing.
std::vector<size_t> commits_before_preparing(const std::vector<std::string>& pictures,
                                             const ConvertSettings& settings);

// ---- Preparing and committing one map image (prepare.cpp) ----

// How the image of a prepared map was made.
enum class ImagePacking {
    plain,       // the GfxImage as it is (compression off)
    compressed,  // packed anew by pack_block
    kept,        // the PACK container of the map image it replaces, which holds this very GfxImage
};

// One picture made ready for writing, everything but the map name. A preparation hands it over
// as a Result: a failed one holds the picture's name and the lines printed before the failure,
// and no image; the failure is raised in the picture's turn, after those lines.
struct PreparedMap {
    std::string picture_name;
    std::string output;  // the lines the preparation printed, in order
    Block image;         // the GfxImage, packed when the settings say so
    ImagePacking packing = ImagePacking::plain;
    int16_t width = 0;
    int16_t height = 0;
};

// Told by a preparation, once its picture is decoded, how many bytes it holds from then until it
// ends: the pixel block, and about as much again when it is going to be packed (or, when more,
// the container of the replaced map image and the window its check inflates into). Answers false
// when the preparation is no longer wanted (its batch has ended); the preparation then stops
// and returns a result that is never committed.
using DecodedHook = std::function<bool(int64_t held_bytes)>;

// Loads and decodes the picture, builds its GfxImage and packs it when the settings say so.
// A picture whose map image is unchanged is not compressed again: when the map image that the
// commit will replace holds, after its HeadBlock, a PACK container that pack_holds accepts for
// this GfxImage, that container is the image, with the line "%d bytes compressed to %d\n" of
// its sizes, as for a container that pack_block makes.
// Prints nothing: its lines and any failure are kept in the result. Reads nothing but the
// picture, the replaced map image and `settings`, so it may run on any thread, once the commits
// that write what it reads are made (commits_before_preparing). `decoded`, when
// given, is called once the picture is decoded (not at all when the picture cannot be loaded
// or decoded).
Result<PreparedMap> prepare_map(const std::string& picture_name, const ConvertSettings& settings,
                                const DecodedHook& decoded = {});

class DirectoryFlushes;  // files/files.h

// On the main thread, in picture order: prints "converting file '%s'...\n" and the recorded
// lines, raises the recorded failure, or writes the map image carrying `map_name` (with
// write_with_head, `shared` as there).
void commit_map(Result<PreparedMap>&& prepared, const std::string& map_name,
                DirectoryFlushes* shared = nullptr);

// Writes `path` holding a HeadBlock ("HEAD", the head's length, the head) and then `data`
// (inside vhdata/ when that directory exists) without ever destroying the previous file on
// failure, and prints "created file '%s', size %d bytes\n". The file is on the device before
// it replaces the old one; the flush of its directory is left to `shared` when given.
void write_with_head(const std::string& path, std::span<const uint8_t> data,
                     std::span<const uint8_t> head, DirectoryFlushes* shared = nullptr);

}  // namespace vh
