// The DAT writer: big-endian values, NUL-terminated strings, the parts in the image's order.
#include "gamedata/dat_write.h"

namespace vh {

// The buffer grows once per value, and its bytes are written through one pointer: a byte
// written through the vector itself could be its own size, for the compiler.
void put_dat_i16(DatBytes& out, int16_t v) {
    // The unsigned copy keeps the bit pattern, so negative values split into bytes plainly: -2 is
    // FFFE and goes out as FF FE.
    const auto u = static_cast<uint16_t>(v);
    const size_t at = out.size();
    out.resize(at + 2);
    // Taken only after the resize, which may move the buffer.
    uint8_t* p = out.data() + at;
    p[0] = static_cast<uint8_t>(u >> 8);
    p[1] = static_cast<uint8_t>(u);
}

void put_dat_i32(DatBytes& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    const size_t at = out.size();
    out.resize(at + 4);
    uint8_t* p = out.data() + at;
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

// An empty string is a lone NUL. A NUL within `bytes` would end the string early for a reader.
void put_dat_string(DatBytes& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.push_back(0);
}

// The count comes from the schema, as read_record refuses a record whose count differs from its
// type's. `type_index` must be below RECORD_TYPE_COUNT, since it indexes the table.
void put_record_head(DatBytes& out, std::string_view name, std::string_view second_name,
                     uint8_t aux_byte, uint8_t type_index) {
    put_dat_string(out, name);
    put_dat_string(out, second_name);
    put_dat_u8(out, aux_byte);
    put_dat_u8(out, type_index);
    put_dat_i16(out, RECORD_TYPES[type_index].keyword_count);
}

DatBytes write_dat(const DatParts& parts) {
    // The 3 is for "DAT" and the 2 below for each type's 16-bit count, so the image is built in
    // one allocation when the runs cover `records` once.
    size_t size = 3 + parts.header_bytes.size() + parts.records.size() +
                  parts.spyinfo_infos.size() + parts.nation_lists.size() + parts.trailing.size();
    for (const DatBytes& infos : parts.keyword_infos) size += 2 + infos.size();
    DatBytes out;
    out.reserve(size);
    out.push_back('D');
    out.push_back('A');
    out.push_back('T');
    out.insert(out.end(), parts.header_bytes.begin(), parts.header_bytes.end());
    const auto append = [&](const DatBytes& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    for (size_t t = 0; t < RECORD_TYPE_COUNT; ++t) {
        put_dat_i16(out, parts.counts[t]);
        // Runs of types 1, 0, 1 come out as the type 0 run, then both type 1 runs in their given
        // order.
        for (const DatParts::Run& run : parts.runs) {
            if (run.type != t) continue;
            const auto first = parts.records.begin() + static_cast<std::ptrdiff_t>(run.begin);
            out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(run.end - run.begin));
        }
        append(parts.keyword_infos[t]);
    }
    append(parts.spyinfo_infos);
    append(parts.nation_lists);
    append(parts.trailing);
    return out;
}

}  // namespace vh
