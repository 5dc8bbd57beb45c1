// The names the game-data text gives the values of each type, and the file compile writes.
#include "gamedata/dat_text.h"

#include <algorithm>
#include <cstring>

#include "formats/pack.h"
#include "gamedata/dat_text_internal.h"

namespace vh {

namespace dat_text {

// Answers, by type index and slot, what the game-data text calls a value and which kind it
// expects, and turns a finished image into the bytes of a file. The count lookup is the range
// guard for the name and kind lookups: an unknown type counts 0 slots, so they return before
// indexing any table. Text and Constant have no schema keywords and take fixed names and kinds
// instead. The per-type tables are built from these same lookups, so both agree.
int keyword_count(int type_index) {
    if (type_index == SPYINFO_INDEX) return SPYINFO_TYPE.keyword_count;
    if (type_index < 0 || type_index >= RECORD_TYPE_COUNT) return 0;
    return RECORD_TYPES[static_cast<size_t>(type_index)].keyword_count;
}

// Unlike the count lookup this checks no range: the index must be 0..10 or SPYINFO_INDEX.
const char* type_name(int type_index) {
    if (type_index == SPYINFO_INDEX) return SPYINFO_TYPE.name;
    return RECORD_TYPES[static_cast<size_t>(type_index)].name;
}

DefaultInfo default_keyword_info(int type_index, int slot) {
    const KeywordDef* keywords = type_index == SPYINFO_INDEX
                                     ? SPYINFO_TYPE.keywords
                                     : RECORD_TYPES[static_cast<size_t>(type_index)].keywords;
    const auto kind = static_cast<uint8_t>(text_keyword_kind(type_index, slot));
    // Text and Constant have a null keyword table, hence hint 0: Constant slot 0 gives "value"
    // with bytes 0, 3, 0. For the other types the slot must be in range, as it is read here
    // unchecked.
    const uint8_t hint = keywords != nullptr ? keywords[slot].hint : 0;
    return {text_keyword(type_index, slot), {static_cast<uint8_t>(slot), kind, hint}};
}

const TypeKeywords& type_keywords(int type_index) {
    // Built on the first call and then kept, so returned references stay valid.
    static const std::array<TypeKeywords, RECORD_TYPE_COUNT + 1> tables = [] {
        std::array<TypeKeywords, RECORD_TYPE_COUNT + 1> all;
        // The bound is inclusive because Spyinfo's table sits at index 11, after the eleven types.
        for (int t = 0; t <= RECORD_TYPE_COUNT; ++t) {
            TypeKeywords& k = all[static_cast<size_t>(t)];
            k.count = keyword_count(t);
            size_t column = 0;
            for (int i = 0; i < k.count; ++i) {
                k.names[static_cast<size_t>(i)] = text_keyword(t, i);
                k.kinds[static_cast<size_t>(i)] = text_keyword_kind(t, i);
                column = std::max(column, k.names[static_cast<size_t>(i)].size());
            }
            const auto start = [column](std::string_view name) {
                std::string line = "    ";
                line += name;
                // The column is measured over the keywords alone, so "stringlist" (10 characters)
                // can exceed it; for Text, 5 - 10 would wrap around as an unsigned size.
                if (name.size() < column) line.append(column - name.size(), ' ');
                return line + " = ";
            };
            for (int i = 0; i < k.count; ++i)
                k.line_starts[static_cast<size_t>(i)] = start(k.names[static_cast<size_t>(i)]);
            k.string_list_start = start(STRING_LIST_KEY);
        }
        return all;
    }();
    return tables[static_cast<size_t>(type_index)];
}

}  // namespace dat_text

const char* text_keyword(int type_index, int slot) {
    if (slot < 0 || slot >= dat_text::keyword_count(type_index)) return nullptr;
    if (type_index == TEXT_TYPE) return dat_text::TEXT_KEYWORDS[slot];
    if (type_index == CONSTANT_TYPE) return dat_text::CONSTANT_KEYWORDS[slot];
    const RecordType& type =
        type_index == SPYINFO_INDEX ? SPYINFO_TYPE : RECORD_TYPES[static_cast<size_t>(type_index)];
    return type.keywords[slot].name;
}

ValueKind text_keyword_kind(int type_index, int slot) {
    if (slot < 0 || slot >= dat_text::keyword_count(type_index)) return ValueKind::Empty;
    if (type_index == TEXT_TYPE) return ValueKind::String;
    if (type_index == CONSTANT_TYPE) return ValueKind::Integer;
    const RecordType& type =
        type_index == SPYINFO_INDEX ? SPYINFO_TYPE : RECORD_TYPES[static_cast<size_t>(type_index)];
    return type.keywords[slot].kind;
}

Result<Block> game_data_file(std::span<const uint8_t> image, bool pack) {
    return attempt([&]() -> Block {
        // Must precede the narrowing to int32_t below, which could not hold a larger size.
        if (image.size() > static_cast<size_t>(INT32_MAX))
            fatal_error("the data takes %lld bytes, more than vhpack reads",
                        static_cast<long long>(image.size()));
        Block block = must_alloc(static_cast<int32_t>(image.size()));
        // An empty span may have a null data pointer, which memcpy must not be given.
        if (!image.empty()) std::memcpy(block.data(), image.data(), image.size());
        if (!pack) return block;
        return std::move(pack_block(std::move(block)).value_or_raise().container);
    });
}

}  // namespace vh
