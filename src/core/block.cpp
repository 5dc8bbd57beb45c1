// must_alloc and the Block that owns what it returns.
#include "core/block.h"

#include <cstdlib>
#include <utility>

#include "core/messages.h"

namespace vh {

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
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
    if (new_size >= 0 && new_size <= size_) size_ = new_size;
}

Block must_alloc(int32_t size) {
    if (size < 0) fatal_error("couldn't allocate %d bytes of memory", size);
    // calloc of 0 bytes may return null; one byte keeps a 0-byte block valid.
    void* p = std::calloc(size == 0 ? 1 : static_cast<size_t>(size), 1);
    if (p == nullptr) fatal_error("couldn't allocate %d bytes of memory", size);
    return Block(static_cast<uint8_t*>(p), size);
}

Block must_alloc_for_overwrite(int32_t size) {
    if (size < 0) fatal_error("couldn't allocate %d bytes of memory", size);
    void* p = std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
    if (p == nullptr) fatal_error("couldn't allocate %d bytes of memory", size);
    return Block(static_cast<uint8_t*>(p), size);
}

}  // namespace vh
