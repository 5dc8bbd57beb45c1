// An encoder of compiled game data images ("DAT"), built from the record schema: records carry
// one value per keyword of their type, of the keyword's kind, unless a caller says otherwise;
// every type gets its keyword info entries; Nation records get their string lists. The tests
// build their data sets with it; examples/vhdata.dat is its example set, the fuzz seeds and
// the benchmark's large set are made with it too.
//
// The image (big-endian, strings end with a NUL):
//   "DAT", three bytes the load skips, then for each of the eleven record types in schema order:
//   a 16-bit record count N, N records, and one keyword info entry per keyword of the type;
//   then the Spyinfo keyword info entries; then one string list per Nation record.
//   Record:  name, display name (empty: the name), aux byte, type index, 16-bit property
//            count, the property values: a kind byte and the bytes of that kind.
//   Keyword info: two strings, three info bytes, a has-items byte; when it is not 0, an item
//            count byte, a 16-bit items size and the items (each a string and one byte).
//   Nation string list: a 16-bit count c, then c strings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/dat_schema.h"
#include "support/encoders/bytes.h"

namespace vh::test {

// ---- Property values, kind byte included ----

// Fixed-point numbers are given as their stored 32-bit value (v stands for v * 0.001).
Bytes triple_value(int32_t a, int32_t b = 0, int32_t c = 0);
Bytes word_list_value(const std::vector<uint16_t>& words);  // the last word gets bit 15
Bytes integer_value(int32_t v, ValueKind kind = ValueKind::Integer);
Bytes fixed_value(int32_t v);
Bytes string_value(const std::string& s);
Bytes byte_triple_value(uint8_t a, uint8_t b, uint8_t c);
Bytes word_pair_value(int16_t a, int16_t b);
Bytes int_array_value(const std::vector<int32_t>& values);
Bytes bare_kind_value(uint8_t kind);  // a kind byte with nothing after it
// The value a record carries for a keyword of `kind` when a test does not care.
Bytes default_value(ValueKind kind);

// The kinds of the values a record of type `type_index` carries, in slot order: its keywords'
// kinds (Text: two strings, Constant: one integer).
std::vector<ValueKind> record_kinds(uint8_t type_index);

struct DatRecord {
    std::string name;
    std::string display;  // empty: the display name is the name
    uint8_t aux = 0;
    uint8_t type_index = 0;
    std::optional<int16_t> property_count;  // default: the number of values
    std::vector<Bytes> values;
};

// A record of type `type_index` with the default value of every keyword of its type (Text:
// two strings, Constant: one integer).
DatRecord schema_record(uint8_t type_index, const std::string& name,
                        const std::string& display = "");

// The property slots of a Terrain record's "probability" and "type", the two the terrain
// layout reads.
constexpr int TERRAIN_PROBABILITY_SLOT = 13;
constexpr int TERRAIN_TYPE_SLOT = 14;

// A Terrain record whose "probability" and "type" are the given numbers in thousandths, as the
// file stores fixed-point numbers.
DatRecord terrain_milli(const std::string& name, int32_t probability_milli, int32_t type_milli);
// The same with whole numbers.
DatRecord terrain(const std::string& name, int32_t probability, int32_t type);

// The five required overlays (types 11, 12, 13, 20, 21), named after them.
std::vector<DatRecord> required_overlays();

struct DatKeywordInfo {
    std::string first;
    std::string second;
    std::array<uint8_t, 3> info{};
    bool has_items = false;
    uint8_t item_count = 0;
    int16_t items_size = 0;  // as written; the writer does not check it against the items
    Bytes items{};           // the item bytes as written
};

// Items of a keyword info entry: each a string, its NUL, then one byte.
Bytes keyword_items(const std::vector<std::pair<std::string, uint8_t>>& items);

// An entry with these items, its count and size taken from them.
DatKeywordInfo keyword_info_with_items(std::string first, std::string second,
                                       std::array<uint8_t, 3> info,
                                       const std::vector<std::pair<std::string, uint8_t>>& items);

struct DatSet {
    std::array<uint8_t, 3> header_bytes{};  // after "DAT"; the load skips them
    std::array<std::vector<DatRecord>, RECORD_TYPE_COUNT> records;
    std::array<std::optional<int16_t>, RECORD_TYPE_COUNT> record_count;  // default: records' size
    // Entries per type (index 11: Spyinfo); an empty vector gives one entry per keyword.
    std::array<std::vector<DatKeywordInfo>, KEYWORD_INFO_TYPES> keyword_infos;
    // One list per Nation record; missing lists are written empty.
    std::vector<std::vector<std::string>> nation_lists;
    // Written in place of the list count of each Nation list, when set.
    std::optional<int16_t> nation_list_count;
};

Bytes build_dat(const DatSet& set);

// A data set with the required overlays and one land and one water terrain: the least that
// passes the terrain layout.
DatSet minimal_valid_set();

// The example data set of examples/vhdata.dat: a few records of every type.
DatSet example_set();

// What large_game_data holds, for the tables the benchmark prints.
struct GameDataStats {
    int records = 0;
    int keyword_infos = 0;
    int store_bytes = 0;  // bytes of the string store the names and word lists take
};

// A large, valid data set: thousands of records of every type with hashed property values,
// keyword info entries of every type (every fourth with items) and the Nation string lists,
// with a Terrain set that passes the terrain layout. Sized so its names and word lists nearly
// fill the string store (about 97000 of its 99999 bytes). `percent` scales the record counts
// of every type but Terrain (whose set stays whole and valid): 30 gives about 2100 records.
// The same arguments give the same bytes. With `fill_store` the last Constant's name is
// lengthened so that the names and word lists take exactly the 99999 bytes a load may use.
Bytes large_game_data(GameDataStats* stats = nullptr, int percent = 100, bool fill_store = false);

// The largest data set the load accepts as the string store counts: the records that fit its
// 99999 bytes, of the types whose records take the fewest of them first (each type at most its
// 2000), the Terrain set of large_game_data first of all, and the last record's name filling
// the store to its limit; values, keyword info entries and Nation lists as large_game_data's.
Bytes fullest_game_data(GameDataStats* stats = nullptr);

}  // namespace vh::test
