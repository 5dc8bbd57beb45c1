// Writers of files larger than a test or a benchmark should hold: each is written straight to
// its file a part at a time, so the process that makes it takes no memory of its size (a test
// that measures what a program holds then finds nothing of it already resident).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/encoders/bytes.h"

namespace vh::test {

// A PAK archive of `count` members, member i being make(i) (its name and data; make is called
// twice per member, for the directory and for the data).
void write_pak_file(const std::string& path, int count,
                    const std::function<std::pair<std::string, Bytes>(int)>& make);

// A PAK archive of the `members` (name and size) whose data is all zeros, left as a hole of
// the file (sparse where the file system allows), then a last member `last_name` holding
// `last`: an archive of any size that costs little disk.
void write_sparse_pak_file(const std::string& path,
                           const std::vector<std::pair<std::string, uint32_t>>& members,
                           const std::string& last_name, const Bytes& last);

// The zlib stream (level 1) of `size` zero bytes, made from a small buffer.
Bytes zlib_zeros(uint64_t size);

// A map image named `map_name` of width x height whose pixel (x, y) is pixel(x, y), with a
// palette of grey ramps; its GFX image stored plain or packed (zlib level 1 in a PACK
// container), written a row at a time.
void write_map_image_file(const std::string& path, const std::string& map_name, int width,
                          int height, bool packed,
                          const std::function<uint8_t(int x, int y)>& pixel);

}  // namespace vh::test
