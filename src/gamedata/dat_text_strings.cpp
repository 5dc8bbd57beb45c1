// The string literals of the game-data text, in UTF-8 or Windows-1252 (core/text.h).
#include "gamedata/dat_text_strings.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace vh::dat_text {

namespace {

// A character beyond ASCII that may stand as it is in a literal.
bool shown_as_is(uint32_t cp) { return cp >= 0xA0 && !reorders_text(cp); }

constexpr char HEX[] = "0123456789abcdef";

// Writes exactly two lowercase digits, high half first: byte 9D gives 9 and 13, so \x9d. The fixed
// width keeps a following digit out of the escape: byte 07 and then the letter A become \x07A,
// which decode_literal reads back as those two bytes.
void append_byte_escape(std::string& out, unsigned char b) {
    out += "\\x";
    out += HEX[b >> 4];
    out += HEX[b & 15];
}

// A printable ASCII byte that stands as it is.
bool plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// An ASCII byte as it stands in a literal.
void append_ascii(std::string& out, unsigned char c) {
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 0x20 && c != 0x7F) {
        out += static_cast<char>(c);
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c == '\t') {
        out += "\\t";
    } else {
        append_byte_escape(out, c);
    }
}

// Takes both cases, though append_byte_escape writes lowercase only, so hand-written \x9D decodes
// too. The -1 for any other character also serves decode_literal as the mark of a digit that is
// not there.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends `bytes` with the escapes a literal takes.
void append_escaped(std::string& out, std::string_view bytes, Encoding encoding) {
    // At the top of each round `i` stands at the start of a character or at a byte that belongs to
    // none; every branch moves it on by at least one, so the loop ends.
    size_t i = 0;
    while (i < bytes.size()) {
        // A run of printable ASCII that needs no escape goes in one piece: most strings are
        // nothing else.
        size_t run = i;
        while (run < bytes.size() && plain_ascii(static_cast<unsigned char>(bytes[run]))) ++run;
        if (run > i) {
            out.append(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        // plain_ascii stopped the run here, so an ASCII byte at this point is a quote, a
        // backslash, a control character or 7F.
        if (c < 0x80) {
            append_ascii(out, c);
            ++i;
            continue;
        }
        // In the code page each byte is a whole character, so the step is always one byte. Byte 80
        // is the euro sign and goes out as the UTF-8 bytes E2 82 AC; byte 81 has no character and
        // becomes \x81.
        if (encoding == Encoding::windows_1252) {
            if (const std::optional<uint32_t> cp = windows_1252_character(c))
                append_utf8(out, *cp);
            else
                append_byte_escape(out, c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = utf8_sequence(bytes, i, cp);
        if (n > 0 && shown_as_is(cp)) {
            out.append(bytes.substr(i, n));
        } else {
            // The bytes of a C1 control or a reordering character, or one byte that is not
            // UTF-8.
            for (size_t k = 0; k < (n > 0 ? n : 1); ++k)
                append_byte_escape(out, static_cast<unsigned char>(bytes[i + k]));
        }
        // After a byte that is not UTF-8 only that byte is passed, so a valid character right
        // behind it is still found and shown.
        i += n > 0 ? n : 1;
    }
}

}  // namespace

void append_literal(std::string& out, std::string_view bytes, Encoding encoding) {
    out += '"';
    append_escaped(out, bytes, encoding);
    out += '"';
}

// Makes the same decisions as append_escaped does for UTF-8, through the same plain_ascii and
// shown_as_is; a change to what is escaped there must hold here too. Empty `bytes` give true.
bool escapes_nothing(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (!plain_ascii(c)) return false;
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = utf8_sequence(bytes, i, cp);
        if (n == 0 || !shown_as_is(cp)) return false;
        i += n;
    }
    return true;
}

// `inside` must not view `bytes`, which is rewritten while `inside` is still being read. After a
// failure `bytes` holds what was decoded before the error; `error` is written on failure only.
bool decode_literal(std::string_view inside, Encoding encoding, std::string& bytes,
                    LiteralError& error) {
    // Most strings hold no escape and, but in UTF-8, nothing beyond ASCII: they are their bytes.
    const bool plain = std::none_of(inside.begin(), inside.end(), [encoding](char c) {
        // A NUL leaves the short path so that the loop below can report it with its offset.
        return c == '\\' || c == '\0' ||
               (encoding != Encoding::utf8 && static_cast<unsigned char>(c) >= 0x80);
    });
    if (plain) {
        bytes.assign(inside);
        return true;
    }
    bytes.clear();
    size_t i = 0;
    while (i < inside.size()) {
        const auto c = static_cast<unsigned char>(inside[i]);
        if (c == 0) {
            error = {i, "a string cannot hold a NUL byte: the file ends its strings with one"};
            return false;
        }
        if (c == '\\') {
            if (i + 1 == inside.size()) {
                error = {i, "a backslash ends the string; write \\\\ for a backslash"};
                return false;
            }
            const char e = inside[i + 1];
            switch (e) {
                case '"': bytes += '"'; break;
                case '\\': bytes += '\\'; break;
                case 'n': bytes += '\n'; break;
                case 'r': bytes += '\r'; break;
                case 't': bytes += '\t'; break;
                case 'x': {
                    // A digit beyond the end counts as -1, so an escape cut short, such as \x4 at
                    // the end, gets the same error as one with a wrong digit.
                    const int hi = i + 2 < inside.size() ? hex_digit(inside[i + 2]) : -1;
                    const int lo = i + 3 < inside.size() ? hex_digit(inside[i + 3]) : -1;
                    if (hi < 0 || lo < 0) {
                        error = {i, "\\x takes two hexadecimal digits (\\x09)"};
                        return false;
                    }
                    if (hi == 0 && lo == 0) {
                        error = {i,
                                 "a string cannot hold a NUL byte: the file ends its strings "
                                 "with one"};
                        return false;
                    }
                    // The value goes in as a raw byte, whatever the encoding: \x9d gives 9 * 16 +
                    // 13 = 157. This is how bytes that are not UTF-8, or that the code page leaves
                    // undefined, come back exactly.
                    bytes += static_cast<char>(hi * 16 + lo);
                    // The escape is four characters long; `continue` goes on with the outer loop
                    // and so skips the step of two that the other escapes share.
                    i += 4;
                    continue;
                }
                default: {
                    error = {i, std::string("unknown escape \\") + e +
                                    "; the escapes are \\\" \\\\ \\n \\r \\t and \\xNN"};
                    return false;
                }
            }
            i += 2;
            continue;
        }
        if (c < 0x80 || encoding == Encoding::utf8) {
            // The text was checked to be UTF-8 before: a character's bytes go as they are.
            bytes += static_cast<char>(c);
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const size_t n = utf8_sequence(inside, i, cp);
        // A sequence that cannot be read (n is 0) takes the same error path as a character without
        // a byte, and `shown` tells the two apart.
        const std::optional<uint8_t> b = n > 0 ? windows_1252_byte(cp) : std::nullopt;
        if (!b) {
            std::string shown;
            if (n > 0) {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
                shown.append(1, '\'').append(inside.substr(i, n)).append("' (").append(code);
                shown += ')';
            } else {
                shown = "this character";
            }
            error = {i, shown +
                            " has no Windows-1252 byte; write its byte as \\xNN, or remove "
                            "the encoding line to write UTF-8"};
            return false;
        }
        // One byte goes out for the n bytes read: the euro sign takes three bytes of the literal
        // and gives the single byte 80.
        bytes += static_cast<char>(*b);
        i += n;
    }
    return true;
}

}  // namespace vh::dat_text
