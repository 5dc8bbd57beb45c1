// The game data load: records, property values, keyword infos and Nation lists as the image
// gives them; the fatal errors at their boundaries; the failed-parse path for images that are
// short or inconsistent; load and release as a pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/messages.h"
#include "files/files.h"
#include "formats/dat.h"
#include "formats/dat_records.h"
#include "formats/terrain_layout.h"
#include "support/encoders/dat.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
using test::DatKeywordInfo;
using test::DatRecord;
using test::DatSet;

const std::string FAILED_PARSE = "vhdata.dat structure changed, not loading..\n";

// Output of a load of `image`; a fatal error is returned as "fatal: <text>".
std::string load(const Bytes& image) {
    OutputCapture capture;
    try {
        load_game_data_image(image);
    } catch (const FatalError& e) {
        return capture.take() + "fatal: " + e.text();
    }
    return capture.take();
}

std::string load(const DatSet& set) { return load(test::build_dat(set)); }

// Each type has its own run of slots in the record table, starting at base_slot. `type` is the
// section the record was stored in, which need not be the type the record itself names.
int slot_of(int type, int record) { return RECORD_TYPES[type].base_slot + record; }

// Walks the whole table rather than the runs of the types, so a record left in an unexpected slot
// is counted too.
int records_in_table() {
    int n = 0;
    for (int s = 0; s < RECORD_TABLE_SIZE; ++s) n += game_record(s) != nullptr;
    return n;
}

// Bytes of the string store a data set uses: both names of every record and its word lists.
int32_t store_use(const DatSet& set) {
    int32_t used = 0;
    for (const auto& records : set.records) {
        for (const DatRecord& r : records) {
            used += static_cast<int32_t>(r.name.size() + r.display.size() + 2);
            for (const Bytes& v : r.values)
                if (v[0] == static_cast<uint8_t>(ValueKind::WordList)) used += static_cast<int32_t>(v.size() - 1);
        }
    }
    return used;
}

// Loaded game data is global state. Releasing it after each test, even one that failed halfway,
// keeps records and the loaded flag from reaching the next test.
class GameData : public ::testing::Test {
protected:
    void TearDown() override { release_game_data(); }
};

TEST_F(GameData, ValidSetLoadsSilently) {
    DatSet set = test::example_set();
    EXPECT_EQ(load(set), "");
    EXPECT_TRUE(game_data_loaded());
    int expected_records = 0;
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        const auto& records = set.records[static_cast<size_t>(t)];
        expected_records += static_cast<int>(records.size());
        for (size_t r = 0; r < records.size(); ++r) {
            const GameRecord* rec = game_record(slot_of(t, static_cast<int>(r)));
            ASSERT_NE(rec, nullptr) << t << " " << r;
            EXPECT_STREQ(rec->name, records[r].name.c_str());
            EXPECT_EQ(rec->type_index, t);
            EXPECT_EQ(rec->property_count, RECORD_TYPES[t].keyword_count);
            EXPECT_EQ(rec->extra.size(), RECORD_TYPES[t].extra_size);
        }
        // The slot after a type's last record must be empty. Together with the total below this
        // shows that no record was dropped, doubled or put elsewhere.
        EXPECT_EQ(game_record(slot_of(t, static_cast<int>(records.size()))), nullptr);
    }
    EXPECT_EQ(records_in_table(), expected_records);

    size_t infos = 0;
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        const auto* entries = keyword_infos(RECORD_TYPES[t]);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries->size(), static_cast<size_t>(RECORD_TYPES[t].keyword_count));
        infos += entries->size();
    }
    ASSERT_NE(keyword_infos(SPYINFO_TYPE), nullptr);
    infos += keyword_infos(SPYINFO_TYPE)->size();
    // The spy infos are not among the record types and are added separately. With 29 of them, the
    // number the test without records expects, the record types account for the other 198.
    EXPECT_EQ(infos, 227u);
}

TEST_F(GameData, EmptyDisplayNameIsTheNameAndStillTakesItsByte) {
    ASSERT_EQ(load(test::example_set()), "");
    const GameRecord* settler = game_record(slot_of(UNIT_TYPE, 0));
    EXPECT_STREQ(settler->display_name, "Settlers");
    // "ruins" has an empty display name: the store holds "ruins", NUL, then the empty string.
    const GameRecord* ruins = nullptr;
    // Records of a type fill their slots without gaps, so the first empty slot ends the search.
    for (int s = slot_of(TERRAIN_TYPE, 0); game_record(s) != nullptr; ++s)
        if (std::string(game_record(s)->name) == "ruins") ruins = game_record(s);
    ASSERT_NE(ruins, nullptr);
    // This compares pointers, not texts: for an empty display name, display_name points at the
    // name itself.
    EXPECT_EQ(ruins->display_name, ruins->name);
    // Seven bytes are compared: the five letters, the NUL ending the name, and the NUL of the
    // empty display name. A string comparison would stop at the first NUL and miss the second.
    EXPECT_EQ(std::memcmp(ruins->name, "ruins\0\0", 7), 0);
}

// Values land in slots in file order: a Terrain's 14th value is "probability", its 15th "type".
TEST_F(GameData, TerrainValuesLandInTheirSlots) {
    ASSERT_EQ(load(test::example_set()), "");
    const GameRecord* grassland = game_record(slot_of(TERRAIN_TYPE, 0));
    ASSERT_STREQ(grassland->name, "grassland");
    EXPECT_EQ(grassland->property(13).first_value(), 30.0);
    EXPECT_EQ(grassland->property(14).first_value(), 1.0);
    EXPECT_EQ(grassland->property(33).kind, 0);  // beyond the property count: empty
    // Index 37 is the last one a Unit uses, with its 38 properties. A Terrain can be asked for it
    // as well and gives zero.
    EXPECT_EQ(grassland->property(37).first_value(), 0.0);
}

// `value` is the encoded value as it stands in the image, kind byte first; `check` looks at the
// slot it was loaded into.
struct KindCase {
    const char* name;
    Bytes value;
    std::function<void(const PropertySlot&)> check;
};

// GoogleTest finds this by its name and argument types and prints the case's name in failure
// messages instead of a dump of its bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PropertyKinds : public GameData, public ::testing::WithParamInterface<KindCase> {};

// A Text record holds the value under test and then a marker string: the marker is read
// intact only when the value consumed exactly its bytes.
TEST_P(PropertyKinds, ConsumeExactlyTheirBytes) {
    DatSet set = test::minimal_valid_set();
    DatRecord text = test::schema_record(TEXT_TYPE, "probe");
    // A Text record has exactly two properties, so the value under test and the marker fill it and
    // the property count stays right.
    text.values = {GetParam().value, test::string_value("after")};
    set.records[TEXT_TYPE].push_back(text);
    ASSERT_EQ(load(set), "");
    const GameRecord* rec = game_record(slot_of(TEXT_TYPE, 0));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->property(0).kind, GetParam().value[0]);
    GetParam().check(rec->property(0));
    // Kind 5 is a string. A value that consumed one byte too many or too few would make the loader
    // take some other byte as the marker's kind.
    ASSERT_EQ(rec->property(1).kind, 5);
    EXPECT_STREQ(reinterpret_cast<const char*>(rec->property(1).block().data()), "after");
}

// For kinds that carry nothing after their kind byte: the slot reads as zero and has no block.
void no_value(const PropertySlot& s) {
    EXPECT_EQ(s.first_value(), 0.0);
    EXPECT_FALSE(s.block().valid());
}

// `i` counts integers, not bytes. Copying the bytes out avoids reading them through a pointer of
// another type.
int32_t int_at(const ArenaBlock& b, int i) {
    int32_t v;
    std::memcpy(&v, b.data() + 4 * i, 4);
    return v;
}

// `at` is a byte position in the string store, as list_position() gives it, so the next word of a
// list is at + 2.
uint16_t store_word(int32_t at) {
    uint16_t w;
    std::memcpy(&w, game_data_store().data() + at, 2);
    return w;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyKinds,
    ::testing::Values(
        KindCase{"kind0", test::bare_kind_value(0), no_value},
        KindCase{"empty", test::bare_kind_value(8), no_value},
        KindCase{"kind12", test::bare_kind_value(12), no_value},
        KindCase{"kind255", test::bare_kind_value(255), no_value},
        KindCase{"triple", test::triple_value(1500, -1, 9),
                 [](const PropertySlot& s) {
                     EXPECT_EQ(s.number(0), 1.5);
                     EXPECT_EQ(s.number(1), -0.001);
                     // The comparison is exact. Dividing 9 by 1000 would give the double nearest
                     // to 0.009, which is a different value, so a change in how thousandths are
                     // converted shows up here.
                     EXPECT_EQ(s.number(2), 0.009000000000000001);
                 }},
        KindCase{"integer", test::integer_value(-7), [](const PropertySlot& s) { EXPECT_EQ(s.first_value(), -7.0); }},
        KindCase{"idcode", test::integer_value(2147483647, ValueKind::IdCode),
                 [](const PropertySlot& s) { EXPECT_EQ(s.first_value(), 2147483647.0); }},
        KindCase{"yesno", test::integer_value(1, ValueKind::YesNo),
                 [](const PropertySlot& s) { EXPECT_EQ(s.first_value(), 1.0); }},
        KindCase{"fixed", test::fixed_value(2500), [](const PropertySlot& s) { EXPECT_EQ(s.first_value(), 2.5); }},
        KindCase{"string", test::string_value("hello"),
                 [](const PropertySlot& s) {
                     // Five letters and the terminating NUL, which is part of the block.
                     ASSERT_EQ(s.block().size(), 6);
                     EXPECT_STREQ(reinterpret_cast<const char*>(s.block().data()), "hello");
                 }},
        KindCase{"bytetriple", test::byte_triple_value(1, 2, 250),
                 [](const PropertySlot& s) { EXPECT_EQ(s.bytes(), (std::array<uint8_t, 3>{1, 2, 250})); }},
        KindCase{"wordpair", test::word_pair_value(-2, 7),
                 [](const PropertySlot& s) { EXPECT_EQ(s.words(), (std::array<int16_t, 2>{-2, 7})); }},
        KindCase{"wordlist", test::word_list_value({3, 4}),
                 [](const PropertySlot& s) {
                     EXPECT_EQ(store_word(s.list_position()), 3);
                     // The last word of a list has its top bit set, 0x8000 | 4 = 0x8004. That bit
                     // marks the end, so a reader has to mask it off to get the value.
                     EXPECT_EQ(store_word(s.list_position() + 2), 0x8004);
                 }},
        KindCase{"intarray_empty", test::int_array_value({}),
                 [](const PropertySlot& s) {
                     EXPECT_EQ(s.count, 0);
                     // An empty array still has a valid block, of size 0, which tells it apart
                     // from a slot without a block.
                     EXPECT_TRUE(s.block().valid());
                     EXPECT_EQ(s.block().size(), 0);
                 }},
        KindCase{"intarray", test::int_array_value({7, -1}),
                 [](const PropertySlot& s) {
                     ASSERT_EQ(s.count, 2);
                     EXPECT_EQ(int_at(s.block(), 0), 7);
                     EXPECT_EQ(int_at(s.block(), 1), -1);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// clear_property takes the block from a string or int-array slot (and the count from the
// latter) and leaves a slot of any other kind as it was.
TEST_F(GameData, ClearPropertyEmptiesOnlyBlocks) {
    DatSet set = test::minimal_valid_set();
    DatRecord blocks = test::schema_record(TEXT_TYPE, "blocks");
    blocks.values = {test::string_value("hello"), test::int_array_value({7, -1})};
    DatRecord values = test::schema_record(TEXT_TYPE, "values");
    values.values = {test::triple_value(1500, -1, 9), test::word_pair_value(-2, 7)};
    set.records[TEXT_TYPE] = {blocks, values};
    ASSERT_EQ(load(set), "");

    // These are copies of the slots. clear_property works on the copies and leaves the slots in
    // the record table as they were loaded.
    PropertySlot text = game_record(slot_of(TEXT_TYPE, 0))->property(0);
    PropertySlot ints = game_record(slot_of(TEXT_TYPE, 0))->property(1);
    ASSERT_TRUE(text.block().valid());
    ASSERT_EQ(ints.count, 2);
    clear_property(text);
    clear_property(ints);
    // The kind stays after clearing, so a kind of 5 or 9 alone does not mean that there is a block
    // to read.
    EXPECT_EQ(text.kind, 5);
    EXPECT_FALSE(text.block().valid());
    EXPECT_EQ(ints.kind, 9);
    EXPECT_EQ(ints.count, 0);
    EXPECT_FALSE(ints.block().valid());

    PropertySlot triple = game_record(slot_of(TEXT_TYPE, 1))->property(0);
    PropertySlot pair = game_record(slot_of(TEXT_TYPE, 1))->property(1);
    clear_property(triple);
    clear_property(pair);
    // The third number is checked because it lies furthest into the slot's value; clearing a block
    // or count by mistake could damage it while the first number still looked right.
    EXPECT_EQ(triple.number(2), 0.009000000000000001);
    EXPECT_EQ(pair.words(), (std::array<int16_t, 2>{-2, 7}));
}

TEST_F(GameData, KeywordInfoEntriesKeepTheirTextsBytesAndItems) {
    DatSet set = test::example_set();
    // The entry says it has items but gives none. This must not be treated like an entry without
    // items, whose block stays invalid.
    DatKeywordInfo no_items_given;  // has-items 1, m 0, size 0
    no_items_given.first = "maxturns";
    no_items_given.has_items = true;
    set.keyword_infos[CONSTANT_TYPE] = {no_items_given};
    ASSERT_EQ(load(set), "");

    const KeywordInfo& plain = keyword_infos(RECORD_TYPES[UNIT_TYPE])->at(0);
    EXPECT_STREQ(reinterpret_cast<const char*>(plain.first_text.data()), "turns");
    // An empty text is stored as its NUL alone, hence size 1 and not 0.
    EXPECT_EQ(plain.second_text.size(), 1);
    EXPECT_EQ(plain.info_bytes, (std::array<uint8_t, 3>{0, 1, 2}));
    EXPECT_FALSE(plain.items.valid());

    const KeywordInfo& empty_items = keyword_infos(RECORD_TYPES[CONSTANT_TYPE])->at(0);
    ASSERT_TRUE(empty_items.items.valid());
    // The block is the items' bytes plus one zero byte, 0 + 1 = 1 here, so code walking the items
    // finds the end at once.
    EXPECT_EQ(empty_items.items.size(), 1);
    EXPECT_EQ(empty_items.items.data()[0], 0);

    // Items back to back, then the extra zero byte: an empty string after them.
    const KeywordInfo& with_items = keyword_infos(RECORD_TYPES[TERRAIN_TYPE])->at(14);
    EXPECT_STREQ(reinterpret_cast<const char*>(with_items.second_text.data()), "terrain class");
    // The expected block is built with the encoder that made the image's items, and the closing
    // zero byte, which the image does not hold, is added by hand.
    Bytes expected = test::keyword_items({{"land", 1}, {"water", 2}});
    expected.push_back(0);
    EXPECT_EQ(Bytes(with_items.items.data(), with_items.items.data() + with_items.items.size()), expected);
}

TEST_F(GameData, NoRecordsAtAllStillParsesAllKeywordInfos) {
    // parse_game_data is called directly here, so the test does what comes before it: it supplies
    // a zeroed store of full size and empties the record table.
    Bytes store(VHDATATEMP_SIZE, 0);
    reset_record_table();
    EXPECT_TRUE(parse_game_data(test::build_dat(DatSet{}), store));
    EXPECT_EQ(records_in_table(), 0);
    EXPECT_EQ(keyword_infos(SPYINFO_TYPE)->size(), 29u);
    // release_records drops the keyword infos along with the records; the lookup then gives null,
    // not an empty list.
    release_records();
    EXPECT_EQ(keyword_infos(SPYINFO_TYPE), nullptr);
}

TEST_F(GameData, NegativeRecordCountMeansNoRecords) {
    DatSet set = test::minimal_valid_set();
    // This overrides the count written to the image, which otherwise follows from the records in
    // the set.
    set.record_count[UNIT_TYPE] = -1;
    EXPECT_EQ(load(set), "");
    EXPECT_EQ(game_record(slot_of(UNIT_TYPE, 0)), nullptr);
    // The Terrain record still loads, so the negative count did not throw the reading of the other
    // sections off.
    EXPECT_NE(game_record(slot_of(TERRAIN_TYPE, 0)), nullptr);
}

// The type a record names decides its property count and extra block, not its section.
TEST_F(GameData, RecordTakesTheTypeItNames) {
    DatSet set = test::minimal_valid_set();
    set.records[BUILDING_TYPE].push_back(test::schema_record(TEXT_TYPE, "note"));
    EXPECT_EQ(load(set), "");
    // The record is looked up under the Building section's slots, where it was stored, while its
    // type index, count and extra size are those of a Text.
    const GameRecord* rec = game_record(slot_of(BUILDING_TYPE, 0));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->type_index, TEXT_TYPE);
    EXPECT_EQ(rec->property_count, 2);
    EXPECT_EQ(rec->extra.size(), 4);
}

// `section` is where the record is stored and `record_type` the type it names. The two differ in
// some cases to show which of them decides the expected count.
struct DivodCase {
    const char* name;
    uint8_t section;
    uint8_t record_type;
    int16_t property_count;
};

void PrintTo(const DivodCase& c, std::ostream* os) { *os << c.name; }

class Divod : public GameData, public ::testing::WithParamInterface<DivodCase> {};

// The count is checked before any value is read: the image ends right after it.
TEST_P(Divod, WrongPropertyCountIsFatal) {
    DatSet set;
    DatRecord r = test::schema_record(GetParam().record_type, "odd");
    r.property_count = GetParam().property_count;
    r.values.clear();
    set.records[GetParam().section].push_back(r);
    Bytes image = test::build_dat(set);
    // Cut the image right after the record's property count.
    Bytes probe = image;
    size_t at = 0;
    {
        // The name "odd", its NUL and the NUL of the empty display name. The cut falls 5 + 2 + 2 =
        // 9 bytes after the start of the name, just behind the property count.
        Bytes needle = {'o', 'd', 'd', 0, 0};
        auto it = std::search(probe.begin(), probe.end(), needle.begin(), needle.end());
        ASSERT_NE(it, probe.end());
        at = static_cast<size_t>(it - probe.begin()) + needle.size() + 2 + 2;
    }
    // With nothing left after the count, a loader that went on to the values would report a failed
    // parse instead of the fatal error.
    image.resize(at);
    EXPECT_EQ(load(image), "fatal: you forgot to run divod.exe");
}

// A Unit has 38 properties, so 37 and 39 sit on either side of the right count. The last two cases
// give the count that suits the section but not the record: 38 for a Text, which has 2, and 2 for
// a Unit.
INSTANTIATE_TEST_SUITE_P(Counts, Divod,
                         ::testing::Values(DivodCase{"unit37", UNIT_TYPE, UNIT_TYPE, 37},
                                           DivodCase{"unit39", UNIT_TYPE, UNIT_TYPE, 39},
                                           DivodCase{"constant0", CONSTANT_TYPE, CONSTANT_TYPE, 0},
                                           DivodCase{"text_in_unit_section", UNIT_TYPE, TEXT_TYPE, 38},
                                           DivodCase{"unit_in_text_section", TEXT_TYPE, UNIT_TYPE, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names and word lists may use 99999 of the 100000 store bytes; the append that reaches
// 100000 ends the run, whether it is a string or a word list.
TEST_F(GameData, StringStoreHolds99999Bytes) {
    for (bool last_is_word_list : {false, true}) {
        // The totals are 99998, 99999 and 100000 bytes; the first two must load and the third must
        // not.
        for (int32_t total : {VHDATATEMP_SIZE - 2, VHDATATEMP_SIZE - 1, VHDATATEMP_SIZE}) {
            SCOPED_TRACE(std::to_string(total) + (last_is_word_list ? " word list" : " string"));
            DatSet set = test::minimal_valid_set();
            // What the minimal set uses already is taken off first, so that the padding record
            // brings the store to exactly `total`.
            int32_t left = total - store_use(set);
            DatRecord pad;
            if (last_is_word_list) {
                pad = test::schema_record(TEXT_TYPE, "");
                pad.values[0] = test::word_list_value({1});  // 2 bytes, the last append
                // The 4 bytes kept back are the NUL of the name, the NUL of the empty display name
                // and the one-word list.
                pad.name = std::string(static_cast<size_t>(left - 4), 'n');
                set.records[TEXT_TYPE].push_back(pad);
            } else {
                pad = test::schema_record(CONSTANT_TYPE, "");
                // The 2 bytes kept back are the two NULs. The last append is then the single byte
                // of the empty display name.
                pad.name = std::string(static_cast<size_t>(left - 2), 'n');  // then the empty display
                set.records[CONSTANT_TYPE].push_back(pad);
            }
            // Checks the padding arithmetic itself: were it one byte off, the limit would be
            // tested in the wrong place.
            ASSERT_EQ(store_use(set), total);
            EXPECT_EQ(load(set), total < VHDATATEMP_SIZE ? "" : "fatal: vhdatatemp was too small");
        }
    }
}

TEST_F(GameData, ImageCutShortAnywhereFailsTheParse) {
    Bytes image = test::build_dat(test::example_set());
    for (size_t length = 0; length < image.size(); ++length) {
        Bytes prefix(image.begin(), image.begin() + static_cast<ptrdiff_t>(length));
        // Below three bytes the image cannot begin with DAT and is passed over in silence. From
        // three bytes on it is taken for game data, and each shorter length must fail cleanly,
        // whichever field the cut falls in.
        ASSERT_EQ(load(prefix), length < 3 ? "" : FAILED_PARSE) << length;
        // A failed parse still counts as loaded, so load_game_data would not try again before a
        // release.
        ASSERT_TRUE(game_data_loaded());
    }
    image.insert(image.end(), {1, 2, 3});  // nothing after the last Nation list is read
    EXPECT_EQ(load(image), "");
}

TEST_F(GameData, RecordsBeforeAFailureStayUntilTheRelease) {
    Bytes image = test::build_dat(test::example_set());
    Bytes needle = {'g', 'r', 'a', 's', 's'};
    // The cut is just before the name of the first Terrain record, "grassland". The Unit and
    // Nation records come earlier in the image and have been read by then.
    image.resize(static_cast<size_t>(std::search(image.begin(), image.end(), needle.begin(), needle.end()) - image.begin()));
    EXPECT_EQ(load(image), FAILED_PARSE);
    EXPECT_NE(game_record(slot_of(UNIT_TYPE, 1)), nullptr);
    EXPECT_NE(game_record(slot_of(NATION_TYPE, 0)), nullptr);
    release_game_data();
    EXPECT_EQ(records_in_table(), 0);
}

TEST_F(GameData, ImageNotBeginningWithDatIsIgnoredSilently) {
    for (Bytes image : {Bytes{}, Bytes{'D', 'A'}, Bytes{'P', 'A', 'C', 'K', 0, 0}}) {
        EXPECT_EQ(load(image), "");
        EXPECT_TRUE(game_data_loaded());
    }
    Bytes image = test::build_dat(test::example_set());
    // The image is complete but for its third letter, so silence and an empty table show that the
    // letters alone decide whether it is parsed.
    image[2] = 'X';
    EXPECT_EQ(load(image), "");
    EXPECT_EQ(records_in_table(), 0);
}

// `make` spoils or stretches one thing in the example set, and `parses` tells whether the load
// must still accept it. Pairs on both sides of a limit pin down where it lies.
struct InconsistentCase {
    const char* name;
    std::function<void(DatSet&)> make;
    bool parses;
};

void PrintTo(const InconsistentCase& c, std::ostream* os) { *os << c.name; }

class Inconsistent : public GameData, public ::testing::WithParamInterface<InconsistentCase> {};

TEST_P(Inconsistent, TakesTheFailedParsePath) {
    DatSet set = test::example_set();
    GetParam().make(set);
    EXPECT_EQ(load(set), GetParam().parses ? "" : FAILED_PARSE);
}

// `size_change` is added to the true byte size of the items: 0 states it exactly, 5 leaves unused
// bytes inside the stated size, and -1 makes the last item run past it.
DatKeywordInfo items_entry(int16_t size_change) {
    DatKeywordInfo info;
    info.first = "maxturns";
    info.has_items = true;
    info.items = test::keyword_items({{"few", 1}, {"many", 2}});
    info.item_count = 2;
    info.items_size = static_cast<int16_t>(static_cast<int>(info.items.size()) + size_change);
    return info;
}

INSTANTIATE_TEST_SUITE_P(
    Images, Inconsistent,
    ::testing::Values(
        InconsistentCase{"records_2000",
                         [](DatSet& s) {
                             // The names are empty, so 2000 records take about 4000 bytes of the
                             // string store and its limit of 99999 does not interfere with the one
                             // tested here.
                             s.records[CONSTANT_TYPE].assign(2000, test::schema_record(CONSTANT_TYPE, ""));
                         },
                         true},
        InconsistentCase{"records_2001",
                         [](DatSet& s) {
                             s.records[CONSTANT_TYPE].assign(2000, test::schema_record(CONSTANT_TYPE, ""));
                             // The stated count is one higher than the 2000 records actually in
                             // the set.
                             s.record_count[CONSTANT_TYPE] = 2001;
                         },
                         false},
        InconsistentCase{"type_index_11", [](DatSet& s) { s.records[CONSTANT_TYPE][0].type_index = 11; }, false},
        InconsistentCase{"type_index_255", [](DatSet& s) { s.records[UNIT_TYPE][0].type_index = 255; }, false},
        InconsistentCase{"nation_list_count_negative", [](DatSet& s) { s.nation_list_count = -1; }, false},
        InconsistentCase{"items_size_negative",
                         [](DatSet& s) {
                             // Starts from an entry that would load, so that the negative size is
                             // the one thing wrong with it.
                             DatKeywordInfo info = items_entry(0);
                             info.items_size = -1;
                             s.keyword_infos[CONSTANT_TYPE] = {info};
                         },
                         false},
        InconsistentCase{"items_fill_their_size", [](DatSet& s) { s.keyword_infos[CONSTANT_TYPE] = {items_entry(0)}; },
                         true},
        InconsistentCase{"items_within_a_larger_size",
                         [](DatSet& s) { s.keyword_infos[CONSTANT_TYPE] = {items_entry(5)}; }, true},
        InconsistentCase{"items_beyond_their_size",
                         [](DatSet& s) { s.keyword_infos[CONSTANT_TYPE] = {items_entry(-1)}; }, false},
        InconsistentCase{"string_value_3999",
                         [](DatSet& s) { s.records[TEXT_TYPE][0].values[0] = test::string_value(std::string(3999, 'x')); },
                         true},
        InconsistentCase{"string_value_4000",
                         [](DatSet& s) { s.records[TEXT_TYPE][0].values[0] = test::string_value(std::string(4000, 'x')); },
                         false},
        InconsistentCase{"keyword_text_4000",
                         [](DatSet& s) {
                             DatKeywordInfo info;
                             // With its NUL this text is 4001 bytes long. It is refused at the
                             // same length as the 4000-letter string value above.
                             info.first = std::string(4000, 'k');
                             s.keyword_infos[CONSTANT_TYPE] = {info};
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameData, NationListsAreCopiedOutOfTheImage) {
    DatSet set = test::minimal_valid_set();
    set.records[NATION_TYPE] = {test::schema_record(NATION_TYPE, "north"), test::schema_record(NATION_TYPE, "south")};
    // One list per Nation record, in the same order. The empty string in the middle must survive
    // as an entry, and the second Nation has none at all.
    set.nation_lists = {{"Alaric", "", "Berengar"}, {}};
    auto image = std::make_unique<Bytes>(test::build_dat(set));
    Bytes needle = {'A', 'l', 'a', 'r', 'i', 'c', 0};
    // Found before the load, while the image is intact, to be compared with the position kept in
    // the record.
    const auto offset = std::search(image->begin(), image->end(), needle.begin(), needle.end()) - image->begin();
    {
        OutputCapture capture;
        load_game_data_image(*image);
        ASSERT_EQ(capture.text(), "");
    }
    // Overwriting the bytes before freeing them means that a view still pointing into the image
    // would most likely show wrong text rather than pass by luck.
    std::fill(image->begin(), image->end(), 0xAA);
    image.reset();  // the load released its image; nothing may refer into it

    const GameRecord* north = game_record(slot_of(NATION_TYPE, 0));
    const GameRecord* south = game_record(slot_of(NATION_TYPE, 1));
    EXPECT_EQ(nation_strings(*north), (std::vector<std::string_view>{"Alaric", "", "Berengar"}));
    EXPECT_TRUE(nation_strings(*south).empty());
    int32_t words[2];
    // For a Nation the extra block begins with two 32-bit words, the position of its first string
    // in the image and the number of strings. The position is just a number by now; the texts come
    // from the copy.
    std::memcpy(words, north->extra.data(), 8);
    EXPECT_EQ(words[0], offset);  // where the first string stood in the image
    EXPECT_EQ(words[1], 3);
}

TEST_F(GameData, LoadOncePerReleaseAndReleaseLeavesNothing) {
    test::TempDir dir;
    release_game_data();  // without a load: nothing happens
    EXPECT_FALSE(game_data_loaded());

    {
        OutputCapture capture;
        load_game_data();  // no vhdata.dat anywhere: loaded, with nothing in it
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_TRUE(game_data_loaded());
    EXPECT_EQ(records_in_table(), 0);

    Bytes image = test::build_dat(test::example_set());
    test::write_file("vhdata.dat", image);
    {
        OutputCapture capture;
        load_game_data();  // already loaded: the file is not even looked at
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(records_in_table(), 0);

    // The first round releases a load that found no file, the second one a full load. Both must
    // leave the same empty state, from which the file is read again.
    for (int round = 0; round < 2; ++round) {
        release_game_data();
        EXPECT_FALSE(game_data_loaded());
        EXPECT_EQ(records_in_table(), 0);
        EXPECT_TRUE(game_data_store().empty());
        for (int t = 0; t < RECORD_TYPE_COUNT; ++t) EXPECT_EQ(keyword_infos(RECORD_TYPES[t]), nullptr);
        EXPECT_EQ(keyword_infos(SPYINFO_TYPE), nullptr);
        EXPECT_FALSE(terrain_slots().slot_to_terrain.valid());

        OutputCapture capture;
        load_game_data();
        // The loading line proves that the file was really read, since a load that is skipped
        // prints nothing.
        EXPECT_EQ(capture.text(), format_string("file 'vhdata.dat' size %d bytes\n", static_cast<int>(image.size())));
        EXPECT_NE(game_record(slot_of(TERRAIN_TYPE, 0)), nullptr);
    }
}

}  // namespace
}  // namespace vh
