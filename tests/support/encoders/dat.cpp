// The DAT encoder and its small data sets.
#include "support/encoders/dat.h"

#include <stdexcept>

namespace vh::test {

namespace {

// Turns a DatSet into the bytes of a game data image, and makes the values, records and sets that
// go into one. Each value is encoded on its own, kind byte first, and kept in its record as
// finished bytes, which build_dat later copies out unchanged. The schema tables supply whatever a
// caller leaves out: default values through schema_record, keyword info through
// schema_keyword_infos. Counts can be overridden separately from the contents, so an image may
// deliberately disagree with itself.
Bytes kind_byte(ValueKind kind) { return Bytes{static_cast<uint8_t>(kind)}; }

// One entry per keyword of the type. A type without a keyword table gets made-up names, "value0",
// "value1" and so on, with zero info bytes; entries from here never have items.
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
    // Without items the entry ends at the flag byte; no zero count or size follows.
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
    // An override changes only the number written here; the loop below still writes each value in
    // r.values. A negative count goes out as its two's complement bits, -1 as FF FF.
    put_be16(out, static_cast<uint16_t>(
                      r.property_count.value_or(static_cast<int16_t>(r.values.size()))));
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

// The list has no count, so bit 15 of the last word marks its end: {12000, 12001} becomes 2E E0 AE
// E1 after the kind byte. Earlier words pass through unchanged and should stay below 0x8000, or
// they carry the same mark. An empty list writes the kind byte alone, with no end mark.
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
    // The count is a single byte, so it matches the values written only up to 255 of them; 256
    // would be written as 0.
    out.push_back(static_cast<uint8_t>(values.size()));
    for (int32_t v : values) put_be32(out, static_cast<uint32_t>(v));
    return out;
}

Bytes bare_kind_value(uint8_t kind) { return Bytes{kind}; }

Bytes default_value(ValueKind kind) {
    switch (kind) {
        case ValueKind::Triple: return triple_value(0);
        // One zero word rather than an empty list, because the end mark needs a word to sit in; it
        // is written as 80 00.
        case ValueKind::WordList: return word_list_value({0});
        case ValueKind::Fixed: return fixed_value(0);
        case ValueKind::String: return string_value("");
        case ValueKind::ByteTriple: return byte_triple_value(0, 0, 0);
        case ValueKind::WordPair: return word_pair_value(0, 0);
        case ValueKind::IntArray: return int_array_value({});
        case ValueKind::Empty: return bare_kind_value(static_cast<uint8_t>(kind));
        // Kinds without a case of their own are written as a kind byte and a 32-bit zero.
        default: return integer_value(0, kind);
    }
}

std::vector<ValueKind> record_kinds(uint8_t type_index) {
    // RECORD_TYPES is indexed with the caller's number, so it is checked before the lookup.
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

// Values are pushed in keyword order, so position i in r.values belongs to keyword i. Callers rely
// on this when they replace a single slot afterwards. Types without a keyword table get
// distinguishable values instead of defaults: the Text record "welcome" holds "welcome text 0",
// "welcome text 1", and other such types hold the index itself.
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
    // Overwrites the defaults in place, so the value count stays as the schema gives it;
    // schema_record must already have filled both slots.
    r.values[TERRAIN_PROBABILITY_SLOT] = triple_value(probability_milli);
    r.values[TERRAIN_TYPE_SLOT] = triple_value(type_milli);
    return r;
}

DatRecord terrain(const std::string& name, int32_t probability, int32_t type) {
    // Whole numbers become thousandths here, so type 11 is stored as 11000.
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

DatKeywordInfo keyword_info_with_items(std::string first, std::string second,
                                       std::array<uint8_t, 3> info,
                                       const std::vector<std::pair<std::string, uint8_t>>& items) {
    DatKeywordInfo entry;
    entry.first = std::move(first);
    entry.second = std::move(second);
    entry.info = info;
    entry.has_items = true;
    entry.items = keyword_items(items);
    // Count and size are narrowed to the widths of their fields, so they agree with the items only
    // up to 255 items and 32767 bytes.
    entry.item_count = static_cast<uint8_t>(items.size());
    entry.items_size = static_cast<int16_t>(entry.items.size());
    return entry;
}

// Writes the sections strictly in image order, since nothing in the image points to a later part.
// Record types come first, each with its records and then its keyword info, followed by the
// Spyinfo entries and the Nation lists.
Bytes build_dat(const DatSet& set) {
    Bytes out;
    put_text(out, "DAT");
    out.insert(out.end(), set.header_bytes.begin(), set.header_bytes.end());
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        const auto& records = set.records[static_cast<size_t>(t)];
        // The override replaces the count only; the records that exist are still written.
        int16_t count =
            set.record_count[static_cast<size_t>(t)].value_or(static_cast<int16_t>(records.size()));
        put_be16(out, static_cast<uint16_t>(count));
        for (const DatRecord& r : records) write_record(out, r);
        const auto& given = set.keyword_infos[static_cast<size_t>(t)];
        // An empty vector means "take the schema's entries", so a set cannot ask for a type with
        // no entries this way.
        for (const DatKeywordInfo& info :
             given.empty() ? schema_keyword_infos(RECORD_TYPES[t]) : given)
            write_keyword_info(out, info);
    }
    const auto& spy = set.keyword_infos[RECORD_TYPE_COUNT];
    for (const DatKeywordInfo& info : spy.empty() ? schema_keyword_infos(SPYINFO_TYPE) : spy)
        write_keyword_info(out, info);
    const auto& nations = set.records[NATION_TYPE];
    // Driven by the Nation records, not by nation_lists: a record without a list gets an empty
    // one, and lists beyond the last record are not written.
    for (size_t n = 0; n < nations.size(); ++n) {
        std::vector<std::string> list;
        if (n < set.nation_lists.size()) list = set.nation_lists[n];
        put_be16(out, static_cast<uint16_t>(
                          set.nation_list_count.value_or(static_cast<int16_t>(list.size()))));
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
    // Replaces default values by slot number, so these indices have to follow the Unit keyword
    // order in the schema.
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
    // Changes the record pushed just above, so nothing may be added between the two lines.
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

    // Two items of 4 + 1 + 1 and 5 + 1 + 1 bytes, giving a count of 2 and a size of 13.
    const DatKeywordInfo with_items =
        keyword_info_with_items("type", "terrain class", {}, {{"land", 1}, {"water", 2}});
    auto& infos = set.keyword_infos[TERRAIN_TYPE];
    // Once this vector has entries the schema's are not used for Terrain, so the loop must supply
    // one per keyword. Entries other than the type slot carry only the keyword's name and leave
    // their info bytes zero.
    for (int i = 0; i < RECORD_TYPES[TERRAIN_TYPE].keyword_count; ++i) {
        DatKeywordInfo info;
        info.first = RECORD_TYPES[TERRAIN_TYPE].keywords[i].name;
        infos.push_back(i == TERRAIN_TYPE_SLOT ? with_items : info);
    }
    return set;
}

}  // namespace vh::test
