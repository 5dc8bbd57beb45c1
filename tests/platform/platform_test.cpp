// The platform layer: listing order and filtering, file status, replacing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::TempDir;

TEST(PlatformListing, ListsMatchingEntriesOfAnyKindSortedWithoutLetterCase) {
#ifdef _WIN32
    GTEST_SKIP()
        << "\"A.MAP\" and \"a.map\" are one file on Windows, whose names ignore letter case";
#endif
    TempDir dir;
    for (const char* name : {"b.map", "A.MAP", "a.map", "c.Map", "notes.txt", "map", "x.mapx"})
        test::write_file(name, "x");
    std::filesystem::create_directory("dir.map");
    std::vector<std::string> expected = {"A.MAP", "a.map", "b.map", "c.Map", "dir.map"};
    EXPECT_EQ(platform::list_directory("", ".map"), expected);
}

TEST(PlatformListing, ListsASubdirectoryAndNothingForAMissingOne) {
    TempDir dir;
    std::filesystem::create_directory("vhgfx");
    test::write_file("vhgfx/one.map", "x");
    EXPECT_EQ(platform::list_directory("vhgfx", ".map"), std::vector<std::string>{"one.map"});
    EXPECT_TRUE(platform::list_directory("missing", ".map").empty());
}

// On Windows the names come through the ANSI calls, which give UTF-8 only under the
// programs' manifest (the test binaries have it too); without it they give "??" for
// characters outside the system's code page.
TEST(PlatformListing, NamesOutsideAsciiAreListedAndFoundAsUtf8) {
    TempDir dir;
    const std::vector<std::string> names = {"b.map", "café.map", "Zoo.map", "χάρτης.map"};
    for (const std::string& name : names) test::write_file(test::utf8_path(name), "x");
    EXPECT_EQ(platform::list_directory("", ".map"), names);
    for (const std::string& name : names) EXPECT_TRUE(platform::file_status(name).regular) << name;
}

TEST(PlatformStatus, TellsExistenceKindAndModificationTime) {
    TempDir dir;
    test::write_file("f", "x");
    test::set_mtime("f", 1234567);
    std::filesystem::create_directory("d");
    auto f = platform::file_status("f");
    EXPECT_TRUE(f.exists);
    EXPECT_TRUE(f.regular);
    EXPECT_EQ(f.mtime, 1234567);
    auto d = platform::file_status("d");
    EXPECT_TRUE(d.exists);
    EXPECT_FALSE(d.regular);
    EXPECT_FALSE(platform::file_status("nothing").exists);
}

// Times are whole seconds in 64 bits, rounded down, on both sides of 1970 and past 32 bits.
TEST(PlatformStatus, ModificationTimesOutsideThe32BitRange) {
    TempDir dir;
    test::write_file("f", "x");
    for (int64_t seconds :
         {int64_t{-86400 * 365}, int64_t{1} << 31, (int64_t{1} << 32) + 5, int64_t{1} << 33}) {
        test::set_mtime("f", seconds);
        EXPECT_EQ(platform::file_status("f").mtime, seconds);
    }
}

// One file under two paths has one identity; a file put in place of another has a new one. A
// link is followed for the identity, but counts as an entry of its own even when it leads
// nowhere.
TEST(PlatformIdentity, OneFileOneIdentityAndLinksFollowed) {
    TempDir dir;
    test::write_file("a", "x");
    test::write_file("b", "x");
    std::filesystem::create_directory("d");
    const auto a = platform::file_identity("a");
    ASSERT_TRUE(a.has_value());
    EXPECT_NE(platform::file_identity("b"), a);
    EXPECT_EQ(platform::file_identity("d/../a"), a);
    EXPECT_TRUE(platform::file_identity("d").has_value());
    EXPECT_FALSE(platform::file_identity("missing").has_value());
    EXPECT_TRUE(platform::entry_exists("a"));
    EXPECT_TRUE(platform::entry_exists("d"));
    EXPECT_FALSE(platform::entry_exists("missing"));

    std::filesystem::create_hard_link("a", "hard");
    EXPECT_EQ(platform::file_identity("hard"), a);
    ASSERT_TRUE(platform::replace_file("b", "a"));
    EXPECT_NE(platform::file_identity("a"), a);
    EXPECT_EQ(platform::file_identity("hard"), a);

    std::error_code no_links;
    std::filesystem::create_symlink("hard", "link", no_links);
    if (no_links) GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(platform::file_identity("link"), a);
    std::filesystem::create_symlink("missing", "dangling");
    EXPECT_FALSE(platform::file_identity("dangling").has_value());
    EXPECT_TRUE(platform::entry_exists("dangling"));
}

TEST(PlatformReplace, MovesAFileOverAnExistingOne) {
    TempDir dir;
    test::write_file("new", "new");
    test::write_file("old", "old");
    EXPECT_TRUE(platform::replace_file("new", "old"));
    EXPECT_EQ(test::read_text("old"), "new");
    EXPECT_FALSE(test::file_exists("new"));
    EXPECT_FALSE(platform::replace_file("absent", "old"));
}

}  // namespace
}  // namespace vh

namespace vh {
namespace {

// A new file is only ever created: an entry of the name, a link to another file included, is
// left as it is, so nothing is written through it.
TEST(PlatformNewFile, CreatesOnlyWhereNoEntryIsAndMakesDirectories) {
    test::TempDir dir;
    {
        platform::NewFile f;
        ASSERT_TRUE(f.create("new.txt", ""));
        const uint8_t x[] = {'x'};
        EXPECT_TRUE(f.write(x));
        EXPECT_TRUE(f.flush_to_device());
        EXPECT_TRUE(f.close());
        EXPECT_FALSE(f.is_open());
    }
    EXPECT_FALSE(platform::NewFile().create("new.txt", ""));
    EXPECT_EQ(test::read_text("new.txt"), "x");
#ifndef _WIN32
    std::filesystem::create_symlink(dir.path() / "elsewhere.txt", "link.txt");
    EXPECT_FALSE(platform::NewFile().create("link.txt", ""));
    EXPECT_FALSE(test::file_exists("elsewhere.txt"));
#endif
    EXPECT_TRUE(platform::make_directory("sub"));
    EXPECT_TRUE(platform::make_directory("sub"));
    EXPECT_FALSE(platform::make_directory("new.txt"));
    EXPECT_FALSE(platform::make_directory("missing/sub"));
}

// Two paths name one file exactly when their identities are equal, however they are spelt;
// the kind of an entry is its own, a link not followed.
TEST(PlatformIdentity, OneFileWhateverItsSpellingAndTheKindOfEachEntry) {
    TempDir dir;
    std::filesystem::create_directory("d");
    test::write_file("d/x", "x");
    test::write_file("y", "x");
    std::filesystem::create_hard_link("d/x", "hard");
    const auto x = platform::file_identity("d/x");
    ASSERT_TRUE(x.has_value());
    std::vector<std::string> same = {"./d/x", "d/../d/x", "d//x", "hard"};
#ifdef _WIN32
    for (const char* other : {"D/X", "d\\x", ".\\D\\x"}) same.push_back(other);
#else
    std::filesystem::create_symlink("d/x", "link");
    same.push_back("link");
    EXPECT_EQ(platform::entry_kind("link"), platform::EntryKind::link);
    std::filesystem::create_symlink("nowhere", "dangling");
    EXPECT_EQ(platform::entry_kind("dangling"), platform::EntryKind::link);
    EXPECT_FALSE(platform::file_identity("dangling").has_value());
    EXPECT_EQ(platform::entry_kind("/dev/null"), platform::EntryKind::other);
#endif
    for (const std::string& path : same) EXPECT_EQ(platform::file_identity(path), x) << path;
    EXPECT_NE(platform::file_identity("y"), x);
    EXPECT_NE(platform::file_identity("d"), x);
    EXPECT_FALSE(platform::file_identity("missing").has_value());
    EXPECT_EQ(platform::entry_kind("d/x"), platform::EntryKind::regular);
    EXPECT_EQ(platform::entry_kind("d"), platform::EntryKind::directory);
    EXPECT_EQ(platform::entry_kind("missing"), platform::EntryKind::none);
#ifdef _WIN32
    EXPECT_EQ(platform::entry_kind("NUL"), platform::EntryKind::other);
#endif
}

}  // namespace
}  // namespace vh
