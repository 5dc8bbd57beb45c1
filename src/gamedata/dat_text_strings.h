// The strings of the game-data text: string literals, "..." with escapes, which give back the
// exact bytes of the file, in UTF-8 or in the Windows-1252 code page of old data (both read as
// core/text.h reads them). Used by the decompiler and the compiler (dat_text.h) only.
//
// A literal stands between double quotes. Inside it, every character stands for its bytes in the
// text's encoding (UTF-8 as it is; with "encoding windows-1252" the code page's byte), and
//
//   | escape | byte(s)                     |
//   |--------|-----------------------------|
//   | \"     | "                           |
//   | \\     | \                           |
//   | \n     | 0A                          |
//   | \r     | 0D                          |
//   | \t     | 09                          |
//   | \xNN   | the byte NN (two hex digits) |
//
// The decompiler escapes what a reader could not see or that would change what a reader sees:
// control characters (below 0x20 and 0x7F), the C1 controls U+0080..U+009F, the characters that
// reorder the text around them (U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), and, in
// Windows-1252, the five bytes the code page leaves undefined (81 8D 8F 90 9D).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace vh::dat_text {

enum class Encoding : uint8_t { utf8, windows_1252 };

// UTF-8 as the library reads it everywhere (core/text.h); Windows-1252 comes from there too.
using vh::first_non_utf8;
using vh::is_utf8;
using vh::utf8_sequence;

// Appends `bytes` as a literal, its quotes included, with the escapes the decompiler writes (in
// UTF-8 bytes that are not UTF-8 as \xNN).
void append_literal(std::string& out, std::string_view bytes, Encoding encoding);

// Whether a literal holds UTF-8 `bytes` as they are, with no escape.
bool escapes_nothing(std::string_view bytes);

// What decoding a literal found wrong, and where (an offset into the literal's inside).
struct LiteralError {
    size_t offset = 0;
    std::string message;
};

// Decodes the inside of a literal (between its quotes, which it must not hold unescaped) into
// `bytes`. False, with `error` set, for an unknown escape, \x without two hex digits, a NUL
// byte (\x00: a string of the file ends at its NUL), or, in Windows-1252, a character that the
// code page has no byte for.
bool decode_literal(std::string_view inside, Encoding encoding, std::string& bytes,
                    LiteralError& error);

}  // namespace vh::dat_text
