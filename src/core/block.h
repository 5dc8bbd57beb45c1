// Memory: every block comes from must_alloc, zero-filled, owned by exactly one Block. A Block
// is move-only; an operation that consumes a block takes it by rvalue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vh {

class Block {
public:
    Block() = default;
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block();

    // A default-constructed or released block is "none"; must_alloc(0) gives a valid block.
    bool valid() const { return data_ != nullptr; }
    explicit operator bool() const { return valid(); }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    int32_t size() const { return size_; }
    std::span<uint8_t> bytes() { return {data_, static_cast<size_t>(size_)}; }
    std::span<const uint8_t> bytes() const { return {data_, static_cast<size_t>(size_)}; }

    // Makes the block's logical size smaller (the pack output is allocated at a bound and
    // then holds fewer bytes). Larger sizes are refused: the block never grows.
    void shrink_to(int32_t new_size);

    // Releases the bytes; the block becomes none. Outside the class a block is released with
    // free_block, which calls this.
    void reset();

private:
    friend Block must_alloc(int64_t size);

    // must_alloc for a caller that writes every byte of the block before anything reads it: the
    // bytes are not cleared, so memory that the heap hands out again costs no clearing (calloc must
    // clear it). Large blocks are the system's zero pages all the same. Raises as must_alloc does.
    Block must_alloc_for_overwrite(int64_t size);
    friend Block must_alloc_for_overwrite(int64_t size);
    Block(uint8_t* data, int32_t size) : data_(data), size_(size) {}
    uint8_t* data_ = nullptr;
    int32_t size_ = 0;
};

// The size as a block's: a size no block can have (negative, or past the signed 32-bit range of
// a block's size) raises the allocation message, "couldn't allocate %lld bytes of memory". For
// a size that is checked before anything of it is asked for (a file written in parts).
int32_t block_size(int64_t size);

// Returns a zero-filled block of `size` bytes (0 included). A size no block can have
// (block_size), or memory that cannot be had, raises "couldn't allocate %lld bytes of memory".
// Sizes are taken in 64 bits, so a caller hands over the size it computed, never one cut to 32
// bits first. The bytes come from calloc, so large blocks are zero pages from the system that
// cost nothing until written.
Block must_alloc(int64_t size);

// must_alloc for a caller that writes every byte of the block before anything reads it: the
// bytes are not cleared, so memory that the heap hands out again costs no clearing (calloc must
// clear it). Large blocks are the system's zero pages all the same. Raises as must_alloc does.
Block must_alloc_for_overwrite(int64_t size);

// Releases a block; releasing none does nothing.
inline void free_block(Block& block) { block.reset(); }

}  // namespace vh
