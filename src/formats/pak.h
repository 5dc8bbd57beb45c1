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

// One entry of an archive's directory, as a listing gives it.
struct PakMember {
    std::string name;
    uint64_t offset = 0;    // absolute file offset of its data
    uint32_t size = 0;      // stored size
    bool in_file = false;   // its data lies inside the archive (a lookup of it fails with
                            // "corrupt pak file" otherwise)
    bool packed = false;    // its data begins with "PACK" (a lookup unpacks it)
    bool shadowed = false;  // an earlier entry has the same name, letter case ignored: the
                            // lookup never reaches it
};

struct PakListing {
    int version = 0;          // byte 5
    uint32_t dir_offset = 0;  // D: where the directory ends and the data begins (0: none)
    std::vector<PakMember> members;
};

// Lists a whole archive held in memory: its header checked as the lookup checks it ("corrupt
// pak file", "pak file has wrong version number"), then every directory entry in order. A failed
// listing holds what was read before the failure (the members before a damaged entry).
Result<PakListing> list_pak_archive(std::span<const uint8_t> archive);

struct PakLookup {
    bool found = false;
    PakEntry entry;  // the member found: where its data lies and its stored size
    Block block;     // with exists_only off: the member, unpacked when it is a PACK container
};

// Reads `count` bytes at absolute `offset` of the archive into `dest`; raises its own fatal
// error when it cannot (which ends the lookup with it). Only called for extents that lie inside
// the archive's size.
using PakReader = std::function<void(uint64_t offset, uint8_t* dest, size_t count)>;

// A lookup comes in two phases, so that the caller can print the loading line
// "loading '%s' size %d (PAK '%s')\n" (the member's name, its stored size, the archive's name)
// between them, once a member is found to be loaded.
//
// find_pak_member looks `member` up in an archive of `file_size` bytes read through `read`:
// header ("corrupt pak file", "pak file has wrong version number"), directory walk (letter case
// ignored, first match wins), the member's extent checked against the archive's size in both
// modes ("corrupt pak file"). A member not listed answers not found. With exists_only off, a
// member or directory too large for a block fails with "file '%s' is too large" (the directory:
// `archive_name` names the archive there). Never fills the block.
Result<PakLookup> find_pak_member(uint64_t file_size, const PakReader& read,
                                  const std::string& archive_name, const std::string& member,
                                  bool exists_only);

// read_pak_data loads the member that find_pak_member found (with exists_only off) and unpacks
// it when it is a PACK container (with unpack_block's failures).
Result<Block> read_pak_data(const PakReader& read, const PakEntry& entry);

// A reader over an archive held in memory.
PakReader memory_pak_reader(std::span<const uint8_t> archive);

// Both phases over a whole archive held in memory, without a line.
Result<PakLookup> read_pak_member(std::span<const uint8_t> archive, const std::string& archive_name,
                                  const std::string& member, bool exists_only);

}  // namespace vh
