// The record store: the RecordTable of GameRecords parsed from a DAT image, the string store
// vhdatatemp that holds the records' names and word lists, and the KeywordInfo entries of each
// record type. The store is run-wide state owned by this module, from load_game_data to
// release_game_data (gamedata.h); the operations below are its steps, exposed for the tests
// and the fuzz target.
//
// The records, their slots and every block they and the KeywordInfo entries hold (strings,
// int arrays, extra blocks, Nation lists, items) come from the store's arena (arena.h): a
// load makes a few large allocations, and the release of the records frees them at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/block.h"
#include "formats/dat_arena.h"
#include "formats/dat_cursor.h"
#include "formats/dat_schema.h"

namespace vh {

// Bytes of the string store; at most VHDATATEMP_SIZE - 1 of them may be used.
constexpr int32_t VHDATATEMP_SIZE = 100000;

// One property value, 16 bytes: the kind code as read from the file (0 and 12..255 included)
// and the file's own values, in `value` as the kind gives; numbers are turned into doubles when
// they are asked for, exactly as read_fixed does.
//
//   | kind              | file bytes after the kind byte       | held in                     |
//   |-------------------|--------------------------------------|-----------------------------|
//   | 1 Triple          | three fixed-point numbers            | value[0..2]: the raw int32s |
//   | 2 WordList        | a word list                          | value[0]: where the list    |
//   |                   |                                      | begins in vhdatatemp        |
//   | 3, 10, 11         | one signed 32-bit integer            | value[0]                    |
//   | 4 Fixed           | one fixed-point number               | value[0]: the raw int32     |
//   | 5 String          | a string and its NUL                 | value[0]: its bytes with    |
//   |                   |                                      | the NUL; value[1..2]: where |
//   | 6 ByteTriple      | three bytes                          | value[0]: the bytes in turn |
//   | 7 WordPair        | two 16-bit values                    | value[0]: the two in turn   |
//   | 9 IntArray        | 8-bit count n, n signed 32-bit ints  | count; value[1..2]: where   |
//   | 8, 0, 12..255     | nothing                              | nothing                     |
//
// "where" is the address of the slot's block in the record store's arena; a slot of kind 5 or
// 9 whose block was never read or was cleared holds none.
struct PropertySlot {
    uint8_t kind = 0;
    uint8_t count = 0;             // kind 9
    std::array<int32_t, 3> value{};

    // Number `index` (0..2) of kinds 1, 3, 4, 10 and 11: a Triple has three, the others one.
    // A slot holding no such number (any other kind or index, or an empty slot) gives 0.0, so
    // a malformed property reads as zero.
    double number(int index) const;
    double first_value() const { return number(0); }
    // Kind 6's bytes and kind 7's values; zeros for every other kind.
    std::array<uint8_t, 3> bytes() const;
    std::array<int16_t, 2> words() const;
    // Kind 2: where the list begins in vhdatatemp; 0 for every other kind.
    int32_t list_position() const;
    // Kind 5: the string and its NUL; kind 9: count int32s, host order. None for every other
    // kind, and for a block not read or cleared.
    ArenaBlock block() const;

    // Makes the slot hold `block` (kinds 5 and 9; kind 9 takes its size from count).
    void set_block(ArenaBlock block);
};

// A record and its slots live in the record store's arena; nothing in it needs releasing.
struct GameRecord {
    const char* display_name = nullptr;  // in vhdatatemp: the second string, or `name` if it is empty
    const char* name = nullptr;          // in vhdatatemp: the first string
    uint8_t aux_byte = 0;
    uint8_t type_index = 0;
    int16_t property_count = 0;
    // Nation records: the number of strings in nation_strings.
    int16_t nation_string_count = 0;
    ArenaBlock extra;                    // extra_size bytes of the record's own type, zero-filled
    // The values in file order; slot i is the keyword whose KeywordDef slot is i. Holds
    // property_count slots once the count is read; property() gives an empty slot for the
    // slots after them (up to MAX_PROPERTY_COUNT).
    std::span<PropertySlot> properties;
    // Nation records: their string list, copied out of the image (the strings back to back,
    // each with its NUL), so nothing refers into the image once it is released.
    ArenaBlock nation_strings;

    const PropertySlot& property(int index) const;
};

struct KeywordInfo {
    ArenaBlock first_text;
    ArenaBlock second_text;
    std::array<uint8_t, 3> info_bytes{};
    // None when the entry has no items; otherwise items-size + 1 zero-filled bytes holding the
    // items (each a string, its NUL and one byte), so an empty string follows them.
    ArenaBlock items;
};

// ---- Reading (each returns false when the image ends early or is inconsistent) ----

// Walks a DAT image (header included) into the record table, the store and the keyword
// infos. Reads start at offset 6. Records read before a failure stay in the table.
[[nodiscard]] bool parse_game_data(std::span<const uint8_t> image, std::span<uint8_t> store);

// Fills one zero-filled record. A property count other than the keyword_count of the type the
// record names raises "you forgot to run divod.exe". The blocks these readers make (the
// record's slots and extra block, kind-5 and kind-9 blocks, the entry's texts and items) come
// from the store's arena and last until the records are released.
[[nodiscard]] bool read_record(GameRecord& record, StoreCursor& cursor);
[[nodiscard]] bool read_property(PropertySlot& slot, StoreCursor& cursor);
[[nodiscard]] bool read_keyword_info(KeywordInfo& entry, ByteCursor& cursor);

// ---- Releasing ----

// Clears the block a kind-5 or kind-9 slot holds: the slot holds none afterwards (kind 9 also
// sets its count to 0). The bytes go back with the rest of the arena.
void clear_property(PropertySlot& slot);
// Releases every record and the table, then the keyword infos of every type and of Spyinfo,
// and with them the arena that held them all.
void release_records();
// Releases one type's keyword infos; they are absent afterwards. Their texts and items go back
// with the arena, when the records are released.
void release_keyword_infos(const RecordType& type);
// release_records, then a new empty table of RECORD_TABLE_SIZE slots.
void reset_record_table();

// ---- Looking at the store ----

// The record in `slot`, or null when the slot is empty, outside the table, or there is no
// table.
const GameRecord* game_record(int slot);
// The keyword infos of one of RECORD_TYPES or SPYINFO_TYPE; null while they are absent.
const std::vector<KeywordInfo>* keyword_infos(const RecordType& type);
// The string store; empty while no game data is loaded.
std::span<const uint8_t> game_data_store();
// The Nation record's copied string list.
std::vector<std::string_view> nation_strings(const GameRecord& record);

}  // namespace vh
