// The bounded big-endian readers and the string-store appenders.
#include "gamedata/dat_cursor.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/messages.h"

namespace vh {

namespace {

// Strings and word lists are found by scanning the unread input before anything is consumed, so a
// failed scan leaves the cursor in place. The plain readers then copy the bytes out or hand back a
// view into the input. The store appenders check room between measuring and consuming, write at
// store_position, report that offset and advance past the entry.
constexpr uint16_t WORD_LIST_END_BIT = 0x8000;

// The one message of a full store. The store keeps at least its last byte unused, so every
// string in it stays NUL-terminated whatever was appended.
void reserve_store(const StoreCursor& cursor, size_t bytes) {
    size_t used = static_cast<size_t>(cursor.store_position);
    // With a 10-byte store and 6 bytes used, 3 more bytes fit, but 4 end the run because 4 >= 10 -
    // 6.
    if (bytes >= cursor.store.size() - used) fatal_error("vhdatatemp was too small");
}

}  // namespace

bool ByteCursor::measure_string(size_t limit, size_t& length) const {
    std::span<const uint8_t> bytes = rest();
    if (bytes.size() > limit) bytes = bytes.first(limit);
    if (bytes.empty()) return false;  // an empty input may have no address for memchr
    const void* nul = std::memchr(bytes.data(), 0, bytes.size());
    if (nul == nullptr) return false;
    length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes.data());
    return true;
}

bool read_fixed(ByteCursor& cursor, double& out) {
    int32_t v;
    if (!read_i32(cursor, v)) return false;
    out = fixed_value(v);
    return true;
}

bool copy_string(ByteCursor& cursor, std::span<uint8_t> dest, size_t& length) {
    size_t n;
    if (!cursor.measure_string(cursor.remaining(), n)) return false;
    // Counts the NUL, so a 4-character string needs 5 bytes in dest; testing before take keeps the
    // input unconsumed on refusal.
    if (n + 1 > dest.size()) return false;
    const uint8_t* p;
    if (!cursor.take(n + 1, p)) return false;
    std::memcpy(dest.data(), p, n + 1);
    length = n;
    return true;
}

namespace {

bool take_string_within(ByteCursor& cursor, size_t limit, std::string_view& out) {
    size_t n;
    if (!cursor.measure_string(limit, n)) return false;
    const uint8_t* p;
    if (!cursor.take(n + 1, p)) return false;
    // The view borrows the input's bytes, so it is valid only as long as they are; its length
    // excludes the NUL that take consumed.
    out = std::string_view(reinterpret_cast<const char*>(p), n);
    return true;
}

}  // namespace

bool read_string(ByteCursor& cursor, std::string_view& out) {
    return take_string_within(cursor, READ_STRING_LIMIT, out);
}

bool take_string(ByteCursor& cursor, std::string_view& out) {
    return take_string_within(cursor, cursor.remaining(), out);
}

bool store_string(StoreCursor& cursor, int32_t& position) {
    size_t n;
    if (!cursor.input.measure_string(cursor.input.remaining(), n)) return false;
    reserve_store(cursor, n + 1);
    const uint8_t* p;
    if (!cursor.input.take(n + 1, p)) return false;
    std::memcpy(cursor.store.data() + cursor.store_position, p, n + 1);
    position = cursor.store_position;
    cursor.store_position += static_cast<int32_t>(n + 1);
    return true;
}

bool store_word_list(StoreCursor& cursor, int32_t& position) {
    // Measure first: a list cut off by the end of the input appends nothing.
    std::span<const uint8_t> rest = cursor.input.rest();
    size_t words = 0;
    for (;;) {
        // Needs a whole word within the input: with 3 bytes left and no end bit in the first word,
        // the second pass finds 2 * 1 + 2 > 3 and fails.
        if (2 * words + 2 > rest.size()) return false;
        uint16_t word = static_cast<uint16_t>(get_i16(rest.data() + 2 * words));
        ++words;
        if (word & WORD_LIST_END_BIT) break;
    }
    reserve_store(cursor, 2 * words);
    const uint8_t* p;
    if (!cursor.input.take(2 * words, p)) return false;
    uint8_t* dest = cursor.store.data() + cursor.store_position;
    for (size_t i = 0; i < words; ++i) {
        uint16_t word = static_cast<uint16_t>(get_i16(p + 2 * i));
        // Copied bytewise because strings of any length precede it in the store, so dest may be at
        // an odd address.
        std::memcpy(dest + 2 * i, &word, sizeof word);
    }
    // Taken before the advance, so the caller gets the offset of the first word.
    position = cursor.store_position;
    cursor.store_position += static_cast<int32_t>(2 * words);
    return true;
}

}  // namespace vh
