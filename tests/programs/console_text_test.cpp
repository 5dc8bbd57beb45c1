// The text a Windows console takes and gives: UTF-8 to UTF-16 with every byte that is no UTF-8
// shown as U+FFFD, UTF-16 to UTF-8, and both in pieces as a stream hands them over.
#include <gtest/gtest.h>

#include <string>

#include "programs/console.h"

namespace vh {
namespace {

// Checks both directions of the console's text conversion against tables of expected strings. Each
// UTF-8 case is converted whole and then cut in two at every byte, and both ways must give the
// same UTF-16. A separate table fixes which unfinished tails stay unconsumed for the next piece.
// The way back to UTF-8 runs as two calls that share the output string and the variable holding a
// pending high surrogate.
std::u16string whole_utf16(std::string_view text) {
    std::u16string out;
    EXPECT_EQ(utf8_to_utf16(text, out, true), text.size());
    return out;
}

// The conversion of `text` given as two pieces split at `at`, the way the console writer hands
// them over: what the first piece leaves is put before the second.
std::u16string split_utf16(std::string_view text, size_t at) {
    std::u16string out;
    // The result counts the bytes consumed, which is less than `at` when the piece ends in an
    // unfinished sequence. The euro sign split at 2 consumes nothing, so both bytes go to the
    // front of `rest`.
    const size_t taken = utf8_to_utf16(text.substr(0, at), out, false);
    const std::string rest =
        std::string(text.substr(taken, at - taken)) + std::string(text.substr(at));
    EXPECT_EQ(utf8_to_utf16(rest, out, true), rest.size());
    return out;
}

struct Utf8Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
};

// GoogleTest finds this overload by the argument's type, so a failure shows the description and
// not the raw bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.what; }

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, WholeAndInEveryTwoPieces) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(whole_utf16(c.utf8), c.utf16);
    // Both ends are included: 0 gives an empty first piece, size() an empty last one that must
    // still flush a waiting tail.
    for (size_t at = 0; at <= c.utf8.size(); ++at)
        EXPECT_EQ(split_utf16(c.utf8, at), c.utf16) << "split at byte " << at;
}

// A valid beginning that breaks off becomes one U+FFFD as a whole: E2 82 before a space gives one.
// Bytes that cannot go together give one each: A0 may not follow ED, so ED A0 80 gives three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToUtf16,
    ::testing::Values(
        Utf8Case{"nothing", "", u""},
        Utf8Case{"a name with two-byte letters", "K\xc3\xbcste Nord", u"K\u00fcste Nord"},
        Utf8Case{"letters outside every Western code page", "\xce\x9d\xce\xb7\xcf\x83\xce\xaf",
                 u"\u039d\u03b7\u03c3\u03af"},
        Utf8Case{"three bytes", "\xe2\x82\xac", u"\u20ac"},
        Utf8Case{"four bytes: a surrogate pair", "\xf0\x9f\x98\x80!", u"\U0001F600!"},
        Utf8Case{"the highest code point", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        Utf8Case{"a Windows-1252 byte", "K\xfcste", u"K\ufffdste"},
        Utf8Case{"stray continuation bytes", "\x80\xbf", u"\ufffd\ufffd"},
        Utf8Case{"bytes that begin nothing", "\xc0\xc1\xf5\xff", u"\ufffd\ufffd\ufffd\ufffd"},
        Utf8Case{"an overlong two-byte form", "\xc0\x80", u"\ufffd\ufffd"},
        Utf8Case{"an overlong three-byte form", "\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},
        Utf8Case{"a surrogate", "\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},
        Utf8Case{"past U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
        Utf8Case{"a sequence cut short inside the text", "\xe2\x82 x", u"\ufffd x"},
        Utf8Case{"a sequence cut short by a lead byte", "\xf0\x9f\xc3\xa4", u"\ufffd\u00e4"},
        Utf8Case{"a sequence cut short at the end", "\xc3\xa4\xf0\x9f\x98", u"\u00e4\ufffd"}));

TEST(Utf8ToUtf16, OnlyASequenceThatCanStillBeCompletedWaitsForTheNextPiece) {
    struct Case {
        std::string piece;
        size_t taken;
        std::u16string out;
    };
    // E2 82 may still become a character and waits, so only the 2 bytes of "ab" are taken. ED A0
    // and E0 9F have no valid third byte, so they are replaced at once.
    for (const Case& c :
         {Case{"ab\xe2\x82", 2, u"ab"}, Case{"ab\xf0", 2, u"ab"},
          Case{"ab\xe2\x28", 4, u"ab\ufffd("}, Case{"\xfc", 1, u"\ufffd"},
          Case{"\xed\xa0", 2, u"\ufffd\ufffd"}, Case{"\xe0\x9f", 2, u"\ufffd\ufffd"}}) {
        std::u16string out;
        EXPECT_EQ(utf8_to_utf16(c.piece, out, false), c.taken) << testing::PrintToString(c.piece);
        EXPECT_EQ(out, c.out) << testing::PrintToString(c.piece);
    }
}

TEST(Utf16ToUtf8, PairsAcrossPiecesAndLoneSurrogates) {
    struct Case {
        const char* what;
        std::u16string first;
        std::u16string second;
        std::string utf8;
    };
    const std::string replacement = "\xef\xbf\xbd";
    for (const Case& c : {
             Case{"letters", u"K\u00fcste ", u"Nord\r\n", "K\xc3\xbcste Nord\r\n"},
             Case{"three bytes", u"\u20ac", u"", "\xe2\x82\xac"},
             Case{"a pair in one piece", u"\U0001F600", u"", "\xf0\x9f\x98\x80"},
             Case{"a pair across two pieces", u"a\xd83d", u"\xde00z", "a\xf0\x9f\x98\x80z"},
             Case{"a high surrogate before a letter", u"\xd83d", u"x", replacement + "x"},
             Case{"a low surrogate alone", u"x\xde00", u"", "x" + replacement},
             Case{"a high surrogate at the end", u"x", u"\xd83d", "x" + replacement},
         }) {
        std::string out;
        // Zero means no surrogate is pending. The first call may leave one here for the second,
        // whose final flag must use it up or replace it.
        char16_t high = 0;
        utf16_to_utf8(c.first, out, high, false);
        utf16_to_utf8(c.second, out, high, true);
        EXPECT_EQ(out, c.utf8) << c.what;
        EXPECT_EQ(high, 0) << c.what;
    }
}

}  // namespace
}  // namespace vh
