// PAK archives read by offset: the listing's walk (each entry's place, whether it is packed,
// whether an earlier name shadows it) against a plain model of the directory, across window
// boundaries and for names longer than a window; and what a lookup reads of the archive.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "formats/pak.h"
#include "support/encoders/containers.h"

namespace vh {
namespace {

using test::Bytes;
using test::text_bytes;
using Members = std::vector<std::pair<std::string, Bytes>>;

std::vector<PakMember> walk(const Bytes& pak, unsigned details, std::string* failure = nullptr) {
    std::vector<PakMember> seen;
    const ByteReader read = memory_pak_reader(pak);
    const PakHeader header = read_pak_header(pak.size(), read).value_or_raise();
    const Status s =
        walk_pak_members(pak.size(), read, header.dir_offset, details, [&](const PakMember& m) {
            seen.push_back(m);
            return true;
        });
    if (failure != nullptr) *failure = s.ok() ? "" : s.failure().text();
    return seen;
}

// What the walk must say of each member, found the plain way.
void expect_listing(const Members& members) {
    const Bytes pak = test::pak_archive(members);
    const std::vector<PakMember> listed = walk(pak, PAK_PACKED | PAK_SHADOWED);
    ASSERT_EQ(listed.size(), members.size());
    std::set<std::string> names;
    uint64_t offset = pak.size();
    for (const auto& [name, data] : members) offset -= data.size();
    for (size_t i = 0; i < members.size(); ++i) {
        const auto& [name, data] = members[i];
        const PakMember& m = listed[i];
        SCOPED_TRACE("member " + std::to_string(i + 1));
        EXPECT_EQ(m.name, name);
        EXPECT_EQ(m.index, static_cast<int64_t>(i + 1));
        EXPECT_EQ(m.offset, offset);
        EXPECT_EQ(m.size, data.size());
        EXPECT_TRUE(m.in_file);
        EXPECT_EQ(m.packed,
                  data.size() >= 4 && Bytes(data.begin(), data.begin() + 4) == text_bytes("PACK"));
        EXPECT_EQ(m.shadowed, !names.insert(fold_case(name)).second);
        offset += data.size();
    }
}

TEST(PakWalk, TellsEachMembersPlaceAndWhetherItIsPackedOrShadowed) {
    const Bytes packed = test::pack_container(text_bytes("inside"));
    expect_listing({{"a.txt", text_bytes("1")},
                    {"A.TXT", text_bytes("22")},
                    {"a.tx", packed},
                    {"a.txt2", {}},
                    {"\xc3\x84.txt", text_bytes("P")},  // only ASCII letters fold
                    {"\xc3\xa4.txt", text_bytes("PAC")},
                    {"A.tx", text_bytes("PACK")},
                    {"b", packed}});
}

TEST(PakWalk, ReadsDirectoriesOfManyWindowsAndNamesLongerThanOne) {
    Members members;
    for (int i = 0; i < 12000; ++i)
        members.push_back({"member" + std::to_string(i % 9000) + ".vhm", Bytes(i % 5, 'x')});
    // Names that cross window boundaries and are longer than a window; the last one shadowed.
    members.push_back({std::string(READ_WINDOW + 100, 'n'), text_bytes("long")});
    members.push_back({std::string(READ_WINDOW + 100, 'n') + "x", text_bytes("longer")});
    members.push_back({std::string(READ_WINDOW + 100, 'N'), text_bytes("shadowed")});
    expect_listing(members);
}

TEST(PakWalk, ADamagedEntryEndsTheWalkAfterTheEntriesBeforeIt) {
    Bytes pak = test::pak_header("PAK", PAK_VERSION, 0);
    for (const char* name : {"one", "two"}) {
        test::append(pak, text_bytes(name));
        test::append(pak, Bytes{0, 0, 0, 0, 1});
    }
    test::append(pak, text_bytes("cut"));  // no terminator before the directory's end
    const uint32_t d = static_cast<uint32_t>(pak.size());
    pak[6] = 0, pak[7] = 0, pak[8] = static_cast<uint8_t>(d >> 8), pak[9] = static_cast<uint8_t>(d);
    test::append(pak, Bytes(2, 'z'));
    std::string failure;
    const std::vector<PakMember> listed = walk(pak, PAK_PACKED | PAK_SHADOWED, &failure);
    EXPECT_EQ(failure, "corrupt pak file");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].name, "two");
    EXPECT_EQ(listed[1].offset, d + 1);
}

// A lookup reads the header, the directory up to its member and the member: nothing of the
// other members' data, and no byte twice, whatever the archive's size.
TEST(PakWalk, ALookupReadsTheDirectoryAndItsMemberOnly) {
    Members members;
    for (int i = 0; i < 5000; ++i) members.push_back({"m" + std::to_string(i), Bytes(3000, 'd')});
    members.push_back({"Last.Map", text_bytes("the last")});
    const Bytes pak = test::pak_archive(members);
    const ByteReader whole = memory_pak_reader(pak);
    uint64_t read_bytes = 0;
    const ByteReader counted = [&](uint64_t offset, uint8_t* dest, size_t count) {
        read_bytes += count;
        whole(offset, dest, count);
    };
    PakLookup found =
        find_pak_member(pak.size(), counted, "base.pak", "last.map", false).value_or_raise();
    ASSERT_TRUE(found.found);
    raise_failure(read_pak_data(counted, found));
    EXPECT_EQ(std::string(found.block.data(), found.block.data() + found.block.size()), "the last");
    const uint64_t directory = pak.size() - 5000 * 3000 - 8;
    EXPECT_LE(read_bytes, directory + 8);
    // A name that begins like the one looked for is another name.
    EXPECT_FALSE(
        find_pak_member(pak.size(), whole, "base.pak", "last.ma", true).value_or_raise().found);
    EXPECT_FALSE(
        find_pak_member(pak.size(), whole, "base.pak", "m49999", true).value_or_raise().found);
}

}  // namespace
}  // namespace vh
