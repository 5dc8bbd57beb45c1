// Fuzz target: a PAK archive held in memory, looked up as the data-file search looks up a
// member of base.pak (header, directory walk, member extent, member load, unpacked when it is
// a PACK container).
//
// Input layout: one byte L, then L bytes of the member name to look for, then the archive.
#include <string>

#include "formats/pak.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vh;
    if (size < 1 || size - 1 < data[0]) return -1;
    const size_t name_length = data[0];
    const std::string member(reinterpret_cast<const char*>(data + 1), name_length);
    const std::span<const uint8_t> archive(data + 1 + name_length, size - 1 - name_length);

    bool exists = false;
    bool exists_ok = fuzz::run_guarded([&] {
        PakLookup lookup = read_pak_member(archive, "base.pak", member, true).value_or_raise();
        FUZZ_CHECK(!lookup.block.valid());
        exists = lookup.found;
    });
    bool load_ok = fuzz::run_guarded([&] {
        PakLookup lookup = read_pak_member(archive, "base.pak", member, false).value_or_raise();
        FUZZ_CHECK(lookup.found == lookup.block.valid());
        // A packed member keeps only what its stream fills: the zeros of its claim are counted.
        FUZZ_CHECK(lookup.zeros >= 0 && (lookup.zeros == 0 || lookup.found));
        // The existence query and the load agree on whether the member is there (a load may
        // still fail afterwards, for example when the member does not unpack).
        FUZZ_CHECK(!exists_ok || lookup.found == exists);
    });
    // An archive that the existence query rejects is rejected by the load as well.
    FUZZ_CHECK(exists_ok || !load_ok);
    return 0;
}
