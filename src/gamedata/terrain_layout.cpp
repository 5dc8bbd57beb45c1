// The terrain layout: land and water terrains share their 256 slots in proportion to their
// probability, overlays take fixed slots, extras get numbers only.
//
// Shares: share = (probability * 256) / total, in 32-bit arithmetic with the total taken as a
// signed 16-bit value and the quotient as a signed 16-bit value; a share of 0 or less becomes
// 1. A share is given out whole (it may run into the next range, which the next pass writes
// over), and the last terrain of an unbroken run of land (water) records also takes the slots
// left up to 255 (511). Each pass stops once its range is given out.
//
// Where the data is beyond what the tables can hold, this implementation decides:
//   - a total of 0 (no land or water terrain, or probabilities adding up to 0 as a 16-bit
//     value) divides nothing: every share is then 1, as a truncated-to-0 share would be;
//   - slots of a share that would lie beyond the 1024 entries of slot_to_terrain are not
//     given out (only data with negative or huge probabilities reaches them);
//   - a record numbered 256 or more that is to get a terrain number ends the run with
//     "too many terrain records! (%d>%d)" (the record's number + 1, 256), since
//     record_to_terrain has 256 entries;
//   - a 17th land or water terrain ends the run with "too many land and water terrains!
//     (%d>%d)" (17, 16), since its number would be the first extra number; this is checked
//     before the record number;
//   - the Terrain records are those of the Terrain section, so even a full section (2000
//     records) never runs into the Work records after it;
//   - the next slot is kept in 32 bits, so that no 16-bit wrap can send a share to a negative
//     slot;
//   - a probability or type beyond the 32-bit range truncates to the nearest 32-bit value,
//     NaN to 0 (the loader's numbers all lie within it), and a property that holds no number
//     (another kind, or a record that carries fewer values) counts as 0.
#include "gamedata/terrain_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/result.h"
#include "core/text.h"

namespace vh {

namespace {

constexpr int PROBABILITY_SLOT = 13;
constexpr int TYPE_SLOT = 14;

constexpr int LAND_TYPE = 1;
constexpr int WATER_TYPE = 2;
constexpr int SLOTS_PER_CLASS = 256;  // land 0..255, water 256..511; the shares' denominator
constexpr int LAND_FIRST_SLOT = 0;
constexpr int WATER_FIRST_SLOT = 256;
constexpr int MAX_LAND_AND_WATER = 16;  // numbers 0..15; the extra numbers begin at 16

constexpr int FIRST_EXTRA = 16;
constexpr int MAX_EXTRAS = 32;
constexpr int FIRST_OVERLAY = 48;
constexpr int MAX_OVERLAYS = 24;
constexpr int FIRST_OVERLAY_TYPE = 10;
constexpr int NUMBERED_ENTRIES = 72;  // terrain numbers 0..71 start at -1 in the record tables

struct RequiredOverlay {
    const char* name;
    int type;
    int slot;
};
constexpr RequiredOverlay REQUIRED_OVERLAYS[] = {{"HILL", 11, 512},
                                                 {"MOUNTAIN", 12, 513},
                                                 {"RIVER", 13, 514},
                                                 {"TOWN", 20, 515},
                                                 {"TOWN2", 21, 516}};

// Truncation toward zero; values outside the 32-bit range are clamped, NaN gives 0.
int32_t truncate_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Writes one table entry. The passes never ask for one outside the table: this is the last
// guard of the bounds.
template <size_t N>
void set_entry(std::array<int16_t, N>& table, int index, int value) {
    if (index < 0 || static_cast<size_t>(index) >= N) fatal_error("terrain slot table overrun");
    table[static_cast<size_t>(index)] = static_cast<int16_t>(value);
}

// The layout under way: the Terrain records with their integer types and probabilities, and
// the value being built.
class Layout {
public:
    explicit Layout(const std::vector<GameRecord>& terrains) : records_(terrains) {
        for (const GameRecord& record : records_) {
            types_.push_back(truncate_to_int(record.property(TYPE_SLOT).first_value()));
            probabilities_.push_back(
                truncate_to_int(record.property(PROBABILITY_SLOT).first_value()));
        }
        out_.slot_to_terrain.fill(-1);
        out_.terrain_to_slot.fill(-1);
        out_.record_to_terrain.fill(0);
        out_.terrain_to_record.fill(0);
        std::fill_n(out_.record_to_terrain.begin(), NUMBERED_ENTRIES, -1);
        std::fill_n(out_.terrain_to_record.begin(), NUMBERED_ENTRIES, -1);
    }

    // The record whose turn it is in the pass under way; -1 between records.
    int current_record() const { return current_; }
    // The required overlay types that no record has (after a failed overlay pass).
    const std::vector<std::pair<const char*, int>>& missing() const { return missing_; }
    // What the failing record is, told after the failure's message.
    const std::string& why() const { return why_; }

    TerrainLayout run() {
        int next_number = 0;
        share_pass(LAND_TYPE, next_number);
        share_pass(WATER_TYPE, next_number);
        overlay_pass();
        extra_pass();
        return std::move(out_);
    }

private:
    int count() const { return static_cast<int>(records_.size()); }
    int32_t type(int k) const { return types_[static_cast<size_t>(k)]; }

    // Gives terrain number `number` of class `c` to Terrain record `k`.
    LaidOutTerrain& assign_number(int k, int number, TerrainClass c) {
        current_ = k;
        if (k >= TERRAIN_RECORD_ENTRIES) {
            why_ = format_string("Terrain record %d; only the first %d take part in the layout",
                                 k + 1, TERRAIN_RECORD_ENTRIES);
            fatal_error("too many terrain records! (%d>%d)", k + 1, TERRAIN_RECORD_ENTRIES);
        }
        set_entry(out_.terrain_to_record, number, RECORD_TYPES[TERRAIN_TYPE].base_slot + k);
        set_entry(out_.record_to_terrain, k, number);
        LaidOutTerrain& t = out_.terrains.emplace_back();
        t.terrain_class = c;
        t.number = number;
        t.record = k;
        t.display_name = records_[static_cast<size_t>(k)].display_name;
        t.type = type(k);
        t.probability = probabilities_[static_cast<size_t>(k)];
        return t;
    }

    // Gives terrain `t` the slots from..from+count-1 that lie within the table.
    void give_slots(LaidOutTerrain& t, int32_t from, int32_t count) {
        const int32_t end = std::min<int32_t>(from + count, TERRAIN_SLOT_ENTRIES);
        for (int32_t s = from; s < end; ++s) {
            set_entry(out_.slot_to_terrain, s, t.number);
            set_entry(out_.terrain_to_slot, t.number, s);
            if (t.first_slot < 0) t.first_slot = s;
            t.last_slot = s;
        }
    }

    static int16_t share_of(int32_t probability, int16_t total) {
        int16_t share = 0;
        if (total != 0) {
            // The product wraps in 32 bits; the quotient is formed in 64 bits, so that none
            // overflows (INT32_MIN / -1), then taken as a signed 16-bit value.
            int32_t product = static_cast<int32_t>(static_cast<uint32_t>(probability) * 256u);
            int64_t quotient = static_cast<int64_t>(product) / total;
            share = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(quotient)));
        }
        return share <= 0 ? int16_t{1} : share;
    }

    // The land or the water pass.
    void share_pass(int class_type, int& next_number) {
        const bool land = class_type == LAND_TYPE;
        const int32_t first_slot = land ? LAND_FIRST_SLOT : WATER_FIRST_SLOT;
        const int32_t end_slot = first_slot + SLOTS_PER_CLASS;

        uint32_t sum = 0;
        for (int k = 0; k < count(); ++k) {
            if (type(k) == class_type)
                sum += static_cast<uint32_t>(probabilities_[static_cast<size_t>(k)]);
        }
        const int16_t total = static_cast<int16_t>(static_cast<uint16_t>(sum));

        int32_t next_slot = first_slot;
        for (int k = 0; k < count(); ++k) {
            if (type(k) == class_type) {
                const int16_t share = share_of(probabilities_[static_cast<size_t>(k)], total);
                current_ = k;
                if (next_number >= MAX_LAND_AND_WATER) {
                    why_ = format_string(
                        "the %s land or water terrain; at most %d fit below "
                        "the extra terrains' numbers",
                        ordinal(next_number + 1).c_str(), MAX_LAND_AND_WATER);
                    fatal_error("too many land and water terrains! (%d>%d)", next_number + 1,
                                MAX_LAND_AND_WATER);
                }
                LaidOutTerrain& t =
                    assign_number(k, next_number, land ? TerrainClass::land : TerrainClass::water);
                t.share = share;
                give_slots(t, next_slot, share);
                next_slot += share;
                const bool run_goes_on = k + 1 < count() && type(k + 1) == class_type;
                if (!run_goes_on && next_slot < end_slot) {
                    give_slots(t, next_slot, end_slot - next_slot);
                    next_slot = end_slot;
                }
                ++next_number;
            }
            if (next_slot >= end_slot) break;
        }
    }

    void overlay_pass() {
        current_ = -1;
        if (count() == 0) {
            for (const RequiredOverlay& o : REQUIRED_OVERLAYS)
                missing_.emplace_back(o.name, o.type);
            fatal_error("HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found");
        }
        bool present[std::size(REQUIRED_OVERLAYS)] = {};
        int number = FIRST_OVERLAY;
        for (int k = 0; k < count(); ++k) {
            if (type(k) < FIRST_OVERLAY_TYPE) continue;
            LaidOutTerrain& t = assign_number(k, number, TerrainClass::overlay);
            for (size_t i = 0; i < std::size(REQUIRED_OVERLAYS); ++i) {
                if (type(k) != REQUIRED_OVERLAYS[i].type) continue;
                set_entry(out_.slot_to_terrain, REQUIRED_OVERLAYS[i].slot, number);
                set_entry(out_.terrain_to_slot, number, REQUIRED_OVERLAYS[i].slot);
                t.first_slot = t.last_slot = REQUIRED_OVERLAYS[i].slot;
                present[i] = true;
            }
            ++number;
            if (number > FIRST_OVERLAY + MAX_OVERLAYS) {
                why_ = format_string("the %s overlay terrain (type 10 or more); at most %d fit",
                                     ordinal(number - FIRST_OVERLAY).c_str(), MAX_OVERLAYS);
                fatal_error("too many overlay tiles! (%d>%d)", number - FIRST_OVERLAY,
                            MAX_OVERLAYS);
            }
        }
        current_ = -1;
        for (size_t i = 0; i < std::size(REQUIRED_OVERLAYS); ++i)
            if (!present[i])
                missing_.emplace_back(REQUIRED_OVERLAYS[i].name, REQUIRED_OVERLAYS[i].type);
        if (!missing_.empty()) fatal_error("HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found");
    }

    void extra_pass() {
        int number = FIRST_EXTRA;
        for (int k = 0; k < count(); ++k) {
            if (type(k) != 3 && type(k) != 4) continue;
            assign_number(k, number, TerrainClass::extra);
            ++number;
            if (number > FIRST_EXTRA + MAX_EXTRAS) {
                why_ = format_string("the %s extra terrain (type 3 or 4); at most %d fit",
                                     ordinal(number - FIRST_EXTRA).c_str(), MAX_EXTRAS);
                fatal_error("too many extra tiles! (%d>%d)", number - FIRST_EXTRA, MAX_EXTRAS);
            }
        }
    }

    const std::vector<GameRecord>& records_;
    std::vector<int32_t> types_;
    std::vector<int32_t> probabilities_;
    TerrainLayout out_;
    int current_ = -1;
    std::string why_;
    std::vector<std::pair<const char*, int>> missing_;
};

}  // namespace

Result<TerrainLayout> lay_out_terrains(const GameData& data, LayoutFailure* where) {
    Layout layout(data.sections[TERRAIN_TYPE].records);
    Result<TerrainLayout> result = attempt([&layout] { return layout.run(); });
    if (!result.ok() && where != nullptr) {
        where->record = layout.current_record();
        if (where->record >= 0) where->reason = layout.why();
        where->missing_overlays = layout.missing();
    }
    return result;
}

const char* terrain_class_name(TerrainClass c) {
    switch (c) {
        case TerrainClass::land: return "land";
        case TerrainClass::water: return "water";
        case TerrainClass::overlay: return "overlay";
        case TerrainClass::extra: return "extra";
    }
    return "";
}

}  // namespace vh
