// UTF-8, Windows-1252 and the string literals of the game-data text.
#include "gamedata/dat_text_strings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace vh::dat_text {

namespace {

// The characters of Windows-1252 bytes 0x80..0x9F; 0 where the code page defines none. Bytes
// 0xA0..0xFF are U+00A0..U+00FF.
constexpr std::array<uint16_t, 32> CP1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a character beyond ASCII; 0 when the code page has none.
uint8_t cp1252_byte(uint32_t cp) {
    if (cp >= 0xA0 && cp <= 0xFF) return static_cast<uint8_t>(cp);
    for (size_t i = 0; i < CP1252_HIGH.size(); ++i)
        if (CP1252_HIGH[i] != 0 && CP1252_HIGH[i] == cp) return static_cast<uint8_t>(0x80 + i);
    return 0;
}

// Characters shown by their code that make a terminal or an editor show the text around them in
// another order or direction: never written as they are.
bool reorders_text(uint32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
           cp == 0x200F;
}

// A character beyond ASCII that may stand as it is in a literal.
bool shown_as_is(uint32_t cp) { return cp >= 0xA0 && !reorders_text(cp); }

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char HEX[] = "0123456789abcdef";

void append_byte_escape(std::string& out, unsigned char b) {
    out += "\\x";
    out += HEX[b >> 4];
    out += HEX[b & 15];
}

// A printable ASCII byte that stands as it is.
bool plain_ascii(unsigned char c, const Escapes& escapes) {
    return c >= 0x20 && c < 0x7F && !(c == '"' && escapes.quote) &&
           !(c == '\\' && escapes.backslash);
}

// An ASCII byte as it stands in a literal.
void append_ascii(std::string& out, unsigned char c, const Escapes& escapes) {
    const bool text = escapes.style == EscapeStyle::text;
    if ((c == '"' && escapes.quote) || (c == '\\' && escapes.backslash)) {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c >= 0x20 && c != 0x7F) {
        out += static_cast<char>(c);
    } else if (text && c == '\n') {
        out += "\\n";
    } else if (text && c == '\r') {
        out += "\\r";
    } else if (text && c == '\t') {
        out += "\\t";
    } else {
        append_byte_escape(out, c);
    }
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

size_t utf8_sequence(std::string_view s, size_t pos, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    if (s.size() - pos < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    code_point = cp;
    return length;
}

size_t first_non_utf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // ASCII a word at a time: the common case of names and texts.
        if (bytes.size() - i >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        uint32_t cp;
        const size_t n = utf8_sequence(bytes, i, cp);
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

bool is_utf8(std::string_view bytes) { return first_non_utf8(bytes) == std::string_view::npos; }

void append_escaped(std::string& out, std::string_view bytes, Encoding encoding,
                    const Escapes& escapes) {
    size_t i = 0;
    while (i < bytes.size()) {
        // A run of printable ASCII that needs no escape goes in one piece: most strings are
        // nothing else.
        size_t run = i;
        while (run < bytes.size() && plain_ascii(static_cast<unsigned char>(bytes[run]), escapes))
            ++run;
        if (run > i) {
            out.append(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            append_ascii(out, c, escapes);
            ++i;
            continue;
        }
        if (encoding == Encoding::windows_1252) {
            const uint32_t cp = c >= 0xA0 ? c : CP1252_HIGH[c - 0x80];
            if (cp == 0)
                append_byte_escape(out, c);
            else
                append_utf8(out, cp);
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
        i += n > 0 ? n : 1;
    }
}

void append_literal(std::string& out, std::string_view bytes, Encoding encoding,
                    EscapeStyle style) {
    out += '"';
    append_escaped(out, bytes, encoding, Escapes{style, true, true});
    out += '"';
}

bool escapes_nothing(std::string_view bytes, const Escapes& escapes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F || (c == '"' && escapes.quote) ||
                (c == '\\' && escapes.backslash))
                return false;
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

bool decode_literal(std::string_view inside, Encoding encoding, std::string& bytes,
                    LiteralError& error) {
    // Most strings hold no escape and, but in UTF-8, nothing beyond ASCII: they are their bytes.
    const bool plain = std::none_of(inside.begin(), inside.end(), [encoding](char c) {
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
                    bytes += static_cast<char>(hi * 16 + lo);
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
        const uint8_t b = n > 0 ? cp1252_byte(cp) : 0;
        if (b == 0) {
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
        bytes += static_cast<char>(b);
        i += n;
    }
    return true;
}

}  // namespace vh::dat_text
