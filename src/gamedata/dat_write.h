// Writing a DAT image (vhdata.dat): the big-endian encodings of its parts and the image put
// together from them, in the order the game-data parse reads them (dat_records.cpp has the
// layout). What the parts hold is the caller's: the writer checks nothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "gamedata/dat_schema.h"

namespace vh {

using DatBytes = std::vector<uint8_t>;

inline void put_dat_u8(DatBytes& out, uint8_t v) { out.push_back(v); }
void put_dat_i16(DatBytes& out, int16_t v);
void put_dat_i32(DatBytes& out, int32_t v);
// The string's bytes and its NUL.
void put_dat_string(DatBytes& out, std::string_view bytes);

// The fields of a record before its values: its two strings, aux byte, type index and the
// property count of the type it names.
void put_record_head(DatBytes& out, std::string_view name, std::string_view second_name,
                     uint8_t aux_byte, uint8_t type_index);

// The encoded parts of an image, in the image's order.
struct DatParts {
    std::array<uint8_t, 3> header_bytes{};
    // Per type: the record count and the encoded KeywordInfo entries (keyword_count of them).
    std::array<int16_t, RECORD_TYPE_COUNT> counts{};
    std::array<DatBytes, RECORD_TYPE_COUNT> keyword_infos;
    // The encoded records of every type in one buffer, as runs of records of one type: the image
    // takes each type's runs in their order, so the records may come in any order of types.
    struct Run {
        uint8_t type;
        size_t begin;
        size_t end;
    };
    DatBytes records;
    std::vector<Run> runs;
    // Appends bytes [begin, records.size()) of `records`, the records of `type` just encoded.
    void add_run(uint8_t type, size_t begin) {
        if (!runs.empty() && runs.back().type == type && runs.back().end == begin)
            runs.back().end = records.size();
        else
            runs.push_back({type, begin, records.size()});
    }
    DatBytes spyinfo_infos;
    DatBytes nation_lists;  // one string list per Nation record
    DatBytes trailing;      // bytes after the last list
};

// "DAT", the header bytes, then the parts.
DatBytes write_dat(const DatParts& parts);

}  // namespace vh
