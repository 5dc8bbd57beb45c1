// The record store: the RecordTable of GameRecords parsed from a DAT image, the string store
// vhdatatemp that holds the records' names and word lists, and the KeywordInfo entries of each
// record type. The store is run-wide state owned by this module, from load_game_data to
// release_game_data (gamedata.h); the operations below are its steps, exposed for the tests
// and the fuzz target.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "driver/memory.h"
#include "gamedata/cursor.h"
#include "gamedata/schema.h"

namespace vh {

// Bytes of the string store; at most VHDATATEMP_SIZE - 1 of them may be used.
constexpr int32_t VHDATATEMP_SIZE = 100000;

// One property value. `kind` is the code as read from the file (0 and 12..255 included);
// which of the fields below holds the value depends on it:
//
//   | kind              | file bytes after the kind byte       | held in         |
//   |-------------------|--------------------------------------|-----------------|
//   | 1 Triple          | three fixed-point numbers            | numbers[0..2]   |
//   | 2 WordList        | a word list                          | list_position   |
//   | 3, 10, 11         | one signed 32-bit integer            | numbers[0]      |
//   | 4 Fixed           | one fixed-point number               | numbers[0]      |
//   | 5 String          | a string and its NUL                 | block           |
//   | 6 ByteTriple      | three bytes                          | bytes           |
//   | 7 WordPair        | two 16-bit values                    | words           |
//   | 9 IntArray        | 8-bit count n, n signed 32-bit ints  | count, block    |
//   | 8, 0, 12..255     | nothing                              | nothing         |
struct PropertySlot {
    uint8_t kind = 0;
    uint8_t count = 0;                   // kind 9
    std::array<uint8_t, 3> bytes{};      // kind 6
    std::array<int16_t, 2> words{};      // kind 7
    int32_t list_position = 0;           // kind 2: where the list begins in vhdatatemp
    std::array<double, 3> numbers{};     // kinds 1, 3, 4, 10, 11
    Block block;                         // kind 5: the string; kind 9: count int32s, host order

    // The first number of kinds 1, 3, 4, 10 and 11. A slot holding no number (any other kind,
    // or an empty slot) gives 0.0, so a malformed property reads as zero.
    double first_value() const;
};

struct GameRecord {
    const char* display_name = nullptr;  // in vhdatatemp: the second string, or `name` if it is empty
    const char* name = nullptr;          // in vhdatatemp: the first string
    uint8_t aux_byte = 0;
    uint8_t type_index = 0;
    Block extra;                         // extra_size bytes of the record's own type
    int16_t property_count = 0;
    // The values in file order; slot i is the keyword whose KeywordDef slot is i. Holds
    // property_count slots: the slots after them (up to MAX_PROPERTY_COUNT) are empty, and
    // property() gives an empty slot for them.
    std::vector<PropertySlot> properties;
    // Nation records: their string list, copied out of the image (the strings back to back,
    // each with its NUL), so nothing refers into the image once it is released.
    Block nation_strings;
    int16_t nation_string_count = 0;

    const PropertySlot& property(int index) const;
};

struct KeywordInfo {
    Block first_text;
    Block second_text;
    std::array<uint8_t, 3> info_bytes{};
    // None when the entry has no items; otherwise items-size + 1 zero-filled bytes holding the
    // items (each a string, its NUL and one byte), so an empty string follows them.
    Block items;
};

// ---- Reading (each returns false when the image ends early or is inconsistent) ----

// Walks a DAT image (header included) into the record table, the store and the keyword
// infos. Reads start at offset 6. Records read before a failure stay in the table.
[[nodiscard]] bool parse_game_data(std::span<const uint8_t> image, std::span<uint8_t> store);

// Fills one zero-filled record. A property count other than the keyword_count of the type the
// record names raises "you forgot to run divod.exe".
[[nodiscard]] bool read_record(GameRecord& record, StoreCursor& cursor);
[[nodiscard]] bool read_property(PropertySlot& slot, StoreCursor& cursor);
[[nodiscard]] bool read_keyword_info(KeywordInfo& entry, ByteCursor& cursor);

// ---- Releasing ----

// Releases the block a kind-5 or kind-9 slot owns (kind 9 also sets its count to 0).
void clear_property(PropertySlot& slot);
// Releases every record and the table, then the keyword infos of every type and of Spyinfo.
void release_records();
// Releases one type's keyword infos; they are absent afterwards.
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
