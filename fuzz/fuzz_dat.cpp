// Fuzz target: a compiled game data image (vhdata.dat) taken as the map batch takes it: parsed,
// and laid out when it was read to its end. Checks what the result promises: no section holds
// more records than its type has room for, the string store keeps its last byte free, the
// records' values tile the value pool and those of a complete image are as many as the type
// each names has keywords, every text and number list lies within its pool, the layout's list
// and its tables agree, and check_game_data comes to the same verdict.
#include "formats/sniff.h"
#include "fuzz_common.h"
#include "gamedata/dat.h"

namespace {

void check_records(const vh::GameData& data) {
    FUZZ_CHECK(data.string_store.size() < static_cast<size_t>(vh::STRING_STORE_SIZE));
    const vh::PropertyValue* next_value = data.values.data();  // records' values follow one another
    for (size_t t = 0; t < vh::RECORD_TYPE_COUNT; ++t) {
        const vh::RecordSection& section = data.sections[t];
        FUZZ_CHECK(section.records.size() <= static_cast<size_t>(vh::RECORD_TYPES[t].capacity));
        for (const vh::GameRecord& record : section.records) {
            FUZZ_CHECK(record.values.data() == next_value);
            next_value += record.values.size();
            // The record being read when the image ended may have fewer values.
            if (data.complete) {
                const auto keywords =
                    static_cast<size_t>(vh::RECORD_TYPES[record.type_index].keyword_count);
                FUZZ_CHECK(record.values.size() == keywords);
            }
            for (const vh::PropertyValue& value : record.values) {
                const auto end =
                    static_cast<size_t>(value.raw[0]) + static_cast<size_t>(value.raw[1]);
                if (value.kind == static_cast<uint8_t>(vh::ValueKind::String)) {
                    FUZZ_CHECK(end <= data.text_pool.size());
                }
                if (value.kind == static_cast<uint8_t>(vh::ValueKind::IntArray)) {
                    FUZZ_CHECK(end <= data.int_pool.size());
                }
            }
        }
    }
    FUZZ_CHECK(next_value == data.values.data() + data.values.size());
    if (data.complete) {
        FUZZ_CHECK(data.nation_lists.size() == data.sections[vh::NATION_TYPE].records.size());
    }
}

void check_layout(const vh::TerrainLayout& layout) {
    const int base = vh::RECORD_TYPES[vh::TERRAIN_TYPE].base_slot;
    for (const vh::LaidOutTerrain& t : layout.terrains) {
        FUZZ_CHECK(layout.record_to_terrain[static_cast<size_t>(t.record)] == t.number);
        FUZZ_CHECK(layout.terrain_to_record[static_cast<size_t>(t.number)] == base + t.record);
        FUZZ_CHECK(t.first_slot <= t.last_slot);
        if (t.first_slot >= 0) {
            FUZZ_CHECK(t.last_slot < vh::TERRAIN_SLOT_ENTRIES);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> image(data, size);
    vh::GameDataVerdict verdict = vh::GameDataVerdict::ignored;
    const bool ended = !vh::fuzz::run_guarded([&] {
        if (vh::sniff(image) != vh::FileKind::game_data) return;
        const vh::GameData parsed = vh::parse_game_data(image).value_or_raise();
        check_records(parsed);
        verdict = vh::GameDataVerdict::structure_changed;
        if (!parsed.complete) return;
        check_layout(vh::lay_out_terrains(parsed).value_or_raise());
        verdict = vh::GameDataVerdict::valid;
    });
    // check_game_data takes the same steps: it ends in a fatal error exactly when they did.
    vh::GameDataVerdict checked = vh::GameDataVerdict::ignored;
    const bool check_ended =
        !vh::fuzz::run_guarded([&] { checked = vh::check_game_data(image).value_or_raise(); });
    FUZZ_CHECK(ended == check_ended);
    if (!ended) {
        FUZZ_CHECK(checked == verdict);
    }
    return 0;
}
