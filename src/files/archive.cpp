// The archive base.pak on disk: the PAK lookup of the formats module, reading the archive file
// at absolute offsets, with its loading line between finding the member and reading it.
// Nothing is cached: every lookup opens the archive, reads its header, its directory and at
// most one member, and closes it again on every path.
#include <cstdio>
#include <limits>
#include <string>

#include "core/messages.h"
#include "core/result.h"
#include "files/files.h"
#include "files/open_file.h"

namespace vh {

namespace {

PakLookup lookup(uint64_t file_size, const PakReader& read, const std::string& archive_name,
                 const std::string& member, bool exists_only) {
    PakLookup found =
        find_pak_member(file_size, read, archive_name, member, exists_only).value_or_raise();
    if (!found.found || exists_only) return found;
    emit_formatted("loading '%s' size %d (PAK '%s')\n", member.c_str(),
                   static_cast<int>(found.entry.size), archive_name.c_str());
    found.block = read_pak_data(read, found.entry).value_or_raise();
    return found;
}

PakLookup lookup_on_disk(const std::string& archive, const std::string& member, bool exists_only) {
    files_detail::InputFile file = files_detail::open_data_file(archive);
    if (!file) return {};
    std::FILE* f = file.get();
    auto fail = [&archive]() { fatal_error("couldn't read file '%s'", archive.c_str()); };
    const int64_t length = files_detail::stream_length(f);
    if (length < 0) fail();

    // Reads that follow each other need no seek, so a lookup costs three reads (header,
    // directory, member) and one seek.
    uint64_t position = 0;
    const PakReader read = [&](uint64_t offset, uint8_t* dest, size_t count) {
        if (offset != position) {
            if (offset > static_cast<uint64_t>(std::numeric_limits<long>::max()) ||
                std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0)
                fail();
            position = offset;
        }
        if (!files_detail::read_exact(f, dest, count)) fail();
        position += count;
    };
    return lookup(static_cast<uint64_t>(length), read, archive, member, exists_only);
}

}  // namespace

Result<PakLookup> load_pak_member(const std::string& archive, const std::string& member,
                                  bool exists_only) {
    return attempt([&] { return lookup_on_disk(archive, member, exists_only); });
}

Result<PakLookup> load_pak_member(uint64_t file_size, const PakReader& read,
                                  const std::string& archive_name, const std::string& member,
                                  bool exists_only) {
    return attempt([&] { return lookup(file_size, read, archive_name, member, exists_only); });
}

}  // namespace vh
