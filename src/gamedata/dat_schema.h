// The record schema of the compiled game data: one RecordType descriptor per record type, in
// the order the DAT file stores the types, and the KeywordDef tables that tie each property
// slot of a record to its keyword and the kind of its value. All of it is constant data.
//
// Record table slots: slots 0..1999 belong to no type; type i owns the 2000 slots from
// 2000 * (i + 1), so Constant (i = 10) ends at slot 23999.
//
// Who reads what. The parse, the terrain layout and vhinspect's report read of a RecordType
// only `name`, `base_slot`, `capacity` and `keyword_count`: a DAT file carries its own keyword
// information, so the keyword tables are not consulted to parse it. The KeywordDef tables
// (`keywords`) name the values in the game-data text (dat_text.h), whose keyword info entries
// default to each keyword's name, slot, kind and hint; the test encoder writes a DAT file's
// keyword information from them too. The other fields are the schema kept whole, read by
// neither: the schema tests hold them to the compiler's layout.
#pragma once

#include <array>
#include <cstdint>

namespace vh {

// The kind code of a property value (how each kind is held: dat_records.h).
enum class ValueKind : uint8_t {
    Triple = 1,      // three fixed-point numbers
    WordList = 2,    // a word list
    Integer = 3,     // a signed 32-bit integer
    Fixed = 4,       // one fixed-point number
    String = 5,      // a string
    ByteTriple = 6,  // three bytes
    WordPair = 7,    // two 16-bit values
    Empty = 8,       // no value
    IntArray = 9,    // a counted array of signed 32-bit integers
    IdCode = 10,     // a signed 32-bit integer
    YesNo = 11,      // a signed 32-bit integer
};

// One keyword of a type. A table ends with an entry whose name is null.
struct KeywordDef {
    const char* name;  // lower case, e.g. "turns"
    uint8_t slot;  // property slot of a record holding the value; a table's n entries use 0..n-1
    ValueKind kind;
    uint8_t hint;        // 0..3; non-zero only on kinds Triple and Fixed
    uint16_t type_mask;  // a set of type_bits; non-zero exactly on kind WordList
    uint8_t list_flags;  // 0, 0x04, 0x05, 0x06 or 0x26 on kind WordList; zero on all others
};

// One record type. The table RECORD_TYPES ends with an entry whose name is null.
//
// The KeywordInfo entries that a parse reads for each type live in its GameData
// (dat_records.h: keyword_infos), so that the descriptors themselves stay constant.
struct RecordType {
    const char* name;    // singular, e.g. "Unit" (read by the product)
    const char* plural;  // e.g. "Units"
    uint16_t type_bit;   // 1 << the type's index
    int16_t base_slot;   // record r of the type lives in slot base_slot + r (read by the product)
    int16_t capacity;    // slots reserved for the type (read by the product)
    int16_t aux_number;
    int16_t extra_size;      // bytes of the extra block every record of the type receives
    int16_t extralist_slot;  // property slots of these keywords, -1 when the type has none
    int16_t addlist_slot;
    int16_t remlist_slot;
    int16_t iconcoord_slot;
    int16_t merge_slot;
    const KeywordDef* keywords;  // null for Text and Constant
    int16_t keyword_count;       // property values every record carries (read by the product)
};

constexpr int RECORD_TYPE_COUNT = 11;     // Unit .. Constant
constexpr int KEYWORD_INFO_TYPES = 12;    // the eleven types and Spyinfo
constexpr int MAX_PROPERTY_COUNT = 38;    // the largest keyword_count (Unit)
constexpr int RECORD_TABLE_SIZE = 24000;  // slots of the record table

// Indexed by a record's type_index (0..10); entry 11 is the terminator (name null).
extern const std::array<RecordType, RECORD_TYPE_COUNT + 1> RECORD_TYPES;

// Keywords but no records; its KeywordInfo entries follow those of the eleven types.
extern const RecordType SPYINFO_TYPE;

// Convenience indexes into RECORD_TYPES.
enum RecordTypeIndex : uint8_t {
    UNIT_TYPE = 0,
    BUILDING_TYPE,
    INVENTION_TYPE,
    NATION_TYPE,
    TERRAIN_TYPE,
    WORK_TYPE,
    GOVERMENT_TYPE,
    RELATION_TYPE,
    EXTRA_TYPE,
    TEXT_TYPE,
    CONSTANT_TYPE,
};

}  // namespace vh
