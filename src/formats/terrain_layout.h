// Terrain colour slots: the Terrain records of the loaded game data laid out into 256 land
// slots, 256 water slots and five fixed overlay slots, with terrain numbers for land, water,
// extra and overlay terrains. The pass also validates the records.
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

#include <cstdint>

#include "core/block.h"

namespace vh {

// One table of signed 16-bit entries in a must_alloc block. Reads and writes are checked
// against the table's size.
class TerrainTable {
public:
    int entries() const { return block_.size() / 2; }
    bool valid() const { return block_.valid(); }
    // The entry at `index`; -1 outside the table.
    int16_t at(int index) const;
    // Writes an entry; an index outside the table raises "terrain slot table overrun" (the
    // layout never asks for one: this is the last guard of the bounds).
    void set(int index, int16_t value);
    void fill(int16_t value, int from, int to);  // entries from..to-1

private:
    friend void alloc_terrain_slots();
    friend void free_terrain_slots();
    Block block_;
};

struct TerrainSlots {
    TerrainTable slot_to_terrain;    // 1024 entries: slot -> terrain number
    TerrainTable terrain_to_slot;    // 1024: terrain number -> its highest or fixed slot
    TerrainTable record_to_terrain;  // 256: Terrain record number -> terrain number
    TerrainTable terrain_to_record;  // 256: terrain number -> RecordTable slot of its record
};

constexpr int TERRAIN_SLOT_ENTRIES = 1024;
constexpr int TERRAIN_RECORD_ENTRIES = 256;

// The four tables; allocated only while the layout runs.
const TerrainSlots& terrain_slots();

// Allocates the four tables (2048, 2048, 512 and 512 bytes, in the order of TerrainSlots).
void alloc_terrain_slots();
// Releases the four tables in the same order.
void free_terrain_slots();

// Allocates the tables, sets their initial values and lays the Terrain records of the record
// store out into them, leaving them allocated (the tests look at them). With `verbose`
// nonzero, prints one line per land, water and extra terrain. Every failure is fatal.
void lay_out_terrain_slots(int32_t verbose);

// lay_out_terrain_slots, then free_terrain_slots (also when the layout raises a fatal error).
void build_terrain_slots(int32_t verbose);

}  // namespace vh
