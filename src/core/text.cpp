// ASCII letter-case-insensitive comparison, ordinals for messages, UTF-8 and Windows-1252.
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vh {

namespace {
// Compares names by folding ASCII letters alone, and converts between code points, UTF-8 and
// Windows-1252 bytes. The comparisons and fold_case share ascii_lower, so they agree on which
// names are equal. utf8_sequence is the strict decoder with which first_non_utf8 steps over
// characters beyond ASCII; append_utf8 goes the other way and checks nothing. windows_1252_to_utf8
// looks each byte up and passes the character to append_utf8.
unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

int compare_nocase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Through unsigned char, bytes from 0x80 up sort after ASCII even where char is signed.
        int ca = ascii_lower(static_cast<unsigned char>(a[i]));
        int cb = ascii_lower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    // With one name a prefix of the other, the shorter sorts first: "map" before "maps".
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compare_nocase(a, b) == 0;
}

bool ends_with_nocase(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction below would wrap around.
    return text.size() >= suffix.size() &&
           equals_nocase(text.substr(text.size() - suffix.size()), suffix);
}

std::string fold_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    return out;
}

std::string ordinal(int n) {
    // The last two digits decide the exception: 112 leaves 12 and stays "112th", while 121 leaves
    // 21 and becomes "121st".
    const int tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// pos must be inside s, as the lead byte is read before any length check. code_point is written
// only on success, and an ASCII byte gives 0 too.
size_t utf8_sequence(std::string_view s, size_t pos, uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char lead = byte(0);
    size_t length;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so neither
    // is accepted as a lead.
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
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    constexpr uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // The lead byte alone doesn't rule out E0 80 80 (overlong), ED A0 80 (a surrogate) or F4 90 80
    // 80 (0x110000). The least value is indexed by sequence length.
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
            // memcpy, because the position need not be aligned for a 64-bit read.
            std::memcpy(&word, bytes.data() + i, sizeof word);
            // The mask picks the top bit of each byte, so the host's byte order doesn't matter.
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
        // A broken or cut-off sequence is reported at its lead byte, not at the byte that breaks
        // it.
        if (n == 0) return i;
        i += n;
    }
    return std::string_view::npos;
}

bool is_utf8(std::string_view bytes) { return first_non_utf8(bytes) == std::string_view::npos; }

// A surrogate passed in would come out as three bytes that utf8_sequence refuses. As an ordinary
// case, U+00E9 becomes C3 A9.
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

bool reorders_text(uint32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
           cp == 0x200F;
}

namespace {

// The characters of Windows-1252 bytes 80 to 9F; 0 where the code page defines none.
constexpr std::array<uint16_t, 32> WINDOWS_1252_HIGH = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::optional<uint32_t> windows_1252_character(uint8_t b) {
    if (b < 0x80 || b >= 0xA0) return b;
    const uint32_t cp = WINDOWS_1252_HIGH[b - 0x80];
    if (cp == 0) return std::nullopt;
    return cp;
}

std::optional<uint8_t> windows_1252_byte(uint32_t cp) {
    // U+0080 to U+009F go on to the search and find nothing, since the table holds no such values;
    // U+20AC matches index 0 and gives 0x80.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<uint8_t>(cp);
    for (size_t i = 0; i < WINDOWS_1252_HIGH.size(); ++i)
        if (WINDOWS_1252_HIGH[i] != 0 && WINDOWS_1252_HIGH[i] == cp)
            return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

std::string windows_1252_to_utf8(std::string_view bytes) {
    std::string out;
    // Just a first guess at the size: a byte can grow to three, as 0x80 does, and the string then
    // reallocates.
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        if (const std::optional<uint32_t> cp = windows_1252_character(static_cast<uint8_t>(c)))
            append_utf8(out, *cp);
        else
            out += c;
    }
    return out;
}

}  // namespace vh
