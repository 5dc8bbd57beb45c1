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
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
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
constexpr size_t PAK_SNIFF_SIZE = 4;  // the member bytes that tell a PACK container

[[noreturn]] void corrupt_pak() { fatal_error("corrupt pak file"); }

// Checks the 10-byte header of an archive of `file_size` bytes and returns the directory
// offset D (0: no members).
uint32_t check_header(std::span<const uint8_t> header, uint64_t file_size) {
    if (header.size() < PAK_HEADER_SIZE || file_size < PAK_HEADER_SIZE) corrupt_pak();
    if (std::memcmp(header.data(), PAK_MAGIC, PAK_MAGIC_SIZE) != 0) corrupt_pak();
    if (header[PAK_VERSION_OFFSET] != PAK_VERSION) fatal_error("pak file has wrong version number");
    uint32_t dir_offset = get_u32_be(header.data() + PAK_DIRECTORY_OFFSET_OFFSET);
    if (dir_offset == 0) return 0;
    if (dir_offset < PAK_HEADER_SIZE || dir_offset > file_size) corrupt_pak();
    return dir_offset;
}

// The header's bytes, as many of the 10 as the archive holds.
struct HeaderBytes {
    uint8_t bytes[PAK_HEADER_SIZE] = {};
    size_t size = 0;
    std::span<const uint8_t> span() const { return {bytes, size}; }
};

HeaderBytes read_header_bytes(uint64_t file_size, const PakReader& read) {
    HeaderBytes h;
    h.size = static_cast<size_t>(std::min<uint64_t>(PAK_HEADER_SIZE, file_size));
    read(0, h.bytes, h.size);
    return h;
}

// One directory entry as the walk reads it: the name (at most the walk's name limit of its
// bytes; `name_length` is the whole length), where its data lies and where the entry is.
struct DirectoryEntry {
    std::string name;
    uint64_t name_length = 0;
    uint64_t offset = 0;  // absolute offset of the member's data
    uint32_t size = 0;
    uint64_t position = 0;  // absolute offset of the entry in the directory
};

// Reads the directory entry at `pos` of a directory that ends at `end` into `entry` (its name
// cut to `name_limit` bytes) and returns the position after it, or 0 at the empty name that
// ends the directory. Raises "corrupt pak file" for an entry cut off by the directory's end.
uint64_t read_entry(ReadWindow& dir, uint64_t pos, uint64_t end, size_t name_limit,
                    DirectoryEntry& entry) {
    entry.name.clear();
    entry.name_length = 0;
    entry.position = pos;
    for (;;) {
        if (pos == end) corrupt_pak();
        const std::span<const uint8_t> part =
            dir.view(pos, static_cast<size_t>(std::min<uint64_t>(end - pos, READ_WINDOW)));
        const void* zero = std::memchr(part.data(), 0, part.size());
        const size_t n = zero != nullptr
                             ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - part.data())
                             : part.size();
        if (entry.name.size() < name_limit)
            entry.name.append(reinterpret_cast<const char*>(part.data()),
                              std::min(n, name_limit - entry.name.size()));
        entry.name_length += n;
        pos += n;
        if (zero != nullptr) break;
    }
    ++pos;  // the terminating zero
    if (entry.name_length == 0) return 0;
    if (end - pos < PAK_ENTRY_SIZE_FIELD) corrupt_pak();
    uint8_t field[PAK_ENTRY_SIZE_FIELD];
    dir.copy(pos, field, sizeof field);
    entry.size = get_u32_be(field);
    return pos + PAK_ENTRY_SIZE_FIELD;
}

// Walks the directory, from offset 10 to `dir_end`, in order, handing each entry to `visit`,
// which answers false to stop the walk; the first member's data starts at `data_start` (D, as
// is the directory's end in an archive). Raises "corrupt pak file" at an entry cut off by the
// directory's end, after the entries before it were visited. Offsets are summed in 64 bits, so
// no directory can make them wrap.
void walk_directory(const PakReader& read, uint64_t dir_end, uint64_t data_start, size_t name_limit,
                    const std::function<bool(const DirectoryEntry&)>& visit) {
    ReadWindow dir(read, dir_end);
    DirectoryEntry entry;
    uint64_t offset = data_start;
    for (uint64_t pos = PAK_HEADER_SIZE; pos < dir_end;) {
        pos = read_entry(dir, pos, dir_end, name_limit, entry);
        if (pos == 0) break;
        entry.offset = offset;
        if (!visit(entry)) return;
        offset += entry.size;
    }
}

// ---- Shadowed names ----
//
// A member is shadowed when an earlier entry has its name, letter case ignored. The walk keeps,
// for each distinct name, a keyed hash of its folded bytes and where its entry is; a name whose
// hash was seen is compared, letter case ignored, with the earlier names of that hash, read
// again from the directory. The key is random, so no archive can be made whose distinct names
// all meet in one hash.

uint64_t rotate(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

// SipHash-2-4 of the folded bytes of `name` under the key (k0, k1).
uint64_t name_hash(std::string_view name, uint64_t k0, uint64_t k1) {
    uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
    uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
    const auto round = [&] {
        v0 += v1, v1 = rotate(v1, 13), v1 ^= v0, v0 = rotate(v0, 32);
        v2 += v3, v3 = rotate(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotate(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotate(v1, 17), v1 ^= v2, v2 = rotate(v2, 32);
    };
    const auto fold = [](char c) {
        return static_cast<uint64_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) & 0xFF;
    };
    const size_t whole = name.size() / 8 * 8;
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int k = 0; k < 8; ++k) m |= fold(name[i + k]) << (8 * k);
        v3 ^= m, round(), round(), v0 ^= m;
    }
    uint64_t last = static_cast<uint64_t>(name.size() & 0xFF) << 56;
    for (size_t k = whole; k < name.size(); ++k) last |= fold(name[k]) << (8 * (k - whole));
    v3 ^= last, round(), round(), v0 ^= last;
    v2 ^= 0xFF;
    round(), round(), round(), round();
    return v0 ^ v1 ^ v2 ^ v3;
}

class ShadowIndex {
public:
    ShadowIndex(const PakReader& read, uint32_t dir_offset) : earlier_(read, dir_offset) {
        std::random_device device;
        const uint64_t clock =
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        k0_ = (uint64_t{device()} << 32 | device()) ^ clock;
        k1_ = (uint64_t{device()} << 32 | device()) ^ rotate(clock, 29);
        end_ = dir_offset;
    }

    // Whether an entry before `entry` has its name; notes the name when none has.
    bool shadowed(const DirectoryEntry& entry) {
        const uint64_t hash = name_hash(entry.name, k0_, k1_);
        const auto [first, last] = seen_.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            DirectoryEntry before;
            read_entry(earlier_, it->second, end_, entry.name.size() + 1, before);
            if (before.name_length == entry.name.size() && equals_nocase(before.name, entry.name))
                return true;
        }
        seen_.emplace(hash, entry.position);
        return false;
    }

private:
    ReadWindow earlier_;
    uint64_t end_ = 0;
    uint64_t k0_ = 0, k1_ = 0;
    std::unordered_multimap<uint64_t, uint64_t> seen_;  // name hash -> entry position
};

void walk_members(uint64_t file_size, const PakReader& read, uint32_t dir_offset, unsigned details,
                  const std::function<bool(const PakMember&)>& visit) {
    if (dir_offset == 0) return;
    std::optional<ShadowIndex> shadows;
    if ((details & PAK_SHADOWED) != 0) shadows.emplace(read, dir_offset);
    ReadWindow data(read, file_size);
    PakMember m;
    walk_directory(read, dir_offset, dir_offset, std::numeric_limits<size_t>::max(),
                   [&](const DirectoryEntry& e) {
                       m.name = e.name;
                       ++m.index;
                       m.offset = e.offset;
                       m.size = e.size;
                       m.in_file = e.offset + e.size <= file_size;
                       m.packed = false;
                       if ((details & PAK_PACKED) != 0 && m.in_file && e.size > 0) {
                           uint8_t head[PAK_SNIFF_SIZE];
                           const size_t n = std::min<size_t>(e.size, sizeof head);
                           data.copy(e.offset, head, n);
                           m.packed = sniff({head, n}) == FileKind::pack_container;
                       }
                       m.shadowed = shadows && shadows->shadowed(e);
                       return visit(m);
                   });
}

PakLookup find_member(uint64_t file_size, const PakReader& read, const std::string& archive_name,
                      const std::string& member, bool exists_only) {
    const uint32_t dir_offset = check_header(read_header_bytes(file_size, read).span(), file_size);
    if (dir_offset == 0) return {};

    // A block holds at most INT32_MAX bytes, and the directory was once read into one: an
    // archive whose directory is larger (only one of more than 2 GiB can have it) is refused
    // as too large, as it always was.
    uint32_t dir_size = dir_offset - PAK_HEADER_SIZE;
    if (dir_size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        fatal_error("file '%s' is too large", archive_name.c_str());

    // Only as much of each name is kept as tells whether it is `member`.
    std::optional<PakEntry> entry;
    walk_directory(read, dir_offset, dir_offset, member.size() + 1, [&](const DirectoryEntry& e) {
        if (e.name_length != member.size() || !equals_nocase(e.name, member)) return true;
        entry = PakEntry{e.offset, e.size};
        return false;
    });
    if (!entry) return {};
    // Checked in both modes: an archive that lists a member it does not hold is broken, and
    // the date-stamp lookup must not count such a member as present.
    if (entry->offset + entry->size > file_size) corrupt_pak();
    if (!exists_only && entry->size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        fatal_error("file '%s' is too large", member.c_str());
    PakLookup found;
    found.found = true;
    found.entry = *entry;
    return found;
}

void read_data(const PakReader& read, PakLookup& lookup) {
    // find_pak_member has checked that the size fits a block.
    Block data = must_alloc(static_cast<int32_t>(lookup.entry.size));
    read(lookup.entry.offset, data.data(), static_cast<size_t>(lookup.entry.size));
    lookup.zeros = 0;
    // A packed member is always unpacked, whatever the caller of the data-file search asked for.
    if (sniff(data.bytes()) == FileKind::pack_container) {
        Inflated inflated = inflate_container(data.bytes()).value_or_raise();
        free_block(data);
        lookup.zeros = inflated.size - inflated.data.size();
        data = std::move(inflated.data);
    }
    lookup.block = std::move(data);
}

}  // namespace

Result<std::optional<PakEntry>> find_pak_entry(std::span<const uint8_t> directory,
                                               uint32_t dir_offset, std::string_view member) {
    return attempt([&] {
        // The directory's bytes stand at offset 10 of the archive they come from.
        const PakReader read = [directory](uint64_t offset, uint8_t* dest, size_t count) {
            const uint64_t at = offset - PAK_HEADER_SIZE;
            if (offset < PAK_HEADER_SIZE || at > directory.size() || count > directory.size() - at)
                corrupt_pak();
            if (count != 0) std::memcpy(dest, directory.data() + at, count);
        };
        std::optional<PakEntry> found;
        walk_directory(read, PAK_HEADER_SIZE + directory.size(), dir_offset, member.size() + 1,
                       [&](const DirectoryEntry& e) {
                           if (e.name_length != member.size() || !equals_nocase(e.name, member))
                               return true;
                           found = PakEntry{e.offset, e.size};
                           return false;
                       });
        return found;
    });
}

Result<PakHeader> read_pak_header(uint64_t file_size, const PakReader& read) {
    return attempt_filling<PakHeader>([&](PakHeader& header) {
        const HeaderBytes h = read_header_bytes(file_size, read);
        if (h.size > PAK_VERSION_OFFSET) header.version = h.bytes[PAK_VERSION_OFFSET];
        header.dir_offset = check_header(h.span(), file_size);
    });
}

Status walk_pak_members(uint64_t file_size, const PakReader& read, uint32_t dir_offset,
                        unsigned details, const std::function<bool(const PakMember&)>& visit) {
    return attempt([&] { walk_members(file_size, read, dir_offset, details, visit); });
}

Result<PakLookup> find_pak_member(uint64_t file_size, const PakReader& read,
                                  const std::string& archive_name, const std::string& member,
                                  bool exists_only) {
    return attempt([&] { return find_member(file_size, read, archive_name, member, exists_only); });
}

Status read_pak_data(const PakReader& read, PakLookup& lookup) {
    return attempt([&] { read_data(read, lookup); });
}

PakReader memory_pak_reader(std::span<const uint8_t> archive) {
    // The lookup checks every extent before it reads, so this check only guards against a
    // fault in that logic.
    return memory_reader(archive, "corrupt pak file");
}

Result<PakLookup> read_pak_member(std::span<const uint8_t> archive, const std::string& archive_name,
                                  const std::string& member, bool exists_only) {
    return attempt([&] {
        const PakReader read = memory_pak_reader(archive);
        PakLookup lookup = find_member(archive.size(), read, archive_name, member, exists_only);
        if (lookup.found && !exists_only) read_data(read, lookup);
        return lookup;
    });
}

}  // namespace vh
