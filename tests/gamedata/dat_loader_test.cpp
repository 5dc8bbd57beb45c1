// The game data parse: records, property values, keyword infos and Nation lists as the image
// gives them; the fatal errors at their boundaries; the incomplete parse of images that are
// short or inconsistent; and what check_game_data makes of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/messages.h"
#include "gamedata/dat.h"
#include "support/encoders/dat.h"
#include "support/test_support.h"

namespace vh {
namespace {

using test::Bytes;
using test::DatKeywordInfo;
using test::DatRecord;
using test::DatSet;

// What check_game_data makes of `image`: "ignored", "structure changed" or "valid", or
// "fatal: <text>", after anything it printed (it should print nothing).
std::string check(const Bytes& image) {
    // The capture must start before check_game_data runs. Printed text ends up in front of the
    // verdict, so a test that expects exactly "valid" fails on stray output as well as on a wrong
    // result.
    OutputCapture capture;
    try {
        switch (check_game_data(image).value_or_raise()) {
            case GameDataVerdict::ignored: return capture.take() + "ignored";
            case GameDataVerdict::structure_changed: return capture.take() + "structure changed";
            case GameDataVerdict::valid: return capture.take() + "valid";
        }
    } catch (const FatalError& e) {
        return capture.take() + "fatal: " + e.text();
    }
    // Reached only when the verdict matches none of the three cases. The text equals no expected
    // result, so the calling test fails.
    return "no verdict";
}

std::string check(const DatSet& set) { return check(test::build_dat(set)); }

// Parses without the terrain checks of check_game_data, so a set that check reports as fatal for
// its terrains can still be looked at here.
GameData parse(const DatSet& set) { return parse_game_data(test::build_dat(set)).value_or_raise(); }

size_t record_count(const GameData& data) {
    size_t n = 0;
    for (const RecordSection& section : data.sections) n += section.records.size();
    return n;
}

// Bytes of the string store a data set uses: both names of every record and its word lists.
int32_t store_use(const DatSet& set) {
    // Each record costs its two names and a NUL for each: "ruins" with an empty display name takes
    // 5 + 0 + 2 = 7 bytes.
    int32_t used = 0;
    for (const auto& records : set.records) {
        for (const DatRecord& r : records) {
            used += static_cast<int32_t>(r.name.size() + r.display.size() + 2);
            // A value's first byte is its kind and stays out of the store, so a list of two 16-bit
            // words, 5 bytes encoded, adds 4. Other kinds add nothing to this count.
            for (const Bytes& v : r.values)
                if (v[0] == static_cast<uint8_t>(ValueKind::WordList))
                    used += static_cast<int32_t>(v.size() - 1);
        }
    }
    return used;
}

TEST(GameData, ValidSetParsesWholeAndChecksSilently) {
    DatSet set = test::example_set();
    EXPECT_EQ(check(set), "valid");
    const GameData data = parse(set);
    EXPECT_TRUE(data.complete);
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        const auto& records = set.records[static_cast<size_t>(t)];
        const auto& parsed = data.sections[static_cast<size_t>(t)].records;
        ASSERT_EQ(parsed.size(), records.size()) << t;
        for (size_t r = 0; r < records.size(); ++r) {
            EXPECT_EQ(parsed[r].name, records[r].name);
            EXPECT_EQ(parsed[r].type_index, t);
            EXPECT_EQ(parsed[r].values.size(), static_cast<size_t>(RECORD_TYPES[t].keyword_count));
        }
    }
    // The size is exact: nothing but names and word lists may go into the store, and no NUL may be
    // left out.
    EXPECT_EQ(data.string_store.size(), static_cast<size_t>(store_use(set)));

    // A section has one keyword info for each property of its type, and 29 more sit outside the
    // sections, so the sections must add up to 227 - 29 = 198.
    size_t infos = 0;
    for (int t = 0; t < RECORD_TYPE_COUNT; ++t) {
        EXPECT_EQ(data.sections[static_cast<size_t>(t)].keyword_infos.size(),
                  static_cast<size_t>(RECORD_TYPES[t].keyword_count));
        infos += data.sections[static_cast<size_t>(t)].keyword_infos.size();
    }
    EXPECT_EQ(data.spyinfo_infos.size(), 29u);
    infos += data.spyinfo_infos.size();
    EXPECT_EQ(infos, 227u);
}

TEST(GameData, EmptyDisplayNameIsTheNameAndStillTakesItsByte) {
    const GameData data = parse(test::example_set());
    EXPECT_EQ(data.sections[UNIT_TYPE].records[0].display_name, "Settlers");
    // "ruins" has an empty display name: the store holds "ruins", NUL, then the empty string.
    const auto& terrains = data.sections[TERRAIN_TYPE].records;
    auto ruins = std::find_if(terrains.begin(), terrains.end(),
                              [](const GameRecord& r) { return r.name == "ruins"; });
    ASSERT_NE(ruins, terrains.end());
    // Comparing addresses rather than text shows that the name itself is reused. A view of the
    // stored empty string would begin 6 bytes later, after "ruins" and its NUL.
    EXPECT_EQ(ruins->display_name.data(), ruins->name.data());
    EXPECT_EQ(ruins->display_name.size(), ruins->name.size());
    EXPECT_EQ(std::memcmp(ruins->name.data(), "ruins\0\0", 7), 0);
}

// Values land in slots in file order: a Terrain's 14th value is "probability", its 15th "type".
TEST(GameData, TerrainValuesLandInTheirSlots) {
    const GameData data = parse(test::example_set());
    const GameRecord& grassland = data.sections[TERRAIN_TYPE].records[0];
    ASSERT_EQ(grassland.name, "grassland");
    // Properties are indexed from 0, so the 14th value is property 13. The numbers come back in
    // whole units.
    EXPECT_EQ(grassland.property(13).first_value(), 30.0);
    EXPECT_EQ(grassland.property(14).first_value(), 1.0);
    EXPECT_EQ(grassland.property(33).kind, 0);  // beyond the property count: empty
    // Slot 37 is also past the 33 values of a Terrain. Reading it gives 0, so a caller may ask for
    // such a slot without looking at values.size() first.
    EXPECT_EQ(grassland.property(37).first_value(), 0.0);
    EXPECT_EQ(grassland.values.size(), 33u);
}

// One encoded value and what must be readable from it. The first byte of value is the kind, which
// the test expects back unchanged. check gets the parsed data too, because texts, int arrays and
// word lists are looked up through it.
struct KindCase {
    const char* name;
    Bytes value;
    std::function<void(const PropertyValue&, const GameData&)> check;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// KindCase. Failures then show the case's name instead of a dump of bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PropertyKinds : public ::testing::TestWithParam<KindCase> {};

// A Text record holds the value under test and then a marker string: the marker is read
// intact only when the value consumed exactly its bytes.
TEST_P(PropertyKinds, ConsumeExactlyTheirBytes) {
    // The set is valid before the record is added, so another verdict comes from the value under
    // test. A Text record has exactly two properties, which the value and the marker fill.
    DatSet set = test::minimal_valid_set();
    DatRecord text = test::schema_record(TEXT_TYPE, "probe");
    text.values = {GetParam().value, test::string_value("after")};
    set.records[TEXT_TYPE].push_back(text);
    EXPECT_EQ(check(set), "valid");
    const GameData data = parse(set);
    ASSERT_EQ(data.sections[TEXT_TYPE].records.size(), 1u);
    const GameRecord& rec = data.sections[TEXT_TYPE].records[0];
    EXPECT_EQ(rec.property(0).kind, GetParam().value[0]);
    GetParam().check(rec.property(0), data);
    // Checked before the text is read: a value that took one byte too few or too many would make
    // the parser take a wrong byte for the marker's kind.
    ASSERT_EQ(rec.property(1).kind, 5);
    EXPECT_EQ(data.text(rec.property(1)), "after");
}

// For kinds that carry no value, these accessors must give their empty results, the number 0, no
// text and no ints, rather than fail on a kind they do not fit.
void no_value(const PropertyValue& v, const GameData& data) {
    EXPECT_EQ(v.first_value(), 0.0);
    EXPECT_TRUE(data.text(v).empty());
    EXPECT_TRUE(data.ints(v).empty());
}

// Copies the two bytes because a list can start at an odd position, after names of any length,
// where reading through a uint16_t pointer would be undefined. The caller must keep at + 2 within
// the store.
uint16_t store_word(const GameData& data, int32_t at) {
    uint16_t w;
    std::memcpy(&w, data.string_store.data() + at, 2);
    return w;
}

std::vector<int32_t> ints_of(const PropertyValue& v, const GameData& data) {
    std::span<const int32_t> ints = data.ints(v);
    return {ints.begin(), ints.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyKinds,
    ::testing::Values(
        KindCase{"kind0", test::bare_kind_value(0), no_value},
        KindCase{"empty", test::bare_kind_value(8), no_value},
        KindCase{"kind12", test::bare_kind_value(12), no_value},
        KindCase{"kind255", test::bare_kind_value(255), no_value},
        KindCase{"triple", test::triple_value(1500, -1, 9),
                 [](const PropertyValue& v, const GameData&) {
                     EXPECT_EQ(v.number(0), 1.5);
                     EXPECT_EQ(v.number(1), -0.001);
                     // EXPECT_EQ compares doubles exactly. This is what 9 * 0.001 gives, while 9 /
                     // 1000.0 gives the neighbouring 0.009, so the way thousandths are scaled is
                     // part of the expected result.
                     EXPECT_EQ(v.number(2), 0.009000000000000001);
                 }},
        KindCase{"integer", test::integer_value(-7),
                 [](const PropertyValue& v, const GameData&) { EXPECT_EQ(v.first_value(), -7.0); }},
        KindCase{"idcode", test::integer_value(2147483647, ValueKind::IdCode),
                 [](const PropertyValue& v, const GameData&) {
                     // Integer kinds are not scaled, and a double holds the largest signed 32-bit
                     // value exactly.
                     EXPECT_EQ(v.first_value(), 2147483647.0);
                 }},
        KindCase{"yesno", test::integer_value(1, ValueKind::YesNo),
                 [](const PropertyValue& v, const GameData&) { EXPECT_EQ(v.first_value(), 1.0); }},
        KindCase{"fixed", test::fixed_value(2500),
                 [](const PropertyValue& v, const GameData&) { EXPECT_EQ(v.first_value(), 2.5); }},
        KindCase{"string", test::string_value("hello"),
                 [](const PropertyValue& v, const GameData& d) { EXPECT_EQ(d.text(v), "hello"); }},
        KindCase{"bytetriple", test::byte_triple_value(1, 2, 250),
                 [](const PropertyValue& v, const GameData&) {
                     EXPECT_EQ(v.bytes(), (std::array<uint8_t, 3>{1, 2, 250}));
                 }},
        KindCase{"wordpair", test::word_pair_value(-2, 7),
                 [](const PropertyValue& v, const GameData&) {
                     EXPECT_EQ(v.words(), (std::array<int16_t, 2>{-2, 7}));
                 }},
        KindCase{"wordlist", test::word_list_value({3, 4}),
                 [](const PropertyValue& v, const GameData& d) {
                     EXPECT_EQ(store_word(d, v.list_position()), 3);
                     // The last word of the list has its top bit set: 4 | 0x8000 = 0x8004, while
                     // the 3 before it is stored unchanged. The words stand 2 bytes apart.
                     EXPECT_EQ(store_word(d, v.list_position() + 2), 0x8004);
                 }},
        KindCase{
            "intarray_empty", test::int_array_value({}),
            [](const PropertyValue& v, const GameData& d) { EXPECT_TRUE(ints_of(v, d).empty()); }},
        KindCase{"intarray", test::int_array_value({7, -1}),
                 [](const PropertyValue& v, const GameData& d) {
                     EXPECT_EQ(ints_of(v, d), (std::vector<int32_t>{7, -1}));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameData, KeywordInfoEntriesKeepTheirTextsBytesAndItems) {
    DatSet set = test::example_set();
    DatKeywordInfo no_items_given;  // has-items 1, m 0, size 0
    no_items_given.first = "maxturns";
    no_items_given.has_items = true;
    set.keyword_infos[CONSTANT_TYPE] = {no_items_given};
    const GameData data = parse(set);
    ASSERT_TRUE(data.complete);

    const KeywordInfo& plain = data.sections[UNIT_TYPE].keyword_infos.at(0);
    EXPECT_EQ(plain.first_text, "turns");
    EXPECT_EQ(plain.second_text, "");
    EXPECT_EQ(plain.info_bytes, (std::array<uint8_t, 3>{0, 1, 2}));
    // An entry without items has no value here, while one whose flag is set but whose list is
    // empty has a value of one zero byte, as checked next. Callers can tell the two apart.
    EXPECT_FALSE(plain.items.has_value());

    const KeywordInfo& empty_items = data.sections[CONSTANT_TYPE].keyword_infos.at(0);
    ASSERT_TRUE(empty_items.items.has_value());
    EXPECT_EQ(*empty_items.items, Bytes{0});

    // Items back to back, then the extra zero byte: an empty string after them.
    const KeywordInfo& with_items = data.sections[TERRAIN_TYPE].keyword_infos.at(14);
    EXPECT_EQ(with_items.second_text, "terrain class");
    Bytes expected = test::keyword_items({{"land", 1}, {"water", 2}});
    // The zero byte follows the items even when there are some, so the buffer is one byte longer
    // than their encoding; an empty list gives 0 + 1 = 1 byte.
    expected.push_back(0);
    ASSERT_TRUE(with_items.items.has_value());
    EXPECT_EQ(*with_items.items, expected);
}

TEST(GameData, NoRecordsAtAllStillParsesAllKeywordInfos) {
    // This uses parse and not check, because check_game_data ends in a fatal error when the
    // required overlay terrains are absent, even if the structure is whole.
    const GameData data = parse(DatSet{});
    EXPECT_TRUE(data.complete);
    EXPECT_EQ(record_count(data), 0u);
    EXPECT_EQ(data.spyinfo_infos.size(), 29u);
    EXPECT_TRUE(data.string_store.empty());
}

TEST(GameData, NegativeRecordCountMeansNoRecords) {
    DatSet set = test::minimal_valid_set();
    // Overrides the count written to the image. The parser must read no Unit record for it and go
    // straight on, which the Terrain records show by still being found.
    set.record_count[UNIT_TYPE] = -1;
    EXPECT_EQ(check(set), "valid");
    const GameData data = parse(set);
    EXPECT_TRUE(data.sections[UNIT_TYPE].records.empty());
    EXPECT_FALSE(data.sections[TERRAIN_TYPE].records.empty());
}

// The type a record names decides its property count, not its section.
TEST(GameData, RecordTakesTheTypeItNames) {
    DatSet set = test::minimal_valid_set();
    // The record stands in the Building section but names Text, so 2 values are read for it. It
    // stays in the section where it was found, so code that goes by section must still look at
    // type_index.
    set.records[BUILDING_TYPE].push_back(test::schema_record(TEXT_TYPE, "note"));
    EXPECT_EQ(check(set), "valid");
    const GameData data = parse(set);
    ASSERT_EQ(data.sections[BUILDING_TYPE].records.size(), 1u);
    const GameRecord& rec = data.sections[BUILDING_TYPE].records[0];
    EXPECT_EQ(rec.type_index, TEXT_TYPE);
    EXPECT_EQ(rec.values.size(), 2u);
}

struct DivodCase {
    const char* name;
    uint8_t section;
    uint8_t record_type;
    int16_t property_count;
};

void PrintTo(const DivodCase& c, std::ostream* os) { *os << c.name; }

class Divod : public ::testing::TestWithParam<DivodCase> {};

// The count is checked before any value is read: the image ends right after it.
TEST_P(Divod, WrongPropertyCountIsFatal) {
    DatSet set;
    DatRecord r = test::schema_record(GetParam().record_type, "odd");
    r.property_count = GetParam().property_count;
    r.values.clear();
    set.records[GetParam().section].push_back(r);
    Bytes image = test::build_dat(set);
    // Cut the image right after the record's property count.
    const Bytes needle = {'o', 'd', 'd', 0, 0};
    auto it = std::search(image.begin(), image.end(), needle.begin(), needle.end());
    ASSERT_NE(it, image.end());
    // Keeps the two names with their NULs, two more bytes and then the 16-bit property count.
    image.resize(static_cast<size_t>(it - image.begin()) + needle.size() + 2 + 2);
    // If a value were read before the count was checked, the parser would meet the end of the
    // image first and the result would be "structure changed".
    EXPECT_EQ(check(image), "fatal: you forgot to run divod.exe");
}

// 37 and 39 lie on either side of Unit's 38. In the last two cases the count fits the section's
// type but not the type the record names: 38 for a Text record, which has 2, and 2 for a Unit
// record.
INSTANTIATE_TEST_SUITE_P(
    Counts, Divod,
    ::testing::Values(DivodCase{"unit37", UNIT_TYPE, UNIT_TYPE, 37},
                      DivodCase{"unit39", UNIT_TYPE, UNIT_TYPE, 39},
                      DivodCase{"constant0", CONSTANT_TYPE, CONSTANT_TYPE, 0},
                      DivodCase{"text_in_unit_section", UNIT_TYPE, TEXT_TYPE, 38},
                      DivodCase{"unit_in_text_section", TEXT_TYPE, UNIT_TYPE, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Names and word lists may use 99999 of the 100000 store bytes; the append that reaches
// 100000 ends the run, whether it is a string or a word list.
TEST(GameData, StringStoreHolds99999Bytes) {
    // Totals of 99998, 99999 and 100000 bytes are tried with both kinds of last append; the first
    // two fit and the third is fatal.
    for (bool last_is_word_list : {false, true}) {
        for (int32_t total : {STRING_STORE_SIZE - 2, STRING_STORE_SIZE - 1, STRING_STORE_SIZE}) {
            SCOPED_TRACE(std::to_string(total) + (last_is_word_list ? " word list" : " string"));
            DatSet set = test::minimal_valid_set();
            // What the padding record must add, its own NULs and word list included, to bring the
            // set to exactly total bytes.
            int32_t left = total - store_use(set);
            DatRecord pad;
            if (last_is_word_list) {
                pad = test::schema_record(TEXT_TYPE, "");
                pad.values[0] = test::word_list_value({1});  // 2 bytes, the last append
                // The 4 bytes are the NULs of both names and the one-word list. For a total of
                // 100000 the names leave the store at 99998, and the list takes it to the limit.
                pad.name = std::string(static_cast<size_t>(left - 4), 'n');
                set.records[TEXT_TYPE].push_back(pad);
            } else {
                pad = test::schema_record(CONSTANT_TYPE, "");
                // For a total of 100000 the name and its NUL reach 99999, which still fits, so it
                // is the single NUL of the empty display name that ends the run.
                pad.name =
                    std::string(static_cast<size_t>(left - 2), 'n');  // then the empty display
                set.records[CONSTANT_TYPE].push_back(pad);
            }
            ASSERT_EQ(store_use(set), total);
            EXPECT_EQ(check(set),
                      total < STRING_STORE_SIZE ? "valid" : "fatal: vhdatatemp was too small");
            if (total < STRING_STORE_SIZE) {
                EXPECT_EQ(parse(set).string_store.size(), static_cast<size_t>(total));
            }
        }
    }
}

TEST(GameData, ImageCutShortAnywhereIsIncomplete) {
    Bytes image = test::build_dat(test::example_set());
    for (size_t length = 0; length < image.size(); ++length) {
        Bytes prefix(image.begin(), image.begin() + static_cast<ptrdiff_t>(length));
        // Fewer than 3 bytes cannot hold the letters DAT, so such an image is ignored. From 3 on
        // it counts as game data with a broken structure, and no cut may end in a fatal error.
        ASSERT_EQ(check(prefix), length < 3 ? "ignored" : "structure changed") << length;
        // complete is false for the ignored lengths as well, so the flag alone does not tell a
        // foreign image from a damaged one.
        ASSERT_FALSE(parse_game_data(prefix).value_or_raise().complete) << length;
    }
    image.insert(image.end(), {1, 2, 3});  // nothing after the last Nation list is read
    EXPECT_EQ(check(image), "valid");
}

TEST(GameData, RecordsBeforeAFailureAreKept) {
    Bytes image = test::build_dat(test::example_set());
    Bytes needle = {'g', 'r', 'a', 's', 's'};
    // Cuts just before the first "grass", the start of the first Terrain record's name. Nothing
    // earlier in the example set may contain these letters, or the cut would fall elsewhere.
    image.resize(static_cast<size_t>(
        std::search(image.begin(), image.end(), needle.begin(), needle.end()) - image.begin()));
    const GameData data = parse_game_data(image).value_or_raise();
    EXPECT_FALSE(data.complete);
    EXPECT_EQ(data.sections[UNIT_TYPE].records.size(),
              test::example_set().records[UNIT_TYPE].size());
    EXPECT_FALSE(data.sections[NATION_TYPE].records.empty());
    // The record the image ended in is there, without a name or values.
    ASSERT_EQ(data.sections[TERRAIN_TYPE].records.size(), 1u);
    // The record is already in its section when reading its name fails, so the last record of an
    // incomplete parse may be only partly filled.
    const GameRecord& cut = data.sections[TERRAIN_TYPE].records[0];
    EXPECT_EQ(cut.name, "");
    EXPECT_TRUE(cut.values.empty());
    EXPECT_TRUE(data.sections[WORK_TYPE].records.empty());
}

TEST(GameData, ImageNotBeginningWithDatIsIgnored) {
    for (Bytes image : {Bytes{}, Bytes{'D', 'A'}, Bytes{'P', 'A', 'C', 'K', 0, 0}})
        EXPECT_EQ(check(image), "ignored");
    Bytes image = test::build_dat(test::example_set());
    image[2] = 'X';
    EXPECT_EQ(check(image), "ignored");
}

// make changes the example set in one respect. parses is true for the neighbour that is still
// accepted, such as a string of 3999 characters next to one of 4000.
struct InconsistentCase {
    const char* name;
    std::function<void(DatSet&)> make;
    bool parses;
};

void PrintTo(const InconsistentCase& c, std::ostream* os) { *os << c.name; }

class Inconsistent : public ::testing::TestWithParam<InconsistentCase> {};

TEST_P(Inconsistent, LeaveTheParseIncomplete) {
    DatSet set = test::example_set();
    GetParam().make(set);
    EXPECT_EQ(check(set), GetParam().parses ? "valid" : "structure changed");
}

// Makes an entry with two items whose stated size is size_change away from their encoded length: 0
// fits exactly, 5 leaves room to spare and -1 ends one byte inside the last item.
DatKeywordInfo items_entry(int16_t size_change) {
    DatKeywordInfo info;
    info.first = "maxturns";
    info.has_items = true;
    info.items = test::keyword_items({{"few", 1}, {"many", 2}});
    info.item_count = 2;
    info.items_size = static_cast<int16_t>(static_cast<int>(info.items.size()) + size_change);
    return info;
}

// Where there is a limit, the cases stand on both sides of it. A negative record count means no
// records, but a negative Nation list count breaks the parse.
INSTANTIATE_TEST_SUITE_P(
    Images, Inconsistent,
    ::testing::Values(
        InconsistentCase{"records_2000",
                         [](DatSet& s) {
                             // Each record has two empty names, so 2000 of them use 2 * 2000 =
                             // 4000 store bytes. That is far below the store's limit, which leaves
                             // the record count as the thing tested.
                             s.records[CONSTANT_TYPE].assign(
                                 2000, test::schema_record(CONSTANT_TYPE, ""));
                         },
                         true},
        InconsistentCase{"records_2001",
                         [](DatSet& s) {
                             s.records[CONSTANT_TYPE].assign(
                                 2000, test::schema_record(CONSTANT_TYPE, ""));
                             s.record_count[CONSTANT_TYPE] = 2001;
                         },
                         false},
        InconsistentCase{"type_index_11",
                         [](DatSet& s) { s.records[CONSTANT_TYPE][0].type_index = 11; }, false},
        InconsistentCase{"type_index_255",
                         [](DatSet& s) { s.records[UNIT_TYPE][0].type_index = 255; }, false},
        InconsistentCase{"nation_list_count_negative", [](DatSet& s) { s.nation_list_count = -1; },
                         false},
        InconsistentCase{"items_size_negative",
                         [](DatSet& s) {
                             DatKeywordInfo info = items_entry(0);
                             info.items_size = -1;
                             s.keyword_infos[CONSTANT_TYPE] = {info};
                         },
                         false},
        InconsistentCase{"items_fill_their_size",
                         [](DatSet& s) { s.keyword_infos[CONSTANT_TYPE] = {items_entry(0)}; },
                         true},
        InconsistentCase{"items_within_a_larger_size",
                         [](DatSet& s) { s.keyword_infos[CONSTANT_TYPE] = {items_entry(5)}; },
                         true},
        InconsistentCase{"items_beyond_their_size",
                         [](DatSet& s) { s.keyword_infos[CONSTANT_TYPE] = {items_entry(-1)}; },
                         false},
        InconsistentCase{"string_value_3999",
                         [](DatSet& s) {
                             // 3999 characters and the NUL make 4000 bytes; one character more and
                             // the parse is incomplete.
                             s.records[TEXT_TYPE][0].values[0] =
                                 test::string_value(std::string(3999, 'x'));
                         },
                         true},
        InconsistentCase{"string_value_4000",
                         [](DatSet& s) {
                             s.records[TEXT_TYPE][0].values[0] =
                                 test::string_value(std::string(4000, 'x'));
                         },
                         false},
        InconsistentCase{"keyword_text_4000",
                         [](DatSet& s) {
                             DatKeywordInfo info;
                             info.first = std::string(4000, 'k');
                             s.keyword_infos[CONSTANT_TYPE] = {info};
                         },
                         false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GameData, NationListsAreCopiedOutOfTheImage) {
    DatSet set = test::minimal_valid_set();
    set.records[NATION_TYPE] = {test::schema_record(NATION_TYPE, "north"),
                                test::schema_record(NATION_TYPE, "south")};
    // The empty string in the middle must not end the list, and a list without strings must still
    // be counted.
    set.nation_lists = {{"Alaric", "", "Berengar"}, {}};
    auto image = std::make_unique<Bytes>(test::build_dat(set));
    Bytes needle = {'A', 'l', 'a', 'r', 'i', 'c', 0};
    const auto offset =
        std::search(image->begin(), image->end(), needle.begin(), needle.end()) - image->begin();
    const GameData data = parse_game_data(*image).value_or_raise();
    ASSERT_TRUE(data.complete);
    // Overwriting before freeing makes a leftover reference show up as wrong text, even where
    // freed memory would still hold the old bytes.
    std::fill(image->begin(), image->end(), 0xAA);
    image.reset();  // nothing may refer into the image

    ASSERT_EQ(data.nation_lists.size(), 2u);
    EXPECT_EQ(data.nation_lists[0].strings, (std::vector<std::string>{"Alaric", "", "Berengar"}));
    // The offset runs from the start of the image to the list's first string, not to anything
    // written before that string.
    EXPECT_EQ(data.nation_lists[0].image_offset, offset);
    EXPECT_TRUE(data.nation_lists[1].strings.empty());
}

}  // namespace
}  // namespace vh
