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

#include "core/block.h"

namespace vh {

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

// Reads `count` bytes at absolute `offset` of the archive into `dest`; raises its own fatal
// error when it cannot. Only called for extents that lie inside the archive's size.
using PakReader = std::function<void(uint64_t offset, uint8_t* dest, size_t count)>;

// Looks `member` up in an archive of `file_size` bytes read through `read`: header, directory
// walk (letter case ignored, first match wins), the member's extent checked against the
// archive's size in both modes ("corrupt pak file"). A member not listed answers not found,
// silently. With exists_only off the member is loaded with its line
// "loading '%s' size %d (PAK '%s')\n" (`archive_name` names the archive there) and unpacked
// when it is a PACK container. A member or directory too large for a block raises
// "file '%s' is too large".
PakLookup lookup_pak_member(uint64_t file_size, const PakReader& read,
                            const std::string& archive_name, const std::string& member,
                            bool exists_only);

// The same lookup over a whole archive held in memory.
PakLookup read_pak_member(std::span<const uint8_t> archive, const std::string& archive_name,
                          const std::string& member, bool exists_only);

}  // namespace vh
