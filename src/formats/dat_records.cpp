// The game data loader and the record store.
//
// The DAT image, as the load reads it (big-endian, strings NUL-terminated):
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
//   3. one string list per Nation record, in slot order (absent without Nation records)
//
//   record:        name string | display string (empty: same as name) | aux byte |
//                  type index (0..10) | property count (16-bit, = keyword_count of the type
//                  the record names) | property values (kind byte + value, record_store.h)
//   KeywordInfo:   first string | second string | 3 bytes | has-items byte; when non-zero:
//                  item count m (8-bit) | items size s (16-bit, >= 0) |
//                  m items (string, NUL, one byte) within the s bytes
//   string list:   count c (16-bit, >= 0) | c strings
//
// Anything after the last string list is not read. An image that ends early, or that is
// inconsistent (the refused values above, a string longer than 3999 characters where it gets
// a block of its own, items beyond their size), fails the parse: the load reports it and the
// run goes on. A wrong property count or a full string store ends the run.
#include "formats/dat_records.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/messages.h"
#include "formats/dat.h"
#include "formats/terrain_layout.h"

namespace vh {

namespace {

constexpr uint8_t DAT_MAGIC[3] = {'D', 'A', 'T'};
constexpr size_t DAT_HEADER_SIZE = 6;
// Nation records' extra block: the image offset of the list's first string, then its count,
// both 32-bit in host order.
constexpr size_t NATION_LIST_OFFSET_AT = 0;
constexpr size_t NATION_LIST_COUNT_AT = 4;

// The run-wide record store. Everything in it is owned through RAII, so a fatal error raised
// in the middle of a load leaves nothing unowned; release_game_data releases it all.
struct RecordStore {
    // RECORD_TABLE_SIZE record addresses (null: an empty slot), or none. A zero-filled block,
    // so that the pages of slots no record reaches are never touched.
    Block table;
    // The records, their slots, their kind-5 and kind-9 blocks and Nation lists, and the
    // keyword infos' texts and items.
    Arena arena;
    // The records' extra blocks, apart from the records: nothing writes them but a Nation
    // record's list place and count, so most of their zero pages are never touched.
    Arena extras;
    Block vhdatatemp;
    std::array<std::optional<std::vector<KeywordInfo>>, KEYWORD_INFO_TYPES> keyword_infos;
    // Records are placed only from a type's base slot upward: the release empties just those
    // slots instead of all 24000.
    std::array<int, RECORD_TYPE_COUNT> placed{};
    bool loaded = false;
};

RecordStore store;

// The table's slots. The block comes from calloc, which makes room for an array of pointers,
// all of them null.
GameRecord** table_slots() { return reinterpret_cast<GameRecord**>(store.table.data()); }

// Index into RecordStore::keyword_infos: 0..10 for RECORD_TYPES, 11 for SPYINFO_TYPE.
int keyword_info_index(const RecordType& type) {
    if (&type == &SPYINFO_TYPE) return RECORD_TYPE_COUNT;
    for (int i = 0; i < RECORD_TYPE_COUNT; ++i) {
        if (&type == &RECORD_TYPES[i]) return i;
    }
    return -1;
}

const char* store_chars(const StoreCursor& cursor, int32_t position) {
    return reinterpret_cast<const char*>(cursor.store.data() + position);
}

bool read_keyword_infos(const RecordType& type, ByteCursor& cursor) {
    auto& infos = store.keyword_infos[static_cast<size_t>(keyword_info_index(type))];
    infos.emplace(static_cast<size_t>(type.keyword_count));
    for (KeywordInfo& entry : *infos) {
        if (!read_keyword_info(entry, cursor)) return false;
    }
    return true;
}

// Reads one Nation string list. The strings are copied into the record, so nothing refers
// into the image after it is released.
bool read_nation_list(GameRecord& record, ByteCursor& cursor) {
    int16_t count;
    if (!read_i16(cursor, count)) return false;
    if (count < 0) return false;
    size_t start = cursor.position();
    for (int i = 0; i < count; ++i) {
        if (!skip_string(cursor)) return false;
    }
    std::span<const uint8_t> strings = cursor.input().subspan(start, cursor.position() - start);
    record.nation_strings = store.arena.allocate_block(static_cast<int32_t>(strings.size()));
    if (!strings.empty()) std::memcpy(record.nation_strings.data(), strings.data(), strings.size());
    record.nation_string_count = count;
    // The extra block takes the list's place and count where it is big enough: a record in
    // the Nation section may name a type with a smaller extra block.
    if (record.extra.size() >= static_cast<int32_t>(NATION_LIST_COUNT_AT + 4)) {
        int32_t offset = static_cast<int32_t>(start);
        int32_t count32 = count;
        std::memcpy(record.extra.data() + NATION_LIST_OFFSET_AT, &offset, 4);
        std::memcpy(record.extra.data() + NATION_LIST_COUNT_AT, &count32, 4);
    }
    return true;
}

// Empties every slot a record was placed in; the table stays. The records themselves go with
// the arena (release_arenas).
void release_record_entries() {
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        const int base = RECORD_TYPES[t].base_slot;
        if (store.table) {
            for (int i = base; i < base + store.placed[t] && i < RECORD_TABLE_SIZE; ++i)
                table_slots()[i] = nullptr;
        }
        store.placed[t] = 0;
    }
}

// Frees the records, their slots and blocks and the keyword infos' blocks in one go; nothing
// may refer to them any more (the table's slots and the keyword infos are empty).
void release_arenas() {
    store.arena.release();
    store.extras.release();
}

void release_all_keyword_infos() {
    for (int t = 0; RECORD_TYPES[t].name != nullptr; ++t) release_keyword_infos(RECORD_TYPES[t]);
    release_keyword_infos(SPYINFO_TYPE);
}

}  // namespace

void prepare_game_data() {
    reset_record_table();
    store.vhdatatemp = must_alloc(VHDATATEMP_SIZE);
    store.loaded = true;
}

void load_prepared_game_data(std::span<const uint8_t> image) {
    if (image.size() < sizeof DAT_MAGIC || std::memcmp(image.data(), DAT_MAGIC, sizeof DAT_MAGIC) != 0)
        return;
    if (parse_game_data(image, store.vhdatatemp.bytes())) {
        build_terrain_slots(0);
    } else {
        report("vhdata.dat structure changed, not loading..\n");
    }
}

// ---- Property slots and records ----

// A block's address fits in value[1..2]; a load holds some 80,000 slots.
static_assert(sizeof(uint8_t*) <= 2 * sizeof(int32_t));
static_assert(sizeof(PropertySlot) == 16);
// Records and slots live in the arena, which runs no destructors.
static_assert(std::is_trivially_destructible_v<GameRecord>);

double PropertySlot::number(int index) const {
    switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Triple:
        if (index >= 0 && index < 3) return fixed_value(value[static_cast<size_t>(index)]);
        return 0.0;
    case ValueKind::Fixed:
        return index == 0 ? fixed_value(value[0]) : 0.0;
    case ValueKind::Integer:
    case ValueKind::IdCode:
    case ValueKind::YesNo:
        return index == 0 ? static_cast<double>(value[0]) : 0.0;
    default:
        return 0.0;
    }
}

std::array<uint8_t, 3> PropertySlot::bytes() const {
    std::array<uint8_t, 3> out{};
    if (kind == static_cast<uint8_t>(ValueKind::ByteTriple)) std::memcpy(out.data(), value.data(), out.size());
    return out;
}

std::array<int16_t, 2> PropertySlot::words() const {
    std::array<int16_t, 2> out{};
    if (kind == static_cast<uint8_t>(ValueKind::WordPair)) std::memcpy(out.data(), value.data(), sizeof out);
    return out;
}

int32_t PropertySlot::list_position() const {
    return kind == static_cast<uint8_t>(ValueKind::WordList) ? value[0] : 0;
}

ArenaBlock PropertySlot::block() const {
    int32_t size;
    if (kind == static_cast<uint8_t>(ValueKind::String)) {
        size = value[0];
    } else if (kind == static_cast<uint8_t>(ValueKind::IntArray)) {
        size = 4 * count;
    } else {
        return {};
    }
    uint8_t* data;
    std::memcpy(&data, &value[1], sizeof data);
    if (data == nullptr) return {};
    return {data, size};
}

void PropertySlot::set_block(ArenaBlock block) {
    uint8_t* data = block.data();
    value[0] = kind == static_cast<uint8_t>(ValueKind::String) ? block.size() : 0;
    std::memcpy(&value[1], &data, sizeof data);
}

const PropertySlot& GameRecord::property(int index) const {
    static const PropertySlot empty_slot;
    if (index < 0 || static_cast<size_t>(index) >= properties.size()) return empty_slot;
    return properties[static_cast<size_t>(index)];
}

// ---- Reading ----

bool parse_game_data(std::span<const uint8_t> image, std::span<uint8_t> store_bytes) {
    if (!store.table) reset_record_table();
    StoreCursor cursor(image, DAT_HEADER_SIZE, store_bytes);
    int nation_count = 0;
    for (int t = 0; RECORD_TYPES[t].name != nullptr; ++t) {
        const RecordType& type = RECORD_TYPES[t];
        int16_t count;
        if (!read_i16(cursor.input, count)) return false;
        if (count > type.capacity) return false;
        for (int r = 0; r < count; ++r) {
            GameRecord* record = store.arena.allocate_array<GameRecord>(1).data();
            table_slots()[type.base_slot + r] = record;
            store.placed[t] = std::max(store.placed[t], r + 1);
            if (!read_record(*record, cursor)) return false;
        }
        if (t == NATION_TYPE && count > 0) nation_count = count;
        if (!read_keyword_infos(type, cursor.input)) return false;
    }
    if (!read_keyword_infos(SPYINFO_TYPE, cursor.input)) return false;
    const int nation_base = RECORD_TYPES[NATION_TYPE].base_slot;
    for (int r = 0; r < nation_count; ++r) {
        GameRecord& record = *table_slots()[nation_base + r];
        if (!read_nation_list(record, cursor.input)) return false;
    }
    return true;
}

bool read_record(GameRecord& record, StoreCursor& cursor) {
    int32_t name_at;
    int32_t display_at;
    if (!store_string(cursor, name_at)) return false;
    record.name = store_chars(cursor, name_at);
    if (!store_string(cursor, display_at)) return false;
    record.display_name = cursor.store[static_cast<size_t>(display_at)] == 0
                              ? record.name
                              : store_chars(cursor, display_at);
    if (!read_u8(cursor.input, record.aux_byte)) return false;
    if (!read_u8(cursor.input, record.type_index)) return false;
    if (record.type_index >= RECORD_TYPE_COUNT) return false;
    const RecordType& type = RECORD_TYPES[record.type_index];
    int16_t property_count;
    if (!read_i16(cursor.input, property_count)) return false;
    if (property_count != type.keyword_count) fatal_error("you forgot to run divod.exe");
    record.property_count = property_count;
    record.properties = store.arena.allocate_array<PropertySlot>(static_cast<uint16_t>(property_count));
    for (PropertySlot& slot : record.properties) {
        if (!read_property(slot, cursor)) return false;
    }
    record.extra = store.extras.allocate_block(type.extra_size);
    return true;
}

bool read_property(PropertySlot& slot, StoreCursor& cursor) {
    ByteCursor& in = cursor.input;
    if (!read_u8(in, slot.kind)) return false;
    // A value cut short keeps in the slot what was read before the cut, the rest zero (a
    // reader that fails leaves its output alone).
    switch (static_cast<ValueKind>(slot.kind)) {
    case ValueKind::Triple:
        for (int32_t& v : slot.value) {
            if (!read_i32(in, v)) return false;
        }
        return true;
    case ValueKind::WordList:
        return store_word_list(cursor, slot.value[0]);
    case ValueKind::Integer:
    case ValueKind::IdCode:
    case ValueKind::YesNo:
    case ValueKind::Fixed:
        return read_i32(in, slot.value[0]);
    case ValueKind::String: {
        ArenaBlock block;
        if (!read_string(in, store.arena, block)) return false;
        slot.set_block(block);
        return true;
    }
    case ValueKind::ByteTriple: {
        std::array<uint8_t, 3> bytes{};
        bool complete = true;
        for (size_t i = 0; i < bytes.size() && complete; ++i) complete = read_u8(in, bytes[i]);
        std::memcpy(slot.value.data(), bytes.data(), bytes.size());
        return complete;
    }
    case ValueKind::WordPair: {
        std::array<int16_t, 2> words{};
        bool complete = true;
        for (size_t i = 0; i < words.size() && complete; ++i) complete = read_i16(in, words[i]);
        std::memcpy(slot.value.data(), words.data(), sizeof words);
        return complete;
    }
    case ValueKind::IntArray: {
        uint8_t count;
        if (!read_u8(in, count)) return false;
        slot.count = count;
        ArenaBlock block = store.arena.allocate_block(4 * count);
        slot.set_block(block);
        for (int i = 0; i < count; ++i) {
            int32_t v;
            if (!read_i32(in, v)) return false;
            std::memcpy(block.data() + 4 * i, &v, 4);
        }
        return true;
    }
    default:  // Empty, and the codes without a kind: nothing follows the kind byte
        return true;
    }
}

bool read_keyword_info(KeywordInfo& entry, ByteCursor& cursor) {
    if (!read_string(cursor, store.arena, entry.first_text)) return false;
    if (!read_string(cursor, store.arena, entry.second_text)) return false;
    for (uint8_t& b : entry.info_bytes) {
        if (!read_u8(cursor, b)) return false;
    }
    uint8_t has_items;
    if (!read_u8(cursor, has_items)) return false;
    if (has_items == 0) return true;
    uint8_t item_count;
    int16_t items_size;
    if (!read_u8(cursor, item_count)) return false;
    if (!read_i16(cursor, items_size)) return false;
    if (items_size < 0) return false;
    entry.items = store.arena.allocate_block(items_size + 1);
    std::span<uint8_t> items = entry.items.bytes().first(static_cast<size_t>(items_size));
    size_t at = 0;
    for (int i = 0; i < item_count; ++i) {
        // The item's string, its NUL and its byte must all lie within the items size.
        size_t room = items.size() - at;
        if (room < 2) return false;
        size_t length;
        if (!copy_string(cursor, items.subspan(at, room - 1), length)) return false;
        at += length + 1;
        if (!read_u8(cursor, items[at])) return false;
        at += 1;
    }
    return true;
}

// ---- Releasing ----

void clear_property(PropertySlot& slot) {
    if (slot.kind == static_cast<uint8_t>(ValueKind::String)) slot.set_block({});
    if (slot.kind == static_cast<uint8_t>(ValueKind::IntArray)) {
        slot.set_block({});
        slot.count = 0;
    }
}

void release_records() {
    release_record_entries();
    free_block(store.table);
    release_all_keyword_infos();
    release_arenas();
}

void release_keyword_infos(const RecordType& type) {
    int index = keyword_info_index(type);
    if (index >= 0) store.keyword_infos[static_cast<size_t>(index)].reset();
}

void reset_record_table() {
    // The same as release_records followed by a new table, except that a table already in
    // place keeps its storage, its slots emptied: a load starts with one table allocation at
    // most.
    release_record_entries();
    release_all_keyword_infos();
    release_arenas();
    if (!store.table) store.table = must_alloc(static_cast<int32_t>(RECORD_TABLE_SIZE * sizeof(GameRecord*)));
}

// ---- Looking at the store ----

const GameRecord* game_record(int slot) {
    if (!store.table || slot < 0 || slot >= RECORD_TABLE_SIZE) return nullptr;
    return table_slots()[slot];
}

const std::vector<KeywordInfo>* keyword_infos(const RecordType& type) {
    int index = keyword_info_index(type);
    if (index < 0) return nullptr;
    const auto& infos = store.keyword_infos[static_cast<size_t>(index)];
    return infos ? &*infos : nullptr;
}

std::span<const uint8_t> game_data_store() {
    if (!store.vhdatatemp) return {};
    return store.vhdatatemp.bytes();
}

std::vector<std::string_view> nation_strings(const GameRecord& record) {
    std::vector<std::string_view> out;
    const char* p = reinterpret_cast<const char*>(record.nation_strings.data());
    const char* end = p + record.nation_strings.size();
    for (int i = 0; i < record.nation_string_count && p < end; ++i) {
        std::string_view s(p);
        out.push_back(s);
        p += s.size() + 1;
    }
    return out;
}

// ---- Load and release ----

void load_game_data_image(std::span<const uint8_t> image) {
    release_game_data();
    prepare_game_data();
    load_prepared_game_data(image);
}

void release_game_data() {
    if (!store.loaded) return;
    reset_record_table();
    free_block(store.vhdatatemp);
    store.loaded = false;
}

bool game_data_loaded() { return store.loaded; }

}  // namespace vh
