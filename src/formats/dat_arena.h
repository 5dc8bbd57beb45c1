// The memory of one load of the record store: an Arena hands out zero-filled pieces of a few
// large must_alloc blocks and releases them all at once, so a load of thousands of records
// makes a handful of allocations instead of one per record, slot and string, and its release
// frees a handful of blocks instead of walking every record. An ArenaBlock is a piece of it,
// seen as data and size.
//
// Fresh chunks come from calloc, which gets large ones as zero pages from the system: pages
// of a chunk that nothing writes cost nothing, so a chunk may be larger than what it ends up
// holding. Built with AddressSanitizer, every piece is followed by a poisoned gap and the
// unused rest of a chunk stays poisoned, so a write past a piece is still found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "core/block.h"

#if defined(__SANITIZE_ADDRESS__)
#define VH_ARENA_GUARDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VH_ARENA_GUARDS 1
#endif
#endif

namespace vh {

// Bytes of an arena: none (a default ArenaBlock) or a piece of `size` bytes, 0 included. The
// bytes belong to the arena; the view stays valid until the arena is released.
class ArenaBlock {
public:
    ArenaBlock() = default;
    ArenaBlock(uint8_t* data, int32_t size) : data_(data), size_(size) {}

    bool valid() const { return data_ != nullptr; }
    explicit operator bool() const { return valid(); }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    int32_t size() const { return size_; }
    std::span<uint8_t> bytes() { return {data_, static_cast<size_t>(size_)}; }
    std::span<const uint8_t> bytes() const { return {data_, static_cast<size_t>(size_)}; }

private:
    uint8_t* data_ = nullptr;
    int32_t size_ = 0;
};

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { release(); }

    // `size` zero-filled bytes (0 gives a valid empty piece), aligned to `alignment` (a power
    // of two, at most alignof(std::max_align_t)). A negative size, or memory that cannot be
    // had, raises must_alloc's message for `size`.
    uint8_t* allocate(int32_t size, size_t alignment = 1) {
#ifndef VH_ARENA_GUARDS
        // The common case, kept inline: the piece fits in the current chunk. The sizes are
        // compared, so that no pointer is formed past the chunk.
        if (size >= 0 && next_ != nullptr) {
            const size_t pad = (alignment - reinterpret_cast<uintptr_t>(next_) % alignment) % alignment;
            if (static_cast<size_t>(end_ - next_) >= pad + static_cast<size_t>(size)) {
                uint8_t* p = next_ + pad;
                next_ = p + size;
                return p;
            }
        }
#endif
        return allocate_guarded(size, alignment);
    }
    ArenaBlock allocate_block(int32_t size) { return {allocate(size), size}; }

    // `count` value-initialised objects of a type that needs no destructor, since the release
    // runs none.
    template <typename T>
    std::span<T> allocate_array(uint16_t count) {
        static_assert(std::is_trivially_destructible_v<T>);
        static_assert(alignof(T) <= alignof(std::max_align_t));
        static_assert(sizeof(T) <= 32768, "count * sizeof(T) stays within 31 bits");
        uint8_t* p = allocate(static_cast<int32_t>(sizeof(T) * count), alignof(T));
        for (size_t i = 0; i < count; ++i) new (p + sizeof(T) * i) T();
        return {reinterpret_cast<T*>(p), count};
    }

    // Frees every chunk; every piece handed out so far is gone.
    void release();
    bool empty() const { return chunks_.empty(); }

private:
    // allocate, with the checks and (built with AddressSanitizer) the guards.
    uint8_t* allocate_guarded(int32_t size, size_t alignment);
    uint8_t* allocate_in_new_chunk(int32_t size, size_t alignment);

    std::vector<Block> chunks_;
    uint8_t* next_ = nullptr;  // the free rest of the current chunk
    uint8_t* end_ = nullptr;
    int32_t next_chunk_size_ = 0;
};

}  // namespace vh
