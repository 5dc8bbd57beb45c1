// PAK archive lookups, from a file on disk and from memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "files/files.h"
#include "support/encoders/containers.h"
#include "support/sanitizer_allowance.h"
#include "support/test_support.h"

namespace vh {
namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using test::Bytes;
using test::TempDir;
using test::text_bytes;

// A well-formed archive; the two bytes after the magic, which nothing examines, are not zero.
Bytes make_pak(const std::vector<std::pair<std::string, Bytes>>& members) {
    return test::pak_archive(members, 0x1234);
}

// A hand-made archive: header with the given magic, version and D, then `rest` as it is.
Bytes raw_pak(std::string_view magic, uint8_t version, uint32_t dir_offset, const Bytes& rest) {
    Bytes pak = test::pak_header(magic, version, dir_offset);
    test::append(pak, rest);
    return pak;
}

Bytes contents(const Block& b) { return Bytes(b.data(), b.data() + b.size()); }

// Runs a lookup from base.pak on disk (in a fresh directory) or from the same bytes in memory,
// both with the loading line.
PakLookup lookup(bool from_file, const Bytes& pak, const std::string& member, bool exists_only) {
    if (!from_file)
        return load_pak_member(pak.size(), memory_pak_reader(pak), "base.pak", member, exists_only)
            .value_or_raise();
    TempDir dir;
    test::write_file("base.pak", pak);
    return load_pak_member("base.pak", member, exists_only).value_or_raise();
}

class PakSource : public testing::TestWithParam<bool> {};

struct LookupCase {
    const char* member;
    std::optional<std::string> expected;  // none: not found
};

TEST_P(PakSource, FindsMembersByNameIgnoringCase) {
    const bool from_file = GetParam();
    const Bytes pak = make_pak({{"first", text_bytes("11111")},
                                {"second", text_bytes("22")},
                                {"third", text_bytes("333")},
                                {"base.map", text_bytes("map")},
                                {"BASE.MAP", text_bytes("duplicate")},
                                {std::string(300, 'L'), text_bytes("long")}});
    const std::vector<LookupCase> cases = {
        {"third", "333"},     // data at D + 5 + 2
        {"Base.Map", "map"},  // letter case ignored; first of two equal names
        {"FIRST", "11111"},       {"secon", std::nullopt},  // no prefix matches
        {"", std::nullopt},  // the empty name ends the directory, never matches
        {"absent", std::nullopt},
    };
    const std::string long_name(300, 'l');

    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.member);
        OutputCapture out;
        PakLookup exists = lookup(from_file, pak, c.member, true);
        EXPECT_EQ(exists.found, c.expected.has_value());
        EXPECT_FALSE(exists.block.valid());
        EXPECT_EQ(out.text(), "");

        PakLookup full = lookup(from_file, pak, c.member, false);
        EXPECT_EQ(full.found, c.expected.has_value());
        if (!c.expected) {
            EXPECT_FALSE(full.block.valid());
            EXPECT_EQ(out.text(), "");
            continue;
        }
        ASSERT_TRUE(full.block.valid());
        EXPECT_EQ(contents(full.block), text_bytes(*c.expected));
        EXPECT_EQ(out.text(), "loading '" + std::string(c.member) + "' size " +
                                  std::to_string(c.expected->size()) + " (PAK 'base.pak')\n");
    }

    OutputCapture out;
    PakLookup full = lookup(from_file, pak, long_name, false);
    ASSERT_TRUE(full.found);
    EXPECT_EQ(contents(full.block), text_bytes("long"));
}

// The loading line gives the stored (packed) size, the block is the unpacked member.
TEST_P(PakSource, PackedMemberIsUnpacked) {
    Bytes data(3000, 'q');
    Bytes packed = test::pack_container(data);

    OutputCapture out;
    PakLookup r = lookup(GetParam(), make_pak({{"a", text_bytes("x")}, {"p", packed}}), "P", false);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(contents(r.block), data);
    EXPECT_EQ(out.text(),
              "loading 'P' size " + std::to_string(packed.size()) + " (PAK 'base.pak')\n");
}

// A packed member whose claim its stream cannot fill (an input a fuzz run found: 1,342,177,326
// bytes claimed, 46 in the stream) is looked up without memory of its claim: the lookup keeps
// what the stream fills and counts the zeros after it. The data-file search still gives its
// callers the whole block, as zero pages of which only the stream's bytes are written.
TEST_P(PakSource, AClaimTheStreamCannotFillTakesNoMemory) {
    const Bytes unit = test::fixture("fuzz/fuzz_pak/claim-beyond-its-stream.bin");
    const std::string member(unit.begin() + 1, unit.begin() + 1 + unit[0]);
    const Bytes pak(unit.begin() + 1 + unit[0], unit.end());
    constexpr int32_t CLAIM = 1342177326;
    const test::ResourceUse use = test::measure_in_child([&] {
        OutputCapture out;
        const PakLookup r = lookup(GetParam(), pak, member, false);
        Bytes expected = text_bytes("DAT");
        expected.resize(46);
        if (!r.found || contents(r.block) != expected || r.zeros != CLAIM - 46)
            fatal_error("wrong member");
    });
    ASSERT_TRUE(use.finished);
    EXPECT_FALSE(use.fatal) << use.message;
    if (use.address_growth >= 0) {
        EXPECT_LT(use.address_growth, 64 * test::MiB);
    }
    EXPECT_LT(use.peak_growth, 16 * test::MiB);

    if (!GetParam()) return;
    const test::ResourceUse loaded = test::measure_in_child([&] {
        TempDir dir;
        test::write_file("base.pak", pak);
        OutputCapture out;
        const Block b = load_data_file("vhdata.dat", {.unpack = true, .picture_search = false})
                            .value_or_raise();
        if (b.size() != CLAIM || std::string(b.data(), b.data() + 3) != "DAT" ||
            b.data()[46] != 0 || b.data()[CLAIM - 1] != 0)
            fatal_error("wrong block");
    });
    ASSERT_TRUE(loaded.finished);
    EXPECT_FALSE(loaded.fatal) << loaded.message;
    EXPECT_LT(loaded.peak_growth, test::memory_bound(CLAIM, 16 * test::MiB));
}

TEST_P(PakSource, NoDirectoryMeansNoMembers) {
    // D = 0 reads as empty whatever follows the header.
    for (const Bytes& pak :
         {raw_pak("PAK", 10, 0, {}), raw_pak("PAK", 10, 0, text_bytes("m\0\0\0\0\1x"sv))}) {
        OutputCapture out;
        EXPECT_FALSE(lookup(GetParam(), pak, "m", true).found);
        EXPECT_FALSE(lookup(GetParam(), pak, "m", false).found);
        EXPECT_EQ(out.text(), "");
    }
}

struct BrokenCase {
    const char* label;
    Bytes pak;
    const char* message;
};

Bytes entry(std::string_view name, uint32_t size) {
    Bytes b;
    test::put_cstr(b, name);
    test::put_be32(b, size);
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<BrokenCase>& broken_cases() {
    static const std::vector<BrokenCase> cases = {
        {"wrong_magic", raw_pak("pak", 10, 0, {}), "corrupt pak file"},
        {"wrong_version", raw_pak("PAK", 9, 0, {}), "pak file has wrong version number"},
        {"magic_checked_before_version", raw_pak("PAC", 9, 0, {}), "corrupt pak file"},
        {"shorter_than_header", text_bytes("PAK\0\0\x0a\0\0\0"sv), "corrupt pak file"},
        {"empty_file", {}, "corrupt pak file"},
        {"directory_offset_inside_header", raw_pak("PAK", 10, 9, text_bytes("\0"sv)),
         "corrupt pak file"},
        {"directory_offset_past_end", raw_pak("PAK", 10, 12, text_bytes("\0"sv)),
         "corrupt pak file"},
        {"name_cut_off", raw_pak("PAK", 10, 13, text_bytes("abc"sv)), "corrupt pak file"},
        {"size_cut_off", raw_pak("PAK", 10, 15, text_bytes("ab\0\0\0"sv)), "corrupt pak file"},
        {"cut_off_after_other_entries",
         raw_pak("PAK", 10, 10 + 6 + 3, concat({entry("a", 0), text_bytes("m\0\0"sv)})),
         "corrupt pak file"},
        {"member_past_end",
         raw_pak("PAK", 10, 10 + 6 + 1, concat({entry("m", 4), text_bytes("\0abc"sv)})),
         "corrupt pak file"},
        {"member_offset_past_end",
         raw_pak("PAK", 10, 10 + 12 + 1,
                 concat({entry("a", 0xFFFFFFFF), entry("m", 1), text_bytes("\0abc"sv)})),
         "corrupt pak file"},
    };
    return cases;
}

// Every broken archive ends the run with its message, in both modes, and prints nothing else.
TEST_P(PakSource, BrokenArchivesEndTheRun) {
    for (const BrokenCase& c : broken_cases()) {
        for (bool exists_only : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (exists_only ? " exists_only" : " load"));
            OutputCapture out;
            try {
                lookup(GetParam(), c.pak, "m", exists_only);
                ADD_FAILURE() << "no fatal error";
            } catch (const FatalError& e) {
                EXPECT_EQ(e.text(), c.message);
            }
            EXPECT_EQ(out.text(), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PakSource, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "file" : "memory"; });

TEST(LoadPakMember, ArchiveInVhdataComesFirstAndMissingArchiveIsSilent) {
    TempDir dir;
    OutputCapture out;
    EXPECT_FALSE(load_pak_member("base.pak", "m", false).value_or_raise().found);
    EXPECT_EQ(out.text(), "");

    test::write_file("base.pak", make_pak({{"m", text_bytes("outside")}}));
    fs::create_directory("vhdata");
    test::write_file("vhdata/base.pak", make_pak({{"m", text_bytes("inside")}}));
    EXPECT_EQ(contents(load_pak_member("base.pak", "m", false).value_or_raise().block),
              text_bytes("inside"));

    // A directory named like the archive is passed over.
    fs::remove("vhdata/base.pak");
    fs::create_directory("vhdata/base.pak");
    EXPECT_EQ(contents(load_pak_member("base.pak", "m", false).value_or_raise().block),
              text_bytes("outside"));
}

TEST(LoadPakMember, LookupsLeaveNoFileOpen) {
    TempDir dir;
    test::write_file("base.pak", make_pak({{"m", text_bytes("x")}}));
#ifdef _WIN32
    // Windows has no /proc; there a file that is still open cannot be deleted (the C runtime
    // opens files without delete sharing), so deleting the archive at the end shows instead
    // that every lookup closed it.
    auto open_files = [] { return 0; };
#else
    auto open_files = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
#endif
    const auto before = open_files();
    OutputCapture out;
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(load_pak_member("base.pak", "m", true).value_or_raise().found);
        EXPECT_FALSE(load_pak_member("base.pak", "n", true).value_or_raise().found);
        EXPECT_TRUE(load_pak_member("base.pak", "m", false).value_or_raise().found);
    }
    EXPECT_EQ(open_files(), before);
#ifdef _WIN32
    std::error_code error;
    EXPECT_TRUE(fs::remove("base.pak", error)) << error.message();
#endif
}

// The pure directory walk gives absolute offsets counted from D.
TEST(FindPakEntry, RunningOffset) {
    Bytes dir = concat({entry("a", 5), entry("b", 7), entry("c", 1), text_bytes("\0"sv)});
    std::optional<PakEntry> e = find_pak_entry(dir, 100, "C").value_or_raise();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->offset, 112u);
    EXPECT_EQ(e->size, 1u);
    // Large sizes do not wrap the running offset.
    Bytes big = concat({entry("a", 0xFFFFFFFF), entry("b", 0xFFFFFFFF), entry("c", 0)});
    e = find_pak_entry(big, 0xFFFFFFF0u, "c").value_or_raise();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->offset, 0xFFFFFFF0ull + 2 * 0xFFFFFFFFull);
    // The directory may end without its empty name.
    EXPECT_FALSE(find_pak_entry(big, 10, "d").value_or_raise().has_value());
}

}  // namespace
}  // namespace vh
