// ASCII letter-case-insensitive comparison of names.
#include <gtest/gtest.h>

#include "core/text.h"

namespace vh {
namespace {

TEST(TextCompare, IgnoresOnlyAsciiLetterCase) {
    EXPECT_TRUE(equals_nocase("Base.Map", "base.map"));
    EXPECT_FALSE(equals_nocase("base.map", "base.ma"));
    // These bytes differ by 0x20, just as 'A' and 'a' do, so folding case by that bit alone would
    // wrongly match them.
    EXPECT_FALSE(equals_nocase("\xC4", "\xE4"));  // not ASCII letters
    EXPECT_LT(compare_nocase("abc", "ABD"), 0);
    EXPECT_GT(compare_nocase("b", "A"), 0);
    EXPECT_LT(compare_nocase("ab", "abc"), 0);
    EXPECT_TRUE(ends_with_nocase("FOO.MAP", ".map"));
    EXPECT_FALSE(ends_with_nocase("map", ".map"));
}

}  // namespace
}  // namespace vh
