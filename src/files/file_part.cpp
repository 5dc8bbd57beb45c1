// Parts of a data file read without a word: its length and a range of its bytes, for a caller
// that only wants to look at a file (the map batch, at the map image it is about to replace).
// Whatever fails reads as "not there"; nothing is printed and nothing is raised.
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "core/result.h"
#include "files/files.h"
#include "files/open_file.h"

namespace vh {

int64_t data_file_length(const std::string& name) {
    files_detail::InputFile file = files_detail::open_data_file(name);
    if (!file) return -1;
    return files_detail::stream_length(file.get());
}

Block read_data_file_part(const std::string& name, int64_t offset, int64_t size) {
    if (offset < 0 || size < 0 || size > std::numeric_limits<int32_t>::max()) return {};
    files_detail::InputFile file = files_detail::open_data_file(name);
    if (!file) return {};
    // The range is checked against the file's length before the block is taken, so only what
    // the file holds is allocated; that length fits the stream's seek offsets.
    const int64_t length = files_detail::stream_length(file.get());
    if (length < 0 || offset > length || size > length - offset ||
        std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0)
        return {};
    // A block that cannot be had is just a part that is not there.
    Result<Block> block = attempt([size] { return must_alloc(static_cast<int32_t>(size)); });
    if (!block.ok() ||
        !files_detail::read_exact(file.get(), block->data(), static_cast<size_t>(size)))
        return {};
    return std::move(block).value();
}

}  // namespace vh
