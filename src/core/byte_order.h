// Big-endian writers and readers at an address. Every multi-byte number in the formats vhpack
// writes and reads passes through these, whatever the host order. Each unsigned reader is named
// like its writer (get_u16_be beside put_u16_be, get_u32_be beside put_u32_be).
// The signed readers get_i16 and get_i32 keep the names the game data's readers know them by.
#pragma once

#include <cstdint>

namespace vh {

// Writes bits 15-8 then 7-0 of value; higher bits are ignored.
inline void put_u16_be(int value, uint8_t* dest) {
    dest[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    dest[1] = static_cast<uint8_t>(value & 0xFF);
}

inline void put_u32_be(uint32_t value, uint8_t* dest) {
    dest[0] = static_cast<uint8_t>(value >> 24);
    dest[1] = static_cast<uint8_t>(value >> 16);
    dest[2] = static_cast<uint8_t>(value >> 8);
    dest[3] = static_cast<uint8_t>(value);
}

// The 16-bit value source[0] * 256 + source[1], as a signed 16-bit number.
inline int16_t get_i16(const uint8_t* source) {
    return static_cast<int16_t>(static_cast<uint16_t>((source[0] << 8) | source[1]));
}

inline int32_t get_i32(const uint8_t* source) {
    return static_cast<int32_t>(
        (static_cast<uint32_t>(source[0]) << 24) | (static_cast<uint32_t>(source[1]) << 16) |
        (static_cast<uint32_t>(source[2]) << 8) | static_cast<uint32_t>(source[3]));
}

inline uint32_t get_u32_be(const uint8_t* source) { return static_cast<uint32_t>(get_i32(source)); }

// The 16-bit value source[0] * 256 + source[1], unsigned.
inline uint16_t get_u16_be(const uint8_t* source) { return static_cast<uint16_t>(get_i16(source)); }

}  // namespace vh
