// The archive base.pak on disk: the PAK lookup of the formats module, reading the archive file
// at absolute offsets, with its loading line between finding the member and reading it.
// Nothing is cached: every lookup opens the archive, reads its header, its directory and at
// most one member, and closes it again on every path.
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
    report("loading '%s' size %d (PAK '%s')\n", member.c_str(), static_cast<int>(found.entry.size),
           archive_name.c_str());
    raise_failure(read_pak_data(read, found));
    return found;
}

PakLookup lookup_on_disk(const std::string& archive, const std::string& member, bool exists_only) {
    files_detail::InputFile file = files_detail::open_data_file(archive);
    if (!file) return {};
    // Reads that follow each other need no seek, so a lookup costs a read of the header, one of
    // each window of the directory up to the member, and one of the member, with one seek.
    FileReader reader = FileReader::adopt(file.release(), archive).value_or_raise();
    return lookup(reader.size(), reader.reader(), archive, member, exists_only);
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
