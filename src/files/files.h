// Data files and archives: finding and loading files along the search paths, writing files
// so that a failure never destroys the previous copy, reading members of the PAK archive
// base.pak, and packing and unpacking PACK containers with zlib.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/memory.h"

namespace vh {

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

// Result of writing a whole file.
enum class WriteStatus { written, open_failed, write_failed };

// Writes `bytes` as the file `name`: inside vhdata/ when that directory takes it, else in the
// working directory (a name ending in ".pak", 5 characters or more, only where it is named).
// The bytes go to a temporary file beside the target, which replaces the target only when
// everything was written and closed; on failure the target is untouched and the temporary
// file removed. Prints nothing. open_failed: no temporary file could be created in either
// place; write_failed: writing, closing or the final rename failed.
WriteStatus save_data_file(const std::string& name, std::span<const uint8_t> bytes);

// save_data_file with the file's bytes given as parts written one after the other, so that a
// header can go in front of a large block without joining the two in memory.
WriteStatus save_data_file_parts(const std::string& name,
                                 std::span<const std::span<const uint8_t>> parts);

// ---- PAK archive (pak.cpp) ----

constexpr int PAK_HEADER_SIZE = 10;
constexpr uint8_t PAK_VERSION = 10;

struct PakEntry {
    uint64_t offset = 0;  // absolute file offset of the member's data
    uint32_t size = 0;    // stored size
};

// Checks the 10-byte header of an archive of `file_size` bytes and returns the directory
// offset D (0: no members). Raises "corrupt pak file" or "pak file has wrong version number".
uint32_t read_pak_header(std::span<const uint8_t> header, uint64_t file_size);

// Walks the directory (the D - 10 bytes after the header) for `member`, letter case ignored;
// the first match wins. Raises "corrupt pak file" for an entry cut off by the directory's end.
std::optional<PakEntry> find_pak_entry(std::span<const uint8_t> directory, uint32_t dir_offset,
                                       std::string_view member);

struct PakLookup {
    bool found = false;
    Block block;  // with exists_only off: the member, unpacked when it is a PACK container
};

// Looks `member` up in the archive file `archive` (opened through the data-directory search).
// A missing archive or member answers not found, silently. With exists_only off a found
// member is loaded with its line "loading '%s' size %d (PAK '%s')\n".
// Raises "corrupt pak file" when a member's data reaches past the end of the file, in both
// modes, and "file '%s' is too large" (with the member name) for a member that cannot be held in
// a block.
PakLookup load_pak_member(const std::string& archive, const std::string& member, bool exists_only);

// The same lookup over a whole archive held in memory, with the same checks, messages and
// unpacking as load_pak_member (fuzz targets call it); `archive_name` only names the archive in
// the loading line.
PakLookup read_pak_member(std::span<const uint8_t> archive, const std::string& archive_name,
                          const std::string& member, bool exists_only);

// ---- PACK container (pack.cpp) ----

constexpr int PACK_HEADER_SIZE = 10;
constexpr int PACK_VERSION = 10;

// Packs the block at zlib level 9 into a PACK container and prints
// "%d bytes compressed to %d\n". Consumes the block; the result's size is the container's.
Block pack_block(Block&& block);

// Unpacks a whole PACK container. Consumes the block; the result's size is the stored
// unpacked size (bytes past the stream's data stay zero and are never written). A block
// shorter than the header raises "PACK container of %d bytes is shorter than its 10-byte
// header"; a stream that does not inflate into the stored size "inflate() returned %d (%s)".
Block unpack_block(Block&& block);

// True when the bytes begin with the magic "PACK".
bool is_pack_block(std::span<const uint8_t> bytes);

}  // namespace vh
