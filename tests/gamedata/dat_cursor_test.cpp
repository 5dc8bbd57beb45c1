// The big-endian primitives and the bounded cursors: exact values, exact consumption, short
// input refused without moving, and the string store's last byte kept free.
#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <string>
#include <string_view>

#include "core/byte_order.h"
#include "core/messages.h"
#include "gamedata/dat_cursor.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;

// Checks big-endian number access, the input cursor that reads numbers and NUL-terminated strings,
// and the store cursor that appends strings and word lists to a fixed-size store. A successful
// read moves the position past exactly the bytes it used, while short input gives false and leaves
// the position alone, so a caller can try something else there. The store functions also hand back
// the offset where their entry begins. A full store is different from short input: it throws
// FatalError.
TEST(ByteOrder, WritersKeepOnlyTheirBitsAndReadersSignTheirValues) {
    uint8_t b[4] = {};
    put_u16_be(0x1234, b);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x12, 0x34}));
    put_u16_be(-1, b);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0xFF, 0xFF}));
    // 0x12345 needs 17 bits; the top one is dropped and 0x2345 is written.
    put_u16_be(0x12345, b);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x23, 0x45}));
    put_u32_be(0x01020304, b);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
    put_u32_be(static_cast<uint32_t>(-2), b);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    const uint8_t minus_two[] = {0xFF, 0xFE};
    EXPECT_EQ(get_i16(minus_two), -2);
    const uint8_t minus_one[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(get_i32(minus_one), -1);
}

// The input is a signed big-endian count of thousandths: 00 00 03 E8 is 1000, which reads as 1.0.
struct FixedCase {
    Bytes input;
    double expected;
};

// A failing case shows its four bytes and the exact double they must give.
void PrintTo(const FixedCase& c, std::ostream* os) {
    static const char HEX[] = "0123456789ABCDEF";
    for (uint8_t b : c.input) *os << HEX[b >> 4] << HEX[b & 15] << ' ';
    *os << "-> " << std::setprecision(17) << c.expected;
}

class ReadFixed : public ::testing::TestWithParam<FixedCase> {};

// Exact doubles: the product with the double 0.001, not a division by 1000.
TEST_P(ReadFixed, IsTheProductWithTheDoubleOneThousandth) {
    ByteCursor c(GetParam().input);
    double v = 0;
    ASSERT_TRUE(read_fixed(c, v));
    // Comparing the bytes makes a difference in the last bit fail, which a comparison with a
    // tolerance would let through.
    EXPECT_EQ(std::memcmp(&v, &GetParam().expected, sizeof v), 0) << v;
    EXPECT_EQ(c.position(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Values, ReadFixed,
                         ::testing::Values(FixedCase{{0x00, 0x00, 0x03, 0xE8}, 1.0},
                                           FixedCase{{0xFF, 0xFF, 0xFF, 0xFF}, -0.001},
                                           FixedCase{{0x00, 0x00, 0x00, 0x09},
                                                     0.009000000000000001},
                                           FixedCase{{0x80, 0x00, 0x00, 0x00}, -2147483.648}));

// Dividing 9 by 1000.0 gives the double nearest to 0.009, while multiplying by 0.001 gives
// 0.009000000000000001. Replacing the product with a division would therefore change values that
// are read.
TEST(ReadFixed, NineIsNotNineThousandths) {
    const Bytes nine = {0, 0, 0, 9};
    ByteCursor c(nine);
    double v = 0;
    ASSERT_TRUE(read_fixed(c, v));
    EXPECT_NE(v, 9 / 1000.0);
}

TEST(ByteCursor, ReadersConsumeExactlyTheirValue) {
    // One byte, two bytes and four bytes use up all seven, so the last read_u8 finds nothing left.
    const Bytes in = {0xAB, 0xFF, 0xFE, 0x80, 0x00, 0x00, 0x01};
    ByteCursor c(in);
    uint8_t u8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    ASSERT_TRUE(read_u8(c, u8));
    ASSERT_TRUE(read_i16(c, i16));
    ASSERT_TRUE(read_i32(c, i32));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i32, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(c.remaining(), 0u);
    EXPECT_FALSE(read_u8(c, u8));
}

// Each reader given one byte less than it needs refuses and leaves the cursor where it was.
TEST(ByteCursor, ShortInputIsRefusedWithoutMoving) {
    const Bytes in = {1, 2, 3};
    for (size_t start = 0; start <= in.size(); ++start) {
        ByteCursor c(in, start);
        int16_t i16;
        int32_t i32;
        double d;
        // Starts 0 to 3 leave 3, 2, 1 and 0 bytes. The 16-bit read would succeed with 3 or 2 left
        // and move the cursor, so it is tried only below that; the four-byte readers must fail at
        // every start.
        if (c.remaining() < 2) {
            EXPECT_FALSE(read_i16(c, i16));
        }
        EXPECT_FALSE(read_i32(c, i32));
        EXPECT_FALSE(read_fixed(c, d));
        EXPECT_EQ(c.position(), start);
    }
    ByteCursor past(in, 99);  // a start beyond the input is its end
    EXPECT_EQ(past.remaining(), 0u);
}

TEST(ByteCursor, StringsNeedTheirNulWithinTheInput) {
    Bytes in;
    test::put_cstr(in, "abc");
    test::put_text(in, "de");  // no NUL
    ByteCursor c(in);
    uint8_t dest[8];
    size_t length = 0;
    ASSERT_TRUE(copy_string(c, dest, length));
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest)), "abc");
    // The position counts the NUL, the reported length does not: 4 against 3.
    EXPECT_EQ(c.position(), 4u);
    // The preset text shows that a refused read leaves its output as it was.
    std::string_view text = "untouched";
    EXPECT_FALSE(read_string(c, text));
    EXPECT_FALSE(copy_string(c, dest, length));
    EXPECT_FALSE(take_string(c, text));
    EXPECT_EQ(c.position(), 4u);
    EXPECT_EQ(text, "untouched");
}

TEST(ByteCursor, CopyStringNeedsRoomForTheNul) {
    Bytes in;
    test::put_cstr(in, "abc");
    uint8_t dest[4];
    size_t length = 0;
    ByteCursor c(in);
    // Three bytes would hold the letters but not the NUL. The refusal leaves the input at 0, so
    // the same cursor can try again with four.
    EXPECT_FALSE(copy_string(c, std::span<uint8_t>(dest, 3), length));
    EXPECT_EQ(c.position(), 0u);
    EXPECT_TRUE(copy_string(c, std::span<uint8_t>(dest, 4), length));
}

// read_string takes strings of up to 3999 characters; take_string has no limit.
TEST(ByteCursor, ReadStringTakesUpTo3999Characters) {
    struct Case {
        size_t length;
        bool reads;
    };
    for (Case k :
         {Case{0, true}, Case{1, true}, Case{3999, true}, Case{4000, false}, Case{20000, false}}) {
        Bytes in;
        test::put_cstr(in, std::string(k.length, 'x'));
        ByteCursor c(in);
        // A fresh view for each case, since a refused read_string does not set it and the check
        // below expects it to be empty then.
        std::string_view text;
        ASSERT_EQ(read_string(c, text), k.reads) << k.length;
        EXPECT_EQ(c.position(), k.reads ? k.length + 1 : 0u);
        EXPECT_EQ(text, k.reads ? std::string(k.length, 'x') : "");
        ByteCursor any(in);
        ASSERT_TRUE(take_string(any, text));
        EXPECT_EQ(text.size(), k.length);
        EXPECT_EQ(any.remaining(), 0u);
    }
}

// Owns the bytes that a StoreCursor writes into, so it must outlive its cursors. The 0xEE fill
// makes bytes that were never written recognisable.
struct StoreFixture {
    explicit StoreFixture(Bytes in, size_t store_size = 64)
        : input(std::move(in)), store(store_size, 0xEE) {}
    StoreCursor cursor() { return StoreCursor(input, 0, store); }
    Bytes input;
    Bytes store;
};

// Copies the word out because entries may start at odd offsets, where reading through a uint16_t
// pointer is undefined. The value is in the machine's own byte order, unlike the big-endian input.
uint16_t stored_word(const Bytes& store, int32_t at) {
    uint16_t w;
    std::memcpy(&w, store.data() + at, 2);
    return w;
}

TEST(StoreCursor, WordListEndsWithTheWordWithBit15AndKeepsIt) {
    StoreFixture f({0x00, 0x05, 0x80, 0x07, 0x00, 0x09});
    StoreCursor c = f.cursor();
    c.store_position = 3;  // entries go back to back, unaligned
    int32_t at = -1;
    ASSERT_TRUE(store_word_list(c, at));
    EXPECT_EQ(at, 3);
    EXPECT_EQ(c.input.position(), 4u);  // 00 09 is left for the next reader
    // Two words of two bytes after offset 3 end at 7.
    EXPECT_EQ(c.store_position, 7);
    EXPECT_EQ(stored_word(f.store, 3), 5);
    EXPECT_EQ(stored_word(f.store, 5), 0x8007);
}

// A first word of 0x8000 is both the end mark and an entry, so it is stored although its other
// bits are zero.
TEST(StoreCursor, OneWordList) {
    StoreFixture f({0x80, 0x00});
    StoreCursor c = f.cursor();
    int32_t at = -1;
    ASSERT_TRUE(store_word_list(c, at));
    EXPECT_EQ(at, 0);
    EXPECT_EQ(c.store_position, 2);
    EXPECT_EQ(stored_word(f.store, 0), 0x8000);
}

TEST(StoreCursor, CutOffWordListAppendsNothing) {
    // The inputs stop before any word, inside the first word, after two words without an end mark,
    // and inside the word that would carry it. In the last two, a complete 00 05 comes first, yet
    // the store must stay untouched.
    for (Bytes in :
         {Bytes{}, Bytes{0x00}, Bytes{0x00, 0x05, 0x00, 0x07}, Bytes{0x00, 0x05, 0x80}}) {
        StoreFixture f(in);
        StoreCursor c = f.cursor();
        int32_t at = -1;
        EXPECT_FALSE(store_word_list(c, at));
        EXPECT_EQ(c.store_position, 0);
        EXPECT_EQ(c.input.position(), 0u);
        EXPECT_EQ(f.store, Bytes(64, 0xEE));
    }
}

TEST(StoreCursor, EmptyStringTakesOneByte) {
    StoreFixture f({0x00, 'a', 0x00});
    StoreCursor c = f.cursor();
    int32_t first = -1;
    int32_t second = -1;
    ASSERT_TRUE(store_string(c, first));
    ASSERT_TRUE(store_string(c, second));
    EXPECT_EQ(first, 0);
    // The empty string is just its NUL at offset 0, so the next entry starts at 1 and ends at 3.
    EXPECT_EQ(second, 1);
    EXPECT_EQ(c.store_position, 3);
    EXPECT_EQ(Bytes(f.store.begin(), f.store.begin() + 4), (Bytes{0, 'a', 0, 0xEE}));
}

// A store of n bytes takes entries up to n - 1 used bytes; the append that would reach n is
// fatal and writes nothing.
TEST(StoreCursor, LastByteOfTheStoreStaysFree) {
    constexpr size_t STORE = 16;
    for (size_t used_after : {STORE - 2, STORE - 1, STORE, STORE + 5}) {
        Bytes in;
        // The NUL counts as a used byte, so the string is one character shorter than used_after:
        // with a store of 16, 13 and 14 characters fit, 15 and 20 do not.
        test::put_cstr(in, std::string(used_after - 1, 's'));
        StoreFixture f(in, STORE);
        StoreCursor c = f.cursor();
        int32_t at = -1;
        if (used_after < STORE) {
            EXPECT_TRUE(store_string(c, at));
            EXPECT_EQ(c.store_position, static_cast<int32_t>(used_after));
            continue;
        }
        try {
            (void)store_string(c, at);
            ADD_FAILURE() << "no fatal error at " << used_after;
        } catch (const FatalError& e) {
            EXPECT_EQ(e.text(), "vhdatatemp was too small");
        }
        EXPECT_EQ(f.store, Bytes(STORE, 0xEE));
    }

    // The same limit for a word list: 14 used + 2 = 16 is one byte too many.
    StoreFixture f({0x80, 0x01}, STORE);
    StoreCursor c = f.cursor();
    // 13 + 2 = 15 leaves just the last byte free, so this append still fits.
    c.store_position = 13;
    int32_t at = -1;
    EXPECT_TRUE(store_word_list(c, at));
    // The list was consumed by the append above; a new cursor starts at its beginning again, so
    // the failure comes from the full store and not from missing input.
    c = f.cursor();
    c.store_position = 14;
    EXPECT_THROW((void)store_word_list(c, at), FatalError);
}

}  // namespace
}  // namespace vh
