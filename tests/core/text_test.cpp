// ASCII letter-case-insensitive comparison of names, UTF-8 and Windows-1252.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Every byte Windows-1252 defines has one character and comes back from it; the five it leaves
// undefined have none.
TEST(Windows1252, EveryDefinedByteHasOneCharacterAndBackAndFiveHaveNone) {
    std::vector<int> undefined;
    for (int b = 0; b < 256; ++b) {
        const std::optional<uint32_t> cp = windows_1252_character(static_cast<uint8_t>(b));
        if (!cp) {
            undefined.push_back(b);
            continue;
        }
        EXPECT_EQ(windows_1252_byte(*cp), b) << b;
    }
    EXPECT_EQ(undefined, (std::vector<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
    EXPECT_EQ(windows_1252_character(0x80), 0x20ACu);  // the euro sign
    EXPECT_EQ(windows_1252_character(0x9F), 0x0178u);
    EXPECT_EQ(windows_1252_character(0xE9), 0x00E9u);
    EXPECT_EQ(windows_1252_byte(0x0081), std::nullopt);  // a C1 control: no byte
    EXPECT_EQ(windows_1252_byte(0x202E), std::nullopt);
    // In UTF-8, the undefined bytes kept as they are.
    EXPECT_EQ(windows_1252_to_utf8("\xd8ld \x80\x81\xff"), "\xc3\x98ld \xe2\x82\xac\x81\xc3\xbf");
}

TEST(Utf8, WellFormedOnly) {
    const struct {
        const char* bytes;
        size_t first_bad;
    } cases[] = {
        {"plain ascii, longer than a word", std::string_view::npos},
        {"\xc3\x98 \xe2\x82\xac \xf0\x9f\x97\xba", std::string_view::npos},
        {"ascii, then \xd8", 12},
        {"\xc0\xaf", 0},          // overlong
        {"\xed\xa0\x80", 0},      // a surrogate
        {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xe2\x82", 0},          // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_non_utf8(c.bytes), c.first_bad) << c.bytes;
        EXPECT_EQ(is_utf8(c.bytes), c.first_bad == std::string_view::npos) << c.bytes;
    }
    std::string out;
    for (const uint32_t cp : {0x41u, 0xD8u, 0x20ACu, 0x1F5FAu}) append_utf8(out, cp);
    EXPECT_EQ(out, "A\xc3\x98\xe2\x82\xac\xf0\x9f\x97\xba");
}
}  // namespace
}  // namespace vh
