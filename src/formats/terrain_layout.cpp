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
//     before the record number, after the terrain's verbose line;
//   - the Terrain records end at the first empty slot from 10000 or at the end of the Terrain
//     range (slot 11999), so a full range never runs into the Work records after it;
//   - the next slot is kept in 32 bits, so that no 16-bit wrap can send a share to a negative
//     slot;
//   - a probability or type beyond the 32-bit range truncates to the nearest 32-bit value,
//     NaN to 0 (the loader's numbers all lie within it), and a property that holds no number
//     (another kind, or a record that carries fewer values) counts as 0.
#include "formats/terrain_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/messages.h"
#include "formats/dat_records.h"
#include "formats/dat_schema.h"

namespace vh {

namespace {

TerrainSlots slots;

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
    int type;
    int slot;
};
// HILL, MOUNTAIN, RIVER, TOWN, TOWN2.
constexpr RequiredOverlay REQUIRED_OVERLAYS[] = {{11, 512}, {12, 513}, {13, 514}, {20, 515}, {21, 516}};

// Truncation toward zero; values outside the 32-bit range are clamped, NaN gives 0.
int32_t truncate_to_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The Terrain records: from the Terrain base slot up to the first empty slot, never past the
// type's own range.
struct Terrains {
    int base = 0;
    std::vector<const GameRecord*> records;
    std::vector<int32_t> types;
    std::vector<int32_t> probabilities;

    int count() const { return static_cast<int>(records.size()); }
    const char* name(int k) const {
        const char* s = records[static_cast<size_t>(k)]->display_name;
        return s != nullptr ? s : "";
    }
};

Terrains collect_terrains() {
    Terrains t;
    const RecordType& type = RECORD_TYPES[TERRAIN_TYPE];
    t.base = type.base_slot;
    for (int slot = type.base_slot; slot < type.base_slot + type.capacity; ++slot) {
        const GameRecord* record = game_record(slot);
        if (record == nullptr) break;
        t.records.push_back(record);
        t.types.push_back(truncate_to_int(record->property(TYPE_SLOT).first_value()));
        t.probabilities.push_back(truncate_to_int(record->property(PROBABILITY_SLOT).first_value()));
    }
    return t;
}

// Gives terrain number `number` to Terrain record `k`.
void assign_number(const Terrains& t, int k, int number) {
    if (k >= TERRAIN_RECORD_ENTRIES) fatal_error("too many terrain records! (%d>%d)", k + 1, TERRAIN_RECORD_ENTRIES);
    slots.terrain_to_record.set(number, static_cast<int16_t>(t.base + k));
    slots.record_to_terrain.set(k, static_cast<int16_t>(number));
}

// Gives terrain `number` the slots from..from+count-1 that lie within the table.
void give_slots(int number, int32_t from, int32_t count) {
    int32_t end = std::min<int32_t>(from + count, TERRAIN_SLOT_ENTRIES);
    for (int32_t s = from; s < end; ++s) {
        slots.slot_to_terrain.set(s, static_cast<int16_t>(number));
        slots.terrain_to_slot.set(number, static_cast<int16_t>(s));
    }
}

int16_t share_of(int32_t probability, int16_t total) {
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
void share_pass(const Terrains& t, int class_type, int32_t verbose, int& next_number) {
    const bool land = class_type == LAND_TYPE;
    const int32_t first_slot = land ? LAND_FIRST_SLOT : WATER_FIRST_SLOT;
    const int32_t end_slot = first_slot + SLOTS_PER_CLASS;

    uint32_t sum = 0;
    for (int k = 0; k < t.count(); ++k) {
        if (t.types[static_cast<size_t>(k)] == class_type)
            sum += static_cast<uint32_t>(t.probabilities[static_cast<size_t>(k)]);
    }
    const int16_t total = static_cast<int16_t>(static_cast<uint16_t>(sum));

    int32_t next_slot = first_slot;
    for (int k = 0; k < t.count(); ++k) {
        if (t.types[static_cast<size_t>(k)] == class_type) {
            int16_t share = share_of(t.probabilities[static_cast<size_t>(k)], total);
            if (verbose != 0) {
                emit(land ? format_string("LAND terrain %d: %d/%d ('%s')\n", next_number, share,
                                          SLOTS_PER_CLASS, t.name(k))
                          : format_string("WATER terrain %d: %d/%d ('%s')\n", next_number, share,
                                          SLOTS_PER_CLASS, t.name(k)));
            }
            if (next_number >= MAX_LAND_AND_WATER)
                fatal_error("too many land and water terrains! (%d>%d)", next_number + 1, MAX_LAND_AND_WATER);
            assign_number(t, k, next_number);
            give_slots(next_number, next_slot, share);
            next_slot += share;
            bool run_goes_on = k + 1 < t.count() && t.types[static_cast<size_t>(k + 1)] == class_type;
            if (!run_goes_on && next_slot < end_slot) {
                give_slots(next_number, next_slot, end_slot - next_slot);
                next_slot = end_slot;
            }
            ++next_number;
        }
        if (next_slot >= end_slot) break;
    }
}

void overlay_pass(const Terrains& t) {
    if (t.count() == 0) fatal_error("HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found");
    bool present[std::size(REQUIRED_OVERLAYS)] = {};
    int number = FIRST_OVERLAY;
    for (int k = 0; k < t.count(); ++k) {
        int type = t.types[static_cast<size_t>(k)];
        if (type < FIRST_OVERLAY_TYPE) continue;
        assign_number(t, k, number);
        for (size_t i = 0; i < std::size(REQUIRED_OVERLAYS); ++i) {
            if (type != REQUIRED_OVERLAYS[i].type) continue;
            slots.slot_to_terrain.set(REQUIRED_OVERLAYS[i].slot, static_cast<int16_t>(number));
            slots.terrain_to_slot.set(number, static_cast<int16_t>(REQUIRED_OVERLAYS[i].slot));
            present[i] = true;
        }
        ++number;
        if (number > FIRST_OVERLAY + MAX_OVERLAYS)
            fatal_error("too many overlay tiles! (%d>%d)", number - FIRST_OVERLAY, MAX_OVERLAYS);
    }
    for (bool p : present) {
        if (!p) fatal_error("HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found");
    }
}

void extra_pass(const Terrains& t, int32_t verbose) {
    int number = FIRST_EXTRA;
    for (int k = 0; k < t.count(); ++k) {
        int type = t.types[static_cast<size_t>(k)];
        if (type != 3 && type != 4) continue;
        assign_number(t, k, number);
        ++number;
        if (number > FIRST_EXTRA + MAX_EXTRAS)
            fatal_error("too many extra tiles! (%d>%d)", number - FIRST_EXTRA, MAX_EXTRAS);
        // The line shows the advanced number, one above the extra's own.
        if (verbose != 0) emit(format_string("EXTRA terrain %d: '%s'\n", number, t.name(k)));
    }
}

}  // namespace

// ---- Tables ----

int16_t TerrainTable::at(int index) const {
    if (index < 0 || index >= entries()) return -1;
    int16_t v;
    std::memcpy(&v, block_.data() + 2 * index, 2);
    return v;
}

void TerrainTable::set(int index, int16_t value) {
    if (index < 0 || index >= entries()) fatal_error("terrain slot table overrun");
    std::memcpy(block_.data() + 2 * index, &value, 2);
}

void TerrainTable::fill(int16_t value, int from, int to) {
    for (int i = from; i < to; ++i) set(i, value);
}

const TerrainSlots& terrain_slots() { return slots; }

void alloc_terrain_slots() {
    slots.slot_to_terrain.block_ = must_alloc(2 * TERRAIN_SLOT_ENTRIES);
    slots.terrain_to_slot.block_ = must_alloc(2 * TERRAIN_SLOT_ENTRIES);
    slots.record_to_terrain.block_ = must_alloc(2 * TERRAIN_RECORD_ENTRIES);
    slots.terrain_to_record.block_ = must_alloc(2 * TERRAIN_RECORD_ENTRIES);
}

void free_terrain_slots() {
    free_block(slots.slot_to_terrain.block_);
    free_block(slots.terrain_to_slot.block_);
    free_block(slots.record_to_terrain.block_);
    free_block(slots.terrain_to_record.block_);
}

// ---- The layout ----

void lay_out_terrain_slots(int32_t verbose) {
    alloc_terrain_slots();
    slots.slot_to_terrain.fill(-1, 0, TERRAIN_SLOT_ENTRIES);
    slots.terrain_to_slot.fill(-1, 0, TERRAIN_SLOT_ENTRIES);
    slots.record_to_terrain.fill(-1, 0, NUMBERED_ENTRIES);
    slots.terrain_to_record.fill(-1, 0, NUMBERED_ENTRIES);

    Terrains t = collect_terrains();
    int next_number = 0;
    share_pass(t, LAND_TYPE, verbose, next_number);
    share_pass(t, WATER_TYPE, verbose, next_number);
    overlay_pass(t);
    extra_pass(t, verbose);
}

void build_terrain_slots(int32_t verbose) {
    // The tables exist only while the pass runs, also when it ends the run.
    struct Release {
        ~Release() { free_terrain_slots(); }
    } release;
    lay_out_terrain_slots(verbose);
}

}  // namespace vh
