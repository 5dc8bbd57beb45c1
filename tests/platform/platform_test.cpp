// The platform layer: listing order and filtering, file status, replacing files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::TempDir;

TEST(PlatformListing, ListsMatchingEntriesOfAnyKindSortedWithoutLetterCase) {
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
