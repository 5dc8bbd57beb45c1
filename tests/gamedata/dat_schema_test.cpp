// Invariants of the record schema: the walk over the types, the keyword tables against the
// descriptors, and the division of the record table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gamedata/dat_records.h"
#include "gamedata/dat_schema.h"

namespace vh {
namespace {

// Follows the table up to the entry whose name is null, as a walk without a count has to. The
// terminator itself is not returned.
std::vector<const RecordType*> walk_types() {
    std::vector<const RecordType*> out;
    for (const RecordType* t = RECORD_TYPES.data(); t->name != nullptr; ++t) out.push_back(t);
    return out;
}

// The types keywords_of can be used on. Types with a null table are left out, and SPYINFO_TYPE is
// added by hand because the walk does not reach it.
std::vector<const RecordType*> types_with_keywords() {
    std::vector<const RecordType*> out;
    for (const RecordType* t : walk_types())
        if (t->keywords != nullptr) out.push_back(t);
    out.push_back(&SPYINFO_TYPE);
    return out;
}

// Copies a keyword table up to its entry with a null name. The table pointer must not be null,
// since it is dereferenced at once.
std::vector<KeywordDef> keywords_of(const RecordType& type) {
    std::vector<KeywordDef> out;
    for (const KeywordDef* k = type.keywords; k->name != nullptr; ++k) out.push_back(*k);
    return out;
}

TEST(Schema, WalkVisitsElevenTypesUnitFirstConstantLast) {
    auto types = walk_types();
    ASSERT_EQ(types.size(), static_cast<size_t>(RECORD_TYPE_COUNT));
    EXPECT_STREQ(types.front()->name, "Unit");
    EXPECT_STREQ(types.back()->name, "Constant");
    for (const RecordType* t : types) EXPECT_NE(t, &SPYINFO_TYPE);
    // The bit follows from the position: 1 for Unit, 2 for the next type, up to 1 << 10 = 1024 for
    // Constant. Reordering the table therefore changes the masks.
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i]->type_bit, 1u << i) << types[i]->name;
    // Spyinfo owns no slots in the record table, and -1 says so.
    EXPECT_EQ(SPYINFO_TYPE.base_slot, -1);
}

TEST(Schema, TypesOwnConsecutiveRangesOfTheRecordTable) {
    auto types = walk_types();
    EXPECT_EQ(types.front()->base_slot, 2000);  // slots 0..1999 belong to no type
    // Each range must end where the next begins, so there is neither a gap nor an overlap. Writing
    // i + 1 < size keeps the last type from looking past the end.
    for (size_t i = 0; i + 1 < types.size(); ++i)
        EXPECT_EQ(types[i]->base_slot + types[i]->capacity, types[i + 1]->base_slot)
            << types[i]->name;
    EXPECT_EQ(types.back()->base_slot + types.back()->capacity - 1, 23999);
    EXPECT_EQ(types.back()->base_slot + types.back()->capacity, RECORD_TABLE_SIZE);
    EXPECT_EQ(RECORD_TYPES[TERRAIN_TYPE].base_slot, 10000);
}

TEST(Schema, KeywordTablesHoldKeywordCountEntriesInSlotsZeroToNMinusOne) {
    int largest = 0;
    for (const RecordType* t : types_with_keywords()) {
        auto keywords = keywords_of(*t);
        ASSERT_EQ(static_cast<int>(keywords.size()), t->keyword_count) << t->name;
        // Sets drop duplicates, so a repeated slot or name shows up as a smaller size.
        std::set<int> slots;
        std::set<std::string> names;
        for (const KeywordDef& k : keywords) {
            slots.insert(k.slot);
            names.insert(k.name);
        }
        // Taken together, N different slots with lowest 0 and highest N - 1 can only be 0 to N - 1
        // without gaps. With N = 3, slots 0, 2, 2 fail here and 0, 1, 3 fail on the highest.
        EXPECT_EQ(static_cast<int>(slots.size()), t->keyword_count) << t->name;
        EXPECT_EQ(*slots.begin(), 0) << t->name;
        EXPECT_EQ(*slots.rbegin(), t->keyword_count - 1) << t->name;
        EXPECT_EQ(names.size(), keywords.size()) << t->name << ": a keyword named twice";
        largest = std::max<int>(largest, t->keyword_count);
    }
    // Equality, not just an upper bound: the constant must be raised or lowered along with the
    // longest table.
    EXPECT_EQ(largest, MAX_PROPERTY_COUNT);
}

TEST(Schema, TextAndConstantCarryValuesWithoutKeywordTables) {
    EXPECT_EQ(RECORD_TYPES[TEXT_TYPE].keywords, nullptr);
    EXPECT_EQ(RECORD_TYPES[TEXT_TYPE].keyword_count, 2);
    EXPECT_EQ(RECORD_TYPES[CONSTANT_TYPE].keywords, nullptr);
    EXPECT_EQ(RECORD_TYPES[CONSTANT_TYPE].keyword_count, 1);
    for (const RecordType* t : walk_types()) {
        if (t != &RECORD_TYPES[TEXT_TYPE] && t != &RECORD_TYPES[CONSTANT_TYPE]) {
            EXPECT_NE(t->keywords, nullptr) << t->name;
        }
    }
}

// The five slot fields of a descriptor name the slots of their keywords, or -1 without one.
TEST(Schema, KeywordSlotFieldsAgreeWithTheTables) {
    for (const RecordType* t : walk_types()) {
        std::vector<KeywordDef> keywords =
            t->keywords ? keywords_of(*t) : std::vector<KeywordDef>{};
        // Looks the slot up by keyword name. A type without a table has an empty list and so gets
        // -1 for each name.
        auto slot_of = [&](const char* name) {
            for (const KeywordDef& k : keywords)
                if (std::string(k.name) == name) return static_cast<int>(k.slot);
            return -1;
        };
        EXPECT_EQ(t->extralist_slot, slot_of("extralist")) << t->name;
        EXPECT_EQ(t->addlist_slot, slot_of("addlist")) << t->name;
        EXPECT_EQ(t->remlist_slot, slot_of("remlist")) << t->name;
        EXPECT_EQ(t->iconcoord_slot, slot_of("iconcoord")) << t->name;
        EXPECT_EQ(t->merge_slot, slot_of("merge")) << t->name;
    }
    // Fixed numbers as an anchor: if a keyword were missing and its field -1, the loop above would
    // still agree with itself.
    EXPECT_EQ(RECORD_TYPES[UNIT_TYPE].iconcoord_slot, 23);
    EXPECT_EQ(RECORD_TYPES[EXTRA_TYPE].merge_slot, 8);
}

TEST(Schema, KindsHintsMasksAndFlagsGoTogether) {
    const std::set<int> list_flags = {0x00, 0x04, 0x05, 0x06, 0x26};
    std::vector<std::string> id_codes;
    for (const RecordType* t : types_with_keywords()) {
        for (const KeywordDef& k : keywords_of(*t)) {
            SCOPED_TRACE(std::string(t->name) + " " + k.name);
            int kind = static_cast<int>(k.kind);
            // Kinds 8 and 9 may not be declared for a keyword, nor may 0 or anything above 11,
            // although the parser accepts such kind bytes in an image.
            EXPECT_TRUE(kind >= 1 && kind <= 11 && kind != 8 && kind != 9);
            EXPECT_LE(k.hint, 3);
            // A hint is allowed only on the two kinds whose numbers are stored in thousandths.
            if (k.hint != 0) {
                EXPECT_TRUE(k.kind == ValueKind::Triple || k.kind == ValueKind::Fixed);
            }
            // Compares two conditions, so it works both ways: a word list must have a type mask,
            // and no other kind may have one.
            EXPECT_EQ(k.type_mask != 0, k.kind == ValueKind::WordList);
            if (k.kind == ValueKind::WordList) {
                EXPECT_TRUE(list_flags.count(k.list_flags));
            } else {
                EXPECT_EQ(k.list_flags, 0);
            }
            if (k.kind == ValueKind::IdCode)
                id_codes.push_back(std::string(t->name) + " " + k.name);
        }
    }
    // The order is that of the walk and of the table, so moving these keywords fails the test as
    // well as adding a third one.
    EXPECT_EQ(id_codes, (std::vector<std::string>{"Work workid", "Work keyshortcut"}));
    for (const KeywordDef& k : keywords_of(SPYINFO_TYPE))
        EXPECT_EQ(k.kind, ValueKind::Fixed) << k.name;
}

// The terrain layout reads these two slots by number.
TEST(Schema, TerrainProbabilityAndTypeSlots) {
    auto keywords = keywords_of(RECORD_TYPES[TERRAIN_TYPE]);
    EXPECT_STREQ(keywords[13].name, "probability");
    EXPECT_STREQ(keywords[14].name, "type");
    // Position in the table and the slot field are separate things. The checks above fix the
    // position, and these fix the slot the values are stored under.
    EXPECT_EQ(keywords[13].slot, 13);
    EXPECT_EQ(keywords[14].slot, 14);
}

}  // namespace
}  // namespace vh
