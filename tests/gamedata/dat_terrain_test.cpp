// The terrain layout: how land and water shares fall on the slots, the overlay and extra
// numbers, the list of numbered terrains, and each fatal error at its boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "gamedata/dat.h"
#include "support/encoders/dat.h"

namespace vh {
namespace {

using test::Bytes;
using test::DatRecord;
using test::DatSet;

// Added to the record number in terrain_to_record, so record 2 is stored as 10002. A real entry is
// at least 10000 and cannot be taken for the initial values 0 and -1.
constexpr int TERRAIN_BASE = 10000;

// Terrains given as (probability, type) in thousandths, named t0, t1, ... in record order.
using Terrains = std::vector<std::pair<int32_t, int32_t>>;

// The names follow the index, so t2 is record 2 as long as these records come first in the set.
// Thousandths allow fractions: a type of 1900 is 1.9.
std::vector<DatRecord> terrain_records(const Terrains& terrains) {
    std::vector<DatRecord> out;
    for (size_t i = 0; i < terrains.size(); ++i)
        out.push_back(
            test::terrain_milli("t" + std::to_string(i), terrains[i].first, terrains[i].second));
    return out;
}

// The overlays go after the given records, which keep their record numbers. With two given, the
// overlays are records 2 to 6.
std::vector<DatRecord> with_required(std::vector<DatRecord> records) {
    for (DatRecord& r : test::required_overlays()) records.push_back(r);
    return records;
}

std::vector<DatRecord> many(int count, int32_t type, const std::string& prefix) {
    std::vector<DatRecord> out;
    for (int i = 0; i < count; ++i)
        out.push_back(test::terrain(prefix + std::to_string(i), 1, type));
    return out;
}

// A layout of `terrains` (the only records of the set), and what the tests look at in it.
class Layouts : public ::testing::Test {
protected:
    // Must run before the lookups below. An ASSERT that fails in here returns from lay_out only;
    // the test itself goes on with the failure recorded.
    void lay_out(const std::vector<DatRecord>& terrains) {
        DatSet set;
        set.records[TERRAIN_TYPE] = terrains;
        data_ = parse_game_data(test::build_dat(set)).value_or_raise();
        ASSERT_TRUE(data_.complete);
        layout_ = lay_out_terrains(data_).value_or_raise();
    }

    // The lookups use at(), so an index outside a table throws instead of reading stray memory. A
    // result of -1 means that there is no terrain, slot, number or record.
    int16_t slot(int s) const { return layout_.slot_to_terrain.at(static_cast<size_t>(s)); }
    int16_t highest(int t) const { return layout_.terrain_to_slot.at(static_cast<size_t>(t)); }
    int16_t number(int record) const {
        return layout_.record_to_terrain.at(static_cast<size_t>(record));
    }
    int16_t record_of(int t) const { return layout_.terrain_to_record.at(static_cast<size_t>(t)); }

    // One line per terrain of the given classes, in the layout's order: its class, number,
    // record, display name, share and the slots it was given.
    std::string terrains(std::initializer_list<TerrainClass> classes) const {
        // Indexed by the value of TerrainClass, so the order must match the enum, and a new class
        // needs a name here.
        static const char* const NAMES[] = {"land", "water", "overlay", "extra"};
        std::string out;
        for (const LaidOutTerrain& t : layout_.terrains) {
            if (std::find(classes.begin(), classes.end(), t.terrain_class) == classes.end())
                continue;
            // The slots shown are those handed out to the terrain, even if a later one wrote over
            // some of them.
            out += format_string("%s %d: record %d '%.*s' share %d slots %d..%d\n",
                                 NAMES[static_cast<int>(t.terrain_class)], t.number, t.record,
                                 static_cast<int>(t.display_name.size()), t.display_name.data(),
                                 t.share, t.first_slot, t.last_slot);
        }
        return out;
    }

    GameData data_;
    TerrainLayout layout_{};
};

// Both ends are included. A terrain of -1 means that the slots belong to none.
struct Range {
    int first;
    int last;
    int terrain;
};

struct ShareCase {
    const char* name;
    Terrains terrains;  // followed by the five required overlays
    // What the table holds at the end. The ranges leave out slots 512 to 516, where the fixed
    // overlays are written: a share of 707 slots from 0 is checked as 0..511 and 517..706.
    std::vector<Range> slots;
    // This can lie beyond the slots a terrain still owns. In zero_probability_gets_one_slot, land
    // 2 was handed 2..257, so 257 stays its highest slot although water took 256 and 257.
    std::vector<std::pair<int, int>> highest_slots;  // terrain number -> its highest slot
    // -1 marks a record that gets no number, because its type is in no class or because no slot
    // was left for it.
    std::vector<std::pair<int, int>> numbers;        // record number -> terrain number
    std::string land_and_water;                      // as Layouts::terrains shows them
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

// Layouts is already a googletest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Shares : public Layouts, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(Shares, FallOnTheSlots) {
    const ShareCase& c = GetParam();
    lay_out(with_required(terrain_records(c.terrains)));
    EXPECT_EQ(terrains({TerrainClass::land, TerrainClass::water}), c.land_and_water);
    for (const Range& r : c.slots)
        for (int s = r.first; s <= r.last; ++s) ASSERT_EQ(slot(s), r.terrain) << "slot " << s;
    for (auto [t, s] : c.highest_slots) EXPECT_EQ(highest(t), s) << "terrain " << t;
    for (auto [rec, t] : c.numbers) {
        EXPECT_EQ(number(rec), t) << "record " << rec;
        // A record without a number has no entry in the other direction, and -1 would be out of
        // range for at().
        if (t >= 0) {
            EXPECT_EQ(record_of(t), TERRAIN_BASE + rec) << "terrain " << t;
        }
    }
}

constexpr int32_t P = 1000;  // one whole unit in thousandths

// A land's share is its probability * 256 / the total of all land, cut toward zero and raised to
// at least 1. For 30 and 10 that is 30 * 256 / 40 = 192 and 10 * 256 / 40 = 64. Water has its own
// total and starts at slot 256. With a total of -10, a probability of 10 gives -256 and so 1,
// while -20 gives 512. With 14464 as the total, 40000 * 256 / 14464 is cut to 707. The last land
// of a run takes any slots left up to 255, but its share is shown as computed.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shares,
    ::testing::Values(
        ShareCase{"thirty_and_ten",
                  {{30 * P, 1 * P}, {10 * P, 1 * P}, {10 * P, 2 * P}},
                  {{0, 191, 0}, {192, 255, 1}, {256, 511, 2}},
                  {{0, 191}, {1, 255}, {2, 511}},
                  {{0, 0}, {1, 1}, {2, 2}},
                  "land 0: record 0 't0' share 192 slots 0..191\n"
                  "land 1: record 1 't1' share 64 slots 192..255\n"
                  "water 2: record 2 't2' share 256 slots 256..511\n"},
        // The last of an unbroken run of land takes what the truncated shares left.
        ShareCase{"three_equal_land",
                  {{1 * P, 1 * P}, {1 * P, 1 * P}, {1 * P, 1 * P}, {1 * P, 2 * P}},
                  {{0, 84, 0}, {85, 169, 1}, {170, 255, 2}, {256, 511, 3}},
                  {{0, 84}, {1, 169}, {2, 255}},
                  {{3, 3}},
                  "land 0: record 0 't0' share 85 slots 0..84\n"
                  "land 1: record 1 't1' share 85 slots 85..169\n"
                  "land 2: record 2 't2' share 85 slots 170..255\n"
                  "water 3: record 3 't3' share 256 slots 256..511\n"},
        // Shares of 0 become 1; a whole share runs into the water range, which water writes over.
        ShareCase{"zero_probability_gets_one_slot",
                  {{0, 1 * P}, {0, 1 * P}, {10 * P, 1 * P}, {10 * P, 2 * P}},
                  {{0, 0, 0}, {1, 1, 1}, {2, 255, 2}, {256, 511, 3}},
                  {{0, 0}, {1, 1}, {2, 257}, {3, 511}},
                  {},
                  "land 0: record 0 't0' share 1 slots 0..0\n"
                  "land 1: record 1 't1' share 1 slots 1..1\n"
                  "land 2: record 2 't2' share 256 slots 2..257\n"
                  "water 3: record 3 't3' share 256 slots 256..511\n"},
        ShareCase{"share_truncated_to_zero",
                  {{1 * P, 1 * P}, {1000 * P, 1 * P}},
                  {{0, 0, 0}, {1, 255, 1}, {256, 511, -1}},
                  {{0, 0}, {1, 255}},
                  {},
                  "land 0: record 0 't0' share 1 slots 0..0\n"
                  "land 1: record 1 't1' share 255 slots 1..255\n"},
        // The run ends at the water record: the first land takes all, the second gets nothing.
        ShareCase{"land_water_land",
                  {{10 * P, 1 * P}, {10 * P, 2 * P}, {10 * P, 1 * P}},
                  {{0, 255, 0}, {256, 511, 1}},
                  {{0, 255}, {1, 511}},
                  {{0, 0}, {1, 1}, {2, -1}},
                  "land 0: record 0 't0' share 128 slots 0..255\n"
                  "water 1: record 1 't1' share 256 slots 256..511\n"},
        ShareCase{"slots_given_out_before_the_last_land",
                  {{10 * P, 1 * P}, {0, 1 * P}, {10 * P, 2 * P}},
                  {{0, 255, 0}, {256, 511, 1}},
                  {},
                  {{0, 0}, {1, -1}, {2, 1}},
                  "land 0: record 0 't0' share 256 slots 0..255\n"
                  "water 1: record 2 't2' share 256 slots 256..511\n"},
        ShareCase{"types_truncate_toward_zero",
                  {{10 * P, 1900}, {10 * P, -500}, {10 * P, 2 * P}},
                  {{0, 255, 0}, {256, 511, 1}},
                  {},
                  {{0, 0}, {1, -1}, {2, 1}},
                  "land 0: record 0 't0' share 256 slots 0..255\n"
                  "water 1: record 2 't2' share 256 slots 256..511\n"},
        // A total of 0 divides nothing: every share is 1.
        ShareCase{"total_zero",
                  {{0, 1 * P}, {0, 1 * P}},
                  {{0, 0, 0}, {1, 255, 1}, {256, 511, -1}},
                  {{0, 0}, {1, 255}},
                  {},
                  "land 0: record 0 't0' share 1 slots 0..0\n"
                  "land 1: record 1 't1' share 1 slots 1..255\n"},
        ShareCase{"no_land",
                  {{5 * P, 2 * P}},
                  {{0, 255, -1}, {256, 511, 0}},
                  {{0, 511}},
                  {{0, 0}},
                  "water 0: record 0 't0' share 256 slots 256..511\n"},
        // The total is a 16-bit value: 80000 counts as 14464.
        ShareCase{"total_wraps_to_16_bits",
                  {{40000 * P, 1 * P}, {40000 * P, 1 * P}},
                  {{0, 511, 0}, {517, 706, 0}, {707, 1023, -1}},
                  {{0, 706}},
                  {{0, 0}, {1, -1}},
                  "land 0: record 0 't0' share 707 slots 0..706\n"},
        // A share past the 1024 slots is cut at the end of the table.
        ShareCase{"share_beyond_the_table",
                  {{127 * P, 1 * P}, {-126 * P, 1 * P}},
                  {{0, 511, 0}, {517, 1023, 0}},
                  {{0, 1023}},
                  {{1, -1}},
                  "land 0: record 0 't0' share 32512 slots 0..1023\n"},
        ShareCase{"negative_total",
                  {{10 * P, 1 * P}, {-20 * P, 1 * P}},
                  {{0, 0, 0}, {1, 511, 1}},
                  {{0, 0}, {1, 512}},
                  {},
                  "land 0: record 0 't0' share 1 slots 0..0\n"
                  "land 1: record 1 't1' share 512 slots 1..512\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layouts, TablesStartWithTheirInitialValues) {
    lay_out(with_required(terrain_records({{10 * P, 1 * P}, {10 * P, 2 * P}})));
    EXPECT_EQ(record_of(0), 10000);
    EXPECT_EQ(record_of(1), 10001);
    // Numbers are split by class: land and water have 0..15, extras 16..47 and overlays 48..71,
    // which matches their limits of 16, 32 and 24. Unused ones hold -1.
    for (int t = 2; t < 48; ++t) EXPECT_EQ(record_of(t), -1) << t;
    for (int t = 53; t < 72; ++t) EXPECT_EQ(record_of(t), -1) << t;
    // From 72 on the table starts as 0 and not -1, so a check for an unused entry has to allow for
    // both.
    for (int t = 72; t < 256; ++t) EXPECT_EQ(record_of(t), 0) << t;
    for (int r = 7; r < 72; ++r) EXPECT_EQ(number(r), -1) << r;
    // In this table 0 is also the number of the first terrain, so for records from 72 on it does
    // not by itself show that a number was given.
    for (int r = 72; r < 256; ++r) EXPECT_EQ(number(r), 0) << r;
    // The required overlays, in record order:
    // HILL 512, MOUNTAIN 513, RIVER 514, TOWN 515, TOWN2 516.
    for (int i = 0; i < 5; ++i) {
        // The number comes from the record order and the slot from the type. The two run in step
        // here because the required overlays stand in the order of their slots.
        EXPECT_EQ(number(2 + i), 48 + i);
        EXPECT_EQ(record_of(48 + i), 10002 + i);
        EXPECT_EQ(slot(512 + i), 48 + i);
        EXPECT_EQ(highest(48 + i), 512 + i);
    }
    for (int s = 517; s < 1024; ++s) EXPECT_EQ(slot(s), -1) << s;
    for (int t = 2; t < 48; ++t) EXPECT_EQ(highest(t), -1) << t;
}

TEST_F(Layouts, OverlaysOfOtherTypesGetNumbersButNoSlot) {
    std::vector<DatRecord> records =
        terrain_records({{0, 10 * P}, {0, 14 * P}, {0, 19 * P}, {0, 22 * P}});
    // Records 0 to 3 are overlays of types 10, 14, 19 and 22, which have no fixed slot. The
    // required ones become records 4 to 8, and the second mountain is record 9, numbered 48 + 9 =
    // 57.
    records = with_required(records);
    records.push_back(test::terrain("second mountain", 0, 12));
    lay_out(records);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(number(r), 48 + r);
        EXPECT_EQ(highest(48 + r), -1);
    }
    // Both mountains have numbers; the fixed slot 513 belongs to the later one.
    EXPECT_EQ(number(5), 53);
    EXPECT_EQ(number(9), 57);
    EXPECT_EQ(slot(513), 57);
    EXPECT_EQ(highest(57), 513);
    // The listing shows 513..513 for the first mountain too, although the table now gives that
    // slot to number 57. What a slot holds must be read from slot_to_terrain.
    EXPECT_EQ(terrains({TerrainClass::overlay}),
              "overlay 48: record 0 't0' share 0 slots -1..-1\n"
              "overlay 49: record 1 't1' share 0 slots -1..-1\n"
              "overlay 50: record 2 't2' share 0 slots -1..-1\n"
              "overlay 51: record 3 't3' share 0 slots -1..-1\n"
              "overlay 52: record 4 'hill' share 0 slots 512..512\n"
              "overlay 53: record 5 'mountain' share 0 slots 513..513\n"
              "overlay 54: record 6 'river' share 0 slots 514..514\n"
              "overlay 55: record 7 'town' share 0 slots 515..515\n"
              "overlay 56: record 8 'town2' share 0 slots 516..516\n"
              "overlay 57: record 9 'second mountain' share 0 slots 513..513\n");
}

// Numbers go to land and water first, then overlays, then extras, whatever the record order.
TEST_F(Layouts, ExtrasGetNumbersButNoSlotsAfterTheOverlays) {
    // One extra stands before the land and one after it, so numbers given in plain record order
    // would differ from those expected.
    std::vector<DatRecord> records = terrain_records({{0, 3 * P}, {10 * P, 1 * P}, {0, 4 * P}});
    records[2].display = "Bog";
    lay_out(with_required(records));
    // Extras are listed last although their numbers start at 16, below the overlays' 48: the
    // listing follows the order in which numbers are given out, not their size.
    EXPECT_EQ(terrains({TerrainClass::land, TerrainClass::water, TerrainClass::overlay,
                        TerrainClass::extra}),
              "land 0: record 1 't1' share 256 slots 0..255\n"
              "overlay 48: record 3 'hill' share 0 slots 512..512\n"
              "overlay 49: record 4 'mountain' share 0 slots 513..513\n"
              "overlay 50: record 5 'river' share 0 slots 514..514\n"
              "overlay 51: record 6 'town' share 0 slots 515..515\n"
              "overlay 52: record 7 'town2' share 0 slots 516..516\n"
              "extra 16: record 0 't0' share 0 slots -1..-1\n"
              "extra 17: record 2 'Bog' share 0 slots -1..-1\n");
    EXPECT_EQ(number(0), 16);
    EXPECT_EQ(number(2), 17);
    EXPECT_EQ(record_of(16), 10000);
    EXPECT_EQ(highest(16), -1);
}

// What check_game_data makes of a data set of these terrains: "valid", or the fatal message.
std::string check_terrains(const std::vector<DatRecord>& terrains) {
    DatSet set;
    set.records[TERRAIN_TYPE] = terrains;
    OutputCapture capture;
    try {
        const GameDataVerdict verdict = check_game_data(test::build_dat(set)).value_or_raise();
        // The other two verdicts are not told apart, since either would mean that the set itself
        // was built wrongly for a limit test.
        return capture.take() + (verdict == GameDataVerdict::valid ? "valid" : "not valid");
    } catch (const FatalError& e) {
        return capture.take() + "fatal: " + e.text();
    }
}

// terrains is a function, so the records are built when the case runs. output is the whole text
// that check_terrains must give.
struct LimitCase {
    const char* name;
    std::function<std::vector<DatRecord>()> terrains;
    std::string output;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndTheRunAtTheirBoundary) {
    // The messages carry the count and then the limit, so the exact count is compared too. For
    // records the count is the record number plus 1: record 256 gives 257>256.
    EXPECT_EQ(check_terrains(GetParam().terrains()), GetParam().output);
}

const std::string NOT_FOUND = "fatal: HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found";

// Leaves out the overlay whose value 14, the type, has the same encoded bytes as the wanted one;
// type 11 is looked for as 11000 thousandths. If none matched, all five would stay and the case
// would see "valid".
std::vector<DatRecord> without_type(int type) {
    std::vector<DatRecord> out = terrain_records({{10 * P, 1 * P}});
    for (const DatRecord& r : test::required_overlays())
        if (r.values[14] != test::triple_value(type * P)) out.push_back(r);
    return out;
}

// The records of b are numbered on from the end of a, which the cases around record 256 depend on.
std::vector<DatRecord> concat(std::vector<DatRecord> a, const std::vector<DatRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The required overlays count toward the limits: 19 + 5 = 24 overlays pass and 20 + 5 = 25 do not.
// Records of type 0 get no number. After 251 of them the overlays are records 251 to 255, which is
// allowed; after 252 the last overlay is record 256. An extra placed after 251 + 5 records is
// record 256 too. The last case has 1 + 5 + 300 = 306 records, but those with numbers are records
// 0 to 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, Limits,
    ::testing::Values(
        LimitCase{"overlays_24", [] { return with_required(many(19, 10, "o")); }, "valid"},
        LimitCase{"overlays_25", [] { return with_required(many(20, 10, "o")); },
                  "fatal: too many overlay tiles! (25>24)"},
        LimitCase{"extras_32",
                  [] { return with_required(concat(many(16, 3, "e"), many(16, 4, "f"))); },
                  "valid"},
        LimitCase{"extras_33",
                  [] { return with_required(concat(many(16, 3, "e"), many(17, 4, "f"))); },
                  "fatal: too many extra tiles! (33>32)"},
        LimitCase{"no_terrain_records", [] { return std::vector<DatRecord>{}; }, NOT_FOUND},
        LimitCase{"no_hill", [] { return without_type(11); }, NOT_FOUND},
        LimitCase{"no_mountain", [] { return without_type(12); }, NOT_FOUND},
        LimitCase{"no_river", [] { return without_type(13); }, NOT_FOUND},
        LimitCase{"no_town", [] { return without_type(20); }, NOT_FOUND},
        LimitCase{"no_town2", [] { return without_type(21); }, NOT_FOUND},
        // The overlay checks come before any extra is counted.
        LimitCase{"too_many_extras_and_no_town2",
                  [] { return concat(without_type(21), many(40, 3, "e")); }, NOT_FOUND},
        LimitCase{"land_and_water_16",
                  [] { return with_required(concat(many(8, 1, "l"), many(8, 2, "w"))); }, "valid"},
        LimitCase{"land_and_water_17",
                  [] { return with_required(concat(many(9, 1, "l"), many(8, 2, "w"))); },
                  "fatal: too many land and water terrains! (17>16)"},
        LimitCase{"record_255_gets_a_number", [] { return with_required(many(251, 0, "n")); },
                  "valid"},
        LimitCase{"record_256_gets_a_number", [] { return with_required(many(252, 0, "n")); },
                  "fatal: too many terrain records! (257>256)"},
        LimitCase{"extra_at_record_256",
                  [] { return concat(with_required(many(251, 0, "n")), many(1, 3, "e")); },
                  "fatal: too many terrain records! (257>256)"},
        // Records past 255 that get no number pass.
        LimitCase{"numberless_records_past_255",
                  [] { return concat(with_required(many(1, 1, "l")), many(300, 0, "n")); },
                  "valid"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vh
