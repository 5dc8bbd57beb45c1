// Names and messages escaped for a text line.
#include "programs/cli/names.h"

#include "core/messages.h"

namespace vh::cli {

namespace {

// A backslash separates the parts of a path on Windows: it is printed as it is there, since
// no file name can hold one. Elsewhere it is part of a name and is escaped, so that every
// backslash printed starts an escape.
#ifdef _WIN32
constexpr bool BACKSLASH_IS_SEPARATOR = true;
#else
constexpr bool BACKSLASH_IS_SEPARATOR = false;
#endif

// Text: every byte of a character that is not shown as it is as \xNN, so that the name reads
// back to its exact bytes.
std::string text_escapes(std::string_view bytes, Backslashed backslashed) {
    return escaped(bytes, backslashed, [](std::string& out, std::string_view piece, uint32_t) {
        for (char b : piece) out += format_string("\\x%02x", static_cast<unsigned char>(b));
    });
}

}  // namespace

// A backslash outside double quotes is escaped unless it is a path separator.
std::string escape_text(std::string_view bytes) {
    return text_escapes(bytes, {.quote = false, .backslash = !BACKSLASH_IS_SEPARATOR});
}

std::string escape_shown_text(std::string_view bytes) {
    return text_escapes(bytes, {.quote = false, .backslash = false});
}

std::string show_name(std::string_view name, std::string_view quote) {
    const bool plain = escape_text(name) == name && name.find('"') == std::string_view::npos &&
                       (quote.empty() || name.find(quote) == std::string_view::npos);
    if (plain) return std::string(quote) + std::string(name) + std::string(quote);
    // Inside double quotes every backslash starts an escape, on every system.
    return '"' + text_escapes(name, {.quote = true, .backslash = true}) + '"';
}

}  // namespace vh::cli
