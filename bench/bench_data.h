// Inputs for the benchmarks, made by the bench itself: map-like pictures, small PCX and
// IFF-ILBM encoders for them, and a large compiled game data set (DAT image).
#pragma once

#include <cstdint>
#include <vector>

namespace vh::bench {

using Bytes = std::vector<uint8_t>;

// A 256-colour picture: width x height palette indexes, rows top to bottom, and its palette.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette;  // 768 bytes, red, green, blue per entry
};

// A map-like picture: sea and land, land split into irregular regions of a few dozen terrain
// colours, some regions and the shallow water dithered, region borders, rivers and roads drawn
// as lines. The same seed gives the same picture. Feature sizes are in pixels, so a larger
// map holds more features of the same kind rather than larger ones.
Picture make_map_picture(int width, int height, uint32_t seed);

// A 256-colour PCX file of version 5, RLE-encoded, palette at the end.
Bytes encode_pcx(const Picture& picture);

// An IFF-ILBM file of 8 bit planes; plane rows padded to whole 16-bit words, each plane row
// packed on its own with ByteRun1 when `byterun1` is on, stored as it is otherwise.
Bytes encode_ilbm(const Picture& picture, bool byterun1);

// What a DAT image holds, for the tables the bench prints.
struct GameDataStats {
    int records = 0;
    int keyword_infos = 0;
    int store_bytes = 0;  // bytes of the string store the names and word lists take
};

// A large, valid compiled game data set ("DAT" image): thousands of records of every type, all
// their property values, the keyword info entries and the Nation string lists, with a Terrain
// set that passes the terrain layout. Sized so its names and word lists nearly fill the string
// store (about 97000 of its 99999 bytes). `percent` scales the record counts of every type but
// Terrain (whose set stays whole and valid): 30 gives a data set of about 2100 records.
Bytes make_game_data(GameDataStats* stats = nullptr, int percent = 100);

// A PACK container of `data` (zlib level 9), as the tool stores packed files.
Bytes pack_container(const Bytes& data);

}  // namespace vh::bench
