// PACK containers: one block of data compressed with zlib at level 9 behind a 10-byte header
// (the layout is documented in pack.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "core/block.h"

namespace vh {

constexpr int PACK_HEADER_SIZE = 10;
constexpr int PACK_VERSION = 10;

// Packs the block at zlib level 9 into a PACK container and prints
// "%d bytes compressed to %d\n". Consumes the block; the result's size is the container's.
Block pack_block(Block&& block);

// Unpacks a whole PACK container. Consumes the block; the result's size is the stored
// unpacked size (bytes past the stream's data stay zero and are never written). A block
// shorter than the header raises "PACK container of %d bytes is shorter than its 10-byte
// header"; a stream that does not inflate into the stored size "inflate() returned %d (%s)".
Block unpack_block(Block&& block);

// True when the bytes begin with the magic "PACK".
bool is_pack_block(std::span<const uint8_t> bytes);

}  // namespace vh
