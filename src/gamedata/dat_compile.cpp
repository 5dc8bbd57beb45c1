// The compiler: the game-data text (syntax in dat_text.h) read line by line into the encoded
// parts of a DAT image, every error of the text reported with its line and column.
//
// Each line is checked (UTF-8, no NUL byte, no carriage return but the one of a CRLF end), cut
// into tokens (words, numbers, string literals, the marks = , ( ) [ ]) and read as one
// statement: a file fact, a record's head, a `keyword = value` line of the block above it, a
// line of hexadecimal bytes. A record is encoded when its block ends, its values in slot order
// whatever order the text gives them in. The image is put together only when the whole text
// is free of errors, so that nothing is ever made of a text that has one.
#include <algorithm>
#include <bit>
#include <bitset>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/messages.h"
#include "core/text.h"
#include "gamedata/dat_cursor.h"
#include "gamedata/dat_records.h"
#include "gamedata/dat_text.h"
#include "gamedata/dat_text_internal.h"
#include "gamedata/dat_text_strings.h"
#include "gamedata/dat_write.h"

namespace vh {

namespace {

using dat_text::Encoding;

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
constexpr uint16_t WORD_LIST_END_BIT = 0x8000;
constexpr int32_t WORD_MAX = 0x7FFF;
constexpr size_t STRING_MAX = READ_STRING_LIMIT - 1;  // the longest string the load reads
constexpr int ITEMS_MAX = 255;                        // an 8-bit count
constexpr int INT_ARRAY_MAX = 255;
constexpr int32_t STORE_MAX = STRING_STORE_SIZE - 1;  // bytes of the store a load may use
constexpr size_t IMAGE_MAX = 0x7FFFFFFF;              // a file vhpack can hold
// The most tokens one line is cut into: a statement needs fewer (the longest, a string list of
// 32767 strings, takes 65535), and a line of a million numbers would hold its tokens, many
// times its own bytes, only to be refused.
constexpr size_t LINE_TOKENS_MAX = size_t{1} << 18;

constexpr const char* DIRECTIVES[] = {"packed", "encoding", "header",
                                      "count",  "keywords", "trailing"};

// ---- Tokens ----

enum class TokenType : uint8_t { word, number, string, mark };

struct Token {
    TokenType type;
    size_t begin;  // offsets into the line; a string's are its inside, quotes excluded
    size_t end;
    char mark() const { return type == TokenType::mark ? mark_char : '\0'; }
    char mark_char = 0;
};

// What each byte can be in a token, looked up once per byte.
enum CharClass : uint8_t {
    WORD_START = 1,  // a letter or '_'
    WORD_REST = 2,   // a letter, digit, '_' or '-'
    DIGIT = 4,
    BLANK = 8,  // space or tab
};
constexpr std::array<uint8_t, 256> CHAR_CLASSES = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        classes[static_cast<size_t>(c)] = static_cast<uint8_t>(
            (letter ? WORD_START : 0) | (letter || digit || c == '-' ? WORD_REST : 0) |
            (digit ? DIGIT : 0) | (c == ' ' || c == '\t' ? BLANK : 0));
    }
    return classes;
}();
bool char_is(char c, CharClass k) { return (CHAR_CLASSES[static_cast<unsigned char>(c)] & k) != 0; }
bool is_word_char(char c) { return char_is(c, WORD_REST); }
bool is_digit(char c) { return char_is(c, DIGIT); }
bool is_blank(char c) { return char_is(c, BLANK); }

// ---- Suggestions ----

// Edit distance with adjacent transpositions, letter case ignored: how far a misspelt word is.
size_t edit_distance(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    std::vector<size_t> before(b.size() + 1), row(b.size() + 1), previous(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        before.swap(previous);
        previous.swap(row);
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = lower(a[i - 1]) == lower(b[j - 1]);
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
    }
    return row[b.size()];
}

// The candidate nearest to `word`, when it is near enough to be what was meant.
template <class Names>
const char* nearest(std::string_view word, const Names& candidates) {
    const size_t allowed = word.size() <= 4 ? 1 : word.size() <= 8 ? 2 : 3;
    const char* best = nullptr;
    size_t best_distance = allowed + 1;
    for (const char* c : candidates) {
        if (c == nullptr) continue;
        // The distance is at least the difference of the lengths: a word far longer than
        // every candidate (a line of one long word) is measured against none.
        const size_t length = std::strlen(c);
        if ((word.size() > length ? word.size() - length : length - word.size()) > allowed)
            continue;
        const size_t d = edit_distance(word, c);
        if (d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

template <class Names>
std::string did_you_mean(std::string_view word, const Names& candidates) {
    const char* best = nearest(word, candidates);
    return best != nullptr ? std::string("; did you mean '") + best + "'?" : std::string();
}

// A word or name in a message, between single quotes; the program escapes what it prints.
std::string quoted(std::string_view word) {
    std::string out;
    out.reserve(word.size() + 2);
    if (dat_text::escapes_nothing(word) && word.find('\'') == std::string_view::npos) {
        out += '\'';
        out += word;
        out += '\'';
    } else {
        // A name with bytes to escape is shown as the text writes it, a literal.
        dat_text::append_literal(out, word, Encoding::utf8);
    }
    return out;
}

int type_named(std::string_view word) {
    static const std::array<std::string_view, RECORD_TYPE_COUNT> names = [] {
        std::array<std::string_view, RECORD_TYPE_COUNT> all;
        for (size_t t = 0; t < all.size(); ++t) all[t] = RECORD_TYPES[t].name;
        return all;
    }();
    for (size_t t = 0; t < names.size(); ++t)
        if (word == names[t]) return static_cast<int>(t);
    return -1;
}

std::vector<const char*> type_names(bool with_spyinfo) {
    std::vector<const char*> names;
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) names.push_back(RECORD_TYPES[t].name);
    if (with_spyinfo) names.push_back(SPYINFO_TYPE.name);
    return names;
}

// ---- The compiler ----

// The record whose block is open: its head and the encoded values given so far.
struct OpenRecord {
    int line = 0;
    int section = 0;
    uint8_t type_index = 0;
    uint8_t aux = 0;
    std::string name;
    std::string second;
    bool bad = false;  // its head was wrong: its lines are not checked against a type
    // A line of the block named no keyword of its type, or could not be read: what the record
    // lacks is not told, since that line may have been meant to give it.
    bool unread_line = false;
    int last_slot = -1;                                // the slot of the last keyword line
    const dat_text::TypeKeywords* keywords = nullptr;  // of type_index
    std::bitset<MAX_PROPERTY_COUNT> given;
    std::array<int, MAX_PROPERTY_COUNT> lines{};
    std::array<std::pair<size_t, size_t>, MAX_PROPERTY_COUNT> values{};  // in `scratch`
    DatBytes scratch;
    int32_t store_bytes = 0;       // its names' and word lists' bytes of the string store
    std::optional<DatBytes> list;  // a Nation's string list, encoded
    int list_line = 0;

    // A new record, the room of the last one's names and values kept; `lines` and `values`
    // are read only where `given` is set.
    void reset(int head_line, int in_section) {
        line = head_line;
        section = in_section;
        type_index = static_cast<uint8_t>(in_section);
        keywords = &dat_text::type_keywords(in_section);
        aux = 0;
        name.clear();
        second.clear();
        bad = false;
        unread_line = false;
        last_slot = -1;
        given.reset();
        scratch.clear();
        store_bytes = 0;
        list.reset();
        list_line = 0;
    }
};

// The block the lines belong to; `skipped`: after a line that should have begun one and could
// not be read, whose lines are passed over until the next block.
enum class Block : uint8_t { none, record, keywords, trailing, skipped };

class Compiler {
public:
    explicit Compiler(std::string_view text) : text_(text) {
        for (auto& infos : infos_) infos.resize(MAX_PROPERTY_COUNT);
        // The records take about a third of the text's bytes: room that is not used costs
        // nothing, a buffer that grows costs copies.
        parts_.records.reserve(text.size() / 2 + 4096);
        spy_infos_.resize(static_cast<size_t>(SPYINFO_TYPE.keyword_count));
    }

    CompiledText run() {
        size_t pos = 0;
        if (text_.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
            pos = BYTE_ORDER_MARK.size();
        while (pos < text_.size()) {
            const size_t end = line_end(pos);
            std::string_view line = text_.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                if (special_ == line.size()) special_ = std::string_view::npos;
            }
            ++line_no_;
            line_ = line;
            if (!quick_keyword_line()) statement();
            pos = end + 1;
        }
        end_block();
        finish();
        out_.record_lines = std::move(record_lines_);
        return std::move(out_);
    }

private:
    // ---- Errors ----

    // The column of byte `offset` of the line: characters before it, plus one.
    int column_of(size_t offset) const {
        int column = 1;
        for (size_t i = 0; i < offset && i < line_.size(); ++i)
            if ((static_cast<unsigned char>(line_[i]) & 0xC0) != 0x80) ++column;
        return column;
    }

    void error_at(int line, int column, std::string message) {
        if (out_.error_count < TEXT_ERRORS_KEPT)
            out_.errors.push_back({line, column, std::move(message)});
        ++out_.error_count;
    }
    void error(size_t offset, std::string message) {
        error_at(line_no_, column_of(offset), std::move(message));
    }
    void error(const Token& t, std::string message) {
        // A string's error points at its opening quote.
        error(t.type == TokenType::string ? t.begin - 1 : t.begin, std::move(message));
    }

    std::string_view text(const Token& t) const { return line_.substr(t.begin, t.end - t.begin); }
    // How a token is named in a message.
    std::string shown(const Token& t) const {
        if (t.type == TokenType::string) return "a string";
        return quoted(text(t));
    }

    // ---- Lines and tokens ----

    // Checks the bytes of the line and cuts it into tokens; false (with the error told) when
    // the line cannot be read.
    // The end of the line that begins at `pos` (its '\n', or the end of the text), found a word
    // at a time; `special_` receives the offset in the line of its first byte that needs a
    // closer look (a control byte other than tab, a byte beyond ASCII), npos for none.
    size_t line_end(size_t pos) {
        special_ = std::string_view::npos;
        const char* const s = text_.data();
        const size_t n = text_.size();
        size_t i = pos;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time: exact per-byte masks (no carry crosses a byte) of the bytes
            // below 0x20, of '\n' and of '\t'; the lowest set byte comes first in the text.
            constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full;
            constexpr uint64_t HIGH = 0x8080808080808080ull;
            constexpr uint64_t ONES = 0x0101010101010101ull;
            const auto zero_bytes = [](uint64_t x) { return ~(((x & LOW7) + LOW7) | x) & HIGH; };
            while (n - i >= 8) {
                uint64_t w;
                std::memcpy(&w, s + i, sizeof w);
                const uint64_t below_space = ~(((w & LOW7) + 0x60 * ONES) | w) & HIGH;
                if (((w & HIGH) | below_space) == 0) {
                    i += 8;
                    continue;
                }
                const uint64_t newline = zero_bytes(w ^ ('\n' * ONES));
                const uint64_t tab = zero_bytes(w ^ ('\t' * ONES));
                uint64_t special = ((w & HIGH) | below_space) & ~newline & ~tab;
                if (newline != 0) {
                    const int at = std::countr_zero(newline) / 8;
                    special &= (uint64_t{1} << (8 * at)) - 1;  // the bytes before the '\n'
                    if (special != 0 && special_ == std::string_view::npos)
                        special_ = i + static_cast<size_t>(std::countr_zero(special) / 8) - pos;
                    return i + static_cast<size_t>(at);
                }
                if (special != 0 && special_ == std::string_view::npos)
                    special_ = i + static_cast<size_t>(std::countr_zero(special) / 8) - pos;
                i += 8;
            }
        }
        for (; i < n; ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c == '\n') return i;
            if (((c < 0x20 && c != '\t') || c >= 0x80) && special_ == std::string_view::npos)
                special_ = i - pos;
        }
        return n;
    }

    bool tokenize() {
        tokens_.clear();
        if (special_ != std::string_view::npos && !line_checked()) return false;
        tokenize_checked();
        return !tokenize_failed_;
    }

    // The checks of a line that holds a special byte: no NUL, no carriage return, UTF-8.
    bool line_checked() {
        const size_t nul = line_.find('\0');
        const size_t cr = line_.find('\r');
        if (nul != std::string_view::npos && nul < cr) {
            error(nul, "a NUL byte; a text holds none (is this a DAT file?)");
            return false;
        }
        if (cr != std::string_view::npos) {
            error(cr, "a carriage return inside a line; lines end in LF or CRLF");
            return false;
        }
        const size_t bad = dat_text::first_non_utf8(line_);
        if (bad != std::string_view::npos) {
            char byte[8];
            std::snprintf(byte, sizeof byte, "\\x%02x", static_cast<unsigned char>(line_[bad]));
            error(bad, std::string("not UTF-8 (the byte ") + byte +
                           "); write the text in UTF-8, or a byte of a string as \\xNN");
            return false;
        }
        return true;
    }

    // The first byte from `i` that is no space or tab: runs of spaces (the indentation, the
    // padding before '=') are passed eight bytes at a time.
    static size_t skip_blanks(const char* s, size_t n, size_t i) {
        if constexpr (std::endian::native == std::endian::little) {
            while (n - i >= 8) {
                uint64_t w;
                std::memcpy(&w, s + i, sizeof w);
                const uint64_t other = w ^ 0x2020202020202020ull;  // zero bytes: spaces
                if (other != 0) {
                    i += static_cast<size_t>(std::countr_zero(other) / 8);
                    break;
                }
                i += 8;
            }
        }
        while (i < n && is_blank(s[i])) ++i;
        return i;
    }

    // The quote that ends the string whose inside begins at `i` (a backslash escapes the byte
    // after it), or `n` when the line ends first. The next quote is sought again only once an
    // escape has passed it, so that a string of many escapes is read in one pass.
    static size_t closing_quote(const char* s, size_t n, size_t i) {
        const void* quote = std::memchr(s + i, '"', n - i);
        for (;;) {
            if (quote == nullptr) return n;
            const auto at = static_cast<size_t>(static_cast<const char*>(quote) - s);
            const void* backslash = std::memchr(s + i, '\\', at - i);
            if (backslash == nullptr) return at;
            i = static_cast<size_t>(static_cast<const char*>(backslash) - s) + 2;
            if (i >= n) return n;
            if (i > at) quote = std::memchr(s + i, '"', n - i);
        }
    }

    // Cuts the checked line into tokens; `tokenize_failed_` when one cannot be read.
    void tokenize_checked() {
        tokenize_failed_ = true;
        // Locals, not the members: the tokens written may alias them for the compiler.
        const char* const s = line_.data();
        const size_t n = line_.size();
        size_t i = 0;
        while (i < n) {
            const char c = s[i];
            const uint8_t cls = CHAR_CLASSES[static_cast<unsigned char>(c)];
            if (tokens_.size() == LINE_TOKENS_MAX && !(cls & BLANK) && c != '#') {
                error(i, "the line holds more than " + std::to_string(LINE_TOKENS_MAX) +
                             " words, numbers, strings and marks; no statement takes so many");
                return;
            }
            if (cls & BLANK) {
                i = skip_blanks(s, n, i + 1);
            } else if (cls & WORD_START) {
                size_t j = i + 1;
                while (j < n && is_word_char(s[j])) ++j;
                tokens_.push_back({TokenType::word, i, j});
                i = j;
            } else if ((cls & DIGIT) || ((c == '-' || c == '+') && i + 1 < n &&
                                         (is_digit(s[i + 1]) || s[i + 1] == '.'))) {
                size_t j = i + 1;
                while (j < n && (is_word_char(s[j]) || s[j] == '.')) ++j;
                tokens_.push_back({TokenType::number, i, j});
                i = j;
            } else if (c == '=' || c == ',' || c == '(' || c == ')' || c == '[' || c == ']') {
                Token t{TokenType::mark, i, i + 1};
                t.mark_char = c;
                tokens_.push_back(t);
                ++i;
            } else if (c == '"') {
                size_t j = closing_quote(s, n, i + 1);
                if (j >= n) {
                    error(i, "the string has no closing quote");
                    return;
                }
                tokens_.push_back({TokenType::string, i + 1, j});
                i = j + 1;
            } else if (c == '#') {
                break;
            } else {
                uint32_t cp = 0;
                const size_t length = static_cast<unsigned char>(c) < 0x80
                                          ? 1
                                          : dat_text::utf8_sequence(line_, i, cp);
                error(i, "unexpected " + quoted(line_.substr(i, length)));
                return;
            }
        }
        at_ = 0;
        tokenize_failed_ = false;
    }

    bool more() const { return at_ < tokens_.size(); }
    const Token& peek() const { return tokens_[at_]; }
    // The place just after the last token, for "expected ... at the end of the line".
    size_t end_offset() const { return tokens_.empty() ? line_.size() : tokens_.back().end; }

    bool word_is(const Token& t, std::string_view w) const {
        return t.type == TokenType::word && text(t) == w;
    }

    // An error at the next token, or at the end of the line when there is none.
    void expected(const std::string& what) {
        if (more())
            error(peek(), "expected " + what + ", found " + shown(peek()));
        else
            error(end_offset(), "expected " + what + " at the end of the line");
    }

    bool take_mark(char mark, const char* what) {
        if (more() && peek().mark() == mark) {
            ++at_;
            return true;
        }
        expected(what);
        return false;
    }

    bool line_ends() {
        if (!more()) return true;
        error(peek(), "unexpected " + shown(peek()) + " after the end of the statement");
        return false;
    }

    // ---- Numbers ----

    // A whole number within [low, high]; `what` names it in messages ("a byte").
    bool take_integer(int64_t low, int64_t high, const char* what, int64_t& value) {
        if (!more() || peek().type != TokenType::number) {
            expected(what);
            return false;
        }
        const Token& t = peek();
        std::string_view s = text(t);
        const bool negative = s[0] == '-';
        if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
        // The digits, counted only up to where no range here can hold them.
        uint64_t magnitude = 0;
        bool digits_only = true;
        bool decimals = false;
        for (const char c : s) {
            if (is_digit(c)) {
                if (magnitude <= (uint64_t{1} << 40)) magnitude = magnitude * 10 + (c - '0');
            } else {
                decimals = decimals || c == '.';
                digits_only = false;
            }
        }
        if (decimals) {
            error(t, quoted(text(t)) + " has decimals; " + what + " is a whole number");
            return false;
        }
        if (!digits_only) {
            error(t, quoted(text(t)) + " is not a number");
            return false;
        }
        const bool in_range = magnitude <= (uint64_t{1} << 40);
        const int64_t v =
            negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        if (!in_range || v < low || v > high) {
            error(t, quoted(text(t)) + " is out of range: " + what + " is " + std::to_string(low) +
                         " to " + std::to_string(high));
            return false;
        }
        value = v;
        ++at_;
        return true;
    }

    // A fixed-point number: its thousandths exactly, as a signed 32-bit value.
    bool take_fixed(int32_t& raw) {
        if (!more() || peek().type != TokenType::number) {
            expected("a number");
            return false;
        }
        const Token& t = peek();
        std::string_view s = text(t);
        const bool negative = s[0] == '-';
        if (s[0] == '-' || s[0] == '+') s.remove_prefix(1);
        // One pass: digits, at most one '.', digits after it.
        size_t dot = std::string_view::npos;
        bool digits_only = true;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '.' && dot == std::string_view::npos)
                dot = i;
            else if (!is_digit(s[i]))
                digits_only = false;
        }
        std::string_view whole = s.substr(0, dot);
        std::string_view frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
        if (whole.empty() || !digits_only || (dot != std::string_view::npos && frac.empty())) {
            error(t, quoted(text(t)) + " is not a number");
            return false;
        }
        while (frac.size() > 3 && frac.back() == '0') frac.remove_suffix(1);
        if (frac.size() > 3) {
            error(t, quoted(text(t)) +
                         " has more than three decimals; the file keeps thousandths exactly");
            return false;
        }
        while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
        int64_t v = 0;
        bool in_range = whole.size() <= 10;
        if (in_range) {
            for (char d : whole) v = v * 10 + (d - '0');
            int64_t f = 0;
            for (size_t i = 0; i < 3; ++i) f = f * 10 + (i < frac.size() ? frac[i] - '0' : 0);
            v = v * 1000 + f;
            if (negative) v = -v;
            in_range = v >= INT32_MIN && v <= INT32_MAX;
        }
        if (!in_range) {
            error(t, quoted(text(t)) +
                         " is out of range: a fixed-point number is -2147483.648 to 2147483.647");
            return false;
        }
        raw = static_cast<int32_t>(v);
        ++at_;
        return true;
    }

    // A string literal's bytes; `limit` the most bytes it may have (0: any).
    bool take_string(std::string& bytes, size_t limit, const char* what) {
        if (!more() || peek().type != TokenType::string) {
            expected(what);
            return false;
        }
        const Token& t = peek();
        strings_seen_ = true;
        dat_text::LiteralError e;
        if (!dat_text::decode_literal(text(t), encoding_, bytes, e)) {
            error(t.begin + e.offset, e.message);
            return false;
        }
        if (limit != 0 && bytes.size() > limit) {
            error(t, "the string is " + std::to_string(bytes.size()) +
                         " bytes long; the load reads at most " + std::to_string(limit));
            return false;
        }
        ++at_;
        return true;
    }

    // ---- The usual line, read at once ----
    //
    // Most lines of a text are "keyword = value" in a record's block, the value in the plain form
    // of the keyword's own kind, as decompile writes them. Such a line is read here straight from
    // its bytes, without tokens. Anything else (another statement, a kind name, an escape, a
    // comment inside a value, a value out of its range, a keyword given already, a byte that
    // needs the line's checks) makes it answer false with nothing changed, and the general
    // reading then takes the line and tells what is wrong with it. Both encode a value the same.

    struct QuickCursor {
        const char* s;
        size_t n;
        size_t i;
        char at() const { return i < n ? s[i] : '\0'; }
        void blanks() { i = skip_blanks(s, n, i); }
        // Past `c` and the blanks after it; false when `c` is not next.
        bool mark(char c) {
            if (at() != c) return false;
            ++i;
            blanks();
            return true;
        }
        // The end of a value's number or word: nothing that would make the token longer.
        bool token_ends() const { return i == n || !(is_word_char(s[i]) || s[i] == '.'); }

        // A whole number within [low, high] and the blanks after it.
        bool integer(int64_t low, int64_t high, int64_t& value) {
            const bool negative = at() == '-';
            if (at() == '-' || at() == '+') ++i;
            const size_t first = i;
            int64_t v = 0;
            while (i < n && is_digit(s[i]) && i - first < 11) v = v * 10 + (s[i++] - '0');
            if (i == first || !token_ends()) return false;
            if (negative) v = -v;
            if (v < low || v > high) return false;
            value = v;
            blanks();
            return true;
        }

        // A fixed-point number with at most three decimals, as thousandths.
        bool fixed(int32_t& raw) {
            const bool negative = at() == '-';
            if (at() == '-' || at() == '+') ++i;
            const size_t first = i;
            int64_t v = 0;
            while (i < n && is_digit(s[i]) && i - first < 8) v = v * 10 + (s[i++] - '0');
            if (i == first) return false;
            int64_t frac = 0;
            int places = 0;
            if (at() == '.') {
                ++i;
                while (i < n && is_digit(s[i]) && places < 3) {
                    frac = frac * 10 + (s[i++] - '0');
                    ++places;
                }
                if (places == 0) return false;
            }
            if (!token_ends()) return false;
            for (; places < 3; ++places) frac *= 10;
            v = v * 1000 + frac;
            if (negative) v = -v;
            if (v < INT32_MIN || v > INT32_MAX) return false;
            raw = static_cast<int32_t>(v);
            blanks();
            return true;
        }

        bool word(std::string_view w) {
            if (n - i < w.size() || std::string_view(s + i, w.size()) != w) return false;
            const size_t after = i + w.size();
            if (after < n && is_word_char(s[after])) return false;
            i = after;
            blanks();
            return true;
        }
    };

    bool quick_keyword_line() {
        if (block_ != Block::record || record_.bad || special_ != std::string_view::npos)
            return false;
        OpenRecord& r = record_;
        QuickCursor c{line_.data(), line_.size(), skip_blanks(line_.data(), line_.size(), 0)};
        const size_t key_begin = c.i;
        while (c.i < c.n && is_word_char(c.s[c.i])) ++c.i;
        if (c.i == key_begin || is_digit(c.s[key_begin]) || c.s[key_begin] == '-') return false;
        const std::string_view keyword(c.s + key_begin, c.i - key_begin);
        c.blanks();
        if (!c.mark('=')) return false;
        const int slot = r.keywords->find(keyword, r.last_slot + 1);
        if (slot < 0 || r.given[static_cast<size_t>(slot)]) return false;
        const ValueKind kind = r.keywords->kinds[static_cast<size_t>(slot)];
        const size_t begin = r.scratch.size();
        int32_t store_bytes = 0;
        if (!quick_value(c, kind, r.scratch, store_bytes) || c.i != c.n) {
            r.scratch.resize(begin);
            return false;
        }
        const auto s = static_cast<size_t>(slot);
        r.last_slot = slot;
        r.given[s] = true;
        r.lines[s] = line_no_;
        r.values[s] = {begin, r.scratch.size() - begin};
        r.store_bytes += store_bytes;
        return true;
    }

    // The value of `kind` in its plain form at `c`, encoded kind byte first, up to the end of the
    // line (and a comment after blanks).
    bool quick_value(QuickCursor& c, ValueKind kind, DatBytes& out, int32_t& store_bytes) {
        out.push_back(static_cast<uint8_t>(kind));
        bool ok = false;
        switch (kind) {
            case ValueKind::Triple: {
                int32_t raw[3] = {0, 0, 0};
                ok = c.fixed(raw[0]);
                for (int k = 1; ok && k < 3 && c.mark(','); ++k) ok = c.fixed(raw[k]);
                if (ok && c.at() == ',') ok = false;
                if (ok)
                    for (int32_t v : raw) put_dat_i32(out, v);
                break;
            }
            case ValueKind::Fixed: {
                int32_t raw = 0;
                ok = c.fixed(raw);
                if (ok) put_dat_i32(out, raw);
                break;
            }
            case ValueKind::Integer:
            case ValueKind::IdCode:
            case ValueKind::YesNo: {
                int64_t v = 0;
                if (kind == ValueKind::YesNo && c.word("yes"))
                    v = 1, ok = true;
                else if (kind == ValueKind::YesNo && c.word("no"))
                    v = 0, ok = true;
                else
                    ok = c.integer(INT32_MIN, INT32_MAX, v);
                if (ok) put_dat_i32(out, static_cast<int32_t>(v));
                break;
            }
            case ValueKind::WordList: {
                int words = 0;
                do {
                    int64_t w = 0;
                    ok = c.integer(0, WORD_MAX, w);
                    if (ok) put_dat_i16(out, static_cast<int16_t>(w));
                    ++words;
                } while (ok && c.mark(','));
                if (ok) {
                    out[out.size() - 2] |= WORD_LIST_END_BIT >> 8;  // the last word's bit 15
                    store_bytes = 2 * words;
                }
                break;
            }
            case ValueKind::WordPair: {
                int64_t a = 0, b = 0;
                ok = c.integer(INT16_MIN, INT16_MAX, a) && c.mark(',') &&
                     c.integer(INT16_MIN, INT16_MAX, b);
                if (ok) {
                    put_dat_i16(out, static_cast<int16_t>(a));
                    put_dat_i16(out, static_cast<int16_t>(b));
                }
                break;
            }
            case ValueKind::ByteTriple: {
                int64_t rgb[3] = {0, 0, 0};
                ok = c.word("rgb") && c.mark('(') && c.integer(0, 255, rgb[0]) && c.mark(',') &&
                     c.integer(0, 255, rgb[1]) && c.mark(',') && c.integer(0, 255, rgb[2]) &&
                     c.mark(')');
                if (ok)
                    for (int64_t v : rgb) out.push_back(static_cast<uint8_t>(v));
                break;
            }
            case ValueKind::String: {
                // Without escapes, and (the line holds no byte beyond ASCII) its bytes as they are.
                if (c.at() != '"') break;
                const size_t first = c.i + 1;
                const void* quote = std::memchr(c.s + first, '"', c.n - first);
                if (quote == nullptr) break;
                const auto end = static_cast<size_t>(static_cast<const char*>(quote) - c.s);
                const std::string_view inside(c.s + first, end - first);
                if (inside.size() > STRING_MAX || inside.find('\\') != std::string_view::npos)
                    break;
                put_dat_string(out, inside);
                strings_seen_ = true;
                c.i = end + 1;
                c.blanks();
                ok = true;
                break;
            }
            default: break;
        }
        if (ok && c.at() == '#') c.i = c.n;
        return ok;
    }

    // ---- Statements ----

    void statement() {
        size_t not_hex = 0;
        if (block_ == Block::trailing && hex_line(not_hex)) return;
        if (!tokenize()) {
            if (block_ == Block::record) record_.unread_line = true;
            return;
        }
        if (tokens_.empty()) return;
        const Token& first = tokens_[0];
        if (block_ == Block::trailing && first.type != TokenType::word) {
            error(not_hex,
                  "expected bytes in hexadecimal, two digits each (0a ff), in the "
                  "trailing block");
            return;
        }
        if (first.type != TokenType::word) {
            error(first,
                  "a line begins with a type and a name (Terrain \"hill\"), a keyword "
                  "line (keyword = value) or a file fact");
            return;
        }
        if (tokens_.size() > 1 && tokens_[1].mark() == '=' && block_ != Block::trailing) {
            keyword_line();
            return;
        }
        const std::string_view word = text(first);
        const int type = type_named(word);
        if (type >= 0) {
            record_head(type);
            return;
        }
        for (const char* d : DIRECTIVES) {
            if (word == d) {
                directive(word);
                return;
            }
        }
        if (block_ == Block::trailing) {
            error(not_hex,
                  "expected bytes in hexadecimal, two digits each (0a ff), in the "
                  "trailing block");
            return;
        }
        // A keyword of the open block without its '=' is told as such.
        if (block_ == Block::record && !record_.bad && slot_of(record_, word) >= 0) {
            at_ = 1;
            expected("'=' after the keyword");
            return;
        }
        std::vector<const char*> starts = type_names(false);
        starts.insert(starts.end(), std::begin(DIRECTIVES), std::end(DIRECTIVES));
        error(first,
              "unknown " + quoted(word) + " at the start of a line" + did_you_mean(word, starts));
        end_block();
        block_ = Block::skipped;
    }

    void directive(std::string_view word) {
        at_ = 1;
        if (word == "packed") {
            end_block();
            if (line_ends()) out_.packed = true;
        } else if (word == "encoding") {
            end_block();
            encoding_line();
        } else if (word == "header") {
            end_block();
            std::array<uint8_t, 3> bytes{};
            for (uint8_t& b : bytes) {
                int64_t v;
                if (!take_integer(0, 255, "a byte", v)) return;
                b = static_cast<uint8_t>(v);
            }
            if (!line_ends()) return;
            if (header_line_ != 0) {
                error(tokens_[0],
                      "a second header line; the first is on line " + std::to_string(header_line_));
                return;
            }
            header_line_ = line_no_;
            header_ = bytes;
        } else if (word == "count") {
            end_block();
            count_line();
        } else if (word == "keywords") {
            end_block();
            keywords_head();
        } else {
            end_block();
            if (!line_ends()) return;
            if (trailing_line_ != 0) {
                error(tokens_[0], "a second trailing block; the first is on line " +
                                      std::to_string(trailing_line_));
                return;
            }
            trailing_line_ = line_no_;
            block_ = Block::trailing;
        }
    }

    void encoding_line() {
        if (!more() || peek().type != TokenType::word) {
            expected("utf-8 or windows-1252");
            return;
        }
        const Token& t = peek();
        const std::string_view name = text(t);
        Encoding encoding;
        if (name == "utf-8") {
            encoding = Encoding::utf8;
        } else if (name == "windows-1252") {
            encoding = Encoding::windows_1252;
        } else {
            static const char* const NAMES[] = {"utf-8", "windows-1252"};
            error(t, "unknown encoding " + quoted(name) +
                         "; the encodings are utf-8 and windows-1252" + did_you_mean(name, NAMES));
            return;
        }
        ++at_;
        if (!line_ends()) return;
        if (encoding_line_ != 0) {
            error(tokens_[0],
                  "a second encoding line; the first is on line " + std::to_string(encoding_line_));
            return;
        }
        if (strings_seen_) {
            error(tokens_[0], "the encoding line must come before the first string");
            return;
        }
        encoding_line_ = line_no_;
        encoding_ = encoding;
    }

    // A type name: `with_spyinfo` for a keywords block. -1, told, when it is none.
    int take_type(bool with_spyinfo) {
        if (!more() || peek().type != TokenType::word) {
            expected("a type name");
            return -1;
        }
        const std::string_view word = text(peek());
        int type = type_named(word);
        if (type < 0 && with_spyinfo && word == SPYINFO_TYPE.name) type = SPYINFO_INDEX;
        if (type < 0) {
            error(peek(),
                  "unknown type " + quoted(word) + did_you_mean(word, type_names(with_spyinfo)));
            return -1;
        }
        ++at_;
        return type;
    }

    void count_line() {
        const int type = take_type(false);
        if (type < 0) return;
        int64_t v;
        if (!take_integer(INT16_MIN, -1, "a negative record count", v) || !line_ends()) return;
        const size_t t = static_cast<size_t>(type);
        if (count_lines_[t] != 0) {
            error(tokens_[0], std::string("a second count of ") + RECORD_TYPES[t].name +
                                  " records; the first is on line " +
                                  std::to_string(count_lines_[t]));
            return;
        }
        count_lines_[t] = line_no_;
        stated_counts_[t] = static_cast<int16_t>(v);
    }

    // ---- Records ----

    void record_head(int section) {
        end_block();
        block_ = Block::record;
        OpenRecord& r = record_;
        r.reset(line_no_, section);
        r.bad = true;  // until the head is read whole
        at_ = 1;
        if (!take_string(r.name, 0, "the record's name in quotes")) return;
        if (more() && peek().type == TokenType::string && !take_string(r.second, 0, "")) return;
        bool aux_given = false;
        bool as_given = false;
        while (more()) {
            const bool aux = word_is(peek(), "aux");
            if ((aux && aux_given) || (word_is(peek(), "as") && as_given)) {
                error(peek(), quoted(text(peek())) + " is given twice in the record's head");
                return;
            }
            aux_given = aux_given || aux;
            as_given = as_given || word_is(peek(), "as");
            if (aux) {
                ++at_;
                int64_t v;
                if (!take_integer(0, 255, "an aux byte", v)) return;
                r.aux = static_cast<uint8_t>(v);
            } else if (word_is(peek(), "as")) {
                ++at_;
                const int type = take_type(false);
                if (type < 0) return;
                r.type_index = static_cast<uint8_t>(type);
                r.keywords = &dat_text::type_keywords(type);
            } else {
                error(peek(),
                      "unexpected " + shown(peek()) +
                          " in a record's head; after the names come only aux N and as TYPE");
                return;
            }
        }
        r.bad = false;
        const size_t t = static_cast<size_t>(section);
        if (record_lines_[t].size() == static_cast<size_t>(RECORD_TYPES[t].capacity)) {
            error_at(line_no_, 1,
                     "the " + ordinal(RECORD_TYPES[t].capacity + 1) + " " + RECORD_TYPES[t].name +
                         " record; a type holds at most " +
                         std::to_string(RECORD_TYPES[t].capacity));
        }
    }

    static int slot_of(const OpenRecord& r, std::string_view keyword) {
        return r.keywords->find(keyword, r.last_slot + 1);
    }

    void keyword_line() {
        if (block_ == Block::keywords) {
            keyword_info_line();
            return;
        }
        if (block_ == Block::skipped) return;
        if (block_ != Block::record) {
            error(tokens_[0],
                  "a keyword line outside any record; a record begins with its type "
                  "and its name (Terrain \"hill\")");
            return;
        }
        OpenRecord& r = record_;
        if (r.bad) return;
        const std::string_view keyword = text(tokens_[0]);
        at_ = 2;
        if (keyword == dat_text::STRING_LIST_KEY && r.section == NATION_TYPE) {
            string_list();
            return;
        }
        const int slot = slot_of(r, keyword);
        const char* type = RECORD_TYPES[r.type_index].name;
        if (slot < 0) {
            std::vector<const char*> names;
            for (int k = 0; k < dat_text::keyword_count(r.type_index); ++k)
                names.push_back(text_keyword(r.type_index, k));
            if (r.section == NATION_TYPE) names.push_back(dat_text::STRING_LIST_KEY.data());
            std::string message = std::string(type) + " has no keyword " + quoted(keyword);
            if (keyword == dat_text::STRING_LIST_KEY)
                message += "; only a record that begins with Nation has a string list";
            error(tokens_[0], message + did_you_mean(keyword, names));
            r.unread_line = true;
            return;
        }
        const auto s = static_cast<size_t>(slot);
        if (r.given[s]) {
            error(tokens_[0], quoted(keyword) + " is given twice; the first is on line " +
                                  std::to_string(r.lines[s]));
            return;
        }
        const size_t begin = r.scratch.size();
        r.last_slot = slot;
        if (!value(r.keywords->kinds[s], r.scratch, r.store_bytes) || !line_ends()) {
            r.scratch.resize(begin);
            r.given[s] = true;  // told already: not missing as well
            r.lines[s] = line_no_;
            return;
        }
        r.given[s] = true;
        r.lines[s] = line_no_;
        r.values[s] = {begin, r.scratch.size() - begin};
    }

    void string_list() {
        OpenRecord& r = record_;
        if (r.list) {
            error(tokens_[0], "'stringlist' is given twice; the first is on line " +
                                  std::to_string(r.list_line));
            return;
        }
        DatBytes encoded(2, 0);
        int count = 0;
        std::string s;
        do {
            if (!take_string(s, 0, "a string")) return;
            put_dat_string(encoded, s);
            ++count;
        } while (more() && peek().mark() == ',' && ++at_ > 0);
        if (!line_ends()) return;
        if (count > INT16_MAX) {
            error(tokens_[2], "the list holds " + std::to_string(count) + " strings; at most " +
                                  std::to_string(INT16_MAX));
            return;
        }
        encoded[0] = static_cast<uint8_t>(count >> 8);
        encoded[1] = static_cast<uint8_t>(count);
        r.list = std::move(encoded);
        r.list_line = line_no_;
    }

    // Reads a value of the keyword's kind (or of the kind its name gives) and encodes it, kind
    // byte first; word lists count their bytes of the string store in `store_bytes`.
    bool value(ValueKind keyword_kind, DatBytes& out, int32_t& store_bytes) {
        ValueKind kind = keyword_kind;
        if (more() && peek().type == TokenType::word) {
            const std::string_view word = text(peek());
            if (word == dat_text::KIND_CODE_WORD) {
                ++at_;
                int64_t code;
                if (!take_integer(0, 255, "a kind code", code)) return false;
                if (code > 0 && code < static_cast<int64_t>(dat_text::KIND_NAMES.size())) {
                    error(tokens_[at_ - 1],
                          "kind " + std::to_string(code) + " is " +
                              quoted(dat_text::KIND_NAMES[static_cast<size_t>(code)]) +
                              "; write its name and its value");
                    return false;
                }
                out.push_back(static_cast<uint8_t>(code));
                return true;
            }
            for (size_t k = 1; k < dat_text::KIND_NAMES.size(); ++k) {
                if (word == dat_text::KIND_NAMES[k]) {
                    kind = static_cast<ValueKind>(k);
                    ++at_;
                    break;
                }
            }
        }
        out.push_back(static_cast<uint8_t>(kind));
        switch (kind) {
            case ValueKind::Triple: {
                int32_t raw[3] = {0, 0, 0};
                for (int i = 0; i < 3; ++i) {
                    if (!take_fixed(raw[i])) return false;
                    if (!more() || peek().mark() != ',') break;
                    if (i == 2) {
                        error(peek(), "a triple has at most three numbers");
                        return false;
                    }
                    ++at_;
                }
                for (int32_t v : raw) put_dat_i32(out, v);
                return true;
            }
            case ValueKind::WordList: {
                std::vector<uint16_t>& words = words_;
                words.clear();
                do {
                    int64_t w;
                    if (!take_integer(0, WORD_MAX, "a word", w)) return false;
                    words.push_back(static_cast<uint16_t>(w));
                } while (more() && peek().mark() == ',' && ++at_ > 0);
                words.back() |= WORD_LIST_END_BIT;
                for (uint16_t w : words) put_dat_i16(out, static_cast<int16_t>(w));
                store_bytes += static_cast<int32_t>(2 * words.size());
                return true;
            }
            case ValueKind::Integer:
            case ValueKind::IdCode:
            case ValueKind::YesNo: {
                int64_t v;
                if (kind == ValueKind::YesNo && more() &&
                    (word_is(peek(), "yes") || word_is(peek(), "no"))) {
                    v = word_is(peek(), "yes") ? 1 : 0;
                    ++at_;
                } else if (!take_integer(
                               INT32_MIN, INT32_MAX,
                               kind == ValueKind::YesNo ? "yes, no or a number" : "a whole number",
                               v)) {
                    return false;
                }
                put_dat_i32(out, static_cast<int32_t>(v));
                return true;
            }
            case ValueKind::Fixed: {
                int32_t raw;
                if (!take_fixed(raw)) return false;
                put_dat_i32(out, raw);
                return true;
            }
            case ValueKind::String: {
                if (!take_string(string_, STRING_MAX, "a string in quotes")) return false;
                put_dat_string(out, string_);
                return true;
            }
            case ValueKind::ByteTriple: {
                if (!more() || !word_is(peek(), "rgb")) {
                    expected("a colour, rgb(R, G, B)");
                    return false;
                }
                ++at_;
                if (!take_mark('(', "'('")) return false;
                for (int i = 0; i < 3; ++i) {
                    int64_t v;
                    if (!take_integer(0, 255, "a colour component", v)) return false;
                    out.push_back(static_cast<uint8_t>(v));
                    if (!take_mark(i < 2 ? ',' : ')', i < 2 ? "','" : "')'")) return false;
                }
                return true;
            }
            case ValueKind::WordPair: {
                for (int i = 0; i < 2; ++i) {
                    int64_t v;
                    if (!take_integer(INT16_MIN, INT16_MAX, "a 16-bit number", v)) return false;
                    put_dat_i16(out, static_cast<int16_t>(v));
                    if (i == 0 && !take_mark(',', "',' and a second number")) return false;
                }
                return true;
            }
            case ValueKind::IntArray: {
                if (!take_mark('[', "'[' and the numbers")) return false;
                const size_t count_at = out.size();
                out.push_back(0);
                int count = 0;
                if (more() && peek().mark() == ']') {
                    ++at_;
                    return true;
                }
                for (;;) {
                    int64_t v;
                    if (!take_integer(INT32_MIN, INT32_MAX, "a whole number", v)) return false;
                    if (++count > INT_ARRAY_MAX) {
                        error(tokens_[at_ - 1], "an intarray holds at most 255 numbers");
                        return false;
                    }
                    put_dat_i32(out, static_cast<int32_t>(v));
                    if (more() && peek().mark() == ',') {
                        ++at_;
                        continue;
                    }
                    if (!take_mark(']', "',' or ']'")) return false;
                    break;
                }
                out[count_at] = static_cast<uint8_t>(count);
                return true;
            }
            case ValueKind::Empty: return true;
        }
        return true;
    }

    // Encodes the open record into its section, or tells what it lacks.
    void end_record() {
        OpenRecord& r = record_;
        const size_t t = static_cast<size_t>(r.section);
        record_lines_[t].push_back(r.line);
        if (r.bad) return;
        r.store_bytes += static_cast<int32_t>(r.name.size() + r.second.size() + 2);
        store_used_ += r.store_bytes;
        if (store_used_ > STORE_MAX && !store_told_) {
            store_told_ = true;
            error_at(r.line, 1,
                     "the names and word lists up to this record need " +
                         std::to_string(store_used_) + " bytes of the string store, which holds " +
                         std::to_string(STORE_MAX));
        }
        const int count = dat_text::keyword_count(r.type_index);
        std::vector<std::string> missing;
        if (r.given.count() != static_cast<size_t>(count)) {
            for (int k = 0; k < count; ++k)
                if (!r.given[static_cast<size_t>(k)])
                    missing.push_back(quoted(text_keyword(r.type_index, k)));
        }
        if (!missing.empty() && r.unread_line) return;
        if (!missing.empty()) {
            std::string list;
            const size_t shown_names = missing.size() > 6 ? 5 : missing.size();
            for (size_t i = 0; i < shown_names; ++i) {
                if (i > 0) list += i + 1 == missing.size() ? " and " : ", ";
                list += missing[i];
            }
            if (shown_names < missing.size())
                list += " and " + std::to_string(missing.size() - shown_names) + " more";
            error_at(r.line, 1,
                     std::string(RECORD_TYPES[r.type_index].name) + " record " + quoted(r.name) +
                         " lacks " + list);
            return;
        }
        if (out_.error_count > 0) return;  // nothing is made of a text with errors
        DatBytes& out = parts_.records;
        const size_t record_begin = out.size();
        put_record_head(out, r.name, r.second, r.aux, r.type_index);
        // Values given in slot order lie in slot order in the scratch: one copy.
        size_t at = 0;
        bool in_order = true;
        for (int k = 0; k < count && in_order; ++k) {
            in_order = r.values[static_cast<size_t>(k)].first == at;
            at += r.values[static_cast<size_t>(k)].second;
        }
        if (in_order && at == r.scratch.size()) {
            out.insert(out.end(), r.scratch.begin(), r.scratch.end());
        } else {
            for (int k = 0; k < count; ++k) {
                const auto [begin, length] = r.values[static_cast<size_t>(k)];
                out.insert(out.end(), r.scratch.begin() + static_cast<std::ptrdiff_t>(begin),
                           r.scratch.begin() + static_cast<std::ptrdiff_t>(begin + length));
            }
        }
        parts_.add_run(static_cast<uint8_t>(r.section), record_begin);
        if (r.section == NATION_TYPE) {
            if (r.list) {
                parts_.nation_lists.insert(parts_.nation_lists.end(), r.list->begin(),
                                           r.list->end());
            } else {
                put_dat_i16(parts_.nation_lists, 0);
            }
        }
    }

    void end_block() {
        if (block_ == Block::record) end_record();
        block_ = Block::none;
    }

    // ---- Keyword info entries ----

    void keywords_head() {
        keywords_type_ = take_type(true);
        if (keywords_type_ < 0 || !line_ends()) {
            keywords_type_ = -1;
        }
        block_ = Block::keywords;
    }

    void keyword_info_line() {
        if (keywords_type_ < 0) return;  // its head was wrong
        const int type = keywords_type_;
        const std::string_view keyword = text(tokens_[0]);
        int slot = -1;
        std::vector<const char*> names;
        for (int k = 0; k < dat_text::keyword_count(type); ++k) {
            names.push_back(text_keyword(type, k));
            if (keyword == names.back()) slot = k;
        }
        if (slot < 0) {
            error(tokens_[0], std::string(dat_text::type_name(type)) + " has no keyword " +
                                  quoted(keyword) + did_you_mean(keyword, names));
            return;
        }
        auto& entries = type == SPYINFO_INDEX ? spy_infos_ : infos_[static_cast<size_t>(type)];
        auto& entry = entries[static_cast<size_t>(slot)];
        if (entry.line != 0) {
            error(tokens_[0], quoted(keyword) + " is given twice; the first is on line " +
                                  std::to_string(entry.line));
            return;
        }
        entry.line = line_no_;
        at_ = 2;
        DatBytes out;
        std::string s;
        if (!take_string(s, STRING_MAX, "the entry's first text in quotes")) return;
        put_dat_string(out, s);
        if (!take_string(s, STRING_MAX, "the entry's second text in quotes")) return;
        put_dat_string(out, s);
        for (int i = 0; i < 3; ++i) {
            int64_t b;
            if (!take_integer(0, 255, "an info byte", b)) return;
            out.push_back(static_cast<uint8_t>(b));
        }
        if (!more()) {
            out.push_back(0);
            entry.bytes = std::move(out);
            return;
        }
        if (!word_is(peek(), "items")) {
            expected("items, or the end of the entry");
            return;
        }
        const Token& items_word = tokens_[at_];
        ++at_;
        DatBytes items;
        int count = 0;
        const auto item_start = [&] { return more() && peek().type == TokenType::string; };
        while (item_start()) {
            if (!take_string(s, 0, "")) return;
            put_dat_string(items, s);
            int64_t b;
            if (!take_integer(0, 255, "the item's byte", b)) return;
            items.push_back(static_cast<uint8_t>(b));
            if (++count > ITEMS_MAX) {
                error(tokens_[at_ - 1], "an entry holds at most 255 items");
                return;
            }
            if (!more() || peek().mark() != ',') break;
            ++at_;
            if (!item_start()) {
                expected("an item (a string and its byte)");
                return;
            }
        }
        int64_t size = static_cast<int64_t>(items.size());
        int64_t has = 1;
        const size_t size_at = at_;
        while (more()) {
            if (word_is(peek(), "size")) {
                ++at_;
                if (!take_integer(0, INT16_MAX, "an items size", size)) return;
            } else if (word_is(peek(), "has")) {
                ++at_;
                if (!take_integer(1, 255, "a has-items byte", has)) return;
            } else {
                expected("size N, has N or the end of the entry");
                return;
            }
        }
        // The file states the items' bytes in 16 bits.
        if (items.size() > static_cast<size_t>(INT16_MAX)) {
            error(items_word, "the items take " + std::to_string(items.size()) +
                                  " bytes; an entry's items take at most 32767");
            return;
        }
        if (size < static_cast<int64_t>(items.size())) {
            error(size_at < tokens_.size() ? tokens_[size_at] : tokens_[0],
                  "the items take " + std::to_string(items.size()) +
                      " bytes; the items size must be at least that, and at most 32767");
            return;
        }
        out.push_back(static_cast<uint8_t>(has));
        out.push_back(static_cast<uint8_t>(count));
        put_dat_i16(out, static_cast<int16_t>(size));
        out.insert(out.end(), items.begin(), items.end());
        entry.bytes = std::move(out);
    }

    // ---- Trailing bytes ----

    // A line of hexadecimal bytes (two digits each, blanks between, a comment allowed); false
    // when the line is none, so that it is read as a statement, with `not_hex` where the
    // bytes stop.
    bool hex_line(size_t& not_hex) {
        std::vector<uint8_t> bytes;
        size_t i = 0;
        while (i < line_.size()) {
            const char c = line_[i];
            if (is_blank(c)) {
                ++i;
                continue;
            }
            if (c == '#') break;
            not_hex = i;
            if (i + 1 >= line_.size()) return false;
            const auto hex = [](char h) {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            const int hi = hex(c);
            const int lo = hex(line_[i + 1]);
            if (hi < 0 || lo < 0) return false;
            if (i + 2 < line_.size() && !is_blank(line_[i + 2]) && line_[i + 2] != '#')
                return false;
            bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
            i += 2;
        }
        parts_.trailing.insert(parts_.trailing.end(), bytes.begin(), bytes.end());
        return true;
    }

    // ---- The image ----

    void finish() {
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
            const size_t i = static_cast<size_t>(t);
            const size_t records = record_lines_[i].size();
            if (count_lines_[i] != 0 && records > 0)
                error_at(count_lines_[i], 1,
                         std::string("count ") + RECORD_TYPES[i].name + " " +
                             std::to_string(stated_counts_[i]) + " says there are no " +
                             RECORD_TYPES[i].name + " records, but the text has " +
                             std::to_string(records));
            parts_.counts[i] = count_lines_[i] != 0
                                   ? stated_counts_[i]
                                   : static_cast<int16_t>(std::min<size_t>(records, INT16_MAX));
        }
        if (out_.error_count > 0) return;
        parts_.header_bytes = header_;
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t)
            encode_infos(t, infos_[static_cast<size_t>(t)],
                         parts_.keyword_infos[static_cast<size_t>(t)]);
        encode_infos(SPYINFO_INDEX, spy_infos_, parts_.spyinfo_infos);
        DatBytes image = write_dat(parts_);
        if (image.size() > IMAGE_MAX) {
            error_at(0, 0,
                     "the data would take " + std::to_string(image.size()) +
                         " bytes; vhpack reads at most 2147483647");
            return;
        }
        out_.image = std::move(image);
    }

    struct InfoEntry {
        int line = 0;
        std::optional<DatBytes> bytes;
    };

    void encode_infos(int type, const std::vector<InfoEntry>& entries, DatBytes& out) {
        for (int k = 0; k < dat_text::keyword_count(type); ++k) {
            const InfoEntry& e = entries[static_cast<size_t>(k)];
            if (e.bytes) {
                out.insert(out.end(), e.bytes->begin(), e.bytes->end());
                continue;
            }
            const dat_text::DefaultInfo d = dat_text::default_keyword_info(type, k);
            put_dat_string(out, d.first);
            put_dat_string(out, "");
            out.insert(out.end(), d.info_bytes.begin(), d.info_bytes.end());
            out.push_back(0);
        }
    }

    std::string_view text_;
    std::string_view line_;
    int line_no_ = 0;
    std::vector<Token> tokens_;
    size_t at_ = 0;
    size_t special_ = std::string_view::npos;  // line_end's find in the line
    bool tokenize_failed_ = false;

    Block block_ = Block::none;
    OpenRecord record_;
    int keywords_type_ = -1;
    Encoding encoding_ = Encoding::utf8;
    int encoding_line_ = 0;
    bool strings_seen_ = false;
    std::array<uint8_t, 3> header_{};
    int header_line_ = 0;
    std::array<int, RECORD_TYPE_COUNT> count_lines_{};
    std::array<int16_t, RECORD_TYPE_COUNT> stated_counts_{};
    int trailing_line_ = 0;
    int32_t store_used_ = 0;
    bool store_told_ = false;
    std::array<std::vector<int>, RECORD_TYPE_COUNT> record_lines_;
    std::array<std::vector<InfoEntry>, RECORD_TYPE_COUNT> infos_;
    std::vector<InfoEntry> spy_infos_;
    std::vector<uint16_t> words_;
    std::string string_;

    DatParts parts_;
    CompiledText out_;
};

}  // namespace

CompiledText compile_game_data_text(std::string_view text) { return Compiler(text).run(); }

}  // namespace vh
