// Files: finding and loading data files along the search paths, their date stamps, writing
// files so that a failure never destroys the previous copy, the archive base.pak on disk, and
// the two loads the map batch makes through them (a map picture, the game data).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "core/block.h"
#include "formats/pak.h"
#include "formats/picture.h"

namespace vh {

// The archive that is the last place every file is looked for.
inline constexpr const char* ARCHIVE_NAME = "base.pak";

// ---- Search and loading (data_file.cpp) ----

// Finds `name` along the search paths (vhdata/ before the working directory; with
// picture_search also the ".pcx" and ".iff" forms; then vhgfx/; then base.pak), reads it whole
// and, when `unpack` is on and it begins with "PACK", unpacks it. Prints the loading line.
// Returns none (an invalid Block) when the file is found nowhere; the block's size is the
// file's (or the unpacked) size. Only regular files are taken; a directory named like a
// candidate is passed over. A file that reads short raises "couldn't read file '%s'", one
// larger than a block can hold (INT32_MAX bytes) "file '%s' is too large", both with the
// candidate as the loading line names it.
Block load_data_file(const std::string& name, bool unpack, bool picture_search);

// The date stamp of a name that exists only as a member of base.pak: newer than anything.
constexpr int32_t PAK_ONLY_STAMP = std::numeric_limits<int32_t>::max();

// Date stamp of `name`: the modification time (clamped to signed 32 bits) of the first of the
// search candidates that exists as an entry of any kind, tried in the date-stamp order (the
// bare name before its vhdata/ form, the other candidates only outside vhdata/);
// PAK_ONLY_STAMP when the name exists only as a member of base.pak; 0 when it exists nowhere.
int32_t file_datestamp(const std::string& name);

// Result of writing a whole file.
enum class WriteStatus { written, open_failed, write_failed };

// Writes the parts, one after the other, as the file `name`: inside vhdata/ when that
// directory takes it, else in the working directory (a name ending in ".pak", 5 characters or
// more, only where it is named). The bytes go to a temporary file beside the target, which
// replaces the target only when everything was written and closed; on failure the target is
// untouched and the temporary file removed. Prints nothing. open_failed: no temporary file
// could be created in either place; write_failed: writing, closing or the final rename failed.
// Parts let a header go in front of a large block without joining the two in memory.
WriteStatus save_data_file(const std::string& name,
                           std::span<const std::span<const uint8_t>> parts);

// ---- The archive on disk (archive.cpp) ----

// Looks `member` up in the archive file `archive` (opened through the data-directory search)
// with the checks and messages of lookup_pak_member. A missing archive or member answers not
// found, silently. A file that cannot be measured or read raises "couldn't read file '%s'".
PakLookup load_pak_member(const std::string& archive, const std::string& member, bool exists_only);

// ---- What the map batch loads (loads.cpp) ----

// Loads the map picture `name` through load_data_file (unpack and picture search on) and
// decodes it as decode_picture does. Returns none when the file is found nowhere (nothing is
// printed then).
Block load_picture(const std::string& name, Palette& palette_out, int16_t& width_out,
                   int16_t& height_out, int32_t reserve);

// Loads vhdata.dat (unpack on, picture search off) and checks it as check_game_data does, once
// per load/release pair: a later call before the release does nothing. A missing file or one
// that is not a DAT image is passed over, silently; an image that cannot be parsed prints
// "vhdata.dat structure changed, not loading..\n" and the run goes on.
void load_game_data();

// Ends the pair: the next load_game_data loads again. Harmless without a load.
void release_game_data();

}  // namespace vh
