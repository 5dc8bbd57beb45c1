// must_alloc and the Block that owns what it returns.
#include "core/block.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "core/messages.h"

namespace vh {

// Both allocators check the 64-bit size with block_size before they ask the heap, then hand
// pointer and size to a Block, which frees them through reset. A move leaves null and 0 in the
// source, so its destructor has nothing to free.
Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        // The old bytes go first, because the next line overwrites the pointer to them.
        reset();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

Block::~Block() { reset(); }

void Block::reset() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

void Block::shrink_to(int32_t new_size) {
    // Only the count changes; the bytes past new_size stay allocated until reset.
    if (new_size >= 0 && new_size <= size_) size_ = new_size;
}

int32_t block_size(int64_t size) {
    // Checked before the cast: 2147483647 passes, 2147483648 raises.
    if (size < 0 || size > std::numeric_limits<int32_t>::max())
        fatal_error("couldn't allocate %lld bytes of memory", static_cast<long long>(size));
    return static_cast<int32_t>(size);
}

Block must_alloc(int64_t size) {
    const int32_t bytes = block_size(size);
    // calloc of 0 bytes may return null; one byte keeps a 0-byte block valid.
    void* p = std::calloc(bytes == 0 ? 1 : static_cast<size_t>(bytes), 1);
    if (p == nullptr) fatal_error("couldn't allocate %d bytes of memory", bytes);
    return Block(static_cast<uint8_t*>(p), bytes);
}

Block must_alloc_for_overwrite(int64_t size) {
    const int32_t bytes = block_size(size);
    // A null from malloc(0) would look like a failed allocation below.
    void* p = std::malloc(bytes == 0 ? 1 : static_cast<size_t>(bytes));
    if (p == nullptr) fatal_error("couldn't allocate %d bytes of memory", bytes);
    return Block(static_cast<uint8_t*>(p), bytes);
}

}  // namespace vh
