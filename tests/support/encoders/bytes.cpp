// The byte appenders of the encoders.
#include "support/encoders/bytes.h"

namespace vh::test {

// Appends numbers and text to the end of a byte vector the caller owns. Numbers are split by
// shifts, so the host's byte order doesn't matter, and fields land in the order of the calls.
void put_be16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// High half first, so 0x01020304 is appended as 01 02 03 04.
void put_be32(Bytes& out, uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

void put_le16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_text(Bytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

void put_cstr(Bytes& out, std::string_view s) {
    put_text(out, s);
    out.push_back(0);
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace vh::test
