// Names and messages as the programs print them: no name from a file or a command line, whatever
// its bytes, can put a control character on the terminal or reorder the text of its line, and
// every name shown reads back to its bytes. One walk over the bytes serves the text forms here
// and the JSON of vhinspect's reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.h"

namespace vh::cli {

// Bytes for a text line (messages): printable ASCII and UTF-8 of printable characters as they
// are, a backslash as "\\" (on Windows, where it separates the parts of a path, as it is), every
// other byte (C0 controls, DEL, the bytes of a C1 control or of a character that reorders the
// text around it: U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069; bytes that are not
// UTF-8) as "\xNN".
std::string escape_text(std::string_view bytes);

// The same for a message whose names are shown already, escapes and all (vhdat's messages on
// a text, which quote its words as the text writes them): every backslash stays as it is.
std::string escape_shown_text(std::string_view bytes);

// A name for a text line: between `quote` as it is when it needs no escape (escape_text leaves
// it alone and it holds neither '"' nor `quote`); otherwise between double quotes with the
// escapes of escape_text and '"' as "\"" (and, on Windows, the backslash as "\\" too), the way
// version control tools show unusual paths. Either way every name reads back to its bytes.
std::string show_name(std::string_view name, std::string_view quote = "");

// What the escape of a character that is not shown as it is receives besides its bytes: its
// code point, or NOT_UTF8 for a byte that is no part of well-formed UTF-8.
constexpr uint32_t NOT_UTF8 = 0xFFFFFFFF;

// The printable ASCII characters that a form writes after a backslash.
struct Backslashed {
    bool quote = false;      // '"'
    bool backslash = false;  // '\\'
    bool has(unsigned char c) const { return (c == '"' && quote) || (c == '\\' && backslash); }
};

// The one walk over a name or message under every form. Printable ASCII and well-formed UTF-8
// of a printable character (U+00A0 and above, none that reorders text) are copied as they are,
// a character of `backslashed` with a backslash in front; every other character (a control
// character, DEL, a C1 control or a character that reorders text, its UTF-8 bytes whole) and
// every byte that is not well-formed UTF-8 is written by `escape(out, bytes, code point)`.
template <class Escape>
std::string escaped(std::string_view bytes, Backslashed backslashed, Escape escape) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        // A run of printable ASCII that needs nothing is copied at once.
        size_t plain = i;
        while (plain < bytes.size()) {
            const unsigned char c = static_cast<unsigned char>(bytes[plain]);
            if (c < 0x20 || c >= 0x7F || backslashed.has(c)) break;
            ++plain;
        }
        out.append(bytes.substr(i, plain - i));
        i = plain;
        if (i == bytes.size()) break;
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x80) {
            escape(out, bytes.substr(i, 1), c);
            ++i;
        } else if (uint32_t cp = 0; const size_t length = utf8_sequence(bytes, i, cp)) {
            if (cp < 0xA0 || reorders_text(cp))
                escape(out, bytes.substr(i, length), cp);
            else
                out.append(bytes.substr(i, length));
            i += length;
        } else {
            escape(out, bytes.substr(i, 1), NOT_UTF8);
            ++i;
        }
    }
    return out;
}

}  // namespace vh::cli
