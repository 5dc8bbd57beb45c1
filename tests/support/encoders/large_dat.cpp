// The large generated data set of the benchmarks: thousands of records with hashed values.
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/encoders/dat.h"
#include "support/encoders/hash.h"

namespace vh::test {

namespace {

// How many records of each type the large set holds, and how they are named.
struct LargeTypePlan {
    int records;
    char letter;         // first character of the records' names
    bool display_names;  // records carry a display name of their own
};

// Unit, Building, Invention, Nation, Terrain, Work, Goverment, Relation, Extra, Text, Constant.
// The Terrain count is the set of large_terrain_types below.
constexpr LargeTypePlan LARGE_PLANS[RECORD_TYPE_COUNT] = {
    {900, 'u', false}, {700, 'b', false},  {700, 'i', false},  {100, 'n', true},
    {0, 't', true},    {300, 'w', false},  {60, 'g', false},   {60, 'r', false},
    {150, 'e', false}, {2000, 'x', false}, {2000, 'c', false},
};
constexpr uint8_t SPYINFO_INDEX = RECORD_TYPE_COUNT;
constexpr int STORE_LIMIT = 99999;  // bytes of the string store a load may use

// Terrain classes (the "type" property): 8 land, 5 water, the 5 required overlays and 5 other
// overlays, 24 extras.
std::vector<int> large_terrain_types() {
    std::vector<int> types;
    for (int i = 0; i < 8; ++i) types.push_back(1);
    for (int i = 0; i < 5; ++i) types.push_back(2);
    for (int t : {11, 12, 13, 20, 21, 10, 14, 15, 16, 22}) types.push_back(t);
    for (int i = 0; i < 24; ++i) types.push_back(3 + i % 2);
    return types;
}

std::string large_record_name(char letter, int n) {
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(1, letter);
    s += DIGITS[(n / 1296) % 36];
    s += DIGITS[(n / 36) % 36];
    s += DIGITS[n % 36];
    return s;
}

int32_t milli(double v) { return static_cast<int32_t>(std::lround(v * 1000.0)); }

// Keyword info k of type `type` (11: Spyinfo); every fourth one has a few items.
DatKeywordInfo large_keyword_info(int type, int k) {
    std::string first = "keyword" + std::to_string(k);
    std::string second =
        "what keyword " + std::to_string(k) + " of type " + std::to_string(type) + " means";
    const std::array<uint8_t, 3> info{static_cast<uint8_t>(k), static_cast<uint8_t>(type), 0};
    if (k % 4 != 0) return DatKeywordInfo{std::move(first), std::move(second), info};
    std::vector<std::pair<std::string, uint8_t>> items;
    for (int i = 0; i < 3 + k % 5; ++i)
        items.emplace_back("item" + std::to_string(i), static_cast<uint8_t>(i));
    return keyword_info_with_items(std::move(first), std::move(second), info, items);
}

// The value of `slot` of record `r` (the `serial`th record of the set) of type `type`.
Bytes large_value(uint8_t type, int r, int serial, size_t slot, ValueKind kind, int terrain_type,
                  int& store_bytes) {
    const uint32_t h = hash3(static_cast<uint32_t>(serial), static_cast<uint32_t>(slot), 99);
    switch (kind) {
        case ValueKind::Triple: {
            double first = static_cast<double>(h % 20000) / 100.0;
            if (type == TERRAIN_TYPE && static_cast<int>(slot) == TERRAIN_PROBABILITY_SLOT)
                first = 5 + r % 7;
            if (type == TERRAIN_TYPE && static_cast<int>(slot) == TERRAIN_TYPE_SLOT)
                first = terrain_type;
            return triple_value(milli(first), milli(static_cast<double>((h >> 8) % 1000) / 10.0),
                                milli(-static_cast<double>((h >> 16) % 100)));
        }
        case ValueKind::WordList: {
            // Mostly one-word lists; every fifth list names two records.
            std::vector<uint16_t> words;
            for (int w = 0; w < (h % 5 == 0 ? 2 : 1); ++w)
                words.push_back(static_cast<uint16_t>((h >> (4 * w)) & 0x7FFF));
            store_bytes += 2 * static_cast<int>(words.size());
            return word_list_value(words);
        }
        case ValueKind::Integer:
        case ValueKind::IdCode: return integer_value(static_cast<int32_t>(h % 100000), kind);
        case ValueKind::YesNo: return integer_value(static_cast<int32_t>(h & 1), kind);
        case ValueKind::Fixed: return fixed_value(milli(static_cast<double>(h % 5000) / 10.0));
        case ValueKind::String:
            if (type == TEXT_TYPE)
                return string_value("Text number " + std::to_string(r) +
                                    ": a sentence of the game's help and messages.");
            return string_value("sound" + std::to_string(h % 100) + ".wav");
        case ValueKind::ByteTriple:
            return byte_triple_value(static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8),
                                     static_cast<uint8_t>(h >> 16));
        case ValueKind::WordPair:
            return word_pair_value(static_cast<int16_t>(h % 640),
                                   static_cast<int16_t>((h >> 16) % 480));
        default: return bare_kind_value(static_cast<uint8_t>(kind));
    }
}

// A record of the large sets: `serial` makes its values, `r` its name.
DatRecord large_record(uint8_t type, int r, int serial, const LargeTypePlan& plan,
                       const std::vector<ValueKind>& kinds, int terrain_type, int& store_bytes) {
    DatRecord record;
    record.name = large_record_name(plan.letter, r);
    if (plan.display_names) record.display = "Shown name " + std::to_string(r);
    store_bytes += static_cast<int>(record.name.size() + 1 + record.display.size() + 1);
    record.aux = static_cast<uint8_t>(r & 0xFF);
    record.type_index = type;
    for (size_t slot = 0; slot < kinds.size(); ++slot)
        record.values.push_back(
            large_value(type, r, serial, slot, kinds[slot], terrain_type, store_bytes));
    return record;
}

void large_keyword_infos(DatSet& set, GameDataStats& st) {
    for (uint8_t type = 0; type < RECORD_TYPE_COUNT; ++type)
        for (int k = 0; k < RECORD_TYPES[type].keyword_count; ++k)
            set.keyword_infos[type].push_back(large_keyword_info(type, k));
    for (int k = 0; k < SPYINFO_TYPE.keyword_count; ++k)
        set.keyword_infos[SPYINFO_INDEX].push_back(large_keyword_info(SPYINFO_INDEX, k));
    for (const auto& infos : set.keyword_infos) st.keyword_infos += static_cast<int>(infos.size());
}

void large_nation_lists(DatSet& set) {
    for (size_t r = 0; r < set.records[NATION_TYPE].size(); ++r) {
        std::vector<std::string> list;
        for (size_t i = 0; i < 6 + r % 5; ++i)
            list.push_back("City " + std::to_string(r) + "-" + std::to_string(i));
        set.nation_lists.push_back(std::move(list));
    }
}

}  // namespace

Bytes fullest_game_data(GameDataStats* stats) {
    GameDataStats st;
    DatSet set;
    set.header_bytes = {1, 6, 0};
    const std::vector<int> terrain_types = large_terrain_types();
    // The types whose records take the fewest bytes of the store first, so that the most records
    // fit; the Terrain set first of all, so that the layout passes.
    const uint8_t order[] = {TERRAIN_TYPE,   TEXT_TYPE,     CONSTANT_TYPE, INVENTION_TYPE,
                             RELATION_TYPE,  BUILDING_TYPE, NATION_TYPE,   WORK_TYPE,
                             GOVERMENT_TYPE, EXTRA_TYPE,    UNIT_TYPE};
    int serial = 0;
    bool full = false;
    for (uint8_t type : order) {
        const LargeTypePlan& plan = LARGE_PLANS[type];
        const std::vector<ValueKind> kinds = record_kinds(type);
        const int count = type == TERRAIN_TYPE ? static_cast<int>(terrain_types.size())
                                               : RECORD_TYPES[type].capacity;
        for (int r = 0; r < count && !full; ++r, ++serial) {
            int bytes = 0;
            const int terrain_type =
                type == TERRAIN_TYPE ? terrain_types[static_cast<size_t>(r)] : 0;
            DatRecord record = large_record(type, r, serial, plan, kinds, terrain_type, bytes);
            if (st.store_bytes + bytes > STORE_LIMIT) {
                full = true;
                break;
            }
            st.store_bytes += bytes;
            set.records[type].push_back(std::move(record));
            ++st.records;
        }
    }
    // The last record's name takes the bytes left: the store is full to its limit.
    for (auto it = std::rbegin(order); it != std::rend(order); ++it) {
        if (set.records[*it].empty()) continue;
        set.records[*it].back().name.append(static_cast<size_t>(STORE_LIMIT - st.store_bytes), 'z');
        st.store_bytes = STORE_LIMIT;
        break;
    }
    large_keyword_infos(set, st);
    large_nation_lists(set);
    if (stats != nullptr) *stats = st;
    return build_dat(set);
}

Bytes large_game_data(GameDataStats* stats, int percent, bool fill_store) {
    GameDataStats st;
    DatSet set;
    set.header_bytes = {1, 6, 0};
    const std::vector<int> terrain_types = large_terrain_types();
    int serial = 0;
    for (uint8_t type = 0; type < RECORD_TYPE_COUNT; ++type) {
        const LargeTypePlan& plan = LARGE_PLANS[type];
        const std::vector<ValueKind> kinds = record_kinds(type);
        const int count = type == TERRAIN_TYPE ? static_cast<int>(terrain_types.size())
                                               : plan.records * percent / 100;
        for (int r = 0; r < count; ++r, ++serial) {
            const int terrain_type =
                type == TERRAIN_TYPE ? terrain_types[static_cast<size_t>(r)] : 0;
            set.records[type].push_back(
                large_record(type, r, serial, plan, kinds, terrain_type, st.store_bytes));
            ++st.records;
        }
    }
    large_keyword_infos(set, st);
    large_nation_lists(set);
    // The data set must fit the string store, or a benchmark would measure a failed load.
    if (st.store_bytes > STORE_LIMIT)
        throw std::logic_error("large game data overfills the string store");
    if (fill_store) {
        // The last Constant's name takes the bytes left, so that the store is full to its limit.
        DatRecord& last = set.records[CONSTANT_TYPE].back();
        last.name.append(static_cast<size_t>(STORE_LIMIT - st.store_bytes), 'z');
        st.store_bytes = STORE_LIMIT;
    }
    if (stats != nullptr) *stats = st;
    return build_dat(set);
}

}  // namespace vh::test
