// Names and texts: ASCII letter-case-insensitive comparison of names (options, picture
// suffixes, archive member names; bytes outside A-Z compare as they are, so names in any
// encoding compare byte for byte apart from ASCII letter case), the ordinals of counts for
// messages, UTF-8, and the Windows-1252 code page that old data was written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vh {

// <0, 0 or >0 like strcmp, with A-Z taken as a-z.
int compare_nocase(std::string_view a, std::string_view b);
bool equals_nocase(std::string_view a, std::string_view b);
bool ends_with_nocase(std::string_view text, std::string_view suffix);
// The text with A-Z turned into a-z: names that compare equal above give the same result.
std::string fold_case(std::string_view text);

// A count as an English ordinal, for messages: "1st", "2nd", "3rd", "11th", "25th".
std::string ordinal(int n);

// ---- UTF-8 ----

// The length of the well-formed UTF-8 sequence of a character beyond ASCII at `pos` (no
// overlong form, no surrogate, at most U+10FFFF), its code point in `code_point`; 0 when the
// bytes there are no such sequence.
size_t utf8_sequence(std::string_view s, size_t pos, uint32_t& code_point);

// The position of the first byte of `bytes` that is not part of well-formed UTF-8, or npos.
size_t first_non_utf8(std::string_view bytes);

// Whether all of `bytes` is well-formed UTF-8 (ASCII included).
bool is_utf8(std::string_view bytes);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, uint32_t cp);

// Characters that are printable by their code but make a terminal, an editor or a browser show
// the text around them in another order or direction ("Trojan Source"): the bidirectional
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) and the two
// directional marks (U+200E, U+200F). Whoever shows text never shows them as they are.
bool reorders_text(uint32_t cp);

// ---- Windows-1252 ----
//
// The code page of Windows in western Europe, in which game data and names were written before
// UTF-8: bytes 00 to 7F are ASCII, A0 to FF are U+00A0 to U+00FF, and 80 to 9F hold the code
// page's own characters (80 the euro sign U+20AC, 8A U+0160, 99 U+2122, ...) but for the five it
// leaves undefined: 81, 8D, 8F, 90 and 9D.

// The character of the Windows-1252 byte `b`; none for the five undefined bytes.
std::optional<uint32_t> windows_1252_character(uint8_t b);

// The Windows-1252 byte of the character `cp`; none where the code page has no byte for it.
std::optional<uint8_t> windows_1252_byte(uint32_t cp);

// The Windows-1252 `bytes` in UTF-8, but for the five undefined bytes, which are kept as they
// are: they stay the one part that is not UTF-8, and whoever shows the text escapes them.
std::string windows_1252_to_utf8(std::string_view bytes);

}  // namespace vh
