// Map images (.vhm files) and the GFX image inside them. Integers are big-endian.
//
// GfxImage, one 256-colour picture:
//   offset 0    4     "GFX\0"
//   offset 4    2     version, 10
//   offset 6    768   palette, 256 x (red, green, blue)
//   offset 774  2     width
//   offset 776  2     height
//   offset 778  w*h   pixels, one palette index each, rows top to bottom
//
// MapImage, a .vhm file:
//   offset 0       4     "HEAD"
//   offset 4       4     head_length = n + 7 (n: length of the map name)
//   offset 8       2     MapHeader version, 10
//   offset 10      2     width
//   offset 12      2     height
//   offset 14      n+1   map name and a NUL
//   offset n+15    rest  the GfxImage, as a PACK container unless written unpacked
//
// The HeadBlock (the first n + 15 bytes) is always stored plain, so the map name is found at
// offset 14 without unpacking anything.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/block.h"
#include "core/result.h"

namespace vh {

constexpr int32_t GFX_HEADER_SIZE = 778;
constexpr int GFX_VERSION = 10;
constexpr int MAP_HEADER_VERSION = 10;
constexpr int32_t HEAD_BLOCK_PREFIX = 8;  // "HEAD" and head_length
constexpr size_t MAP_NAME_OFFSET = 14;

// The longest map name read back from a map image (and the longest the batch stores).
constexpr size_t MAP_NAME_MAX = 99;

// Writes the GFX header for a picture into the first GFX_HEADER_SIZE bytes of `image`.
void write_gfx_header(std::span<uint8_t> image, std::span<const uint8_t> palette, int16_t width,
                      int16_t height);

// The MapHeader (head_length bytes) for a map of width x height named `map_name`; fails with
// the allocation message when its block cannot be had.
Result<Block> build_map_header(int16_t width, int16_t height, const std::string& map_name);

// The HeadBlock's first 8 bytes in front of a head of `head_length` bytes: "HEAD" and the
// length.
std::array<uint8_t, HEAD_BLOCK_PREFIX> head_block_prefix(uint32_t head_length);

// The length of the HeadBlock that begins `image` (its 8-byte prefix and the head), read from
// the prefix; 0 when `image` is shorter than the prefix or does not begin with "HEAD". The
// length is not checked against the bytes that follow.
int64_t head_block_size(std::span<const uint8_t> image);

// The map name stored in a map image: the text from offset 14 up to the first NUL, at most
// MAP_NAME_MAX characters and never past the end of `image`. Shorter than 15 bytes: empty.
std::string read_stored_map_name(std::span<const uint8_t> image);

// ---- Reading a map image back ----

// The parts of a map image: its HeadBlock's fields and the image part after it.
struct MapImageParts {
    uint32_t head_length = 0;  // the MapHeader's length as the HeadBlock gives it
    int version = 0;           // the MapHeader's fields
    int width = 0;
    int height = 0;
    std::span<const uint8_t> image;  // every byte after the HeadBlock
};

// A GfxImage held in memory.
struct GfxView {
    int version = 0;
    std::span<const uint8_t> palette;  // PALETTE_SIZE bytes
    int width = 0;
    int height = 0;
    std::span<const uint8_t> pixels;  // width x height
};

// The header fields of the GfxImage that `gfx` holds, its pixels not checked (`pixels` stays
// empty); nothing when `gfx` is shorter than the header or does not begin with "GFX\0".
std::optional<GfxView> read_gfx_header(std::span<const uint8_t> gfx);

// ---- A map image read whole ----

// What decode_map_image found.
struct MapImage {
    MapImageParts head;                 // the HeadBlock's fields and the stored image part
    std::string map_name;               // as read_stored_map_name reads it
    bool packed = false;                // the image part begins with "PACK"
    bool has_unpacked_size = false;     // packed: its PACK header is whole
    uint32_t unpacked_size = 0;         // packed: the unpacked size its PACK header gives
    bool stream_ended = false;          // packed: its zlib stream ended, its Adler-32 matching
    uint32_t adler32 = 0;               // stream_ended: the stream's check value
    int64_t bytes_after_container = 0;  // stream_ended: bytes after the stream's end
    Block gfx;                          // the GFX image (unpacked, or a copy of a plain image part)
    GfxView view;                       // read from `gfx`; complete only
    bool complete = false;              // everything read and consistent (its size aside)
    Block file;  // a packed image read from a block it was given: that block, which
                 // `head.image` views
};

// Reads a map image held in memory (beginning with "HEAD"): the HeadBlock, the image part,
// unpacked when it is a PACK container, and the GFX image in it, then their consistency. A
// packed image part is first inflated a window at a time (read_pack_stream), so its unpacked
// size is checked before anything of it is allocated. A failed result holds what was read
// before the failure. The failures, with `name`: "map image '%s' ends inside its HeadBlock" (a
// file shorter than its HeadBlock, or a head_length below the 7 bytes of a MapHeader); the
// failures of read_pack_stream (subject "PACK container of map image '%s'"); "PACK container
// of map image '%s' claims %u bytes, its stream holds %lld" for any other unpacked size the
// stream does not fill exactly; "map image '%s' holds no GFX image" (no "GFX\0" and header);
// "GFX image of map image '%s' holds %lld bytes, its %d x %d pixels need %lld" (a size other
// than the header and width x height pixels); "map image '%s' is %d x %d in its HeadBlock and
// %d x %d in its GFX image"; then, the map read whole (`complete`), "map image '%s' is %d x %d:
// it has no pixels" for a side of 0 and "map image '%s' is %d x %d, more than a map's %d pixels
// a side" past PICTURE_MAX_SIDE, since vhpack makes no such map and nothing can show one. Bytes
// after the PACK container's stream are no failure here (the picture is whole); they are
// counted in bytes_after_container.
Result<MapImage> decode_map_image(std::span<const uint8_t> bytes, const std::string& name);

// The same for a map image in a block that the decoding takes: a plain image part is not
// copied but moved to the front of the block, which becomes `gfx` (so the map takes no more
// memory than its file), and a packed one's block is kept in `file` beside the unpacked image.
Result<MapImage> decode_map_image(Block&& file, const std::string& name);

}  // namespace vh
