// Terrain colour slots: the Terrain records of a game data set laid out into 256 land slots,
// 256 water slots and five fixed overlay slots, with terrain numbers for land, water, extra
// and overlay terrains. The layout also validates the records.
//
// Terrain classes by the integer value of a record's "type" (property slot 14):
//
//   | type      | class   | terrain numbers               | slots                               |
//   |-----------|---------|-------------------------------|-------------------------------------|
//   | 1         | land    | 0 upward, record order        | a share of 0..255 by "probability"  |
//   | 2         | water   | after the land numbers        | a share of 256..511                 |
//   | 3, 4      | extra   | 16..47                        | none                                |
//   | 10 and up | overlay | 48..71                        | 11: 512, 12: 513, 13: 514,          |
//   |           |         |                               | 20: 515, 21: 516; others none       |
//   | other     | none    |                               |                                     |
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "gamedata/dat_records.h"

namespace vh {

constexpr int TERRAIN_SLOT_ENTRIES = 1024;
constexpr int TERRAIN_RECORD_ENTRIES = 256;

enum class TerrainClass : uint8_t { land, water, overlay, extra };

// The class's name as the reports show it: "land", "water", "overlay", "extra".
const char* terrain_class_name(TerrainClass c);

// One terrain that got a number.
struct LaidOutTerrain {
    TerrainClass terrain_class = TerrainClass::land;
    int number = 0;                 // its terrain number
    int record = 0;                 // its Terrain record number, counted from 0
    std::string_view display_name;  // the record's, a view into the GameData's string store
    int32_t type = 0;               // the record's "type" and "probability" as integers
    int32_t probability = 0;
    int16_t share = 0;  // land and water: the share the probability gave
    // The slots the terrain was given, first_slot..last_slot: land and water their share (and
    // the slots left at the end of a run of them), which a later pass may write over; an
    // overlay of a required type its fixed slot, which a later overlay of the same type takes
    // over. -1 for the others.
    int first_slot = -1;
    int last_slot = -1;
};

struct TerrainLayout {
    std::array<int16_t, TERRAIN_SLOT_ENTRIES> slot_to_terrain;  // slot -> terrain number
    std::array<int16_t, TERRAIN_SLOT_ENTRIES>
        terrain_to_slot;  // number -> its highest or fixed slot
    std::array<int16_t, TERRAIN_RECORD_ENTRIES> record_to_terrain;  // record number -> number
    std::array<int16_t, TERRAIN_RECORD_ENTRIES> terrain_to_record;  // number -> record table slot
    // In the order the passes numbered them: land, water, overlays, extras.
    std::vector<LaidOutTerrain> terrains;
};

// Where a failed layout failed: the Terrain record it was due to, or the required overlay
// types that are missing.
struct LayoutFailure {
    // The Terrain record (counted from 0) whose turn it was: the 25th overlay, the 33rd extra,
    // the 17th land or water terrain, the 257th record; -1 for a failure no one record causes.
    int record = -1;
    // What that record is: "the 25th overlay terrain (type 10 or more); at most 24 fit".
    std::string reason;
    // For "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found": the required overlay types no record has,
    // in that order, by name and type ("TOWN", 20); all five when there is no Terrain record.
    std::vector<std::pair<const char*, int>> missing_overlays;
};

// Lays out the Terrain records (the Terrain section of `data`). Entries no terrain reaches keep
// their initial values: -1 in slot_to_terrain and terrain_to_slot, and in entries 0..71 of
// the two record tables; 0 in entries 72..255. The failures, each one vhpack's fatal error:
// "too many land and water terrains! (17>16)", "too many terrain records! (%d>256)",
// "HILL/MOUNTAIN/RIVER/TOWN/TOWN2 not found", "too many overlay tiles! (25>24)", "too many
// extra tiles! (33>32)"; `where`, when given, receives where a failure lies.
Result<TerrainLayout> lay_out_terrains(const GameData& data, LayoutFailure* where = nullptr);

}  // namespace vh
