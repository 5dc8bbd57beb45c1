// What the decompiler and the compiler of the game-data text share: the names of the text and
// the schema's KeywordInfo entries. Included by dat_decompile.cpp, dat_compile.cpp and
// dat_text.cpp only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gamedata/dat_schema.h"

namespace vh::dat_text {

// The kind names a value of another kind than its keyword's is written with, by kind code;
// empty for the codes without a name (0 and 12..255), written as "kind N".
inline constexpr std::array<std::string_view, 12> KIND_NAMES = {
    "",           "triple",   "wordlist", "integer",  "fixed",  "string",
    "bytetriple", "wordpair", "empty",    "intarray", "idcode", "yesno",
};
inline constexpr std::string_view KIND_CODE_WORD = "kind";

// The name of a Nation's string list in its record's block.
inline constexpr std::string_view STRING_LIST_KEY = "stringlist";

// The values of Text and Constant records, which have no keyword table.
inline constexpr const char* TEXT_KEYWORDS[] = {"text1", "text2"};
inline constexpr const char* CONSTANT_KEYWORDS[] = {"value"};

// The number of values of a type (SPYINFO_INDEX: Spyinfo's entries).
int keyword_count(int type_index);
// A type's name as the text writes it ("Unit", ..., "Spyinfo").
const char* type_name(int type_index);

// The KeywordInfo entry of the schema for a keyword: the keyword's name, an empty second
// text, the info bytes slot, kind code and hint, no items. An entry the text leaves out is this.
struct DefaultInfo {
    const char* first;
    std::array<uint8_t, 3> info_bytes;
};
DefaultInfo default_keyword_info(int type_index, int slot);

// The keywords of one type (or of Spyinfo's entries) as the text uses them, made once: the
// compiler looks a keyword up for every line, the decompiler writes one for every value.
struct TypeKeywords {
    int count = 0;
    std::array<std::string_view, MAX_PROPERTY_COUNT> names{};
    std::array<ValueKind, MAX_PROPERTY_COUNT> kinds{};
    // "    keyword<pad> = ", the '=' in the type's one column; the same for STRING_LIST_KEY.
    std::array<std::string, MAX_PROPERTY_COUNT> line_starts{};
    std::string string_list_start;

    // The slot of `name`, -1 for none; `expected`, the slot tried first (the one after the
    // last line's, as decompile writes them), makes the usual lookup one comparison.
    int find(std::string_view name, int expected) const {
        if (expected >= 0 && expected < count && names[static_cast<size_t>(expected)] == name)
            return expected;
        for (int k = 0; k < count; ++k)
            if (names[static_cast<size_t>(k)] == name) return k;
        return -1;
    }
};

// The table of a type (SPYINFO_INDEX: Spyinfo's).
const TypeKeywords& type_keywords(int type_index);

}  // namespace vh::dat_text
