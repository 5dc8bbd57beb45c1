// PAK archives: many data files stored one after another behind a directory of names and sizes
// (the layout is documented in pak.cpp). The lookup reads the archive through a caller's
// reader, so the same checks serve an archive on disk and one held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/block.h"
#include "core/result.h"
#include "formats/byte_reader.h"

namespace vh {

constexpr int PAK_HEADER_SIZE = 10;
constexpr uint8_t PAK_VERSION = 10;

struct PakEntry {
    uint64_t offset = 0;  // absolute file offset of the member's data
    uint32_t size = 0;    // stored size
};

// Walks the directory (the D - 10 bytes after the header, D being `dir_offset`) for `member`,
// letter case ignored; the first match wins, none when no entry has the name. Fails with
// "corrupt pak file" for an entry cut off by the directory's end.
Result<std::optional<PakEntry>> find_pak_entry(std::span<const uint8_t> directory,
                                               uint32_t dir_offset, std::string_view member);

// Reads `count` bytes at absolute `offset` of the archive into `dest`; raises its own fatal
// error when it cannot (which ends the lookup with it). Only called for extents that lie inside
// the archive's size.
using PakReader = ByteReader;

// ---- Listing an archive ----
//
// A listing reads the archive by offset as it goes: the header, the directory a window at a
// time, and, where asked, the first bytes of each member. It keeps no list: each member is
// handed on as it is read, so what a listing holds is a few windows and, to tell which members
// are shadowed, a few dozen bytes for each distinct name.

// The header of an archive as a listing shows it.
struct PakHeader {
    int version = 0;          // byte 5 (0 for an archive of 5 bytes or fewer)
    uint32_t dir_offset = 0;  // D: where the directory ends and the data begins (0: none)
};

// Reads and checks the header of an archive of `file_size` bytes as the lookup checks it ("corrupt
// pak file", "pak file has wrong version number"); a failed result still holds the version.
Result<PakHeader> read_pak_header(uint64_t file_size, const PakReader& read);

// One entry of an archive's directory, as a listing gives it.
struct PakMember {
    std::string name;
    int64_t index = 0;      // its place in directory order, from 1
    uint64_t offset = 0;    // absolute file offset of its data
    uint32_t size = 0;      // stored size
    bool in_file = false;   // its data lies inside the archive (a lookup of it fails with
                            // "corrupt pak file" otherwise)
    bool packed = false;    // (PAK_PACKED) its data begins with "PACK" (a lookup unpacks it)
    bool shadowed = false;  // (PAK_SHADOWED) an earlier entry has the same name, letter case
                            // ignored: the lookup never reaches it
};

// What a walk finds out beyond each entry's name, place and size, as flags: each costs reads.
constexpr unsigned PAK_PACKED = 1;    // one read of each member's first bytes
constexpr unsigned PAK_SHADOWED = 2;  // a read of an earlier name where two names' hashes meet

// Walks the directory of an archive of `file_size` bytes whose header read_pak_header found
// sound, with D = `dir_offset`, handing every entry in order to `visit`, which answers false to
// stop the walk. Fails with "corrupt pak file" at an entry cut off by the directory's end, after
// the entries before it were visited, and with the reader's failure.
Status walk_pak_members(uint64_t file_size, const PakReader& read, uint32_t dir_offset,
                        unsigned details, const std::function<bool(const PakMember&)>& visit);

// ---- Looking a member up ----

struct PakLookup {
    bool found = false;
    PakEntry entry;  // the member found: where its data lies and its stored size
    // With exists_only off: the member, unpacked when it is a PACK container; for a packed
    // member only the bytes its stream fills, the member as loaded being those followed by
    // `zeros` zero bytes (what its claim adds beyond the stream). Those take no memory here.
    Block block;
    int32_t zeros = 0;
};

// A lookup comes in two phases, so that the caller can print the loading line
// "loading '%s' size %d (PAK '%s')\n" (the member's name, its stored size, the archive's name)
// between them, once a member is found to be loaded.
//
// find_pak_member looks `member` up in an archive of `file_size` bytes read through `read`:
// header ("corrupt pak file", "pak file has wrong version number"), directory walk (letter case
// ignored, first match wins), the member's extent checked against the archive's size in both
// modes ("corrupt pak file"). A member not listed answers not found. With exists_only off, a
// member too large for a block fails with "file '%s' is too large"; in both modes so does a
// directory larger than a block (`archive_name` names the archive there). The directory is
// read a window at a time. Never fills the block.
Result<PakLookup> find_pak_member(uint64_t file_size, const PakReader& read,
                                  const std::string& archive_name, const std::string& member,
                                  bool exists_only);

// read_pak_data loads the member that find_pak_member found (with exists_only off) into the
// lookup and unpacks it when it is a PACK container (with unpack_block's failures), keeping of
// a packed member only what its stream fills (see PakLookup).
Status read_pak_data(const PakReader& read, PakLookup& lookup);

// A reader over an archive held in memory.
PakReader memory_pak_reader(std::span<const uint8_t> archive);

// Both phases over a whole archive held in memory, without a line.
Result<PakLookup> read_pak_member(std::span<const uint8_t> archive, const std::string& archive_name,
                                  const std::string& member, bool exists_only);

}  // namespace vh
