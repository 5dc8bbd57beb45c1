// Reading members of a PAK archive: many data files stored one after another behind a
// directory of names and sizes. The tool only reads archives (base.pak, the last place a data
// file is looked for); it never writes one.
//
// Layout (integers big-endian):
//
//   offset  size    field
//   0       3       magic "PAK" (letter case significant)
//   3       2       not examined
//   5       1       format version, 10
//   6       4       D, unsigned: absolute offset of the first member's data, where the
//                   directory ends; 0 means the archive holds no members
//   10      D - 10  directory entries:
//                     name bytes and a terminating zero byte (any length)
//                     4   member size, unsigned
//                   an empty name (a lone zero byte, no size) ends the directory early
//   D       rest    the members' data in directory order, no gaps or padding
//
// A member's data starts at D plus the sizes of all entries before it. A member may itself be a
// PACK container (first four bytes "PACK"); it is stored packed and always unpacked on loading.
//
// Everything the archive says is checked against its real length before it is used: a header
// cut short, a directory offset inside the header or past the end, an entry cut off by the end
// of the directory and a looked-up member whose data reaches past the end all end the run with
// "corrupt pak file". Offsets are summed in 64 bits, so no directory can make them wrap.
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/byte_order.h"
#include "core/messages.h"
#include "core/result.h"
#include "core/text.h"
#include "formats/pack.h"
#include "formats/pak.h"
#include "formats/sniff.h"

namespace vh {

namespace {

constexpr char PAK_MAGIC[] = "PAK";
constexpr size_t PAK_MAGIC_SIZE = 3;
constexpr size_t PAK_VERSION_OFFSET = 5;
constexpr size_t PAK_DIRECTORY_OFFSET_OFFSET = 6;
constexpr size_t PAK_ENTRY_SIZE_FIELD = 4;

[[noreturn]] void corrupt_pak() { fatal_error("corrupt pak file"); }

// Checks the 10-byte header of an archive of `file_size` bytes and returns the directory
// offset D (0: no members).
uint32_t read_pak_header(std::span<const uint8_t> header, uint64_t file_size) {
    if (header.size() < PAK_HEADER_SIZE || file_size < PAK_HEADER_SIZE) corrupt_pak();
    if (std::memcmp(header.data(), PAK_MAGIC, PAK_MAGIC_SIZE) != 0) corrupt_pak();
    if (header[PAK_VERSION_OFFSET] != PAK_VERSION) fatal_error("pak file has wrong version number");
    uint32_t dir_offset = get_u32_be(header.data() + PAK_DIRECTORY_OFFSET_OFFSET);
    if (dir_offset == 0) return 0;
    if (dir_offset < PAK_HEADER_SIZE || dir_offset > file_size) corrupt_pak();
    return dir_offset;
}

// Walks the whole directory in order, handing each entry's name, data offset and stored size to
// `visit`, which answers false to stop the walk. Raises "corrupt pak file" at an entry cut off
// by the directory's end, after the entries before it were visited.
using PakVisitor = std::function<bool(std::string_view name, uint64_t offset, uint32_t size)>;
void walk_pak_directory(std::span<const uint8_t> directory, uint32_t dir_offset,
                        const PakVisitor& visit) {
    uint64_t offset = dir_offset;
    size_t pos = 0;
    const size_t end = directory.size();
    while (pos < end) {
        const uint8_t* name = directory.data() + pos;
        const void* terminator = std::memchr(name, 0, end - pos);
        if (terminator == nullptr) corrupt_pak();
        size_t name_length = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - name);
        if (name_length == 0) break;
        size_t size_pos = pos + name_length + 1;
        if (end - size_pos < PAK_ENTRY_SIZE_FIELD) corrupt_pak();
        uint32_t size = get_u32_be(directory.data() + size_pos);
        std::string_view entry_name(reinterpret_cast<const char*>(name), name_length);
        if (!visit(entry_name, offset, size)) return;
        offset += size;
        pos = size_pos + PAK_ENTRY_SIZE_FIELD;
    }
}

std::optional<PakEntry> find_entry(std::span<const uint8_t> directory, uint32_t dir_offset,
                                   std::string_view member) {
    std::optional<PakEntry> found;
    walk_pak_directory(directory, dir_offset,
                       [&](std::string_view name, uint64_t offset, uint32_t size) {
                           if (!equals_nocase(name, member)) return true;
                           found = PakEntry{offset, size};
                           return false;
                       });
    return found;
}

void list_archive(std::span<const uint8_t> archive, PakListing& listing) {
    if (archive.size() > PAK_VERSION_OFFSET) listing.version = archive[PAK_VERSION_OFFSET];
    const size_t header_size = std::min<size_t>(PAK_HEADER_SIZE, archive.size());
    listing.dir_offset = read_pak_header(archive.first(header_size), archive.size());
    if (listing.dir_offset == 0) return;
    // Names are compared as the lookup compares them, with A-Z taken as a-z.
    std::unordered_set<std::string> seen;
    const std::span<const uint8_t> directory =
        archive.subspan(PAK_HEADER_SIZE, listing.dir_offset - PAK_HEADER_SIZE);
    walk_pak_directory(
        directory, listing.dir_offset, [&](std::string_view name, uint64_t offset, uint32_t size) {
            PakMember& m = listing.members.emplace_back();
            m.name = name;
            m.offset = offset;
            m.size = size;
            m.in_file = offset + size <= archive.size();
            m.packed = m.in_file && sniff(archive.subspan(static_cast<size_t>(offset), size)) ==
                                        FileKind::pack_container;
            m.shadowed = !seen.insert(fold_case(name)).second;
            return true;
        });
}

PakLookup find_member(uint64_t file_size, const PakReader& read, const std::string& archive_name,
                      const std::string& member, bool exists_only) {
    uint8_t header[PAK_HEADER_SIZE] = {};
    size_t header_size = static_cast<size_t>(std::min<uint64_t>(PAK_HEADER_SIZE, file_size));
    read(0, header, header_size);
    uint32_t dir_offset = read_pak_header({header, header_size}, file_size);
    if (dir_offset == 0) return {};

    // A block holds at most INT32_MAX bytes; only an archive of more than 2 GiB can claim a
    // directory that large.
    uint32_t dir_size = dir_offset - PAK_HEADER_SIZE;
    if (dir_size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        fatal_error("file '%s' is too large", archive_name.c_str());
    Block directory = must_alloc(static_cast<int32_t>(dir_size));
    read(PAK_HEADER_SIZE, directory.data(), dir_size);

    std::optional<PakEntry> entry = find_entry(directory.bytes(), dir_offset, member);
    free_block(directory);
    if (!entry) return {};
    // Checked in both modes: an archive that lists a member it does not hold is broken, and
    // the date-stamp lookup must not count such a member as present.
    if (entry->offset + entry->size > file_size) corrupt_pak();
    if (!exists_only && entry->size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        fatal_error("file '%s' is too large", member.c_str());
    return {true, *entry, Block()};
}

Block read_data(const PakReader& read, const PakEntry& entry) {
    // find_pak_member has checked that the size fits a block.
    Block data = must_alloc(static_cast<int32_t>(entry.size));
    read(entry.offset, data.data(), static_cast<size_t>(entry.size));
    // A packed member is always unpacked, whatever the caller of the data-file search asked for.
    if (sniff(data.bytes()) == FileKind::pack_container)
        data = unpack_block(std::move(data)).value_or_raise();
    return data;
}

}  // namespace

Result<std::optional<PakEntry>> find_pak_entry(std::span<const uint8_t> directory,
                                               uint32_t dir_offset, std::string_view member) {
    return attempt([&] { return find_entry(directory, dir_offset, member); });
}

Result<PakListing> list_pak_archive(std::span<const uint8_t> archive) {
    return attempt_filling<PakListing>(
        [&](PakListing& listing) { list_archive(archive, listing); });
}

Result<PakLookup> find_pak_member(uint64_t file_size, const PakReader& read,
                                  const std::string& archive_name, const std::string& member,
                                  bool exists_only) {
    return attempt([&] { return find_member(file_size, read, archive_name, member, exists_only); });
}

Result<Block> read_pak_data(const PakReader& read, const PakEntry& entry) {
    return attempt([&] { return read_data(read, entry); });
}

PakReader memory_pak_reader(std::span<const uint8_t> archive) {
    // The lookup checks every extent before it reads, so this check only guards against a
    // fault in that logic.
    return [archive](uint64_t offset, uint8_t* dest, size_t count) {
        if (offset > archive.size() || count > archive.size() - offset) corrupt_pak();
        if (count != 0) std::memcpy(dest, archive.data() + offset, count);
    };
}

Result<PakLookup> read_pak_member(std::span<const uint8_t> archive, const std::string& archive_name,
                                  const std::string& member, bool exists_only) {
    return attempt([&] {
        const PakReader read = memory_pak_reader(archive);
        PakLookup lookup = find_member(archive.size(), read, archive_name, member, exists_only);
        if (lookup.found && !exists_only) lookup.block = read_data(read, lookup.entry);
        return lookup;
    });
}

}  // namespace vh
