// Encoders of the two containers the tool reads files from: PACK (one file packed with zlib)
// and PAK (an archive of files).
//
// PACK (big-endian):
//   | offset | size | field                                   |
//   |--------|------|-----------------------------------------|
//   | 0      | 4    | "PACK"                                  |
//   | 4      | 4    | the unpacked size                       |
//   | 8      | 2    | version, 10 (not examined on reading)   |
//   | 10     |      | a zlib stream of the data               |
//
// PAK (big-endian):
//   | offset | size | field                                                      |
//   |--------|------|------------------------------------------------------------|
//   | 0      | 3    | "PAK"                                                      |
//   | 3      | 2    | unused                                                     |
//   | 5      | 1    | version, 10                                                |
//   | 6      | 4    | D, the offset of the first member's data                   |
//   | 10     |      | directory: per member its name, a NUL and its 32-bit size; |
//   |        |      | an empty name (a NUL alone) ends it, at D                  |
//   | D      |      | the members' data, back to back, in directory order        |
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/encoders/bytes.h"

namespace vh::test {

constexpr uint16_t PACK_FILE_VERSION = 10;
constexpr uint8_t PAK_FILE_VERSION = 10;

// zlib level 9 of `data` with the system zlib: the stream the tool must write.
Bytes zlib_compress9(const Bytes& data);

// A zlib stream of `data` made with other parameters (deflateInit2: level, window bits, memory
// level, strategy: 0 zlib's default), as another program's deflater may write it.
Bytes zlib_deflate(const Bytes& data, int level, int window_bits = 15, int mem_level = 8,
                   int strategy = 0);

// The 10-byte PACK header and `stream` as it is (a zlib stream, or any bytes for a container
// that does not unpack).
Bytes pack_container_around(const Bytes& stream, uint32_t stored_size,
                            uint16_t version = PACK_FILE_VERSION);

// A PACK container of `data` as the tool writes it (zlib_compress9); the stored size is the
// data's unless given.
Bytes pack_container(const Bytes& data, std::optional<uint32_t> stored_size = {},
                     uint16_t version = PACK_FILE_VERSION);

// The 10-byte PAK header alone, for archives made by hand.
Bytes pak_header(std::string_view magic, uint8_t version, uint32_t data_offset,
                 uint16_t unused = 0);

// A well-formed PAK archive of `members` (name, data).
Bytes pak_archive(const std::vector<std::pair<std::string, Bytes>>& members, uint16_t unused = 0);

}  // namespace vh::test
