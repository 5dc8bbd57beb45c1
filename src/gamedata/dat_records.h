// The records of a compiled game data image (vhdata.dat): parse_game_data reads an image into
// a GameData value, which owns everything it holds: the records of each section with their
// values, the string store that holds their names and word lists, and the KeywordInfo entries
// of each type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "gamedata/dat_schema.h"

namespace vh {

// Bytes of the string store (the message of a full store calls it vhdatatemp); at most
// STRING_STORE_SIZE - 1 of them may be used.
constexpr int32_t STRING_STORE_SIZE = 100000;

// One property value: the kind code as read from the file (0 and 12..255 included) and the
// file's own values, as the kind gives them:
//
//   | kind              | file bytes after the kind byte       | held in                     |
//   |-------------------|--------------------------------------|-----------------------------|
//   | 1 Triple          | three fixed-point numbers            | raw[0..2]: the raw int32s   |
//   | 2 WordList        | a word list                          | raw[0]: where the list      |
//   |                   |                                      | begins in the string store  |
//   | 3, 10, 11         | one signed 32-bit integer            | raw[0]                      |
//   | 4 Fixed           | one fixed-point number               | raw[0]: the raw int32       |
//   | 5 String          | a string and its NUL                 | GameData::text_pool         |
//   | 6 ByteTriple      | three bytes                          | raw[0..2]                   |
//   | 7 WordPair        | two 16-bit values                    | raw[0..1]                   |
//   | 9 IntArray        | 8-bit count n, n signed 32-bit ints  | GameData::int_pool          |
//   | 8, 0, 12..255     | nothing                              | nothing                     |
//
// A value cut short by the end of the image keeps what was read before the cut.
struct PropertyValue {
    uint8_t kind = 0;
    // The file's numbers as the table gives them; kinds 5 and 9: where their text or numbers
    // begin in the GameData's pool (raw[0]) and how many there are (raw[1]).
    std::array<int32_t, 3> raw{};

    // Number `index` (0..2) of kinds 1, 3, 4, 10 and 11 (a Triple has three, the others one),
    // fixed-point numbers turned into doubles as read_fixed does. A value holding no such
    // number (any other kind or index) gives 0.0, so a malformed property reads as zero.
    double number(int index) const;
    double first_value() const { return number(0); }
    // Kind 6's bytes and kind 7's values; zeros for every other kind.
    std::array<uint8_t, 3> bytes() const;
    std::array<int16_t, 2> words() const;
    // Kind 2: where the list begins in the string store; 0 for every other kind.
    int32_t list_position() const;
};

struct GameRecord {
    // Views into the string store of the GameData that holds the record.
    std::string_view name;          // the first string
    std::string_view display_name;  // the second string, or `name` when that is empty
    std::string_view second_name;   // the second string as the image gives it, empty or not
    uint8_t aux_byte = 0;
    uint8_t type_index = 0;  // the type the record names, which need not be its section's
    // The property count the record gives (the keyword_count of the type it names) values, in
    // file order, so that value i is that of the keyword whose KeywordDef slot is i: a view
    // into GameData::values.
    std::span<const PropertyValue> values;

    // Value `index`; an empty value (kind 0) beyond those the record carries.
    const PropertyValue& property(int index) const;
};

struct KeywordInfo {
    std::string first_text;
    std::string second_text;
    std::array<uint8_t, 3> info_bytes{};
    // The has-items byte (any value but 0 means the entry has items), and for an entry with
    // items the item count and the items size as the image states them.
    uint8_t has_items = 0;
    uint8_t item_count = 0;
    int16_t items_size = 0;
    // None when the entry has no items; otherwise items-size + 1 bytes holding the items (each
    // a string, its NUL and one byte) and zeros after them, so an empty string follows them.
    std::optional<std::vector<uint8_t>> items;
};

// The string list of one Nation record, copied out of the image.
struct NationList {
    int32_t image_offset = 0;  // where its first string stood in the image
    std::vector<std::string> strings;
};

// One record section of the image: its records and the KeywordInfo entries of the section's
// type (keyword_count of them once the image is read to its end).
struct RecordSection {
    // The record count as the image gives it: a negative count stands for no records.
    int16_t stated_count = 0;
    // Record r is the record the game keeps in slot base_slot + r of its record table.
    std::vector<GameRecord> records;
    std::vector<KeywordInfo> keyword_infos;
};

// Where and why the reading of an image stopped before its end.
struct ParseStop {
    size_t offset = 0;   // the first byte of what could not be read
    std::string place;   // what was being read: "Terrain record 5 'hill', value 15 'type'"
    std::string reason;  // why: "the image ends", or the value the image holds there
};

// Everything one image holds. The records' names and values are views into string_store and
// values, which the value owns and which never move: a GameData may be moved, not copied.
//
// Each record of the game also has an extra block of its type's extra_size bytes; it is not
// kept, since it holds nothing but zeros and, for a Nation record, its list's place and count
// (NationList).
struct GameData {
    // The three bytes after "DAT", which the load skips (zeros where the image is shorter).
    std::array<uint8_t, 3> header_bytes{};
    // In RECORD_TYPES order.
    std::array<RecordSection, RECORD_TYPE_COUNT> sections;
    // Spyinfo's KeywordInfo entries, which follow the sections.
    std::vector<KeywordInfo> spyinfo_infos;
    // One per Nation record, in record order.
    std::vector<NationList> nation_lists;
    // Every record's values, record after record.
    std::vector<PropertyValue> values;
    // The kind-5 texts (back to back, without NULs) and the kind-9 numbers of every record.
    std::string text_pool;
    std::vector<int32_t> int_pool;
    // The records' names and word lists (each word in host order), back to back; its size is
    // the bytes of the store used.
    std::vector<uint8_t> string_store;
    // Every section was read. False when the image ended early or was inconsistent: what was
    // read before (the record being read included) is kept.
    bool complete = false;
    // The offset of the first byte not read: after the last Nation list when complete (the
    // bytes from here on are not part of the data), else where the reading stopped.
    size_t read_end = 0;
    // Why the reading stopped, when it did not come to the end (set also when a fatal error
    // ended it).
    std::optional<ParseStop> stop;

    GameData() = default;
    GameData(GameData&&) = default;
    GameData& operator=(GameData&&) = default;
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

    // A kind-5 value's text and a kind-9 value's numbers; empty for every other kind.
    std::string_view text(const PropertyValue& value) const;
    std::span<const int32_t> ints(const PropertyValue& value) const;
    // A kind-2 value's words as the image gives them, the last one with bit 15 set; none for
    // every other kind.
    std::vector<uint16_t> words(const PropertyValue& value) const;
};

// Reads a DAT image (header included; reading starts at offset 6), up to the end of its last
// Nation list; anything after it is not read. An image that ends early, or that is
// inconsistent (the refused values in dat_records.cpp), gives a GameData that is not
// complete. A record's property count other than the keyword_count of the type it names
// fails with "you forgot to run divod.exe"; names and word lists that would fill the string
// store with "vhdatatemp was too small". Whenever the reading does not come to the end, the
// value (of a failed result too) holds what was read before, `stop` saying where and why.
Result<GameData> parse_game_data(std::span<const uint8_t> image);

}  // namespace vh
