// The byte appenders every encoder writes with: the formats of the tool store their numbers
// big-endian, PCX stores its header numbers little-endian.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vh::test {

using Bytes = std::vector<uint8_t>;

// Each appends the low 16 or 32 bits of `v`; higher bits are ignored.
void put_be16(Bytes& out, uint32_t v);
void put_be32(Bytes& out, uint32_t v);
void put_le16(Bytes& out, uint32_t v);
void put_text(Bytes& out, std::string_view s);  // the characters, no terminator
void put_cstr(Bytes& out, std::string_view s);  // the characters and a NUL
void append(Bytes& out, const Bytes& more);

// The characters of `s` as bytes.
Bytes text_bytes(std::string_view s);

}  // namespace vh::test
