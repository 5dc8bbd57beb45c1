// The DAT encoder, its small data sets and the large generated one.
#include "support/encoders/dat.h"

#include <cmath>
#include <stdexcept>

#include "support/encoders/hash.h"

namespace vh::test {

namespace {

constexpr int TERRAIN_PROBABILITY_SLOT = 13;
constexpr int TERRAIN_TYPE_SLOT = 14;

Bytes kind_byte(ValueKind kind) { return Bytes{static_cast<uint8_t>(kind)}; }

std::vector<DatKeywordInfo> schema_keyword_infos(const RecordType& type) {
    std::vector<DatKeywordInfo> infos;
    for (int i = 0; i < type.keyword_count; ++i) {
        DatKeywordInfo info;
        if (type.keywords != nullptr) {
            const KeywordDef& k = type.keywords[i];
            info.first = k.name;
            info.info = {k.slot, static_cast<uint8_t>(k.kind), k.hint};
        } else {
            info.first = "value" + std::to_string(i);
        }
        infos.push_back(info);
    }
    return infos;
}

void write_keyword_info(Bytes& out, const DatKeywordInfo& info) {
    put_cstr(out, info.first);
    put_cstr(out, info.second);
    out.insert(out.end(), info.info.begin(), info.info.end());
    out.push_back(info.has_items ? 1 : 0);
    if (!info.has_items) return;
    out.push_back(info.item_count);
    put_be16(out, static_cast<uint16_t>(info.items_size));
    append(out, info.items);
}

void write_record(Bytes& out, const DatRecord& r) {
    put_cstr(out, r.name);
    put_cstr(out, r.display);
    out.push_back(r.aux);
    out.push_back(r.type_index);
    put_be16(out, static_cast<uint16_t>(r.property_count.value_or(static_cast<int16_t>(r.values.size()))));
    for (const Bytes& v : r.values) append(out, v);
}

}  // namespace

Bytes triple_value(int32_t a, int32_t b, int32_t c) {
    Bytes out = kind_byte(ValueKind::Triple);
    put_be32(out, static_cast<uint32_t>(a));
    put_be32(out, static_cast<uint32_t>(b));
    put_be32(out, static_cast<uint32_t>(c));
    return out;
}

Bytes word_list_value(const std::vector<uint16_t>& words) {
    Bytes out = kind_byte(ValueKind::WordList);
    for (size_t i = 0; i < words.size(); ++i) {
        uint16_t w = words[i];
        if (i + 1 == words.size()) w |= 0x8000;
        put_be16(out, w);
    }
    return out;
}

Bytes integer_value(int32_t v, ValueKind kind) {
    Bytes out = kind_byte(kind);
    put_be32(out, static_cast<uint32_t>(v));
    return out;
}

Bytes fixed_value(int32_t v) { return integer_value(v, ValueKind::Fixed); }

Bytes string_value(const std::string& s) {
    Bytes out = kind_byte(ValueKind::String);
    put_cstr(out, s);
    return out;
}

Bytes byte_triple_value(uint8_t a, uint8_t b, uint8_t c) {
    return Bytes{static_cast<uint8_t>(ValueKind::ByteTriple), a, b, c};
}

Bytes word_pair_value(int16_t a, int16_t b) {
    Bytes out = kind_byte(ValueKind::WordPair);
    put_be16(out, static_cast<uint16_t>(a));
    put_be16(out, static_cast<uint16_t>(b));
    return out;
}

Bytes int_array_value(const std::vector<int32_t>& values) {
    Bytes out = kind_byte(ValueKind::IntArray);
    out.push_back(static_cast<uint8_t>(values.size()));
    for (int32_t v : values) put_be32(out, static_cast<uint32_t>(v));
    return out;
}

Bytes bare_kind_value(uint8_t kind) { return Bytes{kind}; }

Bytes default_value(ValueKind kind) {
    switch (kind) {
    case ValueKind::Triple: return triple_value(0);
    case ValueKind::WordList: return word_list_value({0});
    case ValueKind::Fixed: return fixed_value(0);
    case ValueKind::String: return string_value("");
    case ValueKind::ByteTriple: return byte_triple_value(0, 0, 0);
    case ValueKind::WordPair: return word_pair_value(0, 0);
    case ValueKind::IntArray: return int_array_value({});
    case ValueKind::Empty: return bare_kind_value(static_cast<uint8_t>(kind));
    default: return integer_value(0, kind);
    }
}

std::vector<ValueKind> record_kinds(uint8_t type_index) {
    if (type_index >= RECORD_TYPE_COUNT) throw std::invalid_argument("type index");
    const RecordType& type = RECORD_TYPES[type_index];
    std::vector<ValueKind> kinds;
    for (int i = 0; i < type.keyword_count; ++i) {
        if (type.keywords != nullptr) {
            kinds.push_back(type.keywords[i].kind);
        } else {
            kinds.push_back(type_index == TEXT_TYPE ? ValueKind::String : ValueKind::Integer);
        }
    }
    return kinds;
}

DatRecord schema_record(uint8_t type_index, const std::string& name, const std::string& display) {
    if (type_index >= RECORD_TYPE_COUNT) throw std::invalid_argument("type index");
    const RecordType& type = RECORD_TYPES[type_index];
    DatRecord r;
    r.name = name;
    r.display = display;
    r.type_index = type_index;
    for (int i = 0; i < type.keyword_count; ++i) {
        if (type.keywords != nullptr) {
            r.values.push_back(default_value(type.keywords[i].kind));
        } else if (type_index == TEXT_TYPE) {
            r.values.push_back(string_value(name + " text " + std::to_string(i)));
        } else {
            r.values.push_back(integer_value(i));
        }
    }
    return r;
}

DatRecord terrain_milli(const std::string& name, int32_t probability_milli, int32_t type_milli) {
    DatRecord r = schema_record(TERRAIN_TYPE, name);
    r.values[TERRAIN_PROBABILITY_SLOT] = triple_value(probability_milli);
    r.values[TERRAIN_TYPE_SLOT] = triple_value(type_milli);
    return r;
}

DatRecord terrain(const std::string& name, int32_t probability, int32_t type) {
    return terrain_milli(name, probability * 1000, type * 1000);
}

std::vector<DatRecord> required_overlays() {
    return {terrain("hill", 0, 11), terrain("mountain", 0, 12), terrain("river", 0, 13),
            terrain("town", 0, 20), terrain("town2", 0, 21)};
}

Bytes keyword_items(const std::vector<std::pair<std::string, uint8_t>>& items) {
    Bytes out;
    for (const auto& [text, byte] : items) {
        put_cstr(out, text);
        out.push_back(byte);
    }
    return out;
}

DatKeywordInfo keyword_info_with_items(std::string first, std::string second, std::array<uint8_t, 3> info,
                                       const std::vector<std::pair<std::string, uint8_t>>& items) {
    DatKeywordInfo entry;
    entry.first = std::move(first);
    entry.second = std::move(second);
    entry.info = info;
    entry.has_items = true;
    entry.items = keyword_items(items);
    entry.item_count = static_cast<uint8_t>(items.size());
    entry.items_size = static_cast<int16_t>(entry.items.size());
    return entry;
}

Bytes build_dat(const DatSet& set) {
    Bytes out;
    put_text(out, "DAT");
    out.insert(out.end(), set.header_bytes.begin(), set.header_bytes.end());
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        const auto& records = set.records[static_cast<size_t>(t)];
        int16_t count =
            set.record_count[static_cast<size_t>(t)].value_or(static_cast<int16_t>(records.size()));
        put_be16(out, static_cast<uint16_t>(count));
        for (const DatRecord& r : records) write_record(out, r);
        const auto& given = set.keyword_infos[static_cast<size_t>(t)];
        for (const DatKeywordInfo& info : given.empty() ? schema_keyword_infos(RECORD_TYPES[t]) : given)
            write_keyword_info(out, info);
    }
    const auto& spy = set.keyword_infos[RECORD_TYPE_COUNT];
    for (const DatKeywordInfo& info : spy.empty() ? schema_keyword_infos(SPYINFO_TYPE) : spy)
        write_keyword_info(out, info);
    const auto& nations = set.records[NATION_TYPE];
    for (size_t n = 0; n < nations.size(); ++n) {
        std::vector<std::string> list;
        if (n < set.nation_lists.size()) list = set.nation_lists[n];
        put_be16(out,
                 static_cast<uint16_t>(set.nation_list_count.value_or(static_cast<int16_t>(list.size()))));
        for (const std::string& s : list) put_cstr(out, s);
    }
    return out;
}

DatSet minimal_valid_set() {
    DatSet set;
    auto& terrains = set.records[TERRAIN_TYPE];
    terrains.push_back(terrain("grassland", 10, 1));
    terrains.push_back(terrain("ocean", 10, 2));
    for (DatRecord& r : required_overlays()) terrains.push_back(r);
    return set;
}

DatSet example_set() {
    DatSet set;
    DatRecord settler = schema_record(UNIT_TYPE, "settler", "Settlers");
    settler.values[0] = triple_value(1000);                // turns
    settler.values[24] = string_value("settle.wav");       // attacksound1
    settler.values[27] = word_list_value({12000, 12001});  // worklist: two Work records
    set.records[UNIT_TYPE].push_back(settler);
    set.records[UNIT_TYPE].push_back(schema_record(UNIT_TYPE, "warrior", "Warriors"));
    set.records[BUILDING_TYPE].push_back(schema_record(BUILDING_TYPE, "granary", "Granary"));
    set.records[INVENTION_TYPE].push_back(schema_record(INVENTION_TYPE, "pottery", "Pottery"));
    set.records[NATION_TYPE].push_back(schema_record(NATION_TYPE, "varnish", "Varnish"));
    set.nation_lists.push_back({"Varnholm", "Eastmark", "Low Ford"});

    auto& terrains = set.records[TERRAIN_TYPE];
    terrains.push_back(terrain("grassland", 30, 1));
    terrains.push_back(terrain("forest", 10, 1));
    terrains.push_back(terrain("ocean", 40, 2));
    terrains.push_back(terrain("deep ocean", 10, 2));
    terrains.back().display = "Deep Ocean";
    terrains.push_back(terrain("ruins", 0, 3));
    for (DatRecord& r : required_overlays()) terrains.push_back(r);

    set.records[WORK_TYPE].push_back(schema_record(WORK_TYPE, "road", "Road"));
    set.records[WORK_TYPE].push_back(schema_record(WORK_TYPE, "irrigate", "Irrigation"));
    set.records[GOVERMENT_TYPE].push_back(schema_record(GOVERMENT_TYPE, "despotism", "Despotism"));
    set.records[RELATION_TYPE].push_back(schema_record(RELATION_TYPE, "peace", "Peace"));
    set.records[EXTRA_TYPE].push_back(schema_record(EXTRA_TYPE, "startextras"));
    set.records[TEXT_TYPE].push_back(schema_record(TEXT_TYPE, "welcome"));
    set.records[CONSTANT_TYPE].push_back(schema_record(CONSTANT_TYPE, "maxturns"));

    const DatKeywordInfo with_items =
        keyword_info_with_items("type", "terrain class", {}, {{"land", 1}, {"water", 2}});
    auto& infos = set.keyword_infos[TERRAIN_TYPE];
    for (int i = 0; i < RECORD_TYPES[TERRAIN_TYPE].keyword_count; ++i) {
        DatKeywordInfo info;
        info.first = RECORD_TYPES[TERRAIN_TYPE].keywords[i].name;
        infos.push_back(i == TERRAIN_TYPE_SLOT ? with_items : info);
    }
    return set;
}

// ---- The large data set ----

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
    std::string second = "what keyword " + std::to_string(k) + " of type " + std::to_string(type) + " means";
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
        if (type == TERRAIN_TYPE && static_cast<int>(slot) == TERRAIN_PROBABILITY_SLOT) first = 5 + r % 7;
        if (type == TERRAIN_TYPE && static_cast<int>(slot) == TERRAIN_TYPE_SLOT) first = terrain_type;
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
        return word_pair_value(static_cast<int16_t>(h % 640), static_cast<int16_t>((h >> 16) % 480));
    default: return bare_kind_value(static_cast<uint8_t>(kind));
    }
}

}  // namespace

Bytes large_game_data(GameDataStats* stats, int percent) {
    GameDataStats st;
    DatSet set;
    set.header_bytes = {1, 6, 0};
    const std::vector<int> terrain_types = large_terrain_types();
    int serial = 0;
    for (uint8_t type = 0; type < RECORD_TYPE_COUNT; ++type) {
        const LargeTypePlan& plan = LARGE_PLANS[type];
        const std::vector<ValueKind> kinds = record_kinds(type);
        const int count =
            type == TERRAIN_TYPE ? static_cast<int>(terrain_types.size()) : plan.records * percent / 100;
        for (int r = 0; r < count; ++r, ++serial) {
            DatRecord record;
            record.name = large_record_name(plan.letter, r);
            if (plan.display_names) record.display = "Shown name " + std::to_string(r);
            st.store_bytes += static_cast<int>(record.name.size() + 1 + record.display.size() + 1);
            record.aux = static_cast<uint8_t>(r & 0xFF);
            record.type_index = type;
            const int terrain_type = type == TERRAIN_TYPE ? terrain_types[static_cast<size_t>(r)] : 0;
            for (size_t slot = 0; slot < kinds.size(); ++slot)
                record.values.push_back(
                    large_value(type, r, serial, slot, kinds[slot], terrain_type, st.store_bytes));
            set.records[type].push_back(std::move(record));
            ++st.records;
        }
        for (int k = 0; k < static_cast<int>(kinds.size()); ++k)
            set.keyword_infos[type].push_back(large_keyword_info(type, k));
    }
    for (int k = 0; k < SPYINFO_TYPE.keyword_count; ++k)
        set.keyword_infos[SPYINFO_INDEX].push_back(large_keyword_info(SPYINFO_INDEX, k));
    for (size_t r = 0; r < set.records[NATION_TYPE].size(); ++r) {
        std::vector<std::string> list;
        for (size_t i = 0; i < 6 + r % 5; ++i)
            list.push_back("City " + std::to_string(r) + "-" + std::to_string(i));
        set.nation_lists.push_back(std::move(list));
    }
    for (const auto& infos : set.keyword_infos) st.keyword_infos += static_cast<int>(infos.size());
    // The data set must fit the string store, or a benchmark would measure a failed load.
    if (st.store_bytes >= STORE_LIMIT) throw std::logic_error("large game data overfills the string store");
    if (stats != nullptr) *stats = st;
    return build_dat(set);
}

}  // namespace vh::test
