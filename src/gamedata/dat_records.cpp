// The game data parser.
//
// The DAT image, as the parser reads it (big-endian, strings NUL-terminated):
//
//   | offset | size | content                                                  |
//   |--------|------|----------------------------------------------------------|
//   | 0      | 3    | "DAT"                                                    |
//   | 3      | 3    | skipped                                                  |
//   | 6      |      | sections, back to back:                                  |
//
//   1. for each of the eleven record types, in RECORD_TYPES order:
//        record count N (16-bit signed; negative means none, above 2000 is refused),
//        N records, then keyword_count KeywordInfo entries (a count from the schema)
//   2. the 29 KeywordInfo entries of Spyinfo
//   3. one string list per Nation record, in record order (absent without Nation records)
//
//   record:        name string | display string (empty: same as name) | aux byte |
//                  type index (0..10) | property count (16-bit, = keyword_count of the type
//                  the record names) | property values (kind byte + value, dat_records.h)
//   KeywordInfo:   first string | second string | 3 bytes | has-items byte; when non-zero:
//                  item count m (8-bit) | items size s (16-bit, >= 0) |
//                  m items (string, NUL, one byte) within the s bytes
//   string list:   count c (16-bit, >= 0) | c strings
//
// Anything after the last string list is not read. An image that ends early, or that is
// inconsistent (the refused values above, a string longer than 3999 characters where it is
// held on its own, items beyond their size), is not complete. A wrong property count or a full
// string store is fatal.
#include "gamedata/dat_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/messages.h"
#include "core/result.h"
#include "gamedata/dat_cursor.h"

namespace vh {

namespace {

constexpr size_t DAT_HEADER_SIZE = 6;
// No image holds more records than the record table has slots, each with at most
// MAX_PROPERTY_COUNT values.
constexpr size_t MOST_VALUES = size_t{RECORD_TABLE_SIZE} * MAX_PROPERTY_COUNT;

std::string_view stored_string(const StoreCursor& cursor, int32_t position) {
    return reinterpret_cast<const char*>(cursor.store.data() + position);
}

// What the parse is reading, kept as it goes so that a stop can say where it was.
enum class Reading : uint8_t { record_count, record, keyword_info, nation_list };
enum class RecordField : uint8_t { name, second_name, aux_byte, type_index, property_count, value };

// One parse: the cursors over the image and the store, and the value being filled.
class Parser {
public:
    Parser(std::span<const uint8_t> image, GameData& data)
        : data_(data), cursor_(image, DAT_HEADER_SIZE, data.string_store), in_(cursor_.input) {}

    int32_t store_used() const { return cursor_.store_position; }
    size_t position() const { return in_.position(); }

    bool read_sections() {
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
            const RecordType& type = RECORD_TYPES[static_cast<size_t>(t)];
            RecordSection& section = data_.sections[static_cast<size_t>(t)];
            type_ = t;
            reading_ = Reading::record_count;
            int16_t count;
            if (!read_i16(in_, count)) return false;
            section.stated_count = count;
            if (count > type.capacity) {
                in_ = ByteCursor(in_.input(), in_.position() - 2);
                return fail(format_string("%s has %d records, more than %d", type.name, count,
                                          type.capacity));
            }
            if (count > 0) section.records.reserve(static_cast<size_t>(count));
            reading_ = Reading::record;
            for (int r = 0; r < count; ++r) {
                index_ = r;
                if (!read_record(section.records.emplace_back())) return false;
            }
            if (!read_keyword_infos(type, section.keyword_infos)) return false;
        }
        type_ = RECORD_TYPE_COUNT;
        if (!read_keyword_infos(SPYINFO_TYPE, data_.spyinfo_infos)) return false;
        const size_t nations = data_.sections[NATION_TYPE].records.size();
        data_.nation_lists.reserve(nations);
        type_ = NATION_TYPE;
        reading_ = Reading::nation_list;
        for (size_t r = 0; r < nations; ++r) {
            index_ = static_cast<int>(r);
            if (!read_nation_list(data_.nation_lists.emplace_back())) return false;
        }
        return true;
    }

    // Where the reading stopped, and why (`fatal`: the message of the fatal error that ended it).
    ParseStop stop(const std::string* fatal) const {
        ParseStop stop;
        stop.offset = in_.position();
        stop.place = place();
        if (fatal != nullptr)
            stop.reason = *fatal;
        else if (!why_.empty())
            stop.reason = why_;
        else
            stop.reason = short_read_reason();
        return stop;
    }

private:
    bool fail(std::string why) {
        why_ = std::move(why);
        return false;
    }

    // A reader that stopped without a reason of the parse's own stopped at the end of the
    // image, or at a string longer than read_string takes.
    std::string short_read_reason() const {
        size_t length;
        if (in_.measure_string(in_.remaining(), length) && length >= READ_STRING_LIMIT)
            return format_string("a string of %lld characters, more than %lld",
                                 static_cast<long long>(length),
                                 static_cast<long long>(READ_STRING_LIMIT - 1));
        return "the image ends";
    }

    std::string place() const {
        const char* type_name = type_ < RECORD_TYPE_COUNT
                                    ? RECORD_TYPES[static_cast<size_t>(type_)].name
                                    : SPYINFO_TYPE.name;
        switch (reading_) {
            case Reading::record_count: return format_string("the count of %s records", type_name);
            case Reading::keyword_info:
                return format_string("keyword info %d of %s", index_ + 1, type_name);
            case Reading::nation_list: return "the string list of " + record_place();
            case Reading::record: break;
        }
        std::string where = record_place();
        switch (field_) {
            case RecordField::name: return where + ", its name";
            case RecordField::second_name: return where + ", its display name";
            case RecordField::aux_byte: return where + ", its aux byte";
            case RecordField::type_index: return where + ", its type index";
            case RecordField::property_count: return where + ", its property count";
            case RecordField::value: break;
        }
        const GameRecord& record =
            data_.sections[static_cast<size_t>(type_)].records[static_cast<size_t>(index_)];
        const KeywordDef* keywords = RECORD_TYPES[record.type_index].keywords;
        if (keywords != nullptr)
            return where + format_string(", value %d '%s'", value_ + 1, keywords[value_].name);
        return where + format_string(", value %d", value_ + 1);
    }

    // "Terrain record 5 'hill'" (counted from 1, the name once it was read).
    std::string record_place() const {
        std::string where = format_string(
            "%s record %d", RECORD_TYPES[static_cast<size_t>(type_)].name, index_ + 1);
        const auto& records = data_.sections[static_cast<size_t>(type_)].records;
        if (static_cast<size_t>(index_) < records.size() &&
            (reading_ != Reading::record || field_ != RecordField::name))
            where += " '" + std::string(records[static_cast<size_t>(index_)].name) + "'";
        return where;
    }

    // Fills one new record; its values are those added to the pool, also when it is cut short.
    bool read_record(GameRecord& record) {
        const size_t first = data_.values.size();
        const bool complete = read_record_fields(record);
        record.values = std::span(data_.values).subspan(first);
        return complete;
    }

    // The property count is checked before any value is read.
    bool read_record_fields(GameRecord& record) {
        int32_t name_at;
        int32_t display_at;
        field_ = RecordField::name;
        if (!store_string(cursor_, name_at)) return false;
        record.name = stored_string(cursor_, name_at);
        field_ = RecordField::second_name;
        if (!store_string(cursor_, display_at)) return false;
        record.second_name = stored_string(cursor_, display_at);
        record.display_name = record.second_name.empty() ? record.name : record.second_name;
        field_ = RecordField::aux_byte;
        if (!read_u8(in_, record.aux_byte)) return false;
        field_ = RecordField::type_index;
        if (!read_u8(in_, record.type_index)) return false;
        if (record.type_index >= RECORD_TYPE_COUNT) {
            in_ = ByteCursor(in_.input(), in_.position() - 1);
            return fail(format_string("its type index is %d; the types are 0 to %d",
                                      record.type_index, RECORD_TYPE_COUNT - 1));
        }
        const RecordType& type = RECORD_TYPES[record.type_index];
        int16_t property_count;
        field_ = RecordField::property_count;
        if (!read_i16(in_, property_count)) return false;
        if (property_count != type.keyword_count) {
            in_ = ByteCursor(in_.input(), in_.position() - 2);
            fatal_error("you forgot to run divod.exe");
        }
        field_ = RecordField::value;
        for (int i = 0; i < property_count; ++i) {
            value_ = i;
            if (!read_property()) return false;
        }
        return true;
    }

    // Reads one value into the pool. A value cut short keeps what was read before the cut.
    bool read_property() {
        uint8_t kind;
        if (!read_u8(in_, kind)) return false;
        // Every value in the pool took at least its kind byte, so the pool never outgrows what
        // parse_game_data reserved for the image; the check keeps the records' views valid.
        if (data_.values.size() == data_.values.capacity()) return false;
        PropertyValue& value = data_.values.emplace_back();
        value.kind = kind;
        switch (static_cast<ValueKind>(value.kind)) {
            case ValueKind::Triple:
                for (int32_t& v : value.raw) {
                    if (!read_i32(in_, v)) return false;
                }
                return true;
            case ValueKind::WordList: return store_word_list(cursor_, value.raw[0]);
            case ValueKind::Integer:
            case ValueKind::IdCode:
            case ValueKind::YesNo:
            case ValueKind::Fixed: return read_i32(in_, value.raw[0]);
            case ValueKind::String: {
                std::string_view text;
                if (!read_string(in_, text)) return false;
                value.raw[0] = static_cast<int32_t>(data_.text_pool.size());
                value.raw[1] = static_cast<int32_t>(text.size());
                data_.text_pool += text;
                return true;
            }
            case ValueKind::ByteTriple:
                for (int32_t& v : value.raw) {
                    uint8_t b;
                    if (!read_u8(in_, b)) return false;
                    v = b;
                }
                return true;
            case ValueKind::WordPair:
                for (size_t i = 0; i < 2; ++i) {
                    int16_t w;
                    if (!read_i16(in_, w)) return false;
                    value.raw[i] = w;
                }
                return true;
            case ValueKind::IntArray: {
                uint8_t count;
                if (!read_u8(in_, count)) return false;
                value.raw[0] = static_cast<int32_t>(data_.int_pool.size());
                for (int i = 0; i < count; ++i) {
                    int32_t v;
                    if (!read_i32(in_, v)) return false;
                    data_.int_pool.push_back(v);
                    ++value.raw[1];
                }
                return true;
            }
            default:  // Empty, and the codes without a kind: nothing follows the kind byte
                return true;
        }
    }

    bool read_keyword_info(KeywordInfo& entry) {
        std::string_view first;
        std::string_view second;
        if (!read_string(in_, first)) return false;
        entry.first_text = first;
        if (!read_string(in_, second)) return false;
        entry.second_text = second;
        for (uint8_t& b : entry.info_bytes) {
            if (!read_u8(in_, b)) return false;
        }
        if (!read_u8(in_, entry.has_items)) return false;
        if (entry.has_items == 0) return true;
        if (!read_u8(in_, entry.item_count)) return false;
        if (!read_i16(in_, entry.items_size)) return false;
        if (entry.items_size < 0) {
            in_ = ByteCursor(in_.input(), in_.position() - 2);
            return fail(format_string("its items size is %d", entry.items_size));
        }
        const auto size = static_cast<size_t>(entry.items_size);
        std::vector<uint8_t>& block = entry.items.emplace(size + 1, 0);
        const std::span<uint8_t> items = std::span(block).first(size);
        size_t at = 0;
        for (int i = 0; i < entry.item_count; ++i) {
            // The item's string, its NUL and its byte must all lie within the items size.
            const size_t room = items.size() - at;
            size_t length;
            if (room < 2 || !copy_string(in_, items.subspan(at, room - 1), length)) {
                if (room >= 2 && !in_.measure_string(in_.remaining(), length)) return false;
                return fail(format_string("its item %d runs past the items size of %lld bytes",
                                          i + 1, static_cast<long long>(size)));
            }
            at += length + 1;
            if (!read_u8(in_, items[at])) return false;
            at += 1;
        }
        return true;
    }

    bool read_keyword_infos(const RecordType& type, std::vector<KeywordInfo>& infos) {
        reading_ = Reading::keyword_info;
        infos.reserve(static_cast<size_t>(type.keyword_count));
        for (int k = 0; k < type.keyword_count; ++k) {
            index_ = k;
            if (!read_keyword_info(infos.emplace_back())) return false;
        }
        return true;
    }

    bool read_nation_list(NationList& list) {
        int16_t count;
        if (!read_i16(in_, count)) return false;
        if (count < 0) {
            in_ = ByteCursor(in_.input(), in_.position() - 2);
            return fail(format_string("its string count is %d", count));
        }
        list.image_offset = static_cast<int32_t>(in_.position());
        list.strings.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            std::string_view s;
            if (!take_string(in_, s)) return false;
            list.strings.emplace_back(s);
        }
        return true;
    }

    GameData& data_;
    StoreCursor cursor_;
    ByteCursor& in_;
    // Where the parse is: the section (RECORD_TYPE_COUNT for Spyinfo), the record, entry or list
    // in it, and in a record the field and the value being read.
    Reading reading_ = Reading::record_count;
    int type_ = 0;
    int index_ = 0;
    RecordField field_ = RecordField::name;
    int value_ = 0;
    std::string why_;  // a reason of the parse's own, when it stopped for one
};

}  // namespace

double PropertyValue::number(int index) const {
    if (index < 0 || index > 2) return 0.0;
    switch (static_cast<ValueKind>(kind)) {
        case ValueKind::Triple: return fixed_value(raw[static_cast<size_t>(index)]);
        case ValueKind::Fixed: return index == 0 ? fixed_value(raw[0]) : 0.0;
        case ValueKind::Integer:
        case ValueKind::IdCode:
        case ValueKind::YesNo: return index == 0 ? static_cast<double>(raw[0]) : 0.0;
        default: return 0.0;
    }
}

std::array<uint8_t, 3> PropertyValue::bytes() const {
    if (kind != static_cast<uint8_t>(ValueKind::ByteTriple)) return {};
    return {static_cast<uint8_t>(raw[0]), static_cast<uint8_t>(raw[1]),
            static_cast<uint8_t>(raw[2])};
}

std::array<int16_t, 2> PropertyValue::words() const {
    if (kind != static_cast<uint8_t>(ValueKind::WordPair)) return {};
    return {static_cast<int16_t>(raw[0]), static_cast<int16_t>(raw[1])};
}

int32_t PropertyValue::list_position() const {
    return kind == static_cast<uint8_t>(ValueKind::WordList) ? raw[0] : 0;
}

const PropertyValue& GameRecord::property(int index) const {
    static const PropertyValue empty_value;
    if (index < 0 || static_cast<size_t>(index) >= values.size()) return empty_value;
    return values[static_cast<size_t>(index)];
}

std::string_view GameData::text(const PropertyValue& value) const {
    if (value.kind != static_cast<uint8_t>(ValueKind::String)) return {};
    const auto at = static_cast<size_t>(value.raw[0]);
    return std::string_view(text_pool).substr(at, static_cast<size_t>(value.raw[1]));
}

std::vector<uint16_t> GameData::words(const PropertyValue& value) const {
    std::vector<uint16_t> words;
    if (value.kind != static_cast<uint8_t>(ValueKind::WordList)) return words;
    // The store holds each word in host order; a list cut off by the end of the image was not
    // stored at all, so every list in it ends with its bit-15 word.
    for (size_t at = static_cast<size_t>(value.raw[0]); at + 2 <= string_store.size(); at += 2) {
        uint16_t word;
        std::memcpy(&word, string_store.data() + at, sizeof word);
        words.push_back(word);
        if (word & 0x8000) break;
    }
    return words;
}

std::span<const int32_t> GameData::ints(const PropertyValue& value) const {
    if (value.kind != static_cast<uint8_t>(ValueKind::IntArray)) return {};
    return std::span(int_pool).subspan(static_cast<size_t>(value.raw[0]),
                                       static_cast<size_t>(value.raw[1]));
}

namespace {

// Fills `data` from the image; on a fatal error keeps where it stopped in `data.stop` before
// the error goes on.
void parse_into(std::span<const uint8_t> image, GameData& data) {
    for (size_t i = 0; i < data.header_bytes.size() && 3 + i < image.size(); ++i)
        data.header_bytes[i] = image[3 + i];
    // Offsets into the image and the pools are 32-bit; a Block never holds a larger image.
    if (image.size() > static_cast<size_t>(INT32_MAX)) {
        data.stop = ParseStop{0, "the image", "it is larger than 2 GiB"};
        return;
    }
    // The store and the value pool are made as large as this image can fill before the first
    // record is read, so that they never move under the records' views: the store whole (it
    // is shrunk to what was used at the end), the pool for one value per byte of the image
    // (each takes at least its kind byte) up to MOST_VALUES. A pool that large costs only the
    // pages the values fill.
    data.string_store.resize(STRING_STORE_SIZE);
    data.values.reserve(std::min(image.size(), MOST_VALUES));
    Parser parser(image, data);
    try {
        data.complete = parser.read_sections();
    } catch (const FatalError& error) {
        data.stop = parser.stop(&error.text());
        data.read_end = parser.position();
        data.string_store.resize(static_cast<size_t>(parser.store_used()));
        throw;
    }
    if (!data.complete) data.stop = parser.stop(nullptr);
    data.read_end = parser.position();
    data.string_store.resize(static_cast<size_t>(parser.store_used()));
}

}  // namespace

Result<GameData> parse_game_data(std::span<const uint8_t> image) {
    return attempt_filling<GameData>([image](GameData& data) { parse_into(image, data); });
}

}  // namespace vh
