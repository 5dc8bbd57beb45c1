// Bounded readers over big-endian data: a ByteCursor that consumes values from an input, and a
// StoreCursor that also appends strings and word lists to a string store.
//
// Encodings (all multi-byte values most significant byte first, unaligned):
//
//   | encoding     | bytes       | value                                                   |
//   |--------------|-------------|---------------------------------------------------------|
//   | 8-bit value  | 1           | unsigned byte                                           |
//   | 16-bit value | 2           | two's complement signed                                 |
//   | 32-bit value | 4           | two's complement signed                                 |
//   | fixed point  | 4           | signed 32-bit v standing for v * 0.001                  |
//   | string       | length + 1  | the characters, then one NUL; no length prefix          |
//   | word list    | 2 per word  | 16-bit words up to and including the first with bit 15  |
//
// Every reader checks the end of its input before it reads. A reader that would pass the end
// (or, for strings, finds no NUL before it) returns false and leaves the cursor where it was;
// the caller decides what a short input means. Store appends check the room left in the store
// and end the run with "vhdatatemp was too small" before anything is written past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/byte_order.h"

namespace vh {

// read_string measures strings through a working buffer of this many bytes, so the longest
// string it reads has READ_STRING_LIMIT - 1 characters.
constexpr size_t READ_STRING_LIMIT = 4000;

// The next unread byte of an input. Values are consumed exactly; the cursor never moves past
// the end of the input.
class ByteCursor {
public:
    ByteCursor() = default;
    explicit ByteCursor(std::span<const uint8_t> input, size_t position = 0)
        : input_(input), position_(position <= input.size() ? position : input.size()) {}

    size_t position() const { return position_; }
    size_t remaining() const { return input_.size() - position_; }
    std::span<const uint8_t> input() const { return input_; }

    // The unread bytes, without consuming them.
    std::span<const uint8_t> rest() const { return input_.subspan(position_); }

    // Consumes `count` bytes and points `bytes` at them; false (nothing consumed) when fewer
    // remain.
    [[nodiscard]] bool take(size_t count, const uint8_t*& bytes) {
        if (count > remaining()) return false;
        bytes = input_.data() + position_;
        position_ += count;
        return true;
    }

    // Length of the string at the cursor (bytes before its NUL), looking at no more than
    // `limit` bytes; false when no NUL lies within them.
    [[nodiscard]] bool measure_string(size_t limit, size_t& length) const;

private:
    std::span<const uint8_t> input_;
    size_t position_ = 0;
};

// Defined here, since a load calls them for every value it reads.
[[nodiscard]] inline bool read_u8(ByteCursor& cursor, uint8_t& out) {
    const uint8_t* p;
    if (!cursor.take(1, p)) return false;
    out = p[0];
    return true;
}

[[nodiscard]] inline bool read_i16(ByteCursor& cursor, int16_t& out) {
    const uint8_t* p;
    if (!cursor.take(2, p)) return false;
    out = get_i16(p);
    return true;
}

[[nodiscard]] inline bool read_i32(ByteCursor& cursor, int32_t& out) {
    const uint8_t* p;
    if (!cursor.take(4, p)) return false;
    out = get_i32(p);
    return true;
}

// The number a fixed-point value `raw` stands for: raw times the double 0.001 (bits
// 0x3F50624DD2F1A9FC), rounded to the nearest double: 9 gives 0.009000000000000001, as a
// multiplication does and a division by 1000 does not.
inline double fixed_value(int32_t raw) { return static_cast<double>(raw) * 0.001; }

// Reads a fixed-point value as fixed_value gives it.
[[nodiscard]] bool read_fixed(ByteCursor& cursor, double& out);

// Copies the string and its NUL into `dest`. False, with nothing consumed, when the input ends
// before the NUL or `dest` has no room for the string and its NUL. `length` receives the
// number of characters (without the NUL).
[[nodiscard]] bool copy_string(ByteCursor& cursor, std::span<uint8_t> dest, size_t& length);

// Consumes one string and its NUL and points `out` at its characters in the input. False,
// with nothing consumed and `out` left alone, when the input ends before the NUL or the
// string is longer than READ_STRING_LIMIT - 1 characters.
[[nodiscard]] bool read_string(ByteCursor& cursor, std::string_view& out);

// read_string for a string of any length.
[[nodiscard]] bool take_string(ByteCursor& cursor, std::string_view& out);

// An input cursor and the next free byte of a string store, moving forward together through
// one load. Entries are appended back to back, with no alignment and no gap.
struct StoreCursor {
    StoreCursor(std::span<const uint8_t> input_bytes, size_t input_position,
                std::span<uint8_t> store_bytes)
        : input(input_bytes, input_position), store(store_bytes) {}

    ByteCursor input;
    std::span<uint8_t> store;
    int32_t store_position = 0;  // bytes of the store used so far
};

// Appends the string and its NUL to the store; `position` receives where it begins. False
// when the input ends before the NUL (nothing consumed, nothing appended). An append that
// would bring the used bytes to the store's size or more raises "vhdatatemp was too small".
[[nodiscard]] bool store_string(StoreCursor& cursor, int32_t& position);

// Appends the word list to the store, each word as a 16-bit value in host order, the last one
// (bit 15 set) included; `position` receives where it begins. Short input and a full store as
// for store_string. The whole list is measured before anything is appended.
[[nodiscard]] bool store_word_list(StoreCursor& cursor, int32_t& position);

}  // namespace vh
